// The setup object (PDICreate kind 4): the device's login and address, and
// the firmware upload with its notifications 80 (progress) and 81 (result).
#pragma once

#include <devport1/http/httpupload.h>
#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/pdiobjects.h>

#include <QPointer>

namespace devport1 {

class CPDISetup : public CPDISetupBase, public CCameraHandlerManager, public QPDIFWUpgradeStatusCallback
{
public:
    ~CPDISetup() override;

    // Stores the login and address; always true.
    bool Connect(const QString &xml) override;
    void Disconnect() override {}
    bool IsConnected() override { return true; }
    bool ShowSetup() override { return false; }
    bool UpgradeFirmware(const QString &path) override;

    void OnUpgradeProgress(int percent) override;
    void OnUpgradeResult(int result) override;

    QHttpUpload *CurrentUpload() const { return m_upload; }

private:
    QPointer<QHttpUpload> m_upload;
    QString m_user;
    QString m_password;
    QString m_address;
    int m_httpPort = 80;
};

} // namespace devport1
