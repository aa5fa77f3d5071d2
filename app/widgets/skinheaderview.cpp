/*
 * Keeps the shared state of a horizontal header and changes it from presses, menu choices and sort
 * notices. A press may flip the select-all flag, a triggered menu action hides or shows a section,
 * and sortIndicatorChanged() records an order that sortPixmap() later turns into an icon.
 */
#include "skinheaderview.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>

QSkinHeaderView::QSkinHeaderView(QWidget *parent, bool selectAllBox)
    : QHeaderView(Qt::Horizontal, parent), m_columnMenu(new QMenu(this)),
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
    connect(m_columnMenu, &QMenu::triggered, this, &QSkinHeaderView::toggleColumn);
}

QSkinHeaderView::~QSkinHeaderView() = default;

void QSkinHeaderView::setHeaderFont(const QFont &font, const QColor &first, const QColor &others)
{
    setFont(font);
    // A font 20 pixels high gives 25, raised to 30; one 32 high gives 40. Equal minimum and
    // maximum then fix the height.
    const int height = qMax(30, int(QFontMetrics(font).height() * 1.25));
    setMinimumHeight(height);
    setMaximumHeight(height);
    m_textColors[0] = first;
    m_textColors[1] = others;
    m_textColors[2] = others;
}

void QSkinHeaderView::setBackgroundColors(const QColor &first, const QColor &second,
                                          const QColor &third)
{
    m_backgroundColors[0] = first;
    m_backgroundColors[1] = second;
    m_backgroundColors[2] = third;
}

void QSkinHeaderView::setOpacity(double opacity)
{
    m_opacity = opacity;
    // A header view paints on its viewport, so that is the widget to update.
    viewport()->update();
}

void QSkinHeaderView::sortIndicatorChanged(int section, Qt::SortOrder order)
{
    // With five sections, 0 and 4 are ignored and 1 to 3 are stored. Orders stored earlier for
    // other sections stay.
    if (section == 0 || section == count() - 1)
        return;
    m_sortOrders.insert(section, order == Qt::AscendingOrder ? 0 : 1);
    m_sortSection = section;
}

bool QSkinHeaderView::toggleSelectAllAt(const QPoint &pos)
{
    // The rectangle is null until the box has been drawn, and a null rectangle contains no point.
    if (!m_checkBoxRect.contains(pos))
        return false;
    m_selectAll = !m_selectAll;
    emit signalSelectAllCheckBox(m_selectAll);
    return true;
}

void QSkinHeaderView::mousePressEvent(QMouseEvent *event)
{
    if (m_hasSelectAll) {
        toggleSelectAllAt(event->pos());
        viewport()->update();
    }
    QHeaderView::mousePressEvent(event);
}

void QSkinHeaderView::toggleColumn(QAction *action)
{
    if (!action)
        return;
    // Each action must carry its section index as data; an action without any reads as 0 and would
    // toggle section 0.
    const int section = action->data().toInt();
    setSectionHidden(section, !isSectionHidden(section));
}

QPixmap QSkinHeaderView::sortPixmap(int section, int size) const
{
    const int order = sortOrderOf(section);
    if (order != 0 && order != 1)
        return QPixmap();
    // The icon's modes serve as storage for the two arrows: Normal holds ascending, Selected
    // descending.
    return m_sortIcon.pixmap(QSize(size, size), order == 0 ? QIcon::Normal : QIcon::Selected,
                             QIcon::Off);
}

QString QSkinHeaderView::sectionTitle(int section) const
{
    return model() ? model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString()
                   : QString();
}
