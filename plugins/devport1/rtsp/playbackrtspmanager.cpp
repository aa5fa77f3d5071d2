#include "playbackrtspmanager.h"

namespace devport1 {

CRTSPManager::CRTSPManager(Mode mode, QObject *owner, PlaybackTimings timings)
    : m_mode(mode), m_timings(timings)
{
    if (mode == kRangeMode)
        m_rangeOwner = owner;
    else
        m_playbackOwner = owner;
    Init();
}

CRTSPManager::~CRTSPManager()
{
    if (!m_client)
        return;
    // The thread's finished() runs the client's OnDestroySlot on its thread.
    m_thread->quit();
    m_thread->wait();
    {
        std::lock_guard<std::mutex> exited(m_client->ExitMutex());
    }
    m_client.reset();
    m_thread.reset();
}

bool CRTSPManager::Init()
{
    if (m_client)
        return true;
    m_client = m_mode == kPlaybackMode
                   ? std::make_unique<CRTSP>(CRTSP::kPlaybackMode, m_playbackOwner, m_timings)
                   : std::make_unique<CRTSP>(CRTSP::kRangeMode, m_rangeOwner, m_timings);
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("devport1_CRTSPManager"));
    m_client->moveToThread(m_thread.get());
    CRTSP *client = m_client.get();
    QObject::connect(m_thread.get(), &QThread::started, client, &CRTSP::OnInitSlot);
    QObject::connect(m_thread.get(), &QThread::finished, client, &CRTSP::OnDestroySlot, Qt::DirectConnection);
    m_thread->start(QThread::InheritPriority);
    return true;
}

bool CRTSPManager::IsRtspConnected() const
{
    return m_client && m_client->IsActive();
}

bool CRTSPManager::IsRtspPlaying() const
{
    return IsRtspConnected() && m_client->IsReady();
}

bool CRTSPManager::IsRtspConnecting() const
{
    return IsRtspConnected() && m_client->IsConnecting();
}

bool CRTSPManager::IsThreadReady() const
{
    return m_client && m_client->IsInitialised();
}

int CRTSPManager::GetPlayState() const
{
    return IsRtspConnected() ? m_client->GetPlayCommand() : 0;
}

bool CRTSPManager::Active(Mode mode) const
{
    return m_mode == mode && IsRtspConnected();
}

bool CRTSPManager::Record(int result, int command)
{
    if (result != 0)
        return false;
    m_client->SetPlayCommand(command);
    return true;
}

bool CRTSPManager::PlayForward(int speed)
{
    if (!Active(kPlaybackMode) || m_client->Play(1, speed, false, false, false) != 0)
        return false;
    m_client->SetSpeed(speed);
    m_client->SetPlayCommand(CRTSP::kPlayForward);
    return true;
}

bool CRTSPManager::PlayBackward(int speed)
{
    if (!Active(kPlaybackMode) || m_client->Play(-1, speed, false, false, false) != 0)
        return false;
    m_client->SetSpeed(speed);
    m_client->SetPlayCommand(CRTSP::kPlayBackward);
    return true;
}

bool CRTSPManager::StepForward(const QDateTime &time)
{
    return Active(kPlaybackMode) && Record(m_client->ResumePlay(time, 1), CRTSP::kPlayStepForward);
}

bool CRTSPManager::StepBackward(const QDateTime &time)
{
    return Active(kPlaybackMode) && Record(m_client->ResumePlay(time, -1), CRTSP::kPlayStepBackward);
}

bool CRTSPManager::PlayNormal()
{
    return Active(kPlaybackMode) && Record(m_client->RestartPlay(1), CRTSP::kPlayNormal);
}

bool CRTSPManager::PauseAndSeek(const QDateTime &time, bool seek)
{
    if (!Active(kPlaybackMode) || m_client->Pause() != 0)
        return false;
    if (seek && time.isValid())
        SetPlayTime(time);
    m_client->SetPlayCommand(CRTSP::kPlayPaused);
    return true;
}

bool CRTSPManager::PauseRange()
{
    return Active(kRangeMode) && Record(m_client->Pause(), CRTSP::kPlayRangePaused);
}

bool CRTSPManager::PlayRange(const QDateTime &start, const QDateTime &end)
{
    if (!Active(kRangeMode))
        return false;
    SetTimeRange(start, end);
    return Record(m_client->Play(1, 1, false, false, true), CRTSP::kPlayRange);
}

bool CRTSPManager::Connect(const PlaybackConnection &connection)
{
    m_connection = connection;
    return m_client && m_client->Open(connection.address, connection.port, connection.user, connection.password,
                                      connection.transportMode);
}

bool CRTSPManager::Reconnect()
{
    return Connect(m_connection);
}

void CRTSPManager::DisconnectRtsp()
{
    if (m_client && m_client->Deactivate())
        emit m_client->DoDisconnect();
}

void CRTSPManager::SetNotifyCallback(NOTIFY_CALLBACK *callback)
{
    if (m_client)
        m_client->SetNotifyCallback(callback);
}

void CRTSPManager::SetDataCallback(PlaybackDataCallback callback)
{
    if (m_client)
        m_client->SetDataCallback(std::move(callback));
}

void CRTSPManager::SetTimeRange(const QDateTime &start, const QDateTime &end)
{
    if (IsRtspConnected())
        m_client->SetPlaybackTimes(start, end);
}

void CRTSPManager::SetPlayTime(const QDateTime &time)
{
    if (IsRtspConnected())
        m_client->SetStartTime(time);
}

} // namespace devport1
