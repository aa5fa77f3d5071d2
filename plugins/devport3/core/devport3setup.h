// Devport3's setup object: the setup session of one PWT DVR, its login and
// the firmware upload, whose progress and outcome reach the host as codes 80
// and 81 (the value in the payload field) on the session's I/O threads.
#pragma once

#include "attachedobject.h"

#include <devport3/pwt/pwtsetupuithread.h>
#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/fwupgradestatus.h>
#include <pdiplugin/pdiobjects.h>

#include <QString>

#include <atomic>
#include <memory>

namespace devport3 {

class CPDISetup : public CAttachedObject<CPDISetupBase>, public CCameraHandlerManager, public QPDIFWUpgradeStatusCallback {
public:
    static constexpr int kNotifyProgress = 80;
    static constexpr int kNotifyResult = 81;

    CPDISetup();
    ~CPDISetup() override;

    // A text that does not parse is not refused: the login goes ahead with
    // the defaults. True when the DVR accepted it within the wait.
    bool Connect(const QString &xml) override;
    void Disconnect() override;
    bool IsConnected() override;
    bool ShowSetup() override { return false; }
    bool OpenSetup(const QString &) override { return true; }
    bool Connect2(const QString &address, int port, const QString &user, const QString &password) override;
    // True when the upload started; what becomes of it comes as code 81.
    bool UpgradeFirmware(const QString &path) override;

    void OnUpgradeProgress(int percent) override;
    void OnUpgradeResult(int result) override;

    CPwtSetupUIThread &UIThread() { return *m_ui; }

private:
    void Withdraw() override;

    std::unique_ptr<CPwtSetupUIThread> m_ui;
    std::shared_ptr<CPwtSetupCmdManager> m_session;
};

} // namespace devport3
