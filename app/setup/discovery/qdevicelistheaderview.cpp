#include "qdevicelistheaderview.h"

#include <setup/tables/setuptablescheme.h>

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/flatstyle.h>
#include <widgets/ovcontainer.h>
#include <widgets/skinlook.h>

#include <QMouseEvent>

QDeviceListHeaderView::QDeviceListHeaderView(QWidget *parent, OvContainer *container)
    : QCmnHeaderView(parent, container, true)
{
    setSectionsClickable(true);
    applySkin();
}

QDeviceListHeaderView::~QDeviceListHeaderView() = default;

bool QDeviceListHeaderView::applySkin()
{
    if (!m_container || !m_container->skin())
        return false;
    m_skin = m_container->skin();
    QFont *font = m_skin->get_font(GUI_SKIN::kFontSmall);
    const QColor text = UI::defineColor(m_skin, GUI_SKIN::kColorBright);
    setHeaderFont(font ? *font : QFont(), text, text);
    if (!m_skin->get_skin_line_info(GUI_SKIN::kLineGrid))
        return false;
    setFixedHeight(44);
    // The common header bound its own slot while it was being built; this
    // header keeps the order of the last column too.
    disconnect(this, SIGNAL(sortIndicatorChanged(int, Qt::SortOrder)), this, nullptr);
    connect(this, SIGNAL(sortIndicatorChanged(int, Qt::SortOrder)), this,
            SLOT(sortIndicatorChanged(int, Qt::SortOrder)));
    // The common header has put the flat style with the check pictures on
    // already when the skin has both.
    if (qobject_cast<QFlatStyle *>(style()))
        return true;
    return setuptable::installFlatStyle(this, m_skin, true);
}

void QDeviceListHeaderView::sortIndicatorChanged(int localIndex, Qt::SortOrder order)
{
    if (localIndex == 0)
        return;
    m_sortOrders[localIndex] = int(order);
    m_sortSection = localIndex;
}

void QDeviceListHeaderView::mousePressEvent(QMouseEvent *event)
{
    toggleSelectAllAt(event->pos());
    QHeaderView::mousePressEvent(event);
}

QRect QDeviceListHeaderView::sortArrowRect(const QRect &hover, int titleWidth, int size) const
{
    const int block = titleWidth + size + 16;
    if (hover.width() < block)
        return QRect();
    return QRect(hover.left() + (hover.width() - block) / 2, hover.top(), block, hover.height());
}
