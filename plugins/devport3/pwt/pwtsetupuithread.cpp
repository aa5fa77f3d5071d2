/*
 * Offers the setup session as plain calls on the caller's thread: Connect waits for the login's
 * outcome, while UpgradeFirmware returns once the upload has started.
 */
#include "pwtsetupuithread.h"

namespace devport3 {

CPwtSetupUIThread::CPwtSetupUIThread(QPDIFWUpgradeStatusCallback *owner)
    : m_session(CPwtSetupCmdManager::Create(owner)), m_owner(owner)
{
}

CPwtSetupUIThread::~CPwtSetupUIThread()
{
    // Withdrawn first, so that nothing the closing session reports reaches the owner.
    m_session->SetOwner(nullptr);
    m_session->Disconnect();
}

bool CPwtSetupUIThread::Connect(const QString &address, int port, const QString &user, const QString &password,
                                int oemCode)
{
    // Stored before the checks, so Reconnect repeats the latest attempt even if it failed.
    m_address = address;
    m_port = port;
    m_user = user;
    m_password = password;
    m_oemCode = oemCode;
    m_session->SetOemCode(uint32_t(oemCode));
    // The range is checked before the cast, which would turn -1 into 4294967295.
    if (port <= 0 || port > 0xFFFF || !m_session->Connect(address, uint32_t(port), user, password))
        return false;
    return m_session->WaitForLogin(kLoginWaitMs);
}

bool CPwtSetupUIThread::Reconnect()
{
    return Connect(m_address, m_port, m_user, m_password, m_oemCode);
}

bool CPwtSetupUIThread::Disconnect()
{
    m_session->Disconnect();
    return true;
}

bool CPwtSetupUIThread::IsConnected() const
{
    return m_session->GetState() == CPwtConnection::kLoggedIn;
}

bool CPwtSetupUIThread::UpgradeFirmware(void *, int flag, const QString &path)
{
    m_firmwarePath = path;
    m_flag = flag;
    return m_session->UpgradeFirmware(path);
}

} // namespace devport3
