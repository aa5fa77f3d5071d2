/*
 * Takes recordings off views and swaps two views. releaseView clears the surface and the key that
 * marks a view as bound; disconnectCamera and closeAllCameras call the manager first, while that
 * key is still set. slotExchangeChannel empties both views and then opens each recording in the
 * other's place on the same session.
 */
#include "playbackpanel.h"

#include <config/globalconfig.h>
#include <dizezaruda/dizezaruda.h>
#include <playback/vktplaybackctrlmanager.h>

#include <panels/panelslog.h>

namespace ORVALITEV2 {

void PlaybackPanel::releaseView(int view, bool audioOff)
{
    if (CDizezarUda *surface = isSurfaceCreated() ? GetDisplay() : nullptr) {
        surface->SetPBDecoder(view, nullptr);
        surface->ClearVideo(view);
        surface->SetCaption(view, QString());
        surface->EnableControl(view, false);
        surface->SetEnableAspectRatio(view, false, 0);
        surface->SetEnableRotation(view, false, 0);
        if (audioOff)
            surface->SetEnableAudio(view, false);
    }
    // Outside the surface check, so the view becomes free even when no surface exists.
    setViewDeviceKey(view, QString());
}

void PlaybackPanel::disconnectCamera(int view, bool keepPlaying)
{
    qCDebug(lcPanels) << "PlaybackPanel::disconnectCamera" << view;
    if (getViewDeviceKey(view).isEmpty())
        return;
    if (m_ctrlManager)
        m_ctrlManager->removeChannel(view, keepPlaying);
    releaseView(view, false);
    // Without keepPlaying, the device is closed once no view is bound. The scan must follow
    // releaseView, or this view would still count.
    if (!keepPlaying && m_ctrlManager) {
        bool anyBound = false;
        for (int v = 0; v < kViewCount && !anyBound; ++v)
            anyBound = !getViewDeviceKey(v).isEmpty();
        if (!anyBound)
            m_ctrlManager->closeDevice();
    }
    refreshSpeedControls();
}

void PlaybackPanel::closeAllCameras()
{
    if (m_ctrlManager)
        m_ctrlManager->closeDevice();
    for (int view = 0; view < kViewCount; ++view) {
        if (!getViewDeviceKey(view).isEmpty())
            releaseView(view, true);
    }
    refreshSpeedControls();
}

void PlaybackPanel::slotExchangeChannel(int nFromChannel, int nToChannel)
{
    if (nFromChannel == nToChannel)
        return;
    // Both keys are copied first because disconnectCamera empties them.
    const QString fromKey = getViewDeviceKey(nFromChannel);
    const QString toKey = getViewDeviceKey(nToChannel);
    CDizezarUda *surface = isSurfaceCreated() ? GetDisplay() : nullptr;
    // Keeps playing, as bindInto needs the session to survive both disconnects.
    disconnectCamera(nToChannel, true);
    if (surface)
        surface->ClearVideo(nToChannel);
    disconnectCamera(nFromChannel, true);
    if (surface)
        surface->ClearVideo(nFromChannel);
    const auto bindInto = [this, surface](int view, const QString &key) {
        // An empty key gives no device, so a swap with an empty view is a plain move: view 0 into
        // empty view 3 leaves 0 empty.
        const TySpDeviceInfo device = key.isEmpty() || !hub() ? TySpDeviceInfo() : hub()->getDeviceInfo(key);
        // Re-opened in its new place: asked for again, as any opening is.
        if (!device || !hub()->loginUserMay(Rights::kPlayback, device))
            return;
        setViewDeviceKey(view, key);
        if (surface) {
            surface->EnableControl(view, true);
            surface->SetCaption(view, device->GetDeviceName(true));
        }
        if (m_ctrlManager && m_ctrlManager->session())
            m_ctrlManager->openDevice(m_ctrlManager->session(), device, view);
    };
    bindInto(nToChannel, fromKey);
    bindInto(nFromChannel, toKey);
}

} // namespace ORVALITEV2
