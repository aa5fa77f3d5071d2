// The views of the display tabs that show a device, over every main panel.
#include "mainpanel.h"

#include "ovviewer.h"

#include <panels/panelkinds.h>

namespace ORVALITEV2 {

namespace {
// Points at a view without owning it; the references live only as long as one call, so the panel
// must outlast that call.
struct ViewRef {
    DispPanel *panel;
    int view;
};

bool isLiveKind(int kind)
{
    // Live kinds are 0 to 3, 16, 17 and -2. Kind -1, for instance, is neither live nor playback,
    // so release() leaves its views alone.
    return (kind >= 0 && kind <= 3) || kind == 16 || kind == 17 || kind == -2;
}

bool isPlaybackKind(int kind)
{
    return kind >= 4 && kind <= 6;
}

// Run-time device key -> the views showing it, in the display tabs of kind
// -2 or 0 to 6 of every main panel.
QMultiMap<QString, ViewRef> viewMap(MainPanel *self)
{
    QList<MainPanel *> panels;
    if (Ovviewer::hasInstance())
        panels = Ovviewer::instance()->getMainPanels();
    // The calling panel may not be listed, or no window may exist yet; adding it here makes its
    // own views count in either case, without listing it twice.
    if (!panels.contains(self))
        panels << self;
    QMultiMap<QString, ViewRef> map;
    for (MainPanel *main : qAsConst(panels)) {
        if (!main->tabWidget())
            continue;
        for (DispPanel *panel : main->tabWidget()->getDispPanelList()) {
            const int kind = panel->getPanelKind();
            // Kinds 16 and 17 are skipped here although isLiveKind() accepts them.
            if (kind != -2 && (kind < 0 || kind > 6))
                continue;
            for (int view = 0; view < DispPanel::kViewCount; ++view) {
                const QString key = panel->getViewDeviceKey(view);
                // An empty key marks a view without a device. One device may fill several views,
                // hence the multimap.
                if (!key.isEmpty())
                    map.insert(key, {panel, view});
            }
        }
    }
    return map;
}

void release(const ViewRef &ref)
{
    const int kind = ref.panel->getPanelKind();
    if (isPlaybackKind(kind)) {
        // The cast fails for a panel of a playback kind that is not a PlaybackPanel; it then gets
        // the general disconnect.
        if (auto *playback = qobject_cast<PlaybackPanel *>(ref.panel))
            playback->disconnectCamera(ref.view, false);
        else
            ref.panel->disconnectView(ref.view);
    } else if (isLiveKind(kind)) {
        ref.panel->disconnectView(ref.view);
    }
}
} // namespace

void MainPanel::disconnectDeviceViews(const TySpDeviceInfo &device)
{
    if (!device)
        return;
    // The map is complete before the first release, so disconnecting views cannot disturb the
    // search.
    const QMultiMap<QString, ViewRef> views = viewMap(this);
    // A recorder shows only through its channels.
    QList<TySpDeviceInfo> shown;
    if (DEVICE_INFO::IsRecorderType(device->GetDeviceType()))
        shown = device->GetChildren();
    else
        shown << device;
    for (const TySpDeviceInfo &d : qAsConst(shown))
        for (const ViewRef &ref : views.values(d->GetUuid()))
            release(ref);
}

void MainPanel::setViewCaptions(const TySpDeviceInfo &channel)
{
    if (!channel)
        return;
    const QMultiMap<QString, ViewRef> views = viewMap(this);
    for (const ViewRef &ref : views.values(channel->GetUuid()))
        ref.panel->setViewCaption(ref.view, channel->GetDeviceName(true));
}

} // namespace ORVALITEV2
