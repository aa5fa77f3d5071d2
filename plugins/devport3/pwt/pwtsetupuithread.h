// The facade through which the setup object drives its setup session: the
// login is waited for (up to 5000 ms) on the calling thread, the firmware
// upload reports its progress and status to the owner on I/O workers. It
// starts no thread of its own.
#pragma once

#include "pwtsetupcmdmanager.h"

#include <QString>

#include <memory>

namespace devport3 {

class CPwtSetupUIThread {
public:
    static constexpr qint64 kLoginWaitMs = 5000;

    explicit CPwtSetupUIThread(QPDIFWUpgradeStatusCallback *owner);
    // Withdraws the owner and closes the session: no report reaches the
    // owner after this returns.
    virtual ~CPwtSetupUIThread();
    CPwtSetupUIThread(const CPwtSetupUIThread &) = delete;
    CPwtSetupUIThread &operator=(const CPwtSetupUIThread &) = delete;

    // True when the login was accepted within the wait (a plain retry
    // included).
    bool Connect(const QString &address, int port, const QString &user, const QString &password, int oemCode);
    // Connect with the last parameters; its outcome.
    bool Reconnect();
    bool Disconnect();
    bool IsConnected() const;
    // True when the upload started. The receiver and the flag are kept only:
    // reports go to the owner given at construction.
    bool UpgradeFirmware(void *receiver, int flag, const QString &path);

    std::shared_ptr<CPwtSetupCmdManager> GetCmdManager() const { return m_session; }

private:
    std::shared_ptr<CPwtSetupCmdManager> m_session;
    QString m_firmwarePath;
    int m_flag = 0;
    QString m_address;
    int m_port = 0;
    QString m_user;
    QString m_password;
    int m_oemCode = 0;
    QPDIFWUpgradeStatusCallback *m_owner;
};

} // namespace devport3
