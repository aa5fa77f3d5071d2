// The control strip below the grid, its volume popups, paging, rights,
// preference and configuration reactions and the panel's timers.
#include "livepanel.h"

#include <devices/customlayout.h>
#include <dizezaruda/dizezaruda.h>
#include <widgets/ivorapagenavi.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>

namespace ORVALITEV2 {

void LivePanel::applyUserRights() {}
void LivePanel::setControlsHidden(bool hidden)
{
    m_liveControlsHidden = hidden;
    DispPanel::setControlsHidden(hidden);
}
void LivePanel::keyPressEvent(QKeyEvent *event)
{
    DispPanel::keyPressEvent(event);
}
void LivePanel::resizeEvent(QResizeEvent *event)
{
    DispPanel::resizeEvent(event);
}
void LivePanel::slotClickMenuButtons(int id)
{
    if (id == kControlDisconnectAll)
        disconnectAllViews();
}
void LivePanel::slotChangeMicValue(int) {}
void LivePanel::slotChangeSpeakerValue(int) {}
void LivePanel::slotMicClickedMute() {}
void LivePanel::slotSpeakerClickedMute() {}
void LivePanel::slotMicEscPress() {}
void LivePanel::slotSpeakerEscPress() {}
void LivePanel::slotSelectLayoutEscPress() {}
void LivePanel::slotSelectChannelEvent(QMouseEvent *) {}
void LivePanel::slotSelectChViewCloseRequested() {}
void LivePanel::slotClickedPrevBtn() {}
void LivePanel::slotClickedNextBtn() {}
void LivePanel::slotUpdateCurrentPage() {}
void LivePanel::slotUpdatePage(int layout, int page, bool update)
{
    if (layout != viewLayout())
        setViewLayout(layout);
    if (update && m_pageNavi)
        m_pageNavi->setCurrentPage(page - 1);
}
void LivePanel::slotChangeLayout(CLayoutItem *item)
{
    if (!item)
        return;
    setViewLayout(item->ViewLayout);
    CDizezarUda *surface = GetDisplay();
    const int perPage = surface ? surface->GetViewCount(viewLayout()) : 0;
    if (m_pageNavi)
        m_pageNavi->setItemsPerPage(perPage);
    applyViewLayoutToStreams(perPage);
}
void LivePanel::slotChangeSelectChannel(int) {}
void LivePanel::slotKeyPress(QKeyEvent *) {}
void LivePanel::slotKeyPressChildWidget() {}
void LivePanel::slotChangeLoginStatus(bool) {}
void LivePanel::slotPreferenceChange() {}
void LivePanel::slotChangeConfig()
{
    disconnectAllViews();
}
void LivePanel::slotEventTimer() {}
void LivePanel::slotSeqlayoutTimer() {}

} // namespace ORVALITEV2
