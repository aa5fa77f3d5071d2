// The event stream service of live sessions: per registered live manager one
// long-lived GET of the device's event stream, cut into records that go to
// the manager's parsers, and reports when the stream connects or is lost.
// No thread of its own: callers' threads and its HTTP client's worker.
#pragma once

#include "deviceregistry.h"
#include "eventrecords.h"
#include "httpclientslot.h"
#include "livemanagersink.h"
#include "sinkgate.h"

#include <devport1/http/asynchttpclient.h>

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

// One registered live manager and its event stream.
class CEventItem {
public:
    CEventItem(const QString &key, ILiveManagerSink *manager);

    // State report of the HTTP client.
    void OnStatus(const std::string &key, int32_t state, int32_t error);
    // Body bytes of the stream.
    void OnData(const std::string &key, const char *data, int32_t length, const std::string &marker);
    // Cuts the stream into records and delivers them while enabled.
    void SplitRecords(const char *data, int32_t length, const std::string &marker);
    // Forgets manager and login; a delivery under way on another thread has
    // ended when it returns.
    void Reset();

    const QString key;
    CSinkGate manager;

    std::mutex mutex;  // the fields below
    QString url, host, user, password;
    quint16 port = 0;
    bool enabled = false;
    bool connecting = false;
    bool connected = false;

private:
    CEventRecordSplitter m_splitter;  // worker thread only
};

class CEventReceiver : public QObject {
    Q_OBJECT
public:
    explicit CEventReceiver(HttpClientTimings timings = HttpClientTimings(), QObject *parent = nullptr);
    ~CEventReceiver() override;

    void Start();
    bool IsRunning() const { return m_running; }
    // A manager registers its key; null unregisters it, after which no call
    // reaches that manager.
    void SetDevice(const QString &key, ILiveManagerSink *manager);
    // Opens the key's event stream at url ("http://host:port/stream/event_stream.php").
    void Connect(const QString &key, const QString &url, const QString &user, const QString &password);
    void Disconnect(const QString &key);
    bool IsConnected(const QString &key);
    void Stop();

    QSharedPointer<CEventItem> FindItem(const QString &key);

private:
    std::atomic<bool> m_running{false};
    CDeviceRegistry<CEventItem> m_items;
    CHttpClientSlot m_client;
};
