// The event stream service of live sessions: per registered live manager one
// long-lived GET of the device's event stream, cut into records that go to
// the manager's parsers, and reports when the stream connects or is lost.
// No thread of its own: callers' threads and its HTTP client's worker.
#pragma once

#include "deviceservice.h"
#include "eventrecords.h"

#include <QObject>
#include <QString>

namespace devport1 {

// One registered live manager and its event stream.
class CEventItem : public CServiceItem {
public:
    using CServiceItem::CServiceItem;

    // State report of the HTTP client.
    void OnStatus(const std::string &key, int32_t state, int32_t error);
    // Body bytes of the stream.
    void OnData(const std::string &key, const char *data, int32_t length, const std::string &marker);
    // Cuts the stream into records and delivers them while enabled.
    void SplitRecords(const char *data, int32_t length, const std::string &marker);

private:
    CEventRecordSplitter m_splitter;  // worker thread only
};

class CEventReceiver : public QObject, public CDeviceService<CEventItem> {
    Q_OBJECT
public:
    explicit CEventReceiver(HttpClientTimings timings = HttpClientTimings(), QObject *parent = nullptr);
    ~CEventReceiver() override;

    void Start();
    // Opens the key's event stream at url ("http://host:port/stream/event_stream.php").
    void Connect(const QString &key, const QString &url, const QString &user, const QString &password);
    void Disconnect(const QString &key);
    bool IsConnected(const QString &key);
    void Stop();
};

} // namespace devport1
