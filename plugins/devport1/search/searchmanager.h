// The recorded-video search of one device for a search or export object:
// one HTTP/1.1 keep-alive connection to the recording CGI with a queue of
// requests served one at a time by a worker thread, and the playback RTSP
// manager that plays the recordings. Results reach the owner as
// notifications, frames as stream records.
#pragma once

#include "recordreplies.h"

#include <devport1/rtsp/playbackrtspmanager.h>
#include <net/httpauth.h>
#include <pdi/pdiparams.h>
#include <pdi/pdirecordmaps.h>
#include <pdi/pdirecords.h>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

class QTcpSocket;

namespace devport1 {

class CSearchManager;

// Where the manager's notifications and frames go.
class ISearchManagerOwner
{
public:
    virtual ~ISearchManagerOwner() = default;
    virtual void NotifyFromSearch(_PDINOTIFYMSG *msg) = 0;
    virtual void StreamFromSearch(_PDISTREAMDATA *data) = 0;
};

// Waits and limits of the manager; tests shorten them.
struct SearchTimings
{
    int replyWaitMs = 3000;     // the reply must begin within this
    int keepAliveMs = 15000;    // idle time before the keep-alive exchange
    int idleSleepMs = 200;      // between looks at an empty queue
    int afterRequestMs = 100;   // pause after each request
    int connectStepMs = 300;    // the connection is given 1 + AsyncWaitTime / 300 of these
    int waiterMs = 60000;       // an event search or clip size waited for
    std::size_t maxReplyBytes = 4u << 20;
    PlaybackTimings playback;
};

// One queued request; each caller that waits, waits for its own.
struct SearchRequest
{
    enum Type {
        kRecordRange = 0,
        kMinuteMap = 1,
        kHalfHourMap = 2,
        kDayMap = 3,
        kClipSize = 4,
        kEventSearch = 6,
        kDisconnect = 3000,
    };
    int type = 0;
    int value = 0;
    QDateTime first;
    QDateTime second;
    quint8 option = 0;
    QList<int> codes; // event search: the manager's event codes

    // Completion, for the caller of SearchEvents and RequestClipSize.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    void Finish();
    bool WaitFor(int ms);
};

class CSearchManagerThread : public QThread
{
    Q_OBJECT
public:
    explicit CSearchManagerThread(CSearchManager *manager);

signals:
    void signalDisconnect();

public slots:
    void slotDisconnect();

protected:
    void run() override;

private:
    CSearchManager *m_manager;
};

class CSearchManager : public QObject, public NOTIFY_CALLBACK
{
    Q_OBJECT
public:
    enum Mode { kSearchMode = 0, kExportMode = 1 };

    CSearchManager(ISearchManagerOwner *owner, Mode mode, SearchTimings timings = SearchTimings());
    ~CSearchManager() override;

    // Opens the HTTP connection to the device and starts the worker; a
    // running session ends first. useStored: the parameters of the last
    // Connect again, when there are any.
    bool Connect(const CPDISearchConnParam &param, bool useStored);
    void Disconnect(bool waitForServe);
    bool IsConnected() const;
    std::shared_ptr<CPDISearchConnParam> GetStoredConnection() const;

    bool QueueRecordRange();
    // type 1, 2 or 3; false (nothing queued) for an invalid start or a
    // count out of range.
    bool QueueRecordMap(int type, const QDateTime &start, int count);
    qint64 QueueClipSize(const QDateTime &start, const QDateTime &end, int overlapId, quint8 audio);
    // Queues the clip-size request and waits for it; the size arrives as
    // notification 73.
    qint64 RequestClipSize(const QDateTime &start, const QDateTime &end, int overlapId, quint8 audio);
    // Searches and waits; the number of events found.
    int SearchEvents(const QDateTime &start, const QDateTime &end, const QList<int> &codes);
    QString GetEventText(int first, int last) const;

    bool OpenPlayback(const PlaybackConnection &connection);
    void ClosePlayback();
    bool IsPlaybackOpen() const;
    bool PlayForward(int speed);
    bool PlayBackward(int speed);
    bool PausePlayback(const QDateTime &time, bool seekAfter);
    bool SeekPlayback(const QDateTime &time);
    bool StepPrevious(const QDateTime &time);
    bool StepNext(const QDateTime &time);
    bool ResumeAfterSeek();
    bool PlayExportRange(const QDateTime &start, const QDateTime &end);
    bool PauseExport();
    int GetPlaybackState() const;

    // NOTIFY_CALLBACK: the player's notifications to the owner.
    void notify(int code, int value) override;

    std::shared_ptr<CRTSPManager> PlayerRef() const;
    QDateTime FirstRecording() const;
    QDateTime LastRecording() const;

    // The worker loop (CSearchManagerThread::run).
    void WorkerLoop();

signals:
    void signalDisconnect();

public slots:
    void slotSocketReadyRead() {}
    void slotDisconnect();

private:
    enum ExchangeResult { kExchangeOk, kExchangeFailed, kExchangeFatal };

    void Queue(const std::shared_ptr<SearchRequest> &request);
    std::shared_ptr<SearchRequest> QueueClip(const QDateTime &start, const QDateTime &end, int overlapId,
                                             quint8 audio);
    void ClearQueue();
    void StopSession();
    void Serve(SearchRequest &request);
    void DisconnectStep();
    bool SleepUnlessStopped(int ms);
    bool ConnectSocket(QTcpSocket *socket, const CPDISearchConnParam &param);
    bool Reconnect();

    // One query: its body on success.
    ExchangeResult Exchange(const QByteArray &query, QByteArray *body);
    ExchangeResult ExchangeOnce(const QByteArray &query, QByteArray *body, bool *nothingCame, bool *challenged);
    bool Query(const QByteArray &query, SearchReplyPairs *pairs);

    bool QueryMonth(RecordStatusReply *reply, const QDateTime &t);
    bool QueryHour(RecordStatusReply *reply, const QDateTime &t);
    bool QueryEdge(RecordEdgeReply *reply, bool first);
    bool QueryEdges(QDateTime *first, QDateTime *last);
    void ServeRecordRange();
    void ServeMinuteMap(const QDateTime &start, int hours);
    void ServeHalfHourMap(const QDateTime &start, int hours);
    void ServeDayMap(const QDateTime &start, int days);
    void ServeClipSize(const SearchRequest &request);
    void ServeEventSearch(const SearchRequest &request);

    void Notify(int code, std::intptr_t payload, bool flags = false);
    template <class R, class F>
    R WithPlayer(R none, F f) const;
    void ForwardFrame(_PDISTREAMDATA *data);

    ISearchManagerOwner *const m_owner;
    const Mode m_mode;
    const SearchTimings m_timings;

    std::atomic<bool> m_stopRequested{false};
    qint64 m_lastIdleExchange = 0;

    // The socket belongs to the worker while it runs; the pointer and the
    // connected state are read by the owner's thread.
    mutable std::mutex m_socketMutex;
    std::unique_ptr<QTcpSocket> m_socket;
    std::atomic<bool> m_socketUp{false};
    CHttpAuth m_auth; // under m_serveMutex

    // Also guards the player pointer.
    mutable std::mutex m_storedMutex;
    std::shared_ptr<CPDISearchConnParam> m_stored;
    std::shared_ptr<CRTSPManager> m_player;

    std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::deque<std::shared_ptr<SearchRequest>> m_requestQueue;
    std::mutex m_serveMutex;

    mutable std::mutex m_resultsMutex;
    QDateTime m_firstRecording, m_lastRecording;
    QList<RecordedEvent> m_eventResults;
    qint64 m_clipSize = 0;

    std::unique_ptr<CSearchManagerThread> m_worker;
    // Taken by the worker as it ends and by whoever waited for it: Qt's join
    // is invisible to the thread checker, this one is not.
    std::mutex m_exitMutex;
    void JoinWorker();
};

} // namespace devport1
