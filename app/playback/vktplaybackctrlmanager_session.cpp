// The playback control manager's device binding, bookmarks, thumbnail
// requests and transport; the time model is in vktplaybackctrlmanager.cpp.
#include "playbacklog.h"
#include "vktplaybackctrlmanager.h"

#include <config/globalconfig.h>
#include <database/configdatabase.h>
#include <database/records.h>
#include <media/pbmanage.h>
#include <session/pdimanage.h>
#include <session/pdimanageregistry.h>

#include <QMutexLocker>

#include <algorithm>
#include <limits>

namespace {

constexpr int kPlaybackMedia = 7;
// The highest step that fastForward() and fastRewind() ask the engine for; at 5 a further press
// changes nothing.
constexpr int kSpeedMax = 5;
// The play-state words of forward play.
constexpr int kForwardState = 4;
constexpr int kForwardStateAlt = 8;

// An exact comparison and not a bit test: a state word with further bits set is not forward.
// signedSpeed() therefore sorts out pause before it asks this.
bool isForward(int state)
{
    return state == kForwardState || state == kForwardStateAlt;
}

QDateTime utcOf(quint64 t)
{
    // The clamp comes before the cast, since a value above the signed maximum would otherwise turn
    // negative and give a date before 1970.
    return QDateTime::fromSecsSinceEpoch(qint64(std::min<quint64>(t, quint64(std::numeric_limits<qint64>::max()))),
                                         Qt::UTC);
}

} // namespace

// ---------------------------------------------------------------- binding

TySpDeviceInfo VKTPlayBackCtrlManager::rootOf(const TySpDeviceInfo &device) const
{
    // A parent index of 0 marks a device that is its own root. The climb is a single level: the
    // parent found below is returned without looking at its own parent.
    if (!device || device->GetParentDeviceIndex() == 0)
        return device;
    QGlobalConfig *config = hub();
    const TySpDeviceInfo parent = config ? config->getDeviceInfo(device->GetParentUuid()) : TySpDeviceInfo();
    // With no hub or an unknown parent the device stands in as its own root, so a non-null device
    // never yields a null root. bindSession() relies on that when it dereferences the result.
    return parent ? parent : device;
}

bool VKTPlayBackCtrlManager::openDevice(const std::shared_ptr<CPDIManage> &session, const TySpDeviceInfo &device,
                                        int viewSlot)
{
    if (!session || !device)
        return false;
    // The list holds one pair, so a single device takes the same path as a set of channels.
    bindSession(session, device, {{viewSlot, device->GetUuid()}});
    return true;
}

bool VKTPlayBackCtrlManager::openChannels(const std::shared_ptr<CPDIManage> &session,
                                          const QList<QPair<int, QString>> &pairs)
{
    if (!session || pairs.isEmpty())
        return false;
    QGlobalConfig *config = hub();
    // The first pair alone decides the root device for the whole list; if it is unknown to the
    // hub, nothing is opened.
    const TySpDeviceInfo device = config ? config->getDeviceInfo(pairs.first().second) : TySpDeviceInfo();
    if (!device)
        return false;
    bindSession(session, device, pairs);
    return true;
}

// Both callers have checked that session and device are set, and neither is checked again here. A
// new session replaces the old one completely, while the same session keeps the view and the
// bookmarks and just opens the search for the given pairs.
void VKTPlayBackCtrlManager::bindSession(const std::shared_ptr<CPDIManage> &session, const TySpDeviceInfo &device,
                                         const QList<QPair<int, QString>> &pairs)
{
    const TySpDeviceInfo root = rootOf(device);
    if (session != m_session) {
        const int state = m_engine->GetPlayState();
        // A running engine is paused before it is closed; one that is stopped or already paused is
        // left as it is.
        if (state != CPBManage::kStopped && !(state & CPBManage::kPaused))
            m_engine->Pause(1);
        m_engine->Close();
        // Unbound while the view is reset, so that its seek does not open
        // the old session's search again; the old session goes once its
        // search is closed.
        m_engine->SetSession(nullptr);
        m_session.reset();
        resetView();
        // Has to be set before loadBookmarks(), which reads the rows of whatever m_rootDevice
        // points to.
        m_rootDevice = root;
        loadBookmarks();
        m_started = false;
        m_session = session;
        // The engine gets a bare pointer, so m_session must keep the object alive for as long as
        // the engine is bound to it.
        m_engine->SetSession(session.get());
    }
    m_rootDevice = root;
    m_channelCount = root->GetDeviceMaxChannel();
    session->OpenSearchStream(m_engine.get(), kPlaybackMedia, pairs);
    // If the session reports no open search after the call, the engine opens one at the current
    // play time, so the position is kept.
    if (!session->IsSearchOpen())
        m_engine->OpenSearchAt(m_engine->GetPlayTime(), 0);
    emit changeDevice(m_rootDevice);
}

void VKTPlayBackCtrlManager::closeDevice()
{
    // The order matters: the engine closes while it still has its session, then lets go of the
    // bare pointer, and after that the shared reference is dropped. Reset earlier, m_session could
    // free an object the engine still points to.
    m_engine->Close();
    m_engine->SetSession(nullptr);
    m_session.reset();
    m_rootDevice.reset();
    resetView();
    emit changeDevice(TySpDeviceInfo());
}

bool VKTPlayBackCtrlManager::belongsToSession(const TySpDeviceInfo &device) const
{
    if (!m_session || !device)
        return false;
    QGlobalConfig *config = hub();
    // The hub's own registry goes first; the process-wide instance serves when there is no hub or
    // the hub has none.
    CPDIManageRegistry *registry =
        config && config->getPDIManageRegistry() ? config->getPDIManageRegistry() : CPDIManageRegistry::Instance();
    // Sessions are matched by device key, not by pointer: the session registered under the
    // device's manage ID must carry the same key as the bound one. A device without a registered
    // session does not match.
    const auto servedByBound = [this, registry](const TySpDeviceInfo &d) {
        const TySpPDIManage registered = registry ? registry->FindShared(d->GetManageID()) : TySpPDIManage();
        return registered && registered->GetDeviceKey() == m_session->GetDeviceKey();
    };
    const int type = device->GetDeviceType();
    if (DEVICE_INFO::IsRecorderType(type))
        return servedByBound(device);
    if (DEVICE_INFO::IsChildType(type)) {
        const TySpDeviceInfo parent = config ? config->getDeviceInfo(device->GetParentUuid()) : TySpDeviceInfo();
        // A child is judged by its parent. If the parent cannot be found, the child counts as
        // belonging to the session.
        return parent ? servedByBound(parent) : true;
    }
    if (DEVICE_INFO::IsCameraType(type))
        return servedByBound(device);
    return true;
}

// ---------------------------------------------------------------- bookmarks

void VKTPlayBackCtrlManager::loadBookmarks()
{
    // Cleared before anything can fail, so that without a root device, a database or a successful
    // read the map is left empty and shows no markers of the previous device.
    clearBookmarkItems();
    Database::QConfigDatabase *db = m_rootDevice ? database() : nullptr;
    QList<BOOKMARK_STRUCT> rows;
    if (!db || !db->readDeviceBookmarks(rows, int(m_rootDevice->GetDeviceIndex())))
        return;
    QMutexLocker lock(&m_bookmarkLock);
    for (const BOOKMARK_STRUCT &row : rows) {
        // A negative time would become a huge key in the unsigned conversion below.
        if (row.datetime < 0)
            continue;
        const quint64 time = quint64(row.datetime);
        // One marker a second: a later row at the same time gets none.
        if (!m_bookmarks.contains(time))
            m_bookmarks.insert(time, new BookmarkGraphicsItem(row.bookmark_name, time, row.bookmark_index));
    }
}

bool VKTPlayBackCtrlManager::hasBookmarkAt(quint64 time) const
{
    QMutexLocker lock(&m_bookmarkLock);
    return m_bookmarks.contains(time);
}

bool VKTPlayBackCtrlManager::addBookmark(quint64 time, BookmarkGraphicsItem *item)
{
    // On success the map takes over the item, and clearBookmarkItems() or deleteBookmark() deletes
    // it later. On false it has not been stored and stays with the caller. The upper limit on the
    // time exists because the row holds it as a signed value.
    if (!item || !m_rootDevice || time > quint64(std::numeric_limits<qint64>::max()))
        return false;
    {
        // The lock covers just the lookup and is released before the database is written.
        QMutexLocker lock(&m_bookmarkLock);
        if (m_bookmarks.contains(time))
            return false;
    }
    BOOKMARK_STRUCT row;
    row.bookmark_name = item->name();
    row.device_index = int(m_rootDevice->GetDeviceIndex());
    row.parent_device_index = int(m_rootDevice->GetParentDeviceIndex());
    row.device_channel = -1;
    row.datetime = qint64(time);
    Database::QConfigDatabase *db = database();
    if (!db || !db->insertBookmark(&row))
        return false;
    // The index is read from the row after the insert; the marker needs it because
    // deleteBookmark() finds the database row by index, not by time.
    item->setBookmarkIndex(row.bookmark_index);
    item->setTime(time);
    QMutexLocker lock(&m_bookmarkLock);
    m_bookmarks.insert(time, item);
    return true;
}

bool VKTPlayBackCtrlManager::deleteBookmark(quint64 time, int bookmarkIndex)
{
    Database::QConfigDatabase *db = database();
    // The database goes first: if it refuses, the marker stays, and the map still shows a bookmark
    // that is still stored.
    if (!db || !db->deleteBookmark(bookmarkIndex))
        return false;
    QMutexLocker lock(&m_bookmarkLock);
    const auto it = m_bookmarks.find(time);
    if (it == m_bookmarks.end())
        return false;
    delete it.value();
    m_bookmarks.erase(it);
    return true;
}

void VKTPlayBackCtrlManager::clearBookmarkItems()
{
    QMutexLocker lock(&m_bookmarkLock);
    // The map owns its items, so pointers taken from an earlier bookmarks() call are dangling
    // after this.
    for (BookmarkGraphicsItem *item : qAsConst(m_bookmarks)) {
        qCDebug(lcPlayback) << "stBookMarkItem" << item->time();
        delete item;
    }
    m_bookmarks.clear();
}

QMap<quint64, BookmarkGraphicsItem *> VKTPlayBackCtrlManager::bookmarks() const
{
    QMutexLocker lock(&m_bookmarkLock);
    // The map is copied under the lock, but the items are not: the copy holds the same pointers,
    // which the manager still owns.
    return m_bookmarks;
}

// ---------------------------------------------------------------- thumbnails

void VKTPlayBackCtrlManager::requestThumbnails(quint64 start, quint64 end)
{
    if (start == 0 || end == 0)
        return;
    // The signal is used as a question: the connected slot's return value is the interval in
    // seconds. With nothing connected the result is 0, and the request ends here.
    const quint64 interval = emit getThumbnailTimeoffset();
    if (interval == 0 || interval > quint64(std::numeric_limits<int>::max()))
        return;
    // The range is widened to whole intervals so that small scrolls give the same request. With
    // interval 60, start 125 and end 300, from is 120, to is (5 + 2) * 60 = 420, and count below
    // becomes 300 / 60 + 1 = 6.
    const quint64 from = start / interval * interval;
    const quint64 to = (end / interval + 2) * interval;
    if (to <= from)
        return;
    const ThumbnailRequest request{from, to, interval, m_thumbnailChannel};
    // An unchanged request is dropped, so repeated calls for the same stretch do not reach the
    // engine.
    if (request.from == m_thumbnailRequest.from && request.to == m_thumbnailRequest.to
        && request.interval == m_thumbnailRequest.interval && request.channel == m_thumbnailRequest.channel)
        return;
    // Pictures of another channel must not stay on the strip; a mere change of range keeps them.
    if (m_thumbnailChannel != m_thumbnailRequest.channel)
        emit clearThumbnail();
    m_thumbnailRequest = request;
    const quint64 count = (to - from) / interval + 1;
    qCDebug(lcPlayback) << "thumbnail start time : " << utcOf(from) << "thumbnail end time : " << utcOf(to)
                        << "gap :" << interval << "count :" << count;
    if (count > quint64(std::numeric_limits<int>::max()))
        return;
    m_engine->RequestThumbnails(m_thumbnailChannel, utcOf(from), int(interval), int(count));
}

void VKTPlayBackCtrlManager::resetThumbnailState()
{
    clearBookmarkItems();
    m_showThumbnail = false;
    m_showChildRecInfo = false;
}

// A zero interval can never equal a new request, because requestThumbnails() turns zero away, so
// the next call is sent even for the same range.
void VKTPlayBackCtrlManager::forgetThumbnailRequest()
{
    // The channel stays: it tells whether the strip's pictures are still its.
    m_thumbnailRequest.from = 0;
    m_thumbnailRequest.to = 0;
    m_thumbnailRequest.interval = 0;
}

// ---------------------------------------------------------------- transport

void VKTPlayBackCtrlManager::fastForward()
{
    if (!m_engine->GetSession())
        return;
    const int step = m_engine->GetSpeed();
    // Forward play climbs one step per press up to the maximum. Otherwise the step shrinks first:
    // from backward at 3 the presses give 2, then 1, then PlayFrom(1).
    if (isForward(m_engine->GetPlayState())) {
        if (step < kSpeedMax)
            m_engine->ChangeSpeed(step + 1);
        return;
    }
    // Backward, paused or stopped: slower backward, then forward play.
    if (step <= 1)
        m_engine->PlayFrom(1);
    else
        m_engine->ChangeSpeed(step - 1);
}

void VKTPlayBackCtrlManager::fastRewind()
{
    if (!m_engine->GetSession())
        return;
    const int step = m_engine->GetSpeed();
    // The mirror of fastForward(): forward at 3 goes to 2, then 1, then over to StartPlayback(1).
    // When play is not forward, each press raises the step until it reaches 5.
    if (isForward(m_engine->GetPlayState())) {
        if (step <= 1)
            m_engine->StartPlayback(1);
        else
            m_engine->ChangeSpeed(step - 1);
        return;
    }
    if (step < kSpeedMax)
        m_engine->ChangeSpeed(step + 1);
}

// Returns true when play was resumed, and false when it was paused or no session is bound.
bool VKTPlayBackCtrlManager::playPause()
{
    if (!m_session)
        return false;
    if (m_engine->GetPlayState() & CPBManage::kPaused) {
        m_engine->PlayFrom(1);
        return true;
    }
    m_engine->Pause(1);
    return false;
}

int VKTPlayBackCtrlManager::signedSpeed() const
{
    const int state = m_engine->GetPlayState();
    // Stopped and paused both read as 0. Otherwise the sign gives the direction: step 3 is 3
    // forward and -3 backward.
    if (state == CPBManage::kStopped || (state & CPBManage::kPaused))
        return 0;
    const int step = m_engine->GetSpeed();
    return isForward(state) ? step : -step;
}

void VKTPlayBackCtrlManager::moveFirst()
{
    moveToEdge(true);
}

void VKTPlayBackCtrlManager::moveLast()
{
    moveToEdge(false);
}

void VKTPlayBackCtrlManager::moveToEdge(bool first)
{
    if (!m_engine->GetSession())
        return;
    m_engine->Pause(0);
    // The window keeps its length and moves to the edge. A view of 100 to 400 in a range of 0 to
    // 1000 becomes 0 to 300 at the start and 700 to 1000 at the end.
    const quint64 length = m_viewEnd - m_viewStart;
    if (first) {
        m_engine->SetPlayTime(utcOf(m_rangeStart));
        m_viewStart = m_rangeStart;
        m_viewEnd = m_rangeStart + length;
    } else {
        m_engine->SetPlayTime(utcOf(m_rangeEnd));
        m_viewEnd = m_rangeEnd;
        // Guards the unsigned subtraction: with a range end of 200 and a length of 300 the view
        // starts at 0 instead of wrapping round.
        m_viewStart = m_rangeEnd >= length ? m_rangeEnd - length : 0;
    }
    if (m_viewStart == m_viewEnd)
        qCDebug(lcPlayback) << "view time start == end";
    // The play time follows with the next tick.
    emit changeViewRange(m_viewStart, m_viewEnd);
    emit changeRangeIndex(m_rangeIndex);
    // The second argument is a length, not an end time.
    emit requestRecInfo(m_viewStart, m_viewEnd - m_viewStart);
}

bool VKTPlayBackCtrlManager::isStopped() const
{
    // A missing engine counts as stopped, so callers that test this first need no check of their
    // own.
    return !m_engine || m_engine->GetPlayState() == CPBManage::kStopped;
}

void VKTPlayBackCtrlManager::removeChannel(int viewSlot, bool keepSearch)
{
    if (m_session)
        m_session->CloseSearchStream(viewSlot, keepSearch);
}
