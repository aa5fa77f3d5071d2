#include "eventreceiver.h"

#include "eventlog.h"

#include <common/httprequest.h>

// ---------------------------------------------------------------------- item

CEventItem::CEventItem(const QString &k, ILiveManagerSink *m) : key(k), manager(m) {}

void CEventItem::OnStatus(const std::string &, int32_t state, int32_t error)
{
    enum { kNone, kConnected, kFailed, kLost } report = kNone;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!enabled)
            return;
        if (state == kHttpConnected) {
            connecting = false;
            connected = error == 0;
            report = error == 0 ? kConnected : kFailed;
        } else if (state == kHttpLost) {
            connecting = false;
            connected = false;
            report = kLost;
        }
    }
    // The manager is called without the entry's lock: it may call back.
    switch (report) {
    case kConnected:
        manager.Call([](ILiveManagerSink *s) { s->OnNotifyMsg(1, 0); });
        break;
    case kFailed:
        manager.Call([](ILiveManagerSink *s) { s->OnNotifyMsg(2, 0); });
        break;
    case kLost:
        m_splitter.Clear();
        manager.Call([](ILiveManagerSink *s) {
            s->ClearEventState();
            s->OnNotifyMsg(2, 0);
        });
        break;
    case kNone:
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

void CEventItem::Reset()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        enabled = false;
        url.clear();
        host.clear();
        user.clear();
        password.clear();
        port = 0;
    }
    manager.Clear();
}

// ------------------------------------------------------------------ receiver

CEventReceiver::CEventReceiver(HttpClientTimings timings, QObject *parent)
    : QObject(parent), m_items([this] { return m_client.Get(); }),
      m_client(std::make_shared<CAsyncHttpClientMgr>(timings))
{
}

CEventReceiver::~CEventReceiver()
{
    if (m_running)
        Stop();
    qCDebug(lcD1Event, "==== CEventReceiver closed ====");
    m_client.Stop();  // never started: no callback may outlive the entries' managers
    m_items.Clear();
}

void CEventReceiver::Start()
{
    m_running = true;
}

void CEventReceiver::SetDevice(const QString &key, ILiveManagerSink *manager)
{
    m_items.SetDevice(key, manager);
}

QSharedPointer<CEventItem> CEventReceiver::FindItem(const QString &key)
{
    return m_items.Find(key);
}

void CEventReceiver::Connect(const QString &key, const QString &url, const QString &user, const QString &password)
{
    _HTTP_URL_T parts;
    QHttpRequest::ParseUrl(url, parts);
    const QSharedPointer<CEventItem> item = FindItem(key);
    if (!item)
        return;
    {
        std::lock_guard<std::mutex> lock(item->mutex);
        item->url = url;
        item->host = parts.host;
        item->port = quint16(parts.port);
        item->user = user;
        item->password = password;
        item->enabled = true;
        item->connecting = true;
    }
    std::shared_ptr<CAsyncHttpClientMgr> c = m_client.Get();
    if (!c)
        return;
    const std::string k = key.toStdString();
    // The login answers the device's challenge; nothing goes unasked.
    c->SetCredentials(k, user.toStdString(), password.toStdString());
    c->SendGet(k, parts.host.toStdString(), parts.port, parts.path.toStdString(), std::string(), true, true,
               std::string());
}

void CEventReceiver::Disconnect(const QString &key)
{
    if (key.isEmpty())
        return;
    const QSharedPointer<CEventItem> item = FindItem(key);
    if (!item)
        return;
    {
        std::lock_guard<std::mutex> lock(item->mutex);
        if (!item->enabled)
            return;
        item->enabled = false;
        // The stream is closed: a later Connect must open it again.
        item->connected = false;
        item->connecting = false;
    }
    if (std::shared_ptr<CAsyncHttpClientMgr> c = m_client.Get())
        c->CloseConnection(key.toStdString());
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
    if (!m_running.exchange(false))
        return;
    m_client.Stop();
    m_items.ResetAll();
}
