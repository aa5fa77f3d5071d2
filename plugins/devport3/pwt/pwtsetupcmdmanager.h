// The setup session: one PWT connection that uploads a firmware file as
// kind-17 requests, one block in flight at a time, each step driven by the
// DVR's reply, with progress and status for the setup object.
#pragma once

#include "pwtconnection.h"

#include <pdiplugin/fwupgradestatus.h>

#include <QFile>
#include <QString>

#include <condition_variable>

namespace devport3 {

class CPwtSetupCmdManager : public CPwtConnection {
public:
    enum Command : uint32_t {
        kStart = 256,
        kStarted = 257,
        kFileSize = 258,
        kSizeAnswer = 259,
        kBlock = 260,
        kBlockAnswer = 261,
        kFinish = 262,
        kFinished = 263,
        kFileName = 264,
    };
    enum Status { kOk = 0, kUnexpected = 1, kBadVersion = 2, kNoSpace = 3, kDisconnected = 4 };
    static constexpr size_t kNameField = 128;
    static constexpr qint64 kSmallBlock = 2048;
    static constexpr qint64 kLargeBlock = 524288;

    static std::shared_ptr<CPwtSetupCmdManager> Create(QPDIFWUpgradeStatusCallback *owner);
    ~CPwtSetupCmdManager() override;

    // Withdraws (null) or replaces the owner; no report reaches an owner
    // after it was withdrawn.
    void SetOwner(QPDIFWUpgradeStatusCallback *owner);

    // Starts over: an open connection is closed first. False for bad
    // arguments.
    bool Connect(const QString &address, uint32_t port, const QString &user, const QString &password);
    void Disconnect();
    // Waits (ms, on the wait seam's scale) for the login's outcome; true when
    // it was accepted, false on a refusal, a drop or the time-out.
    bool WaitForLogin(qint64 ms);
    // Starts an upload: false when not logged in, while an upload runs, for
    // an empty or too long file name, or a file that does not open.
    bool UpgradeFirmware(const QString &path);
    bool IsUploading() const { return m_uploading.load(); }

protected:
    int64_t HandleRecord(uint8_t *record, size_t available, uint32_t kind) override;
    void OnLoggedIn(const uint8_t *reply, const pwt::LoginReply &parsed) override;
    void OnConnectWhileActive(int state) override;
    void OnDropped() override;
    void ClearPendingFlags() override;

private:
    enum Login { kLoginPending, kLoginAccepted, kLoginFailed };

    explicit CPwtSetupCmdManager(QPDIFWUpgradeStatusCallback *owner);
    void OnSetupReply(const uint8_t *record);
    void Report(int status, int progress);
    void ReportStatus(int status);
    void Send(std::vector<uint8_t> record);
    // Reads and sends the next block; false when the file could not be read
    // or ended before its size.
    bool SendBlock();
    void EndUpload();
    void SetLogin(int login);

    // Guarded by the receive lock: the caller's thread writes them while it
    // starts an upload, the reply handlers afterwards.
    QPDIFWUpgradeStatusCallback *m_owner = nullptr;
    QString m_path;
    QString m_fileName;
    QFile m_file;
    uint64_t m_size = 0;
    uint64_t m_sent = 0;
    uint32_t m_blocks = 0;
    int m_blockMode = 0;
    std::atomic<bool> m_uploading{false};
    bool m_uploadLost = false;  // the connection went while an upload ran

    std::mutex m_loginMutex;
    std::condition_variable m_loginCv;
    int m_login = kLoginPending;
};

} // namespace devport3
