/*
 * Runs one RTSP client on a thread of its own and forwards calls to it. Start creates both, moves
 * the client over and ties its init and destroy slots to the thread's start and end. Stop reverses
 * this and joins the thread, after which the destructor can release the client. The state queries
 * answer false without a client.
 */
#include "rtspmanager.h"

#include <common/threadhandover.h>

#include <QThread>

namespace devport4 {

CRTSPManager::CRTSPManager(CPDILive *live, QObject *parent, const Rtsp4Timings &timings)
    : QObject(parent), m_live(live)
{
    Start(timings);
}

CRTSPManager::~CRTSPManager()
{
    Stop();
    // Stop has joined the thread, so no slot runs in the client any more; it goes before the
    // QThread object it was moved to.
    m_client.reset();
    m_thread.reset();
}

void CRTSPManager::Start(const Rtsp4Timings &timings)
{
    if (m_client)
        return;
    m_client = std::make_shared<CRTSP4>(m_live, nullptr, timings);
    m_thread = std::make_shared<QThread>();
    m_thread->setObjectName(QStringLiteral("devport4_CRTSPManager"));
    m_client->moveToThread(m_thread.get());
    // Connected before the thread starts, or the started signal could be emitted before anyone
    // listens.
    QObject::connect(m_thread.get(), &QThread::started, m_client.get(), &CRTSP4::OnInitSlot);
    QObject::connect(m_thread.get(), &QThread::finished, m_client.get(), &CRTSP4::OnDestroySlot);
    m_thread->start(QThread::InheritPriority);
}

void CRTSPManager::Stop()
{
    m_live = nullptr;
    if (!m_client)
        return;
    // A set-up in progress ends at its next wait, so the thread can quit.
    m_client->Abort();
    emit m_client->sigClose();
    // quit only asks the event loop to end; wait is what makes sure that no slot still runs when
    // Stop returns.
    m_thread->quit();
    m_thread->wait();
    // Qt's join goes through locks ThreadSanitizer cannot see.
    PDICOMMON::takeOver(m_client.get());
}

bool CRTSPManager::ConnectRtsp(const RtspConnectInfo &info)
{
    // Null becomes an empty text, because a std::string cannot be built from a null pointer.
    m_address = info.address ? info.address : "";
    m_login = info.login ? info.login : "";
    m_password = info.password ? info.password : "";
    m_port = info.port;
    m_transport = info.transport;
    return m_client ? m_client->Connect(info) : false;
}

void CRTSPManager::DisconnectRtsp()
{
    if (m_client && m_client->IsRunning())
        m_client->Disconnect();
}

void CRTSPManager::ReconnectRtsp()
{
    if (m_client)
        m_client->Reconnect();
}

void CRTSPManager::SetStreamCallback(StreamCallback callback)
{
    m_callback = callback;
    if (m_client)
        m_client->SetStreamCallback(std::move(callback));
}

bool CRTSPManager::IsRtspRunning() const
{
    return m_client && m_client->IsRunning();
}

bool CRTSPManager::IsRtspConnecting() const
{
    return m_client && m_client->IsRunning() && m_client->IsConnecting();
}

bool CRTSPManager::IsRtspPlaying() const
{
    return m_client && m_client->IsRunning() && m_client->IsStreaming();
}

bool CRTSPManager::IsRtspInitialised() const
{
    return m_client && m_client->IsInitialised();
}

} // namespace devport4
