#include "rtspclientmgr.h"

#include <QDebug>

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
            qDebug("[CRtspClientMgr::CreateInstance] ERROR - Unexpected Exception");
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

CRtspClientMgr::CRtspClientMgr(RtspMgrTimings timings)
    : m_timings(timings), m_work(asio::make_work_guard(m_ioService))
{
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i)
        m_workers.emplace_back([this] {
            try {
                m_ioService.run();
            } catch (...) {
                qDebug("[CRtspClientMgr::worker] ERROR - Unexpected Exception");
            }
        });
    m_loopThread = std::thread([this] { ReconnectLoop(); });
}

CRtspClientMgr::~CRtspClientMgr()
{
    Stop();
    qDebug("==== CRtspClientMgr closed ====");
}

std::shared_ptr<CRtspClient> CRtspClientMgr::FindClient(const std::string &key)
{
    std::lock_guard<std::mutex> lock(m_registryMutex);
    const auto it = m_registry.find(key);
    return it == m_registry.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<CRtspClient>> CRtspClientMgr::snapshot()
{
    std::lock_guard<std::mutex> lock(m_registryMutex);
    std::vector<std::shared_ptr<CRtspClient>> out;
    out.reserve(m_registry.size());
    for (auto &entry : m_registry)
        out.push_back(entry.second);
    return out;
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
            if (!it->second)
                return false;
            client = it->second;
        } else {
            client = CRtspClient::Create(m_ioService, key, m_timings.client);
            m_registry.emplace(key, client);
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
        client = it->second;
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
                qDebug("=========ReConnect Rtsp Device : %s ", client->GetHost().c_str());
            }
        }
    }
    qDebug("CRtspClientMgr end loop");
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
    // stop the service.
    for (const auto &client : snapshot())
        client->Close();
    m_work.reset();
    m_ioService.stop();
    for (std::thread &t : m_workers) {
        if (t.joinable())
            t.join();
    }
    std::lock_guard<std::mutex> lock(m_registryMutex);
    m_registry.clear();
}
