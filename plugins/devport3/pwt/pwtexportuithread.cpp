/*
 * Turns the asynchronous export session into plain calls: a request goes to the session, and
 * Connect, QueryOverlap and CalcDataSize then block in WaitAnswer until its reply, a drop or the
 * timeout. The other calls return without waiting. A successful Connect has to come before the
 * queries and Start, since the session sends those only when logged in.
 */
#include "pwtexportuithread.h"

namespace devport3 {

CPwtExportUIThread::CPwtExportUIThread() : m_session(CPwtExportCmdManager::Create()) {}

CPwtExportUIThread::~CPwtExportUIThread()
{
    // A running export stop is waited for; nothing reaches the user after this.
    m_session->SetCallback(nullptr, nullptr);
    // Comes after the withdrawal, so that closing finds no user to notify.
    m_session->Disconnect();
}

bool CPwtExportUIThread::Connect(const QString &address, int port, const QString &user, const QString &password,
                                 int oemCode, bool stream1)
{
    m_session->SetOemCode(uint32_t(oemCode));
    m_session->SetSessionCode(stream1 ? 100 : 127);
    // A port out of range is refused by the session like port 0.
    const uint32_t tcpPort = port > 0 && port <= 0xFFFF ? uint32_t(port) : 0;
    if (!m_session->Connect(address, tcpPort, user, password))
        return false;
    return m_session->WaitAnswer(CPwtExportCmdManager::kWaitLogin, kWaitSeconds);
}

bool CPwtExportUIThread::Disconnect()
{
    m_session->Disconnect();
    return true;
}

bool CPwtExportUIThread::QueryOverlap(const pwt::DateTime &start)
{
    if (!m_session->RequestOverlapInfo(start))
        return false;
    return m_session->WaitAnswer(CPwtExportCmdManager::kWaitOverlap, kWaitSeconds);
}

qint64 CPwtExportUIThread::CalcDataSize(const pwt::DateTime &start, const pwt::DateTime &end, bool useStartDst,
                                        bool useEndDst, uint32_t mask, uint32_t overlapId)
{
    // Kept before the request is tried, so the getters give the last values asked for even when
    // nothing was sent.
    m_mask = mask;
    m_overlapId = overlapId;
    if (!m_session->RequestDataSize(start, end, useStartDst, useEndDst, mask, overlapId))
        return 0;
    return m_session->WaitAnswer(CPwtExportCmdManager::kWaitSize, kWaitSeconds) ? 1 : 0;
}

bool CPwtExportUIThread::CloseStream(uint32_t mask)
{
    m_session->SelectChannels(mask);
    return true;
}

bool CPwtExportUIThread::Start(const pwt::DateTime &start, const pwt::DateTime &end, bool useStartDst,
                               bool useEndDst, uint32_t mask, uint32_t overlapId)
{
    m_mask = mask;
    m_overlapId = overlapId;
    m_session->StartExport(start, end, useStartDst, useEndDst, mask, overlapId);
    return true;
}

bool CPwtExportUIThread::Stop()
{
    // The connection is closed rather than paused, so another export needs a new Connect.
    m_session->Disconnect();
    return true;
}

} // namespace devport3
