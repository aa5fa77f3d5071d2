/*
 * Turns the HTTP client's callbacks into calls on a live manager, and the service's own calls into
 * requests. Connect fills and enables the key's entry before it sends the GET, because reports and
 * records are dropped while the entry is disabled. Body bytes pass from OnData through the
 * splitter to one of two parsers, chosen by the record's text.
 */
#include "eventreceiver.h"

#include "eventlog.h"

#include <common/httprequest.h>

namespace devport1 {

// ---------------------------------------------------------------------- item

void CEventItem::OnStatus(const std::string &, int32_t state, int32_t error)
{
    // The manager is called without the entry's lock: it may call back.
    switch (TakeState(state, error)) {
    case kConnectedReport:
        manager.Call([](ILiveManagerSink *s) { s->OnNotifyMsg(1, 0); });
        break;
    case kFailedReport:
        manager.Call([](ILiveManagerSink *s) { s->OnNotifyMsg(2, 0); });
        break;
    case kLostReport:
        // The start of a record left from the lost stream must not be joined to the first bytes of
        // the next one.
        m_splitter.Clear();
        manager.Call([](ILiveManagerSink *s) {
            s->ClearEventState();
            s->OnNotifyMsg(2, 0);
        });
        break;
    case kNoReport:
        break;
    }
}

void CEventItem::OnData(const std::string &, const char *data, int32_t length, const std::string &marker)
{
    SplitRecords(data, length, marker);
}

void CEventItem::SplitRecords(const char *data, int32_t length, const std::string &marker)
{
    const QByteArray partMarker = QByteArray::fromStdString(marker);
    m_splitter.Feed(data, length, [&](const QByteArray &record) {
        const int kind = EventRecordKind(record, partMarker);
        if (kind == 0)
            return;
        {
            // Checked anew for each record, so a Disconnect between two records of one chunk stops
            // the rest. The lock ends before the manager is called, which may itself call
            // IsConnected or Disconnect.
            std::lock_guard<std::mutex> lock(mutex);
            if (!enabled)
                return;
        }
        manager.Call([&](ILiveManagerSink *s) {
            if (kind == 1)
                s->ParseEventRecord(record.constData(), record.size());
            else
                s->ParseVcaRecord(record.constData(), record.size());
        });
    });
}

// ------------------------------------------------------------------ receiver

CEventReceiver::CEventReceiver(HttpClientTimings timings, QObject *parent)
    : QObject(parent), CDeviceService<CEventItem>(timings)
{
}

CEventReceiver::~CEventReceiver()
{
    if (m_running)
        Stop();
    Close("CEventReceiver");
}

void CEventReceiver::Start()
{
    m_running = true;
}

void CEventReceiver::Connect(const QString &key, const QString &url, const QString &user, const QString &password)
{
    // The login answers the device's challenge; nothing goes unasked.
    const Opened opened = Open(key, url, user, password, [](CEventItem &, const _HTTP_URL_T &) {});
    // Null for an unknown key as well, since Open returns before it fetches the client.
    if (!opened.client)
        return;
    const _HTTP_URL_T &parts = opened.parts;
    // The two flags are form and keep-alive. Keep-alive lets the reply be read as an open-ended
    // stream and its end be reported as lost.
    opened.client->SendGet(key.toStdString(), parts.host.toStdString(), parts.port, parts.path.toStdString(),
                           std::string(), true, true, std::string());
}

void CEventReceiver::Disconnect(const QString &key)
{
    Shut(key, [](CEventItem &item) {
        // The stream is closed: a later Connect must open it again.
        item.connected = false;
        item.connecting = false;
    });
}

bool CEventReceiver::IsConnected(const QString &key)
{
    const QSharedPointer<CEventItem> item = FindItem(key);
    if (!item)
        return false;
    std::lock_guard<std::mutex> lock(item->mutex);
    return item->connected;
}

void CEventReceiver::Stop()
{
    // The exchange lets one caller through; a second Stop, or one before Start, does nothing.
    if (!m_running.exchange(false))
        return;
    // The client goes before the entries, so that no Connect can still find it while they are
    // being reset.
    m_client.Stop();
    m_items.ResetAll();
}

} // namespace devport1
