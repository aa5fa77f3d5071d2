#include "rtspclientmgr.h"

#include "rtsplog.h"

namespace devport1 {

namespace {
std::mutex g_instanceMutex;
CRtspClientMgr *g_instance = nullptr;
} // namespace

CRtspClientMgr *CRtspClientMgr::GetInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    return g_instance;
}

CRtspClientMgr *CRtspClientMgr::CreateInstance(RtspMgrTimings timings)
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance) {
        try {
            g_instance = new CRtspClientMgr(timings);
        } catch (...) {
            qCWarning(lcD1Rtsp, "[CRtspClientMgr::CreateInstance] ERROR - Unexpected Exception");
            g_instance = nullptr;
        }
    }
    return g_instance;
}

void CRtspClientMgr::DestroyInstance()
{
    CRtspClientMgr *mgr;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        mgr = g_instance;
        g_instance = nullptr;
    }
    delete mgr;
}

CRtspClientMgr::CRtspClientMgr(RtspMgrTimings timings) : m_timings(timings)
{
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i)
        m_workers.push_back(std::make_unique<Worker>());
    for (auto &w : m_workers) {
        w->thread = std::thread([io = &w->io] {
            // A handler that throws must not leave the sessions of this
            // worker without a thread; run() returns normally once stopped.
            while (!io->stopped()) {
                try {
                    io->run();
                } catch (...) {
                    qCWarning(lcD1Rtsp, "[CRtspClientMgr::worker] ERROR - Unexpected Exception");
                }
            }
        });
    }
    m_loopThread = std::thread([this] { ReconnectLoop(); });
}

CRtspClientMgr::~CRtspClientMgr()
{
    Stop();
    qCDebug(lcD1Rtsp, "==== CRtspClientMgr closed ====");
}

std::shared_ptr<CRtspClient> CRtspClientMgr::FindClient(const std::string &key)
{
    std::lock_guard<std::mutex> lock(m_registryMutex);
    const auto it = m_registry.find(key);
    return it == m_registry.end() ? nullptr : it->second.client;
}

std::vector<std::shared_ptr<CRtspClient>> CRtspClientMgr::snapshot()
{
    std::lock_guard<std::mutex> lock(m_registryMutex);
    std::vector<std::shared_ptr<CRtspClient>> out;
    out.reserve(m_registry.size());
    for (auto &entry : m_registry)
        out.push_back(entry.second.client);
    return out;
}

// Fewest sessions; among equals the one after the last pick, so that
// sessions added and removed in turn still rotate over the workers.
CRtspClientMgr::Worker *CRtspClientMgr::leastLoaded()
{
    const std::size_t n = m_workers.size();
    std::size_t best = m_nextWorker % n;
    for (std::size_t i = 1; i < n; ++i) {
        const std::size_t at = (m_nextWorker + i) % n;
        if (m_workers[at]->sessions < m_workers[best]->sessions)
            best = at;
    }
    m_nextWorker = best + 1;
    return m_workers[best].get();
}

bool CRtspClientMgr::AddClient(const std::string &key, RtpStreamCallback streamCallback,
                               CRtspClient::StateCallback stateCallback)
{
    std::shared_ptr<CRtspClient> client;
    {
        std::lock_guard<std::mutex> lock(m_registryMutex);
        if (m_closing)
            return false;
        auto it = m_registry.find(key);
        if (it != m_registry.end()) {
            if (!it->second.client)
                return false;
            client = it->second.client;
        } else {
            Worker *worker = leastLoaded();
            client = CRtspClient::Create(worker->io, key, m_timings.client);
            m_registry.emplace(key, Entry{client, worker});
            ++worker->sessions;
        }
    }
    // Sessions are called outside the registry lock: a session's callback may
    // come back into the manager.
    client->SetFrameCallback(std::move(streamCallback));
    client->SetStateCallback(std::move(stateCallback));
    return true;
}

bool CRtspClientMgr::RemoveClient(const std::string &key)
{
    std::shared_ptr<CRtspClient> client;
    {
        std::lock_guard<std::mutex> lock(m_registryMutex);
        if (m_closing)
            return false;
        auto it = m_registry.find(key);
        if (it == m_registry.end())
            return true;
        client = it->second.client;
        --it->second.worker->sessions;
        m_registry.erase(it);
    }
    if (client)
        client->Close();
    return true;
}

#define WITH_CLIENT(call)                                                                                            \
    if (m_closing)                                                                                                   \
        return false;                                                                                                \
    if (auto client = FindClient(key))                                                                               \
        call;                                                                                                        \
    return true

bool CRtspClientMgr::OpenClient(const std::string &key, const RtspOpenParams &params)
{
    WITH_CLIENT(client->Open(&params));
}

bool CRtspClientMgr::CloseClient(const std::string &key) { WITH_CLIENT(client->Stop()); }
bool CRtspClientMgr::PlayClient(const std::string &key) { WITH_CLIENT(client->Play()); }
bool CRtspClientMgr::PauseClient(const std::string &key) { WITH_CLIENT(client->Pause()); }
bool CRtspClientMgr::RequestReconnect(const std::string &key) { WITH_CLIENT(client->RequestReconnect()); }

bool CRtspClientMgr::SendBackChannelAudio(const std::string &key, const uint8_t *bytes, int32_t length)
{
    WITH_CLIENT(client->SendBackChannelAudio(bytes, length));
}

#undef WITH_CLIENT

bool CRtspClientMgr::IsClientOpen(const std::string &key)
{
    if (m_closing)
        return false;
    auto client = FindClient(key);
    return client && client->IsConnected();
}

bool CRtspClientMgr::EnableBackChannel(const std::string &key, bool on)
{
    if (m_closing)
        return false;
    auto client = FindClient(key);
    return client && client->EnableBackChannel(on);
}

void CRtspClientMgr::ReconnectLoop()
{
    int counter = 0;
    std::unique_lock<std::mutex> lock(m_loopMutex);
    while (!m_closing) {
        if (m_loopWake.wait_for(lock, std::chrono::milliseconds(m_timings.loopMs), [this] { return m_closing.load(); }))
            break;
        const int c = counter++;
        const bool keepAlive = c >= m_timings.keepAliveEvery - 1;
        if (keepAlive)
            counter = 0;
        for (const auto &client : snapshot()) {
            if (m_closing)
                break;
            if (keepAlive) {
                client->KeepAlive();
            } else if (client->IsReconnectRequested()) {
                client->Open(nullptr);
                qCDebug(lcD1Rtsp, "=========ReConnect Rtsp Device : %s ", client->GetHost().c_str());
            }
        }
    }
    qCDebug(lcD1Rtsp, "CRtspClientMgr end loop");
}

void CRtspClientMgr::Stop()
{
    std::lock_guard<std::mutex> stopLock(m_stopMutex);
    if (m_stopped)
        return;
    m_stopped = true;
    {
        std::lock_guard<std::mutex> lock(m_loopMutex);
        m_closing = true;
    }
    m_loopWake.notify_all();
    if (m_loopThread.joinable())
        m_loopThread.join();
    // Close every session while the workers still run its handlers, then
    // stop the services.
    for (const auto &client : snapshot())
        client->Close();
    for (auto &w : m_workers) {
        w->work.reset();
        w->io.stop();
    }
    for (auto &w : m_workers) {
        if (w->thread.joinable())
            w->thread.join();
    }
    std::lock_guard<std::mutex> lock(m_registryMutex);
    m_registry.clear();
}

} // namespace devport1
