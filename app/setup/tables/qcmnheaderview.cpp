/*
 * Draws the setup tables' column header itself and keeps its titles and column menu in step with a
 * list of column names. The index in that list is the section index throughout, so names have to
 * be set before the model: setModel reads them to title the columns and build the menu. Skin
 * values are loaded at construction and used by each paint. The menu and a language change look
 * the titles up again from the same names.
 */
#include "qcmnheaderview.h"
#include "setuptablescheme.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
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
    : QSkinHeaderView(parent, selectAllBox), m_container(container)
{
    setSectionsClickable(false);
    applySkin();
}

QCmnHeaderView::~QCmnHeaderView() = default;

// The translation context is the class name from the virtual metaObject(), so a subclass with its
// own Q_OBJECT looks titles up under its own name. Without a translation the name itself comes
// back.
QString QCmnHeaderView::translatedTitle(const QString &name) const
{
    return QCoreApplication::translate(metaObject()->className(), name.toUtf8().constData());
}

// Only stores the names; titles already in a model stay until setModel, setTitlesOf or a language
// change writes them again.
void QCmnHeaderView::setColumnNames(const QStringList &names)
{
    if (names != m_columnNames)
        m_columnNames = names;
}

// Returns false at the first thing missing, and what was set before that point stays in force.
// Without a container or skin nothing changes.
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
    if (!setuptable::gridPen(m_skin, &m_gridPen, &separator))
        return false;
    setFixedHeight(44);
    if (GUI_SKIN::ICONIMG *icon = m_skin->get_icon_image(GUI_SKIN::kIconTableSort))
        if (icon->icon)
            m_sortIcon = *icon->icon;
    connect(this, SIGNAL(sortIndicatorChanged(int, Qt::SortOrder)), this,
            SLOT(sortIndicatorChanged(int, Qt::SortOrder)));
    if (!setuptable::installFlatStyle(this, m_skin, m_hasSelectAll))
        return false;
    m_selectAll = false;
    return true;
}

QSize QCmnHeaderView::sizeHint() const
{
    return QHeaderView::sizeHint();
}

// The base call comes first because count() below has to reflect the new model. A column beyond
// the name list gets an empty title, since value() returns an empty string there.
void QCmnHeaderView::setModel(QAbstractItemModel *model)
{
    QHeaderView::setModel(model);
    // Once per model the owner sets: the user table sets one per group.
    m_columnMenu->clear();
    for (int a = 0; a < count(); ++a) {
        const QString name = m_columnNames.value(a);
        m_sortOrders[a] = -1;
        // A "DevInfo" column gets neither a title nor a menu entry, so menu positions can differ
        // from column numbers.
        if (name == QLatin1String("DevInfo"))
            continue;
        if (model)
            model->setHeaderData(a, Qt::Horizontal, translatedTitle(name), Qt::DisplayRole);
        auto *action = new QAction(name, this);
        // Carries the section index, which contextMenuEvent needs to find the column again.
        action->setData(a);
        action->setEnabled(action->text() != translatedTitle(QStringLiteral("Title")));
        action->setCheckable(true);
        action->setChecked(!isSectionHidden(a));
        m_columnMenu->addAction(action);
    }
}

// Titles a model without attaching it to this header, hence columnCount() instead of count(). The
// menu and sort orders are left alone.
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

void QCmnHeaderView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setOpacity(m_opacity);
    painter.fillRect(rect(), m_backgroundColors[0]);
    painter.save();
    // Section positions count from the start of the full header, so the painter is shifted by the
    // scroll offset, with the sign reversed for right-to-left layouts.
    painter.translate(isRightToLeft() ? offset() : -offset(), 0);

    int hovered = 0;
    QRect hoverRect;
    const QRect area = viewport()->rect();
    const QFontMetrics metrics(font());
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    for (int i = 0; i < count(); ++i) {
        painter.setPen(m_textColors[0]);
        const QRect section(sectionPosition(i), area.top(), sectionSize(i), area.height());
        const QString title = sectionTitle(i);
        if (i == 0 && m_hasSelectAll) {
            paintSelectAllSection(painter, section, title, hovered);
            // Skips the separator and the hover test, so the select-all section never shows a sort
            // arrow.
            continue;
        }
        painter.drawText(section, Qt::AlignHCenter | Qt::AlignVCenter,
                         metrics.elidedText(title, Qt::ElideRight, section.width()));
        if (i > 0) {
            painter.setPen(m_gridPen);
            painter.drawLine(section.left(), section.top(), section.left(), section.bottom() + 1);
        }
        if (section.contains(cursor)) {
            hovered = i;
            hoverRect = section;
        }
    }
    // The arrow appears only while the cursor is over the sorted column. The null test is needed
    // because hovered is 0 both for column 0 and for no column.
    if (!hoverRect.isNull() && hovered == m_sortSection) {
        painter.setPen(m_gridPen);
        const QString title = sectionTitle(hovered);
        paintSortArrow(painter, hoverRect, hovered, title);
    }
    painter.restore();
}

// The centred title leaves d pixels on each side. With a width of 200, a title of 60 and a size of
// 13, d is 70 and the arrow starts at 70 + 60 + 28 = 158 from the left edge. With a width of 150,
// d is 45, less than the title, so the null rectangle means no arrow.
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
    m_checkBoxRect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option);
}

void QCmnHeaderView::paintSortArrow(QPainter &painter, const QRect &hoverRect, int column, const QString &title)
{
    // At the fixed header height of 44 this gives 13 pixels.
    const int s = int(0.3 * hoverRect.height());
    const int w = QFontMetrics(font()).horizontalAdvance(title);
    const QRect arrow = sortArrowRect(hoverRect, w, s);
    if (arrow.isNull())
        return;
    const QPixmap pixmap = sortPixmap(column, s);
    if (pixmap.isNull())
        return;
    viewport()->style()->drawItemPixmap(&painter, arrow, Qt::AlignRight | Qt::AlignVCenter, pixmap);
}

// Texts and ticks are refreshed at each opening, since the language or the hidden sections may
// have changed since setModel built the entries.
void QCmnHeaderView::contextMenuEvent(QContextMenuEvent *event)
{
    for (QAction *action : m_columnMenu->actions()) {
        const int column = action->data().toInt();
        action->setText(translatedTitle(m_columnNames.value(column)));
        action->setChecked(!isSectionHidden(column));
    }
    ORVALITEV2::seams::execMenu(m_columnMenu, mapToGlobal(event->pos()));
}

void QCmnHeaderView::changeEvent(QEvent *event)
{
    QHeaderView::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && model())
        for (int i = 0; i < count(); ++i)
            model()->setHeaderData(i, Qt::Horizontal, translatedTitle(m_columnNames.value(i)),
                                   Qt::DisplayRole);
}
