/*
 * Opens device sessions and keeps the connected ones in a map by handle. A route first fills a
 * record and yields the connection kind; CreateSession reduces that record to the keys of the
 * kind, connects a new session with it and registers it if the handle is not negative. Later
 * operations look the session up by handle until it is removed. The map has its own mutex, apart
 * from the one that guards creation of the registry.
 */
#include "sdkdeviceregistry.h"

#include "sdkbinding.h"

#include <atomic>
#include <cstdio>

namespace devport6 {

namespace {

std::atomic<SdkDeviceRegistry *> g_registry{nullptr};
std::mutex g_creationMutex;

} // namespace

SdkDeviceRegistry *SdkDeviceRegistry::Instance()
{
    // Pairs with the release in the exchange below, so a thread that sees the pointer also sees
    // the finished object, without taking the mutex.
    SdkDeviceRegistry *r = g_registry.load(std::memory_order_acquire);
    if (r)
        return r;
    std::lock_guard<std::mutex> lock(g_creationMutex);
    // Checked again under the mutex, since another thread may have created the registry in the
    // meantime.
    r = g_registry.load(std::memory_order_acquire);
    if (!r) {
        r = new SdkDeviceRegistry;  // lives as long as the plug-in
        g_registry.exchange(r, std::memory_order_acq_rel);
    }
    return r;
}

SdkDeviceRegistry::SdkDeviceRegistry()
{
    // Without the SDK every session's connect fails.
    LoadSdkLibrary();
}

std::unique_ptr<_KeyToValues> SdkDeviceRegistry::BuildConnectionRecord(const _KeyToValues &record, int kind)
{
    static const char *const kDirect[] = {"ADDRESS", "PORT", "LOGIN_ID", "LOGIN_PW", nullptr};
    static const char *const kRelay[] = {"P2P_PEER_ID", "P2P_SUFFIX", "ADDRESS", "P2P_LOGIN_ID", "P2P_LOGIN_PW", nullptr};
    static const char *const kNameService[] = {"DVRNS_ADDRESS", "DVRNS_PORT", "DVRNS_ID", "LOGIN_ID", "LOGIN_PW", nullptr};
    auto out = std::make_unique<_KeyToValues>(20, 1024);
    // An unknown kind returns before SOCKET_TYPE is added, so its record has no keys at all.
    const char *const *keys = kind == Direct ? kDirect : kind == Relay ? kRelay : kind == NameService ? kNameService : nullptr;
    if (!keys)
        return out;
    char text[16];
    // The kind's number goes in as decimal text, so Relay gives "7".
    std::snprintf(text, sizeof text, "%d", kind);
    out->Add("SOCKET_TYPE", text);
    for (; *keys; ++keys)
        out->Add(*keys, record.Find(*keys));
    return out;
}

std::shared_ptr<SdkDevice> SdkDeviceRegistry::CreateSession(int ownerKind, const _KeyToValues &record, int kind)
{
    const std::unique_ptr<_KeyToValues> connection = BuildConnectionRecord(record, kind);
    auto session = std::make_shared<SdkDevice>(ownerKind);
    // Connects without holding m_mutex, so lookups of other sessions do not wait for it.
    const int handle = session->Connect(*connection);
    // Zero is a valid handle. A failed session is returned as well, so the caller must check the
    // result.
    if (handle >= 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sessions.emplace(handle, session);  // a handle already held keeps its session
    }
    return session;
}

bool SdkDeviceRegistry::RemoveSession(int handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_sessions.find(handle);
    if (it == m_sessions.end())
        return false;
    // Runs under m_mutex, which is not recursive, so Close must not call back into the registry.
    // Holders of the shared pointer keep the closed session.
    it->second->Close();
    m_sessions.erase(it);
    return true;
}

std::shared_ptr<SdkDevice> SdkDeviceRegistry::FindSession(int handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_sessions.find(handle);
    // The returned pointer shares ownership, so the session object outlives a RemoveSession on
    // another thread.
    return it == m_sessions.end() ? nullptr : it->second;
}

void SdkRoute::SetDdvrls(bool on, const QString &server, const QString &id)
{
    useDdvrls = on;
    ddvrlsServer = server;
    ddvrlsId = id;
}

void SdkRoute::SetP2P(int on, const QString &peerId, const QString &suffix, const QString &address)
{
    // The cut keeps the low eight bits: 257 becomes 1 and selects the relay, 256 becomes 0 and
    // does not.
    useP2P = std::uint8_t(on);
    p2pPeerId = peerId;
    p2pSuffix = suffix;
    p2pAddress = address;
}

// The name service wins if both routes are on. The key names must match the lists in
// BuildConnectionRecord, which passes on no others.
int SdkRoute::FillRecord(_KeyToValues &record, const QString &address, int port, const std::string &user,
                         const std::string &password) const
{
    if (useDdvrls) {
        record.Add("DVRNS_ADDRESS", ddvrlsServer.toUtf8().constData());
        record.Add("DVRNS_PORT", "9991");
        record.Add("DVRNS_ID", ddvrlsId.toUtf8().constData());
        record.Add("LOGIN_ID", user.c_str());
        record.Add("LOGIN_PW", password.c_str());
        return SdkDeviceRegistry::NameService;
    }
    if (useP2P == 1) {
        record.Add("P2P_PEER_ID", p2pPeerId.toUtf8().constData());
        record.Add("P2P_SUFFIX", p2pSuffix.toUtf8().constData());
        record.Add("ADDRESS", p2pAddress.toUtf8().constData());
        // The relay has its own login keys, unlike the two other routes.
        record.Add("P2P_LOGIN_ID", user.c_str());
        record.Add("P2P_LOGIN_PW", password.c_str());
        return SdkDeviceRegistry::Relay;
    }
    record.Add("ADDRESS", address.toUtf8().constData());
    record.Add("PORT", QByteArray::number(port).constData());
    record.Add("LOGIN_ID", user.c_str());
    record.Add("LOGIN_PW", password.c_str());
    return SdkDeviceRegistry::Direct;
}

} // namespace devport6
