#include "commontblheaderview.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/flatstyle.h>
#include <widgets/skinlook.h>

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace {
const char *const kContext = "QCommonTblHeaderView";
} // namespace

QCommonTblHeaderView::QCommonTblHeaderView(QWidget *parentView, GUI_SKIN::CSkinEntry *skin,
                                           bool hasCheckBox, int tableType)
    : QHeaderView(Qt::Horizontal, parentView), m_columnMenu(new QMenu(this)), m_skin(skin),
      m_hasCheckBox(hasCheckBox), m_tableType(tableType)
{
    setHighlightSections(false);
    setFrameShape(QFrame::NoFrame);
    setMinimumSectionSize(height());
    setMouseTracking(true);
    setSectionResizeMode(QHeaderView::Interactive);
    setSectionsMovable(false);
    setStretchLastSection(true);
    setSectionsClickable(false);
    installEventFilter(this);
    connect(m_columnMenu, &QMenu::triggered, this, &QCommonTblHeaderView::toggleColumn);

    if (m_skin) {
        using namespace GUI_SKIN;
        if (QFont *font = m_skin->get_font(kFontColumnHeader))
            setFont(*font);
        m_text[0] = UI::defineColor(m_skin, kColorBright);
        const QColor ground = UI::defineColor(m_skin, kColorDeep);
        setBackgroundColors(ground, ground, ground);
        const LINEINFO *line = m_skin->get_skin_line_info(kLineGrid);
        if (!line)
            return;
        m_gridPen = QPen(UI::defineColor(m_skin, kColorPanel), line->width);
    }
    setFixedHeight(kHeight);
    if (m_skin) {
        if (const GUI_SKIN::ICONIMG *icon = m_skin->get_icon_image(GUI_SKIN::kIconTableSort)) {
            if (icon->icon)
                m_sortIcon = *icon->icon;
        }
    }
    connect(this, &QHeaderView::sortIndicatorChanged, this,
            &QCommonTblHeaderView::sortIndicatorChanged);

    auto *flat = new QFlatStyle(QFlatStyle::baseFor(style()));
    flat->setParent(this);
    GUI_SKIN::BUTTONIMG *off = m_skin ? m_skin->get_button_image(GUI_SKIN::kButtonCheckOff) : nullptr;
    GUI_SKIN::BUTTONIMG *on = m_skin ? m_skin->get_button_image(GUI_SKIN::kButtonCheckOn) : nullptr;
    if (m_hasCheckBox && (!off || !on)) {
        // The indicator then keeps the application's look.
        delete flat;
        return;
    }
    if (m_hasCheckBox)
        flat->setIndicatorPixmaps(off->normal, off->pressed, on->normal, on->pressed);
    else
        flat->setIndicatorPixmaps(nullptr, nullptr, nullptr, nullptr);
    setStyle(flat);
}

QCommonTblHeaderView::~QCommonTblHeaderView() = default;

QSize QCommonTblHeaderView::sizeHint() const
{
    return QHeaderView::sizeHint();
}

void QCommonTblHeaderView::setBackgroundColors(const QColor &first, const QColor &second,
                                               const QColor &third)
{
    m_background[0] = first;
    m_background[1] = second;
    m_background[2] = third;
}

void QCommonTblHeaderView::setOpacity(double opacity)
{
    m_opacity = opacity;
    viewport()->update();
}

void QCommonTblHeaderView::titleSection(int section)
{
    if (!model() || section >= m_labels.size())
        return;
    model()->setHeaderData(section, Qt::Horizontal,
                           QCoreApplication::translate(kContext,
                                                       m_labels.at(section).toUtf8().constData()),
                           Qt::DisplayRole);
}

void QCommonTblHeaderView::setHeaderLabels(const QStringList &labels)
{
    m_labels = labels;
    for (int section = 0; section < count(); ++section)
        titleSection(section);
}

void QCommonTblHeaderView::setModel(QAbstractItemModel *model)
{
    QHeaderView::setModel(model);
    m_sortOrders.clear();
    for (int section = 0; section < count(); ++section) {
        m_sortOrders.insert(section, -1);
        // A "DevInfo" section keeps the model's own title.
        if (section < m_labels.size() && m_labels.at(section) == QLatin1String("DevInfo"))
            continue;
        titleSection(section);
    }
}

void QCommonTblHeaderView::changeEvent(QEvent *event)
{
    QHeaderView::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        for (int section = 0; section < count(); ++section)
            titleSection(section);
    }
}

void QCommonTblHeaderView::sortIndicatorChanged(int section, Qt::SortOrder order)
{
    if (section == 0 || section == count() - 1)
        return;
    m_sortOrders.insert(section, order == Qt::AscendingOrder ? 0 : 1);
    m_sortColumn = section;
}

void QCommonTblHeaderView::toggleColumn(QAction *action)
{
    const int section = action->data().toInt();
    setSectionHidden(section, !isSectionHidden(section));
}

void QCommonTblHeaderView::mousePressEvent(QMouseEvent *event)
{
    if (m_hasCheckBox) {
        if (m_checkBoxRect.contains(event->pos())) {
            m_checked = !m_checked;
            emit signalSelectAllCheckBox(m_checked);
        }
        viewport()->update();
    }
    QHeaderView::mousePressEvent(event);
}

void QCommonTblHeaderView::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(viewport());
    painter.setOpacity(m_opacity);
    painter.fillRect(viewport()->rect(), m_background[0]);
    const int offset = this->offset();
    painter.translate(isRightToLeft() ? offset : -offset, 0);

    const QPoint mouse = viewport()->mapFromGlobal(QCursor::pos());
    int hovered = -1;
    QRect hoveredRect;
    for (int section = 0; section < count(); ++section) {
        if (isSectionHidden(section))
            continue;
        const QRect rect(sectionPosition(section), 0, sectionSize(section), viewport()->height());
        const QString title =
            model() ? model()->headerData(section, Qt::Horizontal).toString() : QString();
        painter.setPen(m_text[0]);
        painter.drawText(rect, Qt::AlignCenter,
                         fontMetrics().elidedText(title, Qt::ElideRight, rect.width()));
        if (section == 0 && m_hasCheckBox) {
            QStyleOptionButton box;
            box.initFrom(this);
            box.rect = rect;
            box.state |= QStyle::State_Off;
            if (m_checked)
                box.state |= QStyle::State_On;
            style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &painter, this);
            m_checkBoxRect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box, this);
            continue;
        }
        if (section != 0) {
            painter.setPen(m_gridPen);
            painter.drawLine(rect.left(), rect.top(), rect.left(), rect.bottom() + 1);
        }
        if (rect.translated(isRightToLeft() ? offset : -offset, 0).contains(mouse)) {
            hovered = section;
            hoveredRect = rect;
        }
    }
    if (hovered < 0 || hovered != m_sortColumn)
        return;
    const int order = sortOrderOf(hovered);
    if (order < 0)
        return;
    const QString title =
        model() ? model()->headerData(hovered, Qt::Horizontal).toString() : QString();
    const int w = fontMetrics().horizontalAdvance(title);
    const int d = (hoveredRect.right() - hoveredRect.left() - w + 1) / 2;
    if (w >= d)
        return;
    const int g = int(hoveredRect.height() * 0.3);
    const QRect iconRect(hoveredRect.left() + d + 4, hoveredRect.top(), g, hoveredRect.height());
    const QPixmap pixmap =
        m_sortIcon.pixmap(g, g, order == 0 ? QIcon::Normal : QIcon::Selected, QIcon::Off);
    style()->drawItemPixmap(&painter, iconRect, Qt::AlignRight | Qt::AlignVCenter, pixmap);
}
