// What the device services of live sessions share: the registered live
// managers, each with its connection on the service's HTTP client, the
// running flag, and an entry's address, login and connection state. Connect
// fills the entry from a url and hands the login to the client; Disconnect
// stops the entry's deliveries and closes its connection; the destructor,
// after the service's Stop, stops a client that never started and drops
// the entries.
#pragma once

#include "deviceregistry.h"
#include "eventlog.h"
#include "httpclientslot.h"
#include "livemanagersink.h"
#include "sinkgate.h"

#include <common/httprequest.h>
#include <devport1/http/asynchttpclient.h>

#include <QSharedPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

namespace devport1 {

// One registered live manager with its device's address and login.
class CServiceItem {
public:
    CServiceItem(const QString &key, ILiveManagerSink *manager);
    virtual ~CServiceItem() = default;
    CServiceItem(const CServiceItem &) = delete;
    CServiceItem &operator=(const CServiceItem &) = delete;

    // Forgets manager and login; a delivery under way on another thread has
    // ended when it returns.
    void Reset();

    enum Report { kNoReport, kConnectedReport, kFailedReport, kLostReport };
    // A state report of the HTTP client into connecting and connected;
    // kNoReport while disabled or for any other state.
    Report TakeState(int32_t state, int32_t error);

    const QString key;
    CSinkGate manager;

    std::mutex mutex;  // the fields below and the service's own
    QString url, host, user, password;
    quint16 port = 0;
    bool enabled = false;
    bool connecting = false;
    bool connected = false;

protected:
    // Under mutex: what the service's own entry forgets on Reset.
    virtual void ResetOwnFields() {}
};

// Item: a CServiceItem built from (key, manager), with OnData and OnStatus.
template <class Item>
class CDeviceService {
public:
    bool IsRunning() const { return m_running; }
    // A manager registers its key; null unregisters it, after which no call
    // reaches that manager.
    void SetDevice(const QString &key, ILiveManagerSink *manager) { m_items.SetDevice(key, manager); }
    QSharedPointer<Item> FindItem(const QString &key) { return m_items.Find(key); }

protected:
    explicit CDeviceService(HttpClientTimings timings)
        : m_items([this] { return m_client.Get(); }), m_client(std::make_shared<CAsyncHttpClientMgr>(timings))
    {
    }
    ~CDeviceService() = default;

    // The end of the service's destructor, after its Stop.
    void Close(const char *service)
    {
        qCDebug(lcD1Event, "==== %s closed ====", service);
        m_client.Stop();  // never started: no callback may outlive the entries' managers
        m_items.Clear();
    }

    struct Opened {
        QSharedPointer<Item> item;  // null for an unknown key
        _HTTP_URL_T parts;
        std::shared_ptr<CAsyncHttpClientMgr> client;  // null once stopped
    };
    // Stores url's parts and the login in key's entry, enabled and
    // connecting, with fill(entry, parts) under its lock, then hands the
    // login to the client.
    template <class Fill>
    Opened Open(const QString &key, const QString &url, const QString &user, const QString &password, Fill fill)
    {
        Opened opened;
        QHttpRequest::ParseUrl(url, opened.parts);
        opened.item = FindItem(key);
        if (!opened.item)
            return opened;
        {
            Item &item = *opened.item;
            std::lock_guard<std::mutex> lock(item.mutex);
            item.url = url;
            item.host = opened.parts.host;
            item.port = quint16(opened.parts.port);
            item.user = user;
            item.password = password;
            fill(item, opened.parts);
            item.enabled = true;
            item.connecting = true;
        }
        opened.client = m_client.Get();
        if (opened.client)
            opened.client->SetCredentials(key.toStdString(), user.toStdString(), password.toStdString());
        return opened;
    }

    // Disables key's enabled entry, with fill(entry) under its lock, and
    // closes its connection.
    template <class Fill>
    void Shut(const QString &key, Fill fill)
    {
        if (key.isEmpty())
            return;
        const QSharedPointer<Item> item = FindItem(key);
        if (!item)
            return;
        {
            std::lock_guard<std::mutex> lock(item->mutex);
            if (!item->enabled)
                return;
            item->enabled = false;
            fill(*item);
        }
        if (std::shared_ptr<CAsyncHttpClientMgr> c = m_client.Get())
            c->CloseConnection(key.toStdString());
    }

    std::atomic<bool> m_running{false};
    CDeviceRegistry<Item> m_items;
    CHttpClientSlot m_client;
};

} // namespace devport1
