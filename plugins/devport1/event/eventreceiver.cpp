#include "eventreceiver.h"

#include "httpurl.h"

#include <QDebug>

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
    : QObject(parent), m_client(std::make_shared<CAsyncHttpClientMgr>(timings))
{
}

CEventReceiver::~CEventReceiver()
{
    if (m_running)
        Stop();
    qDebug("==== CEventReceiver closed ====");
    std::shared_ptr<CAsyncHttpClientMgr> c = client();
    if (c)
        c->Stop();  // never started: no callback may outlive the entries' managers
    std::unique_lock<std::shared_mutex> lock(m_itemsLock);
    m_items.clear();
}

std::shared_ptr<CAsyncHttpClientMgr> CEventReceiver::client()
{
    std::lock_guard<std::mutex> lock(m_clientMutex);
    return m_client;
}

void CEventReceiver::Start()
{
    m_running = true;
}

void CEventReceiver::SetDevice(const QString &key, ILiveManagerSink *manager)
{
    if (key.isEmpty())
        return;
    if (manager)
        AddItem(key, manager);
    else
        RemoveItem(key);
}

QSharedPointer<CEventItem> CEventReceiver::FindItem(const QString &key)
{
    std::shared_lock<std::shared_mutex> lock(m_itemsLock);
    for (const QSharedPointer<CEventItem> &item : m_items) {
        if (item->key == key)
            return item;
    }
    return {};
}

void CEventReceiver::AddItem(const QString &key, ILiveManagerSink *manager)
{
    QSharedPointer<CEventItem> existing;
    {
        std::unique_lock<std::shared_mutex> lock(m_itemsLock);
        for (const QSharedPointer<CEventItem> &item : m_items) {
            if (item->key == key) {
                existing = item;
                break;
            }
        }
        if (!existing) {
            QSharedPointer<CEventItem> item(new CEventItem(key, manager));
            m_items.push_back(item);
            if (std::shared_ptr<CAsyncHttpClientMgr> c = client()) {
                c->AddConnection(
                    key.toStdString(),
                    [item](const std::string &k, const char *d, int32_t n, const std::string &m) {
                        item->OnData(k, d, n, m);
                    },
                    [item](const std::string &k, int32_t state, int32_t error) { item->OnStatus(k, state, error); });
            }
            return;
        }
    }
    existing->manager.Set(manager);
}

void CEventReceiver::RemoveItem(const QString &key)
{
    QSharedPointer<CEventItem> removed;
    {
        std::unique_lock<std::shared_mutex> lock(m_itemsLock);
        for (auto it = m_items.begin(); it != m_items.end(); ++it) {
            if ((*it)->key == key) {
                removed = *it;
                m_items.erase(it);
                if (std::shared_ptr<CAsyncHttpClientMgr> c = client())
                    c->RemoveConnection(key.toStdString());
                break;
            }
        }
    }
    // Outside the list lock: Reset waits for a delivery under way, whose
    // manager may look the receiver up meanwhile.
    if (removed)
        removed->Reset();
}

void CEventReceiver::Connect(const QString &key, const QString &url, const QString &user, const QString &password)
{
    HttpUrlInfo parts;
    SplitHttpUrl(url, parts);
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
    std::shared_ptr<CAsyncHttpClientMgr> c = client();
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
    if (std::shared_ptr<CAsyncHttpClientMgr> c = client())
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
    std::shared_ptr<CAsyncHttpClientMgr> c;
    {
        std::lock_guard<std::mutex> lock(m_clientMutex);
        c.swap(m_client);
    }
    if (c)
        c->Stop();  // joins the worker: no delivery is under way after this
    c.reset();
    std::deque<QSharedPointer<CEventItem>> items;
    {
        std::unique_lock<std::shared_mutex> lock(m_itemsLock);
        items.swap(m_items);
    }
    for (const QSharedPointer<CEventItem> &item : items)
        item->Reset();
}
