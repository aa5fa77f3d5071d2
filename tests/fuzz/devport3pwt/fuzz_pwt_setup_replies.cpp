// Kind-17 reply sequences driving a firmware upload of a temporary file on a
// setup session logged in to a loopback peer of this process (set up once,
// with the file). Every 5 input bytes make one reply: a command picked from
// the upload's and a few others, and a value for its field. After the input
// an unexpected reply ends whatever still runs; each reply is answered by at
// most one report pair, so every run ends within a bounded number of
// requests.
#include <devport3/pwt/iopool.h>
#include <devport3/pwt/pwtsetupcmdmanager.h>

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include "../fuzz_flags.h"

using namespace devport3;

namespace {

constexpr qint64 kFirmwareSize = 5000;

class CountingOwner : public QPDIFWUpgradeStatusCallback {
public:
    void OnUpgradeProgress(int percent) override
    {
        if (percent < 0 || percent > 100)
            std::abort();
        ++reports;
    }
    void OnUpgradeResult(int) override { ++reports; }
    std::atomic<int> reports{0};
};

// The peer's end of the session's connection once it is logged in, read
// dry by the fuzzer's thread between inputs (no thread woken per request):
// the accepting thread hands it over through g_nextPeer.
std::atomic<int> g_nextPeer{-1};
int g_peer = -1;

// Accepts connections on a loopback port and answers each login as accepted;
// the connection's end then goes to the fuzzer's thread.
uint16_t StartPeer()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
        || ::listen(listener, 4) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        std::abort();
    std::thread([listener] {
        for (;;) {
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0)
                return;
            // An upload's requests all fit, so the session's writes never
            // wait for the drain.
            const int room = 1 << 20;
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
            uint8_t login[76];
            size_t got = 0;
            while (got < sizeof login) {
                const ssize_t n = ::recv(fd, login + got, sizeof login - got, 0);
                if (n <= 0)
                    break;
                got += size_t(n);
            }
            if (got < sizeof login) {
                ::close(fd);
                continue;
            }
            std::vector<uint8_t> reply = pwt::NewRequest(pwt::kKindLogin, pwt::kLoginAccepted);
            ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            const int before = g_nextPeer.exchange(fd);
            if (before >= 0)
                ::close(before);  // never taken
        }
    }).detach();
    return ntohs(addr.sin_port);
}

// Reads what the session sent so far; a peer the session closed is closed.
void DrainPeer()
{
    const int next = g_nextPeer.exchange(-1);
    if (next >= 0) {
        if (g_peer >= 0)
            ::close(g_peer);
        g_peer = next;
    }
    if (g_peer < 0)
        return;
    uint8_t sink[65536];
    for (int pass = 0; pass < 64; ++pass) {
        const ssize_t n = ::recv(g_peer, sink, sizeof sink, MSG_DONTWAIT);
        if (n > 0)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            ::close(g_peer);
            g_peer = -1;
        }
        return;
    }
}

struct Fixture {
    CountingOwner owner;
    std::shared_ptr<CPwtSetupCmdManager> session;
    uint16_t port = 0;
    QString path;

    Fixture()
    {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        path = QDir::temp().filePath(QStringLiteral("fuzz_pwt_setup_%1.bin").arg(::getpid()));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        QByteArray bytes(int(kFirmwareSize), '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7);
        file.write(bytes);
        file.close();
        std::atexit([] { QFile::remove(QDir::temp().filePath(QStringLiteral("fuzz_pwt_setup_%1.bin").arg(::getpid()))); });
        StartIoServicePool();
        port = StartPeer();
        session = CPwtSetupCmdManager::Create(&owner);
    }
    bool LoggedIn()
    {
        if (session->GetState() == CPwtConnection::kLoggedIn)
            return true;
        return session->Connect(QStringLiteral("127.0.0.1"), port, QStringLiteral("admin"), QStringLiteral("pw"))
               && session->WaitForLogin(5000);
    }
};

const uint32_t kCommands[] = {257, 264, 259, 261, 263, 256, 258, 260, 262, 1};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzflags::noLeakCheckPerInput(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Kept for the process: the pool's workers may still hold the session.
    static Fixture &fixture = *new Fixture;
    DrainPeer();
    if (!fixture.LoggedIn())
        return 0;
    if (!fixture.session->UpgradeFirmware(fixture.path))
        std::abort();  // the last run's upload has ended
    std::vector<uint8_t> stream;
    size_t replies = 0;
    for (size_t at = 0; at + 5 <= size; at += 5, ++replies) {
        std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindSetup, kCommands[data[at] % 10]);
        uint32_t value = pwt::U32(data, at + 1);
        // Mostly the values the upload knows, sometimes any.
        if (data[at] & 0x80)
            value = (data[at] & 0x40) ? 100 : 1;
        pwt::PutU32(r.data(), 40, value);
        pwt::PutU32(r.data(), 28, (data[at] & 0x20) ? uint32_t(kFirmwareSize) : value);
        stream.insert(stream.end(), r.begin(), r.end());
    }
    std::vector<uint8_t> end = pwt::NewRequest(pwt::kKindSetup, 1);
    stream.insert(stream.end(), end.begin(), end.end());
    const int before = fixture.owner.reports.load();
    const PwtCutResult cut = fixture.session->ParseBytes(stream.data(), stream.size());
    if (cut.failed || cut.consumed != stream.size())
        std::abort();
    if (fixture.session->IsUploading())
        std::abort();
    if (fixture.owner.reports.load() - before > 2 * int(replies + 1))
        std::abort();
    return 0;
}
