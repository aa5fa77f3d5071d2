// Devices into the live views and out of them: the side panel's requests,
// groups and channels poured into consecutive views, releasing one view or
// all, hiding and showing, drops onto the grid, favourites, sequences,
// event spots and the question the decode workers ask.
#include "livepanel.h"
#include "dropdevices.h"
#include "favoriteitems.h"
#include "mainframecallback.h"
#include "viewactions.h"

#include <config/globalconfig.h>
#include <database/records.h>
#include <dizezaruda/dizezaruda.h>
#include <dizezaruda/dizezarudawindow.h>
#include <session/deviceeventmanager.h>
#include <session/pdimanage.h>
#include <session/pdimanageregistry.h>
#include <trees/vkdevicetreeview.h>
#include <trees/vkgrouptreeview.h>
#include <widgets/ivorapagenavi.h>

#include <QDebug>
#include <QMimeData>
#include <QStackedWidget>

#include <memory>
#include <panels/panelslog.h>

namespace ORVALITEV2 {

// Puts devices into live views and takes them out again, with one session stream shared by the
// views that show a device. Requests from trees, drops and favourites are broken down into single
// channels that end in connectChannel, which checks the live right, releases the view's former
// device, opens the stream, then binds and attaches the view. Disconnecting and hiding go through
// releaseViewStream, which closes the stream with its last view. A binding holds just a device
// key, from which record and session are looked up when needed.
CPDIManage *LivePanel::sessionOf(const TySpDeviceInfo &device)
{
    return device ? CPDIManageRegistry::Instance()->Find(device->GetManageID()) : nullptr;
}

int LivePanel::viewsPerPage() const
{
    CDizezarUda *surface = GetDisplay();
    return surface ? surface->GetViewCount(viewLayout()) : 0;
}

TySpDeviceInfo LivePanel::viewDevice(int view) const
{
    const QString key = getViewDeviceKey(view);
    return key.isEmpty() || !hub() ? TySpDeviceInfo() : hub()->getDeviceInfo(key);
}

void LivePanel::bindView(int view, const TySpDeviceInfo &device)
{
    setViewDeviceKey(view, device ? device->GetUuid() : QString());
}

void LivePanel::clearBinding(int view)
{
    setViewDeviceKey(view, QString());
}

bool LivePanel::isCurrentDisplayPanel() const
{
    // Only a panel of a main panel takes the side panel's requests.
    return getMainPanel() && DispPanel::isCurrentDisplayPanel();
}

void LivePanel::connectTreeSignals()
{
    // Called by setMainPanel under its lock, once the main panel is set.
    linkDeviceTreeSignals(true);
}

void LivePanel::disconnectTreeSignals()
{
    linkDeviceTreeSignals(false);
}

// A view of -1 asks for the first free view from the current page on. Groups are poured before
// single devices, and both advance the same local view, so together they fill consecutive views.
void LivePanel::slotNeedConnectDevices(QList<TySpDeviceGroupInfo> groups, QList<TySpDeviceInfo> devices,
                                       int view)
{
    if (!isCurrentDisplayPanel()) {
        qCDebug(lcPanels) << "slotNeedConnectDevices refuse!!";
        return;
    }
    CDizezarUda *surface = GetDisplay();
    if (view == -1) {
        const int perPage = viewsPerPage();
        // With 16 views a page and page 1, counted from 0, first is 16 and last is 31. The search
        // runs on past last to the end of the grid, but not back to earlier pages.
        const int first = getCurrentPage() * perPage;
        const int last = first + perPage - 1;
        int free = -1;
        for (int v = std::max(first, 0); v < kViewCount && free < 0; ++v) {
            if (getViewDeviceKey(v).isEmpty())
                free = v;
        }
        if (free < 0)
            return;
        if (free < first || free > last) {
            // The surface counts pages from 1, setCurrentPage from 0. Free view 32 at 16 a page
            // gives 32 / 16 + 1 = 3 for the surface and 2 for the panel. A perPage of 0 falls back
            // to the first page and avoids the division.
            const int page = perPage > 0 ? free / perPage + 1 : 1;
            if (surface)
                surface->SetCurPage(page);
            setCurrentPage(page - 1);
        }
        if (surface)
            surface->SetSelect(free);
        view = free;
    }
    for (const TySpDeviceGroupInfo &group : groups)
        connectGroup(view, group);
    for (const TySpDeviceInfo &device : devices)
        pourDevice(view, device, true);
}

// A recorder stands for its channels: four that connect from view 5 on fill views 5 to 8 and leave
// view at 9. Types other than recorder, camera and channel are passed over.
void LivePanel::pourDevice(int &view, const TySpDeviceInfo &device, bool manual)
{
    if (!device)
        return;
    const int type = device->GetDeviceType();
    if (DEVICE_INFO::IsRecorderType(type)) {
        for (const TySpDeviceInfo &channel : device->GetChildren())
            connectChannel(view, channel, manual);
    } else if (DEVICE_INFO::IsCameraType(type) || DEVICE_INFO::IsChildType(type)) {
        connectChannel(view, device, manual);
    }
}

// The group's own devices go in before its child groups. The view index is shared through the
// recursion, so a child group continues where its parent stopped.
void LivePanel::connectGroup(int &view, const TySpDeviceGroupInfo &group)
{
    if (!group)
        return;
    // Being allowed the group does not allow each of its devices: every one
    // is asked for, as the device tree asks for each device it lists.
    QGlobalConfig *config = hub();
    const QString user = config ? config->getLoginUserId() : QString();
    const auto allowed = [&](const TySpDeviceInfo &device) {
        return config && device && config->isActionAllowed(user, Rights::kLive, Rights::Target::device(device->GetUuid()));
    };
    for (const TySpDeviceInfo &device : group->devices) {
        if (device && DEVICE_INFO::IsRecorderType(device->GetDeviceType())) {
            // Channels are asked for one by one, so a user allowed two channels of a recorder gets
            // those two.
            for (const TySpDeviceInfo &channel : device->GetChildren()) {
                if (allowed(channel))
                    connectChannel(view, channel, true);
            }
        } else if (allowed(device)) {
            pourDevice(view, device, true);
        }
    }
    for (const TySpDeviceGroupInfo &child : group->child_groups)
        connectGroup(view, child);
}

int LivePanel::streamTypeOfPreference(int liveStream)
{
    return Preference::liveStreamType(liveStream);
}

void LivePanel::applyStreamQuality(int view, const TySpDeviceInfo &device, CPDIManage *session)
{
    CDizezarUda *surface = GetDisplay();
    const int perPage = viewsPerPage();
    bool second = false;
    // The second stream is considered above 4 views a page, or when the count is 0. With 9 views
    // and useSecondStream agreeing, the session gets layout 9 and the second stream; with 4 views
    // it gets layout 1 and the first. The -1 leaves no view out of the decision.
    if ((perPage > 4 || perPage == 0) && useSecondStream(device, -1))
        second = true;
    session->SetViewLayout(second ? perPage : 1, 0);
    session->SetChannel(device->GetDeviceChannel(), surface && surface->IsShowChannel(view), second, 1);
}

void LivePanel::showOverlayButtons(int view, const TySpDeviceInfo &device)
{
    CDizezarUda *s = GetDisplay();
    QGlobalConfig *config = hub();
    if (!s || !config)
        return;
    // Without a record of the logged-in user no right-bound button shows.
    s->ShowControlBtn(view, DBT_PTZ, config->loginUserHolds(Rights::kPtz) && device->IsPtzEnable());
    s->ShowControlBtn(view, DBT_AUDIO, config->getAudioEnableState());
    s->ShowControlBtn(view, DBT_MIC, config->getMicEnableState());
    s->ShowControlBtn(view, DBT_SNAPSHOT, config->loginUserHolds(Rights::kSnapshot));
    s->ShowControlBtn(view, DBT_INSTANT_PLAYBACK, config->loginUserHolds(Rights::kPlayback));
    s->ShowControlBtn(view, DBT_EMERGENCY_RECORD, config->loginUserHolds(Rights::kBackup));
}

// view moves on only when it ends up holding the device, newly connected or already there.
// Refusals return false; a missing session or a stream that does not open returns true with view
// unchanged, so the next device poured is tried in the same view.
bool LivePanel::connectChannel(int &view, const TySpDeviceInfo &device, bool manual)
{
    if (manual && layoutSequence()->isRunning())
        layoutSequence()->stop();
    if (view < 0 || view >= kViewCount || !device)
        return false;
    if (DEVICE_INFO::IsDecoderType(device->GetDeviceType()))
        return false;
    // Every road into a view ends here: a favourite, a layout, a sequence,
    // a tree, a drop or an event asks the same question when it connects.
    if (!hub() || !hub()->loginUserMay(Rights::kLive, device))
        return false;
    CPDIManage *session = sessionOf(device);
    if (!session)
        return true;
    CDizezarUda *surface = GetDisplay();
    const QString key = device->GetUuid();

    const QString old = getViewDeviceKey(view);
    if (!old.isEmpty()) {
        if (old == key) {
            ++view;
            return true;
        }
        const TySpDeviceInfo oldDevice = hub() ? hub()->getDeviceInfo(old) : TySpDeviceInfo();
        if (CPDIManage *oldSession = sessionOf(oldDevice)) {
            // The count is taken before the detach and still includes this view, so 1 means that
            // no other view needs the old stream.
            if (oldSession->GetViewCount(old) <= 1)
                oldSession->CloseStream(old);
            oldSession->DetachView(old, this, view, true, 0);
            resetViewMarks(view);
        }
    }

    session->SetStreamType(streamTypeOfPreference(hub() ? hub()->m_preference.live_stream : 0));
    if (!session->OpenStream(key, kLiveMediaSelector, 0, nullptr, nullptr)) {
        // The old device has already let go of the view: a binding left
        // behind would make a later release close its stream under the
        // views that still show it.
        if (!old.isEmpty()) {
            clearBinding(view);
            resetViewMarks(view);
        }
        return true;
    }

    bindView(view, device);
    applyStreamQuality(view, device, session);
    showOverlayButtons(view, device);
    session->AttachView(key, this, view);
    if (surface)
        viewactions::showDevice(surface, view, device);
    ++view;
    return true;
}

// Works on a copy of the index: a recorder still spreads over the following views, but the
// caller's number stays as it was.
void LivePanel::connectChannel(const TySpDeviceInfo &device, int view)
{
    int at = view;
    pourDevice(at, device, true);
}

bool LivePanel::releaseViewStream(int view, const TySpDeviceInfo &device, CPDIManage *session)
{
    if (!device || !session)
        return false;
    const QString key = device->GetUuid();
    // This view is still attached while the count is taken, so more than 1 means another view
    // remains. The stream then stays open, and its channel state and quality are decided again
    // with this view left out. Otherwise the stream closes.
    if (session->GetViewCount(key) > 1)
        session->SetChannel(device->GetDeviceChannel(), isShownInAnyLivePanel(device),
                            useSecondStream(device, view), 1);
    else
        session->CloseStream(key);
    CDizezarUda *surface = GetDisplay();
    if (surface && surface->IsEnableMic(view))
        session->StopTwoWayAudio(key);
    session->DetachView(key, this, view, true, 0);
    return true;
}

void LivePanel::disconnectView(int view)
{
    if (view < 0 || view >= kViewCount || getViewDeviceKey(view).isEmpty())
        return;
    // The record is looked up before the binding goes, because the binding's key leads to it. The
    // view is cleared and blanked even when the record or session is gone, so it becomes free in
    // that case too.
    const TySpDeviceInfo device = viewDevice(view);
    if (releaseViewStream(view, device, sessionOf(device)))
        resetViewMarks(view);
    clearBinding(view);
    blankView(view);
}

void LivePanel::blankView(int view)
{
    // The last release closes the stream before the view is detached, so
    // the detach finds no stream to clear the picture through.
    if (CDizezarUda *surface = GetDisplay()) {
        surface->ClearVideo(view);
        surface->SetCaption(view, QString());
    }
}

void LivePanel::disconnectAllViews()
{
    for (int view = 0; view < kViewCount; ++view) {
        // Read before clearBinding, which removes the key it is found by. A device shown in two
        // views here and nowhere else keeps its stream at the first release and loses it at the
        // second.
        const TySpDeviceInfo device = viewDevice(view);
        if (getViewDeviceKey(view).isEmpty())
            continue;
        clearBinding(view);
        if (releaseViewStream(view, device, sessionOf(device)))
            resetViewMarks(view);
        blankView(view);
    }
}

// The binding and marks stay, so that reopenView can find the same device again.
void LivePanel::releaseHiddenView(int view)
{
    const TySpDeviceInfo device = viewDevice(view);
    releaseViewStream(view, device, sessionOf(device));
}

void LivePanel::reopenView(int view)
{
    const TySpDeviceInfo device = viewDevice(view);
    CPDIManage *session = sessionOf(device);
    // sessionOf gives null for a missing device as well, so this check also covers the use of
    // device below.
    if (!session)
        return;
    const QString key = device->GetUuid();
    session->SetStreamType(streamTypeOfPreference(hub() ? hub()->m_preference.live_stream : 0));
    if (!session->OpenStream(key, kLiveMediaSelector, 0, nullptr, nullptr))
        return;
    applyStreamQuality(view, device, session);
    session->AttachView(key, this, view);
    if (CDizezarUda *surface = GetDisplay())
        surface->EnableControl(view, true);
}

// Takes the same road as a tree request: it is refused when the panel is not the current one, and
// a view of -1 looks for a free view.
void LivePanel::dropChannel(int view, const QString &deviceKey)
{
    const TySpDeviceInfo device = hub() ? hub()->getDeviceInfo(deviceKey) : TySpDeviceInfo();
    if (device)
        slotNeedConnectDevices({}, {device}, view);
}

void LivePanel::runFavorite(const FAVORITE_LAYOUT &favorite, bool manual)
{
    CDizezarUda *surface = GetDisplay();
    QGlobalConfig *config = hub();
    if (!surface || !config)
        return;
    // Emptied first, so that no former device stays in a view the favourite leaves unused.
    disconnectAllViews();
    runFavoriteLayout(this, surface, m_strip->pageNavigator(), config, favorite,
                      [&](int view, const TySpDeviceInfo &device) { pourDevice(view, device, manual); });
}

void LivePanel::runLayoutSequence(const FAVORITE_STRUCT &favorite)
{
    layoutSequence()->start(favorite);
}

void LivePanel::showDeviceEvent(const NOTIFY_DEVICE_EVENT &event)
{
    int view = -1;
    TySpDeviceInfo device;
    // Routed under the panel mutex; connected after it, which stops a
    // running sequence.
    if (eventSpots()->routeEventToSpot(event, &view, &device))
        connectChannel(view, device, true);
}

void LivePanel::setEmergencyRecordState(const QString &deviceKey, bool on)
{
    CDizezarUda *surface = GetDisplay();
    if (!surface || deviceKey.isEmpty())
        return;
    // A device can be bound to several views, so the loop goes on after a match.
    for (int view = 0; view < kViewCount; ++view) {
        if (getViewDeviceKey(view) == deviceKey)
            surface->SetEnableERecord(view, on);
    }
}

} // namespace ORVALITEV2
