// HTTP/1.1 (RFC 9112) keep-alive exchange with the recording CGI: one GET
// at a time, the reply head read exactly (RFC 9112 6.3: the body is
// Content-Length bytes, or ends with the head without one), bodies bounded,
// Basic or Digest only after the device's challenge. Replies carry no
// request id, so a reply that misses its wait could be taken for the next
// query's: the connection is replaced instead. Chunked bodies are not
// supported.
#include "searchmanager.h"

#include <common/lockedcopy.h>
#include <devport1/http/httphead.h>
#include <net/tcpconnect.h>

#include <QLoggingCategory>
#include <QMetaType>
#include <QTcpSocket>

#include <chrono>
#include <cstring>

// QList<RecordedEvent> can only be registered in the constructor below once its element type is
// declared, and the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(devport1::RecordedEvent)

namespace devport1 {

// The threshold is info, so the worker's debug line at thread exit stays silent unless a logging
// rule turns it on.
Q_LOGGING_CATEGORY(lcSearch, "devport1.search", QtInfoMsg)

namespace {

// The Host header the devices expect: one fixed text, not the device's address.
const char kHostText[] = "192.168.0.100";
constexpr std::size_t kMaxHeadBytes = 8192;

qint64 NowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Looks for a "Connection" line whose value is exactly "close", ignoring case. Trimming each line
// drops the CR left by the split at LF, and 11 is the length of "connection:".
bool ConnectionCloses(const QByteArray &head)
{
    for (const QByteArray &line : head.split('\n')) {
        const QByteArray t = line.trimmed().toLower();
        if (t.startsWith("connection:") && t.mid(11).trimmed() == "close")
            return true;
    }
    return false;
}

} // namespace

// The flag is set under the mutex, so a waiter cannot check it, miss the wake-up and then sleep
// on. Served and dropped requests both end here.
void SearchRequest::Finish()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    done.notify_all();
}

// True means that the request is finished, not that it succeeded: one dropped by ClearQueue
// finishes too. False means that the time ran out.
bool SearchRequest::WaitFor(int ms)
{
    std::unique_lock<std::mutex> lock(mutex);
    return done.wait_for(lock, std::chrono::milliseconds(ms), [this] { return finished; });
}

CSearchManagerThread::CSearchManagerThread(CSearchManager *manager) : m_manager(manager)
{
    connect(this, &CSearchManagerThread::signalDisconnect, this, &CSearchManagerThread::slotDisconnect,
            Qt::QueuedConnection);
}

void CSearchManagerThread::slotDisconnect()
{
    m_manager->slotDisconnect();
}

void CSearchManagerThread::run()
{
    m_manager->WorkerLoop();
}

CSearchManager::CSearchManager(ISearchManagerOwner *owner, Mode mode, SearchTimings timings)
    : m_owner(owner), m_mode(mode), m_timings(timings)
{
    // Queued signals look their argument types up by name, so the lists are registered under the
    // names EVENTLIST and EVENTTYPE_LIST.
    qRegisterMetaType<QList<RecordedEvent>>("EVENTLIST");
    qRegisterMetaType<QList<int>>("EVENTTYPE_LIST");
    m_worker = std::make_unique<CSearchManagerThread>(this);
}

// The order matters: stop the session, let the request being served end, join the worker, and only
// then destroy the socket that lives in the worker's thread. The player is detached last.
CSearchManager::~CSearchManager()
{
    StopSession();
    {
        // Taken and released at once, just to wait for the request in service. Holding it into
        // JoinWorker would block the worker, which needs it for its closing step.
        std::lock_guard<std::mutex> serving(m_serveMutex);
    }
    JoinWorker();
    m_worker.reset();
    {
        // The worker has ended (or never ran): the socket is nobody's now.
        std::lock_guard<std::mutex> lock(m_socketMutex);
        m_socket.reset();
        m_socketUp = false;
    }
    // The player is swapped out under the lock but shut down outside it, so m_storedMutex is not
    // held during the RTSP disconnect.
    std::shared_ptr<CRTSPManager> player;
    {
        std::lock_guard<std::mutex> lock(m_storedMutex);
        player.swap(m_player);
    }
    if (player) {
        // Nothing reaches an owner that is going away.
        player->SetNotifyCallback(nullptr);
        player->SetDataCallback(nullptr);
        if (player->IsRtspConnected())
            player->DisconnectRtsp();
    }
}

// Starts a session: ends any old one, stores the parameters, connects in the caller's thread, then
// hands the socket to the worker. It must not be called from a notification sent while a request
// is served, because that thread already holds m_serveMutex, which this locks.
bool CSearchManager::Connect(const CPDISearchConnParam &param, bool useStored)
{
    if (IsConnected())
        Disconnect(true);
    // A session that ended by itself is no longer connected, yet its worker may still be winding
    // down. It has to be gone before m_stopRequested is cleared below, or it would carry on beside
    // the new session.
    if (m_worker->isRunning()) {
        StopSession();
        JoinWorker();
    }
    std::shared_ptr<CPDISearchConnParam> stored;
    {
        std::lock_guard<std::mutex> lock(m_storedMutex);
        // The given parameters are ignored only when useStored is set and an earlier Connect has
        // stored some; otherwise they overwrite the stored ones.
        if (!(useStored && m_stored)) {
            if (!m_stored)
                m_stored = std::make_shared<CPDISearchConnParam>();
            m_stored->SetAddress(param.GetAddress());
            m_stored->SetAsync(param.IsAsync());
            m_stored->SetAsyncWaitTime(param.GetAsyncWaitTime());
            m_stored->SetModelParam(param.GetModelParam());
            m_stored->SetPassword(param.GetPassword());
            m_stored->SetPort(param.GetPort());
            m_stored->SetUser(param.GetUser());
            m_stored->SetStreamPort(param.GetStreamPort());
        }
        // A private copy, so the lock is not held for as long as connecting takes.
        stored = std::make_shared<CPDISearchConnParam>(*m_stored);
    }
    m_stopRequested = false;
    {
        // A challenge and a Basic consent belong to the peer that gave them.
        std::lock_guard<std::mutex> serving(m_serveMutex);
        m_auth.Reset();
    }
    auto socket = std::make_unique<QTcpSocket>();
    if (!ConnectSocket(socket.get(), *stored)) {
        qCWarning(lcSearch) << "no connection to the recording service";
        return false;
    }
    // A socket can only be pushed to another thread from the one it belongs to, so this happens
    // here, before the worker starts to use it.
    socket->moveToThread(m_worker.get());
    {
        std::lock_guard<std::mutex> lock(m_socketMutex);
        m_socket = std::move(socket);
        m_socketUp = true;
    }
    if (m_mode == kExportMode)
        Notify(1, 0, true);
    if (!m_worker->isRunning()) {
        // StopSession leaves a disconnect request in the queue. Without this the new worker would
        // serve it first and close the socket just opened. Requests queued before this point are
        // dropped as well, so callers queue theirs after Connect has returned.
        ClearQueue();
        // With 0 the keep-alive interval counts as long past, so the first idle pass of the worker
        // queries at once.
        m_lastIdleExchange = 0;
        m_worker->start(QThread::InheritPriority);
    }
    return true;
}

// The connection is given a step of connectStepMs and one more for every
// 300 ms of the asynchronous wait time; a stop request ends the wait.
bool CSearchManager::ConnectSocket(QTcpSocket *socket, const CPDISearchConnParam &param)
{
    // A wait time of 1000 gives 1 + 1000 / 300 = 4 steps, 299 gives one, and a negative value
    // counts as 0.
    const int timeoutMs = m_timings.connectStepMs * (1 + qMax(0, param.GetAsyncWaitTime()) / 300);
    return orvnet::ConnectTcp(*socket, param.GetAddress(), quint16(param.GetPort()), timeoutMs,
                              [this] { return m_stopRequested.load(); })
           == orvnet::ConnectResult::Connected;
}

// Without waitForServe this returns while a request may still be running. With it, the lock is
// taken and released to wait for that request, so it must not be used from code that runs inside
// Serve.
void CSearchManager::Disconnect(bool waitForServe)
{
    StopSession();
    if (waitForServe)
        std::lock_guard<std::mutex> serving(m_serveMutex);
}

// Takes no m_serveMutex, so the worker itself can call it in the middle of a request, as Query and
// Reconnect do. The flag is set before ClearQueue locks the queue mutex and notifies, so a
// sleeping worker either sees the flag or gets the wake-up.
void CSearchManager::StopSession()
{
    m_stopRequested = true;
    ClearQueue();
    auto disconnect = std::make_shared<SearchRequest>();
    disconnect->type = SearchRequest::kDisconnect;
    // The worker either serves this request or finishes it after its loop. With no worker running
    // it stays queued until the next ClearQueue.
    Queue(disconnect);
}

// Tells the state of the session, not of the TCP connection: a peer that has closed is noticed
// only at the next exchange, and a connection being replaced still counts as up.
bool CSearchManager::IsConnected() const
{
    std::lock_guard<std::mutex> lock(m_socketMutex);
    return m_socket && m_socketUp;
}

// Returns a copy that the caller may keep or change freely, or null before the first Connect.
std::shared_ptr<CPDISearchConnParam> CSearchManager::GetStoredConnection() const
{
    std::lock_guard<std::mutex> lock(m_storedMutex);
    return m_stored ? std::make_shared<CPDISearchConnParam>(*m_stored) : nullptr;
}

void CSearchManager::Queue(const std::shared_ptr<SearchRequest> &request)
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_requestQueue.push_back(request);
    }
    m_queueChanged.notify_all();
}

// The queue is swapped out under its lock and the requests are finished outside it, so no
// request's mutex is taken while the queue is locked.
void CSearchManager::ClearQueue()
{
    std::deque<std::shared_ptr<SearchRequest>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        dropped.swap(m_requestQueue);
    }
    // A caller waiting for a dropped request learns at once.
    for (const auto &request : dropped)
        request->Finish();
    m_queueChanged.notify_all();
}

bool CSearchManager::QueueRecordRange()
{
    auto request = std::make_shared<SearchRequest>();
    request->type = SearchRequest::kRecordRange;
    Queue(request);
    return true;
}

// Only queues the work; the map arrives later through Notify. The count is in hours for the two
// hour-based maps and in days for kDayMap.
bool CSearchManager::QueueRecordMap(int type, const QDateTime &start, int count)
{
    // Indexed by request type, with entry 0 as filler, so the type is checked before the table is
    // read. The Serve methods apply the same limits again.
    static const int kLimit[] = {0, 24, HalfHourRecordMap::kMaxCount / 2, DayRecordMap::kMaxDays};
    if (type < SearchRequest::kMinuteMap || type > SearchRequest::kDayMap || !start.isValid() || count < 0
        || count > kLimit[type])
        return false;
    auto request = std::make_shared<SearchRequest>();
    request->type = type;
    request->first = start;
    request->value = count;
    Queue(request);
    return true;
}

// The request is handed back so that RequestClipSize can wait on it; QueueClipSize lets it go and
// returns at once.
std::shared_ptr<SearchRequest> CSearchManager::QueueClip(const QDateTime &start, const QDateTime &end, int overlapId,
                                                         quint8 audio)
{
    auto request = std::make_shared<SearchRequest>();
    request->type = SearchRequest::kClipSize;
    request->first = start;
    request->second = end;
    request->value = overlapId;
    request->option = audio;
    Queue(request);
    return request;
}

qint64 CSearchManager::QueueClipSize(const QDateTime &start, const QDateTime &end, int overlapId, quint8 audio)
{
    QueueClip(start, end, overlapId, audio);
    return 0;
}

// Returns 0 in every case. The size itself comes through Notify with PDI_NOTIFY_CLIP_SIZE, which
// ServeClipSize sends before the request is finished and this wait ends.
qint64 CSearchManager::RequestClipSize(const QDateTime &start, const QDateTime &end, int overlapId, quint8 audio)
{
    // The socket is the worker's: the request runs there and this waits.
    QueueClip(start, end, overlapId, audio)->WaitFor(m_timings.waiterMs);
    return 0;
}

// Must be called from a thread other than the worker, which would otherwise wait for itself until
// waiterMs has passed. The worker stores the list before it finishes the request, so once the
// search has been served the count is that of its own events.
int CSearchManager::SearchEvents(const QDateTime &start, const QDateTime &end, const QList<int> &codes)
{
    auto request = std::make_shared<SearchRequest>();
    request->type = SearchRequest::kEventSearch;
    request->first = start;
    request->second = end;
    request->codes = codes;
    Queue(request);
    request->WaitFor(m_timings.waiterMs);
    std::lock_guard<std::mutex> lock(m_resultsMutex);
    return m_eventResults.size();
}

QString CSearchManager::GetEventText(int first, int last) const
{
    std::lock_guard<std::mutex> lock(m_resultsMutex);
    return EventText(m_eventResults, first, last);
}

QDateTime CSearchManager::FirstRecording() const
{
    return PDICOMMON::LockedCopy(m_resultsMutex, m_firstRecording);
}

QDateTime CSearchManager::LastRecording() const
{
    return PDICOMMON::LockedCopy(m_resultsMutex, m_lastRecording);
}

// True when the whole time went by, false when a stop ended it. New requests notify the same
// condition but do not satisfy the predicate, so they do not shorten the pause.
bool CSearchManager::SleepUnlessStopped(int ms)
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    return !m_queueChanged.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopRequested.load(); });
}

// Serves one request at a time in queue order until a stop is requested. When idle it keeps the
// connection in use with a small query, and on the way out it releases every waiter and closes the
// socket in the thread that owns it.
void CSearchManager::WorkerLoop()
{
    while (!m_stopRequested) {
        std::shared_ptr<SearchRequest> request;
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            if (!m_requestQueue.empty()) {
                request = m_requestQueue.front();
                m_requestQueue.pop_front();
            }
        }
        if (!request) {
            const qint64 now = NowMs();
            // The keep-alive asks for the first and last recording and throws the answer away. A
            // peer that has closed meanwhile is found here and the connection replaced.
            if (now - m_lastIdleExchange > m_timings.keepAliveMs) {
                // Set before the query, so one that fails is not repeated until the interval has
                // passed again.
                m_lastIdleExchange = now;
                std::lock_guard<std::mutex> serving(m_serveMutex);
                QDateTime first, last;
                QueryEdges(&first, &last);
            }
            std::unique_lock<std::mutex> lock(m_queueMutex);
            // A new request or a stop ends this wait early; otherwise idleSleepMs bounds it, so
            // that the keep-alive time is checked again.
            m_queueChanged.wait_for(lock, std::chrono::milliseconds(m_timings.idleSleepMs),
                                    [this] { return m_stopRequested || !m_requestQueue.empty(); });
            continue;
        }
        {
            // Held for the whole request, so that Disconnect(true), Connect and the destructor can
            // wait for its end.
            std::lock_guard<std::mutex> serving(m_serveMutex);
            Serve(*request);
            request->Finish();
        }
        SleepUnlessStopped(m_timings.afterRequestMs);
    }
    // Whatever was queued after the stop, the disconnect request of StopSession included, is
    // finished unserved so that nobody waits out the full time.
    std::deque<std::shared_ptr<SearchRequest>> left;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        left.swap(m_requestQueue);
    }
    for (const auto &request : left)
        request->Finish();
    {
        std::lock_guard<std::mutex> serving(m_serveMutex);
        DisconnectStep();
    }
    qCDebug(lcSearch, "CSearchManager  :: thread exit ...");
    std::lock_guard<std::mutex> exiting(m_exitMutex);
}

// Returns at once for a thread that never started. The caller must have requested a stop and must
// not hold m_serveMutex, which the worker locks once more before it ends.
void CSearchManager::JoinWorker()
{
    m_worker->wait();
    std::lock_guard<std::mutex> exited(m_exitMutex);
}

// Runs with m_serveMutex held. An unknown type does nothing and the worker still marks it
// finished.
void CSearchManager::Serve(SearchRequest &request)
{
    switch (request.type) {
    case SearchRequest::kRecordRange: ServeRecordRange(); break;
    case SearchRequest::kMinuteMap: ServeMinuteMap(request.first, request.value); break;
    case SearchRequest::kHalfHourMap: ServeHalfHourMap(request.first, request.value); break;
    case SearchRequest::kDayMap: ServeDayMap(request.first, request.value); break;
    case SearchRequest::kClipSize: ServeClipSize(request); break;
    case SearchRequest::kEventSearch: ServeEventSearch(request); break;
    case SearchRequest::kDisconnect: DisconnectStep(); break;
    default: break;
    }
}

void CSearchManager::slotDisconnect()
{
    DisconnectStep();
}

// The socket is taken out under the lock, so IsConnected turns false at once, and it is closed and
// destroyed outside. A second call finds no socket and only looks at the player, so the worker can
// repeat it on exit.
void CSearchManager::DisconnectStep()
{
    std::unique_ptr<QTcpSocket> socket;
    {
        std::lock_guard<std::mutex> lock(m_socketMutex);
        socket.swap(m_socket);
        m_socketUp = false;
    }
    if (socket) {
        socket->disconnectFromHost();
        // disconnectFromHost may linger to write pending data; abort drops that and closes
        // immediately.
        socket->abort();
    }
    const std::shared_ptr<CRTSPManager> player = PlayerRef();
    if (player && player->IsRtspConnected())
        player->DisconnectRtsp();
}

// The session stays connected while its connection is replaced (a device
// that closes after a challenge or a reply): only a replacement that fails
// ends it, so an export starting meanwhile is not refused.
bool CSearchManager::Reconnect()
{
    // m_auth is left as it is: a challenge received on the old connection is answered on the new
    // one.
    std::shared_ptr<CPDISearchConnParam> stored = GetStoredConnection();
    {
        // Only this thread uses the socket; the old one waits here, closed.
        std::lock_guard<std::mutex> lock(m_socketMutex);
        if (m_socket)
            m_socket->abort();
    }
    // Created in the worker's thread, so it needs no move. Connecting runs without m_socketMutex,
    // so IsConnected does not block meanwhile.
    auto socket = std::make_unique<QTcpSocket>();
    const bool connected = stored && !m_stopRequested && ConnectSocket(socket.get(), *stored);
    if (!connected)
        socket.reset();
    {
        std::lock_guard<std::mutex> lock(m_socketMutex);
        // The old socket ends up in the local pointer and is destroyed on return. After a failed
        // attempt m_socket is null.
        socket.swap(m_socket);
        m_socketUp = connected;
    }
    if (!connected && stored && !m_stopRequested) {
        qCWarning(lcSearch) << "the recording service went away";
        StopSession();
    }
    return connected;
}

CSearchManager::ExchangeResult CSearchManager::Exchange(const QByteArray &query, QByteArray *body)
{
    // One retry for a challenge, one for a connection the peer had closed
    // between two queries.
    bool answeredChallenge = false, retriedClosed = false;
    // Three attempts cover the longest good case: the first finds the connection closed, the
    // second, on a new one, is challenged, and the third carries the credentials.
    for (int attempt = 0; attempt < 3 && !m_stopRequested; ++attempt) {
        bool nothingCame = false, challenged = false;
        const ExchangeResult result = ExchangeOnce(query, body, &nothingCame, &challenged);
        if (result != kExchangeFailed)
            return result;
        if (challenged && !answeredChallenge) {
            answeredChallenge = true;
            continue;
        }
        if (nothingCame && !retriedClosed) {
            retriedClosed = true;
            if (Reconnect())
                continue;
        }
        return kExchangeFailed;
    }
    return kExchangeFailed;
}

// Sends one GET and reads its reply. kExchangeFailed lets the session go on, while kExchangeFatal
// makes Query end it. The two flags are only ever set to true here, so the caller clears them
// first.
CSearchManager::ExchangeResult CSearchManager::ExchangeOnce(const QByteArray &query, QByteArray *body,
                                                            bool *nothingCame, bool *challenged)
{
    QTcpSocket *socket;
    {
        std::lock_guard<std::mutex> lock(m_socketMutex);
        socket = m_socketUp ? m_socket.get() : nullptr;
    }
    // After any Reconnect below, this pointer refers to a destroyed socket, so each of those
    // branches returns without using it again.
    if (!socket || query.isEmpty())
        return kExchangeFailed;
    std::shared_ptr<CPDISearchConnParam> stored = GetStoredConnection();
    const QByteArray uri = "/playback/search.php?" + query;
    // Empty until a challenge has been taken in. Digest covers the method and the URI, so the text
    // passed here must equal the one in the request line.
    const std::string auth = m_auth.Authorization(stored->GetUser().toStdString(),
                                                  stored->GetPassword().toStdString(), "GET", uri.toStdString());
    QByteArray request = "GET " + uri + " HTTP/1.1\r\nAccept: text/html, application/xhtml+xml, */*\r\n"
                         "User-Agent: VKT V2.0\r\nHost: " + QByteArray(kHostText) + "\r\n";
    if (!auth.empty())
        request += "Authorization: " + QByteArray::fromStdString(auth) + "\r\n";
    request += "Connection: Keep-Alive\r\n\r\n";
    if (socket->write(request) <= 0 || !socket->waitForBytesWritten(m_timings.replyWaitMs))
        return kExchangeFailed;

    QByteArray reply;
    HttpHead head;
    while (true) {
        // The wait for data, in slices so that a Disconnect ends it soon.
        bool data = socket->bytesAvailable() > 0;
        // With replyWaitMs at 250 the slices are 100, 100 and 50 ms. The count starts afresh after
        // each piece of data, so it limits the silence between pieces and not the whole reply.
        for (int waited = 0; !data && waited < m_timings.replyWaitMs && !m_stopRequested; waited += 100) {
            data = socket->waitForReadyRead(std::min(100, m_timings.replyWaitMs - waited));
            if (!data && socket->state() != QAbstractSocket::ConnectedState)
                break;
        }
        if (m_stopRequested)
            return kExchangeFailed;
        // A closed connection without a single byte sets nothingCame, and Exchange then reconnects
        // and asks again. If part of a reply had come, the connection is replaced but the query is
        // not repeated.
        if (!data) {
            if (socket->state() != QAbstractSocket::ConnectedState) {
                *nothingCame = reply.isEmpty();
                if (!*nothingCame)
                    Reconnect();
            } else {
                // The reply may still come: not on this connection.
                qCWarning(lcSearch) << "no reply in time; the connection is replaced";
                Reconnect();
            }
            return kExchangeFailed;
        }
        reply += socket->readAll();
        // The whole buffer is scanned again after each piece, so a head split over several reads
        // needs no saved state.
        const HttpHeadResult scan = ScanHttpHead(reply.constData(), std::size_t(reply.size()), kMaxHeadBytes, head);
        if (scan == kHttpHeadNeedMore)
            continue;
        if (scan == kHttpHeadBad) {
            qCWarning(lcSearch) << "malformed reply head";
            return kExchangeFatal;
        }
        // Checked as soon as the head is complete, before the body is collected, so an oversized
        // announcement does not fill memory. The refusal is fatal because the body would still be
        // on its way on this connection.
        if (head.hasContentLength && head.contentLength > m_timings.maxReplyBytes) {
            qCWarning(lcSearch) << "reply body of" << head.contentLength << "bytes refused";
            return kExchangeFatal;
        }
        // With a head of 200 bytes and a Content-Length of 50, a buffer of 230 has 30 body bytes
        // and reads on; at 250 the reply is complete.
        const std::size_t have = std::size_t(reply.size()) - head.headLength;
        if (head.hasContentLength && have < head.contentLength)
            continue;
        break;
    }
    const bool closes = ConnectionCloses(reply.left(int(head.headLength)));
    // Only a request sent without credentials may be answered with a challenge. A 401 to one that
    // carried them falls through to the status check and ends the session, so a wrong password
    // cannot loop.
    if (head.status == 401 && auth.empty() && !stored->GetUser().isEmpty()) {
        for (const std::string &challenge : head.challenges)
            m_auth.AddChallenge(challenge);
        if (m_auth.GetScheme() != CHttpAuth::None) {
            *challenged = true;
            // The announced body of the 401 has been read by now, so a connection that stays open
            // can carry the retry directly.
            if (closes)
                Reconnect();
            return kExchangeFailed;
        }
    }
    if (head.status != 200) {
        qCWarning(lcSearch) << "reply status" << head.status << "ends the search session";
        return kExchangeFatal;
    }
    *body = head.hasContentLength ? reply.mid(int(head.headLength), int(head.contentLength))
                                  : reply.mid(int(head.headLength));
    // The body has already been copied out. Replacing the connection now spares the next query a
    // failed first attempt, and the result stays good even if the replacement fails.
    if (closes)
        Reconnect();
    return kExchangeOk;
}

// Only a fatal result ends the session; after a plain failure later requests are still served. An
// empty body counts as a failure too.
bool CSearchManager::Query(const QByteArray &query, SearchReplyPairs *pairs)
{
    QByteArray body;
    const ExchangeResult result = Exchange(query, &body);
    if (result == kExchangeFatal) {
        StopSession();
        return false;
    }
    return result == kExchangeOk && ParseSearchReply(body, pairs);
}

// True with blank day flags means that nothing is recorded, while false means that no usable reply
// came. ServeDayMap goes on after the first and stops after the second.
bool CSearchManager::QueryMonth(RecordStatusReply *reply, const QDateTime &t)
{
    *reply = RecordStatusReply();
    SearchReplyPairs pairs;
    const QDate d = t.date();
    if (!Query(MonthQuery(d.year(), d.month()), &pairs))
        return false;
    ReadRecordStatus(pairs, reply);
    if (reply->year != d.year() || reply->month != d.month()) {
        // The device answered for another month: nothing recorded in this one.
        *reply = RecordStatusReply();
        reply->year = std::int16_t(d.year());
        reply->month = std::uint8_t(d.month());
        reply->day = std::uint8_t(d.day());
        reply->hour = std::uint8_t(t.time().hour());
    }
    return true;
}

// Like QueryMonth, but day and hour have to match as well. A reply for another hour becomes one
// with all minute flags at 0, so the map goes on with an empty hour.
bool CSearchManager::QueryHour(RecordStatusReply *reply, const QDateTime &t)
{
    *reply = RecordStatusReply();
    SearchReplyPairs pairs;
    const QDate d = t.date();
    const int hour = t.time().hour();
    if (!Query(HourQuery(d.year(), d.month(), d.day(), hour), &pairs))
        return false;
    ReadRecordStatus(pairs, reply);
    if (reply->year != d.year() || reply->month != d.month() || reply->day != d.day() || reply->hour != hour) {
        *reply = RecordStatusReply();
        reply->year = std::int16_t(d.year());
        reply->month = std::uint8_t(d.month());
        reply->day = std::uint8_t(d.day());
        reply->hour = std::uint8_t(hour);
    }
    return true;
}

// Keys missing from the reply leave their fields at 0.
bool CSearchManager::QueryEdge(RecordEdgeReply *reply, bool first)
{
    *reply = RecordEdgeReply();
    SearchReplyPairs pairs;
    if (!Query(EdgeQuery(first), &pairs))
        return false;
    ReadRecordEdge(pairs, reply);
    return true;
}

// True means that both queries were answered, not that the times are valid: fields left at 0 give
// an invalid date-time. On failure the outputs are not touched.
bool CSearchManager::QueryEdges(QDateTime *first, QDateTime *last)
{
    RecordEdgeReply a, b;
    if (!QueryEdge(&a, true) || !QueryEdge(&b, false))
        return false;
    // The replies carry no seconds: the first minute from its start, the
    // last one to its end.
    *first = QDateTime(QDate(a.year, a.month, a.day), QTime(a.hour, a.minute, 0), Qt::UTC);
    *last = QDateTime(QDate(b.year, b.month, b.day), QTime(b.hour, b.minute, 59), Qt::UTC);
    return true;
}

// A failed query sends no notification and keeps the previous range.
void CSearchManager::ServeRecordRange()
{
    QDateTime first, last;
    if (!QueryEdges(&first, &last))
        return;
    {
        std::lock_guard<std::mutex> lock(m_resultsMutex);
        m_firstRecording = first;
        m_lastRecording = last;
    }
    // The payload points to this local, so it is valid only until Notify returns.
    RecordRangeTimes range;
    range.now = AsUtcReading(QDateTime::currentDateTime());
    range.first = first;
    range.last = last;
    Notify(PDI_NOTIFY_RECORD_RANGE, reinterpret_cast<std::intptr_t>(&range));
}

// Cell 0 is the start's own minute. From 10:40 for 2 hours, hour 10 fills cells 0 to 19, hour 11
// cells 20 to 79 and hour 12 cells 80 to 119. The request runs on the worker, one hour query per
// clock hour touched.
void CSearchManager::ServeMinuteMap(const QDateTime &start, int hours)
{
    if (!start.isValid() || hours < 0 || hours > 24)
        return;
    const int count = hours * 60;
    // Marked as UTC, the reading has no daylight-saving jumps, so adding 3600 seconds always gives
    // the next clock hour.
    const QDateTime s = AsUtcReading(start);
    const QDateTime end = s.addSecs(qint64(hours) * 3600);
    MinuteRecordMap map;
    map.entries.resize(1);
    map.entries[0].minutes.assign(MinuteRecordMap::kCells, 0);
    map.entries[0].second.assign(MinuteRecordMap::kCells, 0);
    map.start = s.toSecsSinceEpoch();
    map.hours = hours;
    std::vector<std::int32_t> &cells = map.entries[0].minutes;
    QDateTime t = s;
    int minute = s.time().minute();
    int i = 0;
    // The end itself is included: in the 10:40 example the third query is at 12:40, exactly the
    // end, and without it the last 40 cells would stay empty.
    while (t <= end && i < count) {
        if (!t.isValid())
            return;
        RecordStatusReply reply;
        // A failed query ends the reading, but the map is still sent with its remaining cells at
        // 0.
        if (!QueryHour(&reply, t))
            break;
        for (int m = minute; m < 60 && i < count; ++m)
            cells[std::size_t(i++)] = reply.minuteFlags[m] == '1' ? 1 : 0;
        t = t.addSecs(3600);
        minute = 0;
    }
    Notify(PDI_NOTIFY_MINUTE_MAP, reinterpret_cast<std::intptr_t>(&map));
}

// Cells follow the half hours of the clock, not the start time. From 10:40 for 1 hour, cell 0
// covers 10:40 to 10:59 and cell 1 covers 11:00 to 11:29; at 11:30 the map is full.
void CSearchManager::ServeHalfHourMap(const QDateTime &start, int hours)
{
    if (!start.isValid() || hours < 0 || hours > HalfHourRecordMap::kMaxCount / 2)
        return;
    const int count = hours * 2;
    const QDateTime s = AsUtcReading(start);
    const QDateTime end = s.addSecs(qint64(hours) * 3600);
    auto map = std::make_unique<HalfHourRecordMap>();
    map->start = s.toSecsSinceEpoch();
    map->hours = hours;
    QDateTime t = s;
    int minute = s.time().minute();
    int cell = -1;
    bool full = false;
    while (t <= end && !full) {
        if (!t.isValid())
            return;
        RecordStatusReply reply;
        if (!QueryHour(&reply, t))
            break;
        for (int m = minute; m < 60; ++m) {
            // The first minute read opens cell 0 wherever it lies; after that only minutes 0 and
            // 30 open a new one.
            if (cell < 0 || m == 0 || m == 30)
                ++cell;
            if (cell >= count) {
                full = true;
                break;
            }
            // A single recorded minute marks the whole cell.
            if (reply.minuteFlags[m] == '1')
                map->cells[cell] = 1;
        }
        t = t.addSecs(3600);
        minute = 0;
    }
    Notify(PDI_NOTIFY_HALF_HOUR_MAP, reinterpret_cast<std::intptr_t>(map.get()));
}

// Reads one month per query. From 29 April for 4 days, cells 0 and 1 are the 29th and 30th, cell 2
// is April's empty 31st slot and cell 3 is 1 May, so a receiver must count 31 slots per month as
// well.
void CSearchManager::ServeDayMap(const QDateTime &start, int days)
{
    if (!start.isValid() || days < 0 || days > DayRecordMap::kMaxDays)
        return;
    const QDateTime s = AsUtcReading(start);
    const QDateTime end = s.addDays(days);
    auto map = std::make_unique<DayRecordMap>();
    map->start = s.toSecsSinceEpoch();
    map->days = days;
    QDateTime t = s;
    int slot = s.date().day() - 1;
    int cell = 0;
    while (t <= end && t.isValid() && cell < days) {
        RecordStatusReply reply;
        if (!QueryMonth(&reply, t))
            break;
        // Every month has 31 slots here, whatever its length.
        for (; slot < 31 && cell < days; ++slot)
            map->cells[cell++] = reply.dayFlags[slot] == '1' ? 1 : 0;
        // On to the first of the next month: a month later from the start's
        // day could already lie beyond the end and lose the last days.
        t = QDateTime(QDate(t.date().year(), t.date().month(), 1).addMonths(1), t.time(), Qt::UTC);
        slot = 0;
    }
    Notify(PDI_NOTIFY_DAY_MAP, reinterpret_cast<std::intptr_t>(map.get()));
}

// The notification goes out even when the query fails, and then carries the size that m_clipSize
// already held.
void CSearchManager::ServeClipSize(const SearchRequest &request)
{
    SearchReplyPairs pairs;
    if (Query(ClipSizeQuery(request.option == 1, request.first, request.second), &pairs))
        m_clipSize = ReadClipSize(pairs);
    qint64 size = m_clipSize;
    Notify(PDI_NOTIFY_CLIP_SIZE, reinterpret_cast<std::intptr_t>(&size));
}

void CSearchManager::ServeEventSearch(const SearchRequest &request)
{
    {
        std::lock_guard<std::mutex> lock(m_resultsMutex);
        // Cleared before the query, so a search that fails leaves an empty list and not the events
        // of the one before.
        m_eventResults.clear();
    }
    if (m_stopRequested)
        return;
    QList<int> filter;
    for (int code : request.codes) {
        // Codes without a device counterpart give 0 and are left out of the filter.
        if (const int device = DeviceCodeOfSearchCode(code))
            filter.append(device);
    }
    // The device reports its own clock readings: the host's instants are
    // turned into readings of the same clock before they are compared.
    const QDateTime from = LocalClockReading(request.first);
    const QDateTime to = LocalClockReading(request.second);
    SearchReplyPairs pairs;
    // The query names whole days only; ReadEventList then cuts to the exact times. A search from
    // 10:00 to 11:00 fetches the full day and keeps that hour.
    if (!Query(EventQuery(from.date(), to.date()), &pairs))
        return;
    const QList<RecordedEvent> events = ReadEventList(pairs, from, to, filter);
    std::lock_guard<std::mutex> lock(m_resultsMutex);
    m_eventResults = events;
}

// Calls the owner directly in the current thread, mostly the worker's. The message and what its
// payload points to live only for this call, so the owner must copy what it wants to keep.
void CSearchManager::Notify(int code, std::intptr_t payload, bool flags)
{
    if (!m_owner)
        return;
    _PDINOTIFYMSG msg;
    msg.code = code;
    msg.payload = payload;
    if (flags)
        std::memset(msg.flags, 1, sizeof msg.flags);
    m_owner->NotifyFromSearch(&msg);
}

// Entry point for the player, which gets this object as its notify callback in OpenPlayback. The
// second argument is not passed on.
void CSearchManager::notify(int code, int)
{
    Notify(code, 0);
}

void CSearchManager::ForwardFrame(_PDISTREAMDATA *data)
{
    if (m_owner && data)
        m_owner->StreamFromSearch(data);
}

// The player is created on first use, in the mode that m_mode selects, and reused by later calls.
// The lock covers only that step, not the wait or the connect.
bool CSearchManager::OpenPlayback(const PlaybackConnection &connection)
{
    std::shared_ptr<CRTSPManager> player;
    {
        std::lock_guard<std::mutex> lock(m_storedMutex);
        if (!m_player)
            m_player = std::make_shared<CRTSPManager>(
                m_mode == kExportMode ? CRTSPManager::kRangeMode : CRTSPManager::kPlaybackMode, this,
                m_timings.playback);
        player = m_player;
    }
    // Polls up to 5000 times with 1 ms of sleep, so the caller may block for 5 seconds or somewhat
    // more.
    for (int i = 0; i < 5000 && !player->IsThreadReady(); ++i)
        QThread::usleep(1000);
    if (!player->IsThreadReady())
        return false;
    // Both callbacks are set before connecting, so the first frames and notifications already have
    // a receiver.
    player->SetDataCallback([this](_PDISTREAMDATA *data) { ForwardFrame(data); });
    player->SetNotifyCallback(this);
    return player->Connect(connection);
}

std::shared_ptr<CRTSPManager> CSearchManager::PlayerRef() const
{
    return PDICOMMON::LockedCopy(m_storedMutex, m_player);
}

// The playback commands: nothing without a player whose client is active.
template <class R, class F>
R CSearchManager::WithPlayer(R none, F f) const
{
    // The shared pointer copy keeps the player alive while f runs, even if the manager lets go of
    // it meanwhile, and f runs without m_storedMutex.
    const std::shared_ptr<CRTSPManager> player = PlayerRef();
    return player && player->IsRtspConnected() ? f(*player) : none;
}

// The lambda returns 0 only because WithPlayer needs a value to pass back.
void CSearchManager::ClosePlayback()
{
    WithPlayer(0, [](CRTSPManager &p) { p.DisconnectRtsp(); return 0; });
}

bool CSearchManager::IsPlaybackOpen() const
{
    return WithPlayer(false, [](CRTSPManager &p) { return p.IsRtspPlaying(); });
}

bool CSearchManager::PlayForward(int speed)
{
    return WithPlayer(false, [&](CRTSPManager &p) { return p.PlayForward(speed); });
}

bool CSearchManager::PlayBackward(int speed)
{
    return WithPlayer(false, [&](CRTSPManager &p) { return p.PlayBackward(speed); });
}

bool CSearchManager::PausePlayback(const QDateTime &time, bool seekAfter)
{
    return WithPlayer(false, [&](CRTSPManager &p) { return p.PauseAndSeek(time, seekAfter); });
}

// SetPlayTime gives no result to pass on, so true says only that a connected player was there to
// take the time.
bool CSearchManager::SeekPlayback(const QDateTime &time)
{
    return WithPlayer(false, [&](CRTSPManager &p) { p.SetPlayTime(time); return true; });
}

bool CSearchManager::StepPrevious(const QDateTime &time)
{
    return WithPlayer(false, [&](CRTSPManager &p) { return p.StepBackward(time); });
}

bool CSearchManager::StepNext(const QDateTime &time)
{
    return WithPlayer(false, [&](CRTSPManager &p) { return p.StepForward(time); });
}

bool CSearchManager::ResumeAfterSeek()
{
    return WithPlayer(false, [](CRTSPManager &p) { return p.PlayNormal(); });
}

bool CSearchManager::PlayExportRange(const QDateTime &start, const QDateTime &end)
{
    return WithPlayer(false, [&](CRTSPManager &p) { return p.PlayRange(start, end); });
}

bool CSearchManager::PauseExport()
{
    return WithPlayer(false, [](CRTSPManager &p) { return p.PauseRange(); });
}

// Without a connected player the state reads 0.
int CSearchManager::GetPlaybackState() const
{
    return WithPlayer(0, [](CRTSPManager &p) { return p.GetPlayState(); });
}

} // namespace devport1
