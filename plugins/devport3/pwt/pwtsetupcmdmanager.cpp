/*
 * Logs in to the DVR and uploads a firmware file as a chain of requests and replies.
 * UpgradeFirmware opens the file and sends the start request; from there OnSetupReply answers the
 * DVR's replies with the name, the size, the blocks and the finish request, and reports progress
 * from 5 to 100. The upload state belongs to the receive lock. The login outcome has its own mutex
 * and condition variable, so that a caller can block in WaitForLogin while another thread delivers
 * the reply.
 */
#include "pwtsetupcmdmanager.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace devport3 {

using pwt::PutU32;
using pwt::U32;

namespace {

constexpr uint32_t kSessionCode = 127;

} // namespace

std::shared_ptr<CPwtSetupCmdManager> CPwtSetupCmdManager::Create(QPDIFWUpgradeStatusCallback *owner)
{
    return std::shared_ptr<CPwtSetupCmdManager>(new CPwtSetupCmdManager(owner));
}

CPwtSetupCmdManager::CPwtSetupCmdManager(QPDIFWUpgradeStatusCallback *owner)
    : CPwtConnection(PwtConnectionOptions::Transfer("Setup DisConnect OK.\n")), m_owner(owner)
{
}

CPwtSetupCmdManager::~CPwtSetupCmdManager()
{
    // Called here, while the members and overrides of this class still exist; from the base
    // destructor, virtual calls would no longer reach them.
    ShutDown();
}

void CPwtSetupCmdManager::SetOwner(QPDIFWUpgradeStatusCallback *owner)
{
    auto lock = LockReceive();
    m_owner = owner;
}

bool CPwtSetupCmdManager::Connect(const QString &address, uint32_t port, const QString &user,
                                  const QString &password)
{
    if (port == 0 || address.isEmpty())
        return false;
    const int state = GetState();
    if (state == kLoggedIn || state == kConnecting)
        CPwtConnection::Disconnect(false);
    // Set after the old connection is closed, which may mark a pending login as failed, and before
    // the new one starts, so that a quick OnLoggedIn is not overwritten and WaitForLogin does not
    // see an old outcome.
    SetLogin(kLoginPending);
    return CPwtConnection::Connect(address, port, 0, user.toUtf8(), password.toUtf8(), kSessionCode);
}

void CPwtSetupCmdManager::Disconnect()
{
    // Closes the file through ClearPendingFlags, under the receive lock.
    CPwtConnection::Disconnect(false);
}

void CPwtSetupCmdManager::SetLogin(int login)
{
    {
        std::lock_guard<std::mutex> lock(m_loginMutex);
        m_login = login;
    }
    m_loginCv.notify_all();
}

bool CPwtSetupCmdManager::WaitForLogin(qint64 ms)
{
    const bool done = WaitForCondition(
        m_loginMutex, m_loginCv, [&] { return m_login != kLoginPending; }, QDeadlineTimer(ScaleMs(ms)));
    std::lock_guard<std::mutex> lock(m_loginMutex);
    return done && m_login == kLoginAccepted;
}

void CPwtSetupCmdManager::OnConnectWhileActive(int)
{
    // Connect closes an active connection first; a race with a late login
    // leaves this one answered.
    SetLogin(GetState() == kLoggedIn ? kLoginAccepted : kLoginPending);
}

void CPwtSetupCmdManager::OnLoggedIn(const uint8_t *, const pwt::LoginReply &)
{
    SetLogin(kLoginAccepted);
}

void CPwtSetupCmdManager::ClearPendingFlags()
{
    {
        std::lock_guard<std::mutex> lock(m_loginMutex);
        if (m_login == kLoginPending)
            m_login = kLoginFailed;
    }
    m_loginCv.notify_all();
    // The exchange ends the upload and remembers whether one was running; OnDropped turns that
    // into one kDisconnected status. After EndUpload the flag is already false, so a finished
    // upload is not reported as lost.
    m_uploadLost = m_uploading.exchange(false);
    if (m_file.isOpen())
        m_file.close();
}

void CPwtSetupCmdManager::OnDropped()
{
    if (!m_uploadLost)
        return;
    m_uploadLost = false;
    ReportStatus(kDisconnected);
}

void CPwtSetupCmdManager::EndUpload()
{
    if (m_file.isOpen())
        m_file.close();
    m_uploading.store(false);
}

void CPwtSetupCmdManager::Report(int status, int progress)
{
    if (!m_owner)
        return;
    m_owner->OnUpgradeResult(status);
    m_owner->OnUpgradeProgress(progress);
}

void CPwtSetupCmdManager::ReportStatus(int status)
{
    if (m_owner)
        m_owner->OnUpgradeResult(status);
}

void CPwtSetupCmdManager::Send(std::vector<uint8_t> record)
{
    if (GetState() == kLoggedIn)
        SendRequest(std::move(record));
}

bool CPwtSetupCmdManager::UpgradeFirmware(const QString &path)
{
    // The limit counts UTF-8 bytes, not characters: 50 characters of three bytes make 150 and are
    // refused, while a name of exactly 128 bytes passes.
    const QString name = QFileInfo(path).fileName();
    if (name.isEmpty() || size_t(name.toUtf8().size()) > kNameField)
        return false;
    auto lock = LockReceive();
    if (m_uploading.load() || GetState() != kLoggedIn)
        return false;
    if (m_file.isOpen())
        m_file.close();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    m_path = path;
    m_fileName = name;
    m_size = uint64_t(m_file.size());
    m_sent = 0;
    m_blocks = 0;
    m_blockMode = 0;
    // Raised before the start request goes out, as OnSetupReply takes kStarted for unexpected
    // while no upload runs.
    m_uploading.store(true);
    Send(pwt::NewRequest(pwt::kKindSetup, kStart));
    return true;
}

bool CPwtSetupCmdManager::SendBlock()
{
    // Room for no more than the size told to the DVR is left: a large block
    // is half a megabyte, most firmware ends short of one.
    const qint64 left = qint64(m_size - std::min(m_sent, m_size));
    // With small blocks a file of 5000 bytes goes out as 2048, 2048 and 904. An empty file sends a
    // single block of length 0, whose answer then leads to the finish request.
    const qint64 blockSize = std::min(m_blockMode == 1 ? kSmallBlock : m_blockMode == 2 ? kLargeBlock : 0, left);
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindSetup, kBlock, size_t(blockSize));
    const qint64 n = blockSize > 0 ? m_file.read(reinterpret_cast<char *>(r.data() + pwt::kHeaderSize), blockSize) : 0;
    // A file that shrank under the upload would send empty blocks for ever.
    if (n < 0 || (n == 0 && m_sent < m_size))
        return false;
    r.resize(pwt::kHeaderSize + size_t(n));
    m_sent += uint64_t(n);
    ++m_blocks;
    PutU32(r.data(), 44, uint32_t(n));
    PutU32(r.data(), 48, m_blocks);
    Send(std::move(r));
    return true;
}

int64_t CPwtSetupCmdManager::HandleRecord(uint8_t *record, size_t, uint32_t kind)
{
    if (kind == pwt::kKindSetup)
        OnSetupReply(record);
    return int64_t(pwt::kHeaderSize);
}

void CPwtSetupCmdManager::OnSetupReply(const uint8_t *record)
{
    const uint32_t command = U32(record, 12);
    const uint32_t value = U32(record, 40);
    // A reply that no step of a running upload waits for is one the DVR
    // should not send: it does not support the upgrade.
    const bool expected = m_uploading.load()
                          && (command == kStarted || command == kFileName || command == kFinished
                              || (command == kSizeAnswer && m_blockMode != 0) || command == kBlockAnswer);
    if (!expected) {
        EndUpload();
        Report(kUnexpected, 0);
        return;
    }
    switch (command) {
    case kStarted: {
        std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindSetup, kFileName, kNameField);
        const QByteArray name = m_fileName.toUtf8();
        std::memcpy(r.data() + pwt::kHeaderSize, name.constData(), std::min<size_t>(size_t(name.size()), kNameField));
        Send(std::move(r));
        Report(kOk, 5);
        break;
    }
    case kFileName:
        // Value 1 picks blocks of 2048 bytes, 100 picks 524288; another value ends the upload and
        // goes to the owner as the status.
        if (value == 1 || value == 100) {
            m_blockMode = value == 1 ? 1 : 2;
            std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindSetup, kFileSize);
            // The low 32 bits are sent, and the answer is compared as a signed number with the
            // full size. For 3000000000 bytes an echoed size reads as -1294967296, so the upload
            // ends with kNoSpace.
            PutU32(r.data(), 40, uint32_t(m_size));
            Send(std::move(r));
            Report(kOk, 10);
        } else {
            EndUpload();
            Report(int(value), 10);
        }
        break;
    case kSizeAnswer:
        // The DVR answers the size as signed 32 bits.
        if (int64_t(int32_t(U32(record, 28))) == int64_t(m_size)) {
            if (!SendBlock()) {
                EndUpload();
                ReportStatus(kDisconnected);
                break;
            }
            Report(kOk, 20);
        } else {
            EndUpload();
            ReportStatus(kNoSpace);
        }
        break;
    case kBlockAnswer:
        if (value != 1)
            break;
        // m_sent counts bytes handed to Send, so equality here means that the last block has been
        // answered. An empty file also takes this branch, which keeps a zero size out of the
        // division below.
        if (m_sent == m_size) {
            m_file.close();
            std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindSetup, kFinish);
            PutU32(r.data(), 52, 1);
            Send(std::move(r));
            Report(kOk, 90);
        } else if (!SendBlock()) {
            EndUpload();
            ReportStatus(kDisconnected);
        } else {
            // Blocks span 20 to 90 percent, and the block just sent counts already: 4096 of 10000
            // bytes give 28.67 + 20, reported as 48.
            const float share = float(m_sent) * 70.0f / float(m_size);
            Report(kOk, int(double(share) + 20.0));
        }
        break;
    case kFinished:
        EndUpload();
        Report(kOk, 100);
        break;
    default: break;
    }
}

} // namespace devport3
