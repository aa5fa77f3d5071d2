// The registered live managers of a device service, one entry per key, each
// with its connection on the service's HTTP client. Item is built from
// (key, manager) and has `key`, `manager` (a CSinkGate), OnData, OnStatus and
// Reset.
#pragma once

#include "livemanagersink.h"

#include <devport1/http/asynchttpclient.h>

#include <QSharedPointer>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace devport1 {

template <class Item>
class CDeviceRegistry {
public:
    using ItemPtr = QSharedPointer<Item>;
    using Items = std::deque<ItemPtr>;
    // The service's current HTTP client, null once it has stopped.
    using ClientGetter = std::function<std::shared_ptr<CAsyncHttpClientMgr>()>;

    explicit CDeviceRegistry(ClientGetter client) : m_client(std::move(client)) {}
    CDeviceRegistry(const CDeviceRegistry &) = delete;
    CDeviceRegistry &operator=(const CDeviceRegistry &) = delete;

    // A manager registers its key; null unregisters it, after which no call
    // reaches that manager.
    void SetDevice(const QString &key, ILiveManagerSink *manager)
    {
        if (key.isEmpty())
            return;
        if (manager)
            add(key, manager);
        else
            remove(key);
    }

    ItemPtr Find(const QString &key) const
    {
        std::shared_lock<std::shared_mutex> lock(m_lock);
        for (const ItemPtr &item : m_items) {
            if (item->key == key)
                return item;
        }
        return {};
    }

    Items Snapshot() const
    {
        std::shared_lock<std::shared_mutex> lock(m_lock);
        return m_items;
    }

    // Empties the list and resets every entry outside the list lock.
    void ResetAll()
    {
        Items items;
        {
            std::unique_lock<std::shared_mutex> lock(m_lock);
            items.swap(m_items);
        }
        for (const ItemPtr &item : items)
            item->Reset();
    }

    // Drops every entry without resetting it: for when no callback can come.
    void Clear()
    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        m_items.clear();
    }

private:
    void add(const QString &key, ILiveManagerSink *manager)
    {
        ItemPtr existing;
        {
            std::unique_lock<std::shared_mutex> lock(m_lock);
            for (const ItemPtr &item : m_items) {
                if (item->key == key) {
                    existing = item;
                    break;
                }
            }
            if (!existing) {
                ItemPtr item(new Item(key, manager));
                m_items.push_back(item);
                if (std::shared_ptr<CAsyncHttpClientMgr> c = m_client()) {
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

    void remove(const QString &key)
    {
        ItemPtr removed;
        {
            std::unique_lock<std::shared_mutex> lock(m_lock);
            for (auto it = m_items.begin(); it != m_items.end(); ++it) {
                if ((*it)->key == key) {
                    removed = *it;
                    m_items.erase(it);
                    if (std::shared_ptr<CAsyncHttpClientMgr> c = m_client())
                        c->RemoveConnection(key.toStdString());
                    break;
                }
            }
        }
        // Outside the list lock: Reset waits for a delivery under way, whose
        // manager may look the service up meanwhile.
        if (removed)
            removed->Reset();
    }

    const ClientGetter m_client;
    mutable std::shared_mutex m_lock;
    Items m_items;
};

} // namespace devport1
