#include "qcmnheaderview.h"
#include "setuptablescheme.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/flatstyle.h>
#include <widgets/ovcontainer.h>
#include <widgets/skinlook.h>
#include <widgets/panelseams.h>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

QCmnHeaderView::QCmnHeaderView(QWidget *parent, OvContainer *container, bool selectAllBox)
    : QHeaderView(Qt::Horizontal, parent), m_menu(new QMenu(this)), m_container(container),
      m_hasSelectAll(selectAllBox)
{
    setHighlightSections(false);
    setFrameShape(QFrame::NoFrame);
    setMinimumSectionSize(height());
    setMouseTracking(true);
    setSectionResizeMode(QHeaderView::Interactive);
    setSectionsMovable(false);
    setStretchLastSection(true);
    installEventFilter(this);
    setSectionsClickable(false);
    connect(m_menu, &QMenu::triggered, this, &QCmnHeaderView::toggleColumn);
    applySkin();
}

QCmnHeaderView::~QCmnHeaderView() = default;

QString QCmnHeaderView::translatedTitle(const QString &name) const
{
    return QCoreApplication::translate(metaObject()->className(), name.toUtf8().constData());
}

void QCmnHeaderView::toggleColumn(QAction *action)
{
    const int column = action->data().toInt();
    setSectionHidden(column, !isSectionHidden(column));
}

void QCmnHeaderView::setColumnNames(const QStringList &names)
{
    if (names != m_columnNames)
        m_columnNames = names;
}

void QCmnHeaderView::setHeaderFont(const QFont &font, const QColor &first, const QColor &others)
{
    setFont(font);
    int h = int(QFontMetrics(font).height() * 1.25);
    if (h < 30)
        h = 30;
    setMinimumHeight(h);
    setMaximumHeight(h);
    m_textColors[0] = first;
    m_textColors[1] = others;
    m_textColors[2] = others;
}

bool QCmnHeaderView::applySkin()
{
    if (!m_container)
        return false;
    m_skin = m_container->skin();
    if (!m_skin)
        return false;
    QFont *font = m_skin->get_font(GUI_SKIN::kFontColumnHeader);
    const QColor title = UI::defineColor(m_skin, GUI_SKIN::kColorBright);
    setHeaderFont(font ? *font : QFont(), title, title);
    for (QColor &c : m_backgroundColors)
        c = UI::defineColor(m_skin, GUI_SKIN::kColorDeep);
    const QColor separator = UI::defineColor(m_skin, GUI_SKIN::kColorPanel);
    if (!setuptable::gridPen(m_skin, &m_separatorPen, &separator))
        return false;
    setFixedHeight(44);
    if (GUI_SKIN::ICONIMG *icon = m_skin->get_icon_image(GUI_SKIN::kIconTableSort))
        if (icon->icon)
            m_sortIcon = *icon->icon;
    connect(this, SIGNAL(sortIndicatorChanged(int, Qt::SortOrder)), this,
            SLOT(sortIndicatorChanged(int, Qt::SortOrder)));
    auto *flat = new QFlatStyle(QFlatStyle::baseFor(style()));
    flat->setParent(this);
    if (m_hasSelectAll) {
        GUI_SKIN::BUTTONIMG *off = m_skin->get_button_image(GUI_SKIN::kButtonCheckOff);
        GUI_SKIN::BUTTONIMG *on = m_skin->get_button_image(GUI_SKIN::kButtonCheckOn);
        if (!off || !on) {
            delete flat;
            return false;
        }
        flat->setIndicatorPixmaps(off->normal, off->pressed, on->normal, on->pressed);
    }
    setStyle(flat);
    m_selectAll = false;
    return true;
}

QSize QCmnHeaderView::sizeHint() const
{
    return QHeaderView::sizeHint();
}

void QCmnHeaderView::setModel(QAbstractItemModel *model)
{
    QHeaderView::setModel(model);
    // Once per model the owner sets: the user table sets one per group.
    m_menu->clear();
    for (int a = 0; a < count(); ++a) {
        const QString name = m_columnNames.value(a);
        m_sortOrders[a] = -1;
        if (name == QLatin1String("DevInfo"))
            continue;
        if (model)
            model->setHeaderData(a, Qt::Horizontal, translatedTitle(name), Qt::DisplayRole);
        auto *action = new QAction(name, this);
        action->setData(a);
        action->setEnabled(action->text() != translatedTitle(QStringLiteral("Title")));
        action->setCheckable(true);
        action->setChecked(!isSectionHidden(a));
        m_menu->addAction(action);
    }
}

void QCmnHeaderView::setTitlesOf(QAbstractItemModel *model) const
{
    if (!model)
        return;
    for (int a = 0; a < model->columnCount(); ++a) {
        const QString name = m_columnNames.value(a);
        if (name != QLatin1String("DevInfo"))
            model->setHeaderData(a, Qt::Horizontal, translatedTitle(name), Qt::DisplayRole);
    }
}

void QCmnHeaderView::sortIndicatorChanged(int localIndex, Qt::SortOrder order)
{
    if (localIndex == 0 || localIndex == count() - 1)
        return;
    m_sortOrders[localIndex] = int(order);
    m_sortedColumn = localIndex;
}

void QCmnHeaderView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setOpacity(m_opacity);
    painter.fillRect(rect(), m_backgroundColors[0]);
    painter.save();
    painter.translate(isRightToLeft() ? offset() : -offset(), 0);

    int hovered = 0;
    QRect hoverRect;
    const QRect area = viewport()->rect();
    const QFontMetrics metrics(font());
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    for (int i = 0; i < count(); ++i) {
        painter.setPen(m_textColors[0]);
        const QRect section(sectionPosition(i), area.top(), sectionSize(i), area.height());
        const QString title = model() ? model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
        if (i == 0 && m_hasSelectAll) {
            paintSelectAllSection(painter, section, title, hovered);
            continue;
        }
        painter.drawText(section, Qt::AlignHCenter | Qt::AlignVCenter,
                         metrics.elidedText(title, Qt::ElideRight, section.width()));
        if (i > 0) {
            painter.setPen(m_separatorPen);
            painter.drawLine(section.left(), section.top(), section.left(), section.bottom() + 1);
        }
        if (section.contains(cursor)) {
            hovered = i;
            hoverRect = section;
        }
    }
    if (!hoverRect.isNull() && hovered == m_sortedColumn) {
        painter.setPen(m_separatorPen);
        const QString title = model() ? model()->headerData(hovered, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
        paintSortArrow(painter, hoverRect, hovered, title);
    }
    painter.restore();
}

QRect QCmnHeaderView::sortArrowRect(const QRect &hover, int titleWidth, int size) const
{
    const int d = (hover.width() - titleWidth) / 2;
    if (titleWidth >= d)
        return QRect();
    // Beside the centred title, in the free margin on its right.
    return QRect(hover.left() + d + titleWidth + (d - size) / 2, hover.top(), size, hover.height());
}

void QCmnHeaderView::paintSelectAllSection(QPainter &painter, const QRect &section, const QString &title, int)
{
    painter.drawText(section, Qt::AlignHCenter | Qt::AlignVCenter,
                     QFontMetrics(font()).elidedText(title, Qt::ElideRight, section.width()));
    QStyleOptionButton option;
    option.rect = section;
    option.state = (m_selectAll ? QStyle::State_On : QStyle::State_Off) | QStyle::State_Off;
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
    m_checkRect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option);
}

void QCmnHeaderView::paintSortArrow(QPainter &painter, const QRect &hoverRect, int column, const QString &title)
{
    const int s = int(0.3 * hoverRect.height());
    const int w = QFontMetrics(font()).horizontalAdvance(title);
    const QRect arrow = sortArrowRect(hoverRect, w, s);
    if (arrow.isNull())
        return;
    const int order = m_sortOrders[column];
    if (order != 0 && order != 1)
        return;
    const QPixmap pixmap = m_sortIcon.pixmap(QSize(s, s), order == 0 ? QIcon::Normal : QIcon::Selected, QIcon::Off);
    viewport()->style()->drawItemPixmap(&painter, arrow, Qt::AlignRight | Qt::AlignVCenter, pixmap);
}

void QCmnHeaderView::contextMenuEvent(QContextMenuEvent *event)
{
    for (QAction *action : m_menu->actions()) {
        const int column = action->data().toInt();
        action->setText(translatedTitle(m_columnNames.value(column)));
        action->setChecked(!isSectionHidden(column));
    }
    ORVALITEV2::seams::execMenu(m_menu, mapToGlobal(event->pos()));
}

void QCmnHeaderView::mousePressEvent(QMouseEvent *event)
{
    if (m_hasSelectAll) {
        if (m_checkRect.contains(event->pos())) {
            m_selectAll = !m_selectAll;
            emit signalSelectAllCheckBox(m_selectAll);
        }
        viewport()->update();
    }
    QHeaderView::mousePressEvent(event);
}

void QCmnHeaderView::changeEvent(QEvent *event)
{
    QHeaderView::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && model())
        for (int i = 0; i < count(); ++i)
            model()->setHeaderData(i, Qt::Horizontal, translatedTitle(m_columnNames.value(i)),
                                   Qt::DisplayRole);
}
