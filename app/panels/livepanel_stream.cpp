// Which stream a device delivers: one live stream feeds every view that
// shows the device in every live panel of every main panel, so it must suit
// the largest of them. The operator's live_stream preference decides, or,
// left to the system, the views per page and the large cells of the
// built-in custom layouts.
#include "livepanel.h"

#include <config/globalconfig.h>
#include <dizezaruda/dizezaruda.h>
#include <session/pdimanage.h>

namespace ORVALITEV2 {

namespace {

constexpr int kFirstCustomLayout = 10008;
constexpr int kLastCustomLayout = 10016;

bool isLiveKind(int kind)
{
    return kind >= 0 && kind <= 3;
}

// The large cells of a built-in custom layout: the cycle the rule repeats
// on and the view positions within it.
struct LargeCells {
    int code;
    int cycle;
    std::initializer_list<int> large;
};
const LargeCells kLargeCells[] = {
    {10008, 6, {0}},  {10009, 8, {0}},  {10010, 10, {0}},    {10011, 17, {6}},      {10012, 17, {0}},
    {10013, 22, {21}}, {10014, 13, {0}}, {10015, 10, {0, 1}}, {10016, 7, {0, 1, 4}},
};

} // namespace

bool LivePanel::isSmallView(int layoutCode, int view)
{
    for (const LargeCells &row : kLargeCells) {
        if (row.code != layoutCode)
            continue;
        const int at = view % row.cycle;
        for (int large : row.large) {
            if (at == large)
                return false;
        }
        return true;
    }
    return true;
}

QList<LivePanel *> LivePanel::livePanels() const
{
    QList<LivePanel *> out;
    for (DispPanel *panel : allPanels()) {
        auto *live = qobject_cast<LivePanel *>(panel);
        if (live && isLiveKind(live->getPanelKind()) && !out.contains(live))
            out << live;
    }
    // A panel outside every tab widget still shows its own views.
    auto *self = const_cast<LivePanel *>(this);
    if (!out.contains(self))
        out << self;
    return out;
}

bool LivePanel::useSecondStream(const TySpDeviceInfo &device, int excludedView) const
{
    if (!device)
        return true;
    bool second = true;
    for (LivePanel *panel : livePanels()) {
        CDizezarUda *surface = panel->GetDisplay();
        if (!surface)
            continue;
        const int code = panel->viewLayout();
        for (int view : panel->viewsOfDevice(device)) {
            if ((panel == this && view == excludedView) || !second)
                continue;
            if (!surface->IsShowChannel(view))
                continue;
            if (code >= kFirstCustomLayout && code <= kLastCustomLayout)
                second = isSmallView(code, view);
            else if (surface->GetViewCount(code) < 5)
                second = false;
        }
    }
    return second;
}

bool LivePanel::isShownInAnyLivePanel(const TySpDeviceInfo &device) const
{
    if (!device)
        return false;
    for (LivePanel *panel : livePanels()) {
        CDizezarUda *surface = panel->GetDisplay();
        if (!surface)
            continue;
        for (int view : panel->viewsOfDevice(device)) {
            if (surface->IsShowChannel(view))
                return true;
        }
    }
    return false;
}

void LivePanel::applyStreamPreference()
{
    QGlobalConfig *config = hub();
    if (!config)
        return;
    const int type = streamTypeOfPreference(config->m_preference.live_stream);
    for (int view = 0; view < kViewCount; ++view) {
        if (CPDIManage *session = sessionOf(viewDevice(view)))
            session->SetStreamType(type);
    }
}

void LivePanel::applyViewLayoutToStreams(int viewsPerPage)
{
    CDizezarUda *surface = GetDisplay();
    const int instantStream = hub() ? hub()->getLiveStreamIndex() : 2;
    bool running = viewsPerPage > 4 || viewsPerPage == 0;
    for (int view = 0; view < kViewCount; ++view) {
        const TySpDeviceInfo device = viewDevice(view);
        if (!device)
            continue;
        if (CPDIManage *session = sessionOf(device)) {
            session->SetViewLayout(useSecondStream(device, -1) ? viewsPerPage : 1, 0);
            const bool shown = (surface && surface->IsShowChannel(view)) || isShownInAnyLivePanel(device);
            if (shown) {
                running = useSecondStream(device, -1);
                session->SetChannel(device->GetDeviceChannel(), true, running, 1);
            } else {
                session->SetChannel(device->GetDeviceChannel(), false, running, 1);
            }
        }
        // An instant playback follows with its own search session.
        if (CPDIManage *search = m_instant->instantPlaybackSession(view)) {
            search->SetViewLayout(viewsPerPage, 1);
            search->SetSearchStreamType(instantStream == 2 ? (running ? 1 : 0) : instantStream);
        }
    }
}

} // namespace ORVALITEV2
