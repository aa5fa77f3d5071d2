/*
 * Forwards the host's setup calls to one UI-thread object, which gets this object as its upgrade
 * callback at construction, and passes the progress and result it reports back to the host as
 * notification codes.
 */
#include "devport3setup.h"

#include <common/serialization.h>
#include <pdi/pdiparams.h>

namespace devport3 {

CPDISetup::CPDISetup()
    : m_ui(std::make_unique<CPwtSetupUIThread>(static_cast<QPDIFWUpgradeStatusCallback *>(this)))
{
    m_session = m_ui->GetCmdManager();
    Attach();
}

CPDISetup::~CPDISetup()
{
    Detach();
    // The session came from m_ui, so this reference is given up before m_ui itself is destroyed.
    m_session.reset();
    m_ui.reset();
}

void CPDISetup::Withdraw()
{
    // No report reaches this object once the owner is withdrawn.
    m_session->SetOwner(nullptr);
    m_ui->Disconnect();
}

bool CPDISetup::Connect(const QString &xml)
{
    CPDISetupConnParam param;
    CXmlSerializer::FromText(xml, param);
    return m_ui->Connect(param.GetAddress(), param.GetPort(), param.GetUser(), param.GetPassword(),
                         param.GetOemCode());
}

void CPDISetup::Disconnect()
{
    m_ui->Disconnect();
}

bool CPDISetup::IsConnected()
{
    return m_ui->IsConnected();
}

bool CPDISetup::Connect2(const QString &address, int port, const QString &user, const QString &password)
{
    // This form has no OEM code to pass on, so the login gets 0 in its place.
    return m_ui->Connect(address, port, user, password, 0);
}

bool CPDISetup::UpgradeFirmware(const QString &path)
{
    // The host's receiver is not used: reports come through this object.
    return m_ui->UpgradeFirmware(nullptr, 0, path);
}

void CPDISetup::OnUpgradeProgress(int percent)
{
    NotifyCode(GetHandle(), kNotifyProgress, percent, 0);
}

void CPDISetup::OnUpgradeResult(int result)
{
    NotifyCode(GetHandle(), kNotifyResult, result, 0);
}

} // namespace devport3
