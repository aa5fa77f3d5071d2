// The setup session and its facade against the PWT DVR simulator over
// loopback: the login's outcome, firmware uploads by scenario (progress and
// status in order, the blocks on the wire, the DVR's copy of the file) and
// the uploads that are refused.
#include "pwt_peer.h"

#include <devport3/pwt/iopool.h>
#include <devport3/pwt/pwtsetupuithread.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <condition_variable>
#include <mutex>

using namespace devport3;

namespace {

// Keeps the reports as "S<status>" and "P<percent>" in the order they came.
class StatusOwner : public QPDIFWUpgradeStatusCallback {
public:
    void OnUpgradeProgress(int percent) override { Add("P" + std::to_string(percent)); }
    void OnUpgradeResult(int result) override { Add("S" + std::to_string(result)); }
    std::string Text() const
    {
        // Text returns a copy made under the lock, so a report added later cannot change the
        // string a caller is comparing.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_text;
    }
    // Until the reports are want, or more than want.
    bool WaitText(const std::string &want, int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Only the length is compared, so a wrong report of equal length also ends the wait.
        // Callers therefore check Text afterwards, which shows the actual reports. A run that ends
        // with fewer characters than want uses up the whole timeout and gives false.
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_text.size() >= want.size(); });
    }

private:
    void Add(const std::string &token)
    {
        // The separator goes in front of every token but the first, so reports 0 and 5 read "S0
        // P5" with no space at either end.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_text += (m_text.empty() ? "" : " ") + token;
        m_cv.notify_all();
    }
    // Guards m_text between the reporting side and the waiting test; mutable because the const
    // Text locks it too.
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::string m_text;
};

class PwtSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        pwttest::InstallTestMask();
        // The pool must run before a test makes its first connection. It is stopped in TearDown,
        // after the test body has destroyed its own session and simulator.
        StartIoServicePool();
        dir = orvtest::makeTempDir(QStringLiteral("setup"));
    }
    void TearDown() override { StopIoServicePool(); }

    // A file of size bytes that no two offsets of a block repeat alike.
    QString Source(qint64 size, const QString &name = QStringLiteral("fw.bin"))
    {
        // The int cast and the product i * 131 limit size to about 16 million bytes; the test with
        // two gigabytes makes its file another way.
        QByteArray bytes(int(size), '\0');
        // i * 131 alone repeats every 256 bytes, and i / 251 breaks that up: offset 0 holds 0,
        // offset 256 holds 1 and offset 2048 holds 8. Swapped or repeated blocks thus show up in
        // the comparison with the DVR's copy.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 131 + i / 251) & 0xFF);
        const QString path = QDir(dir).filePath(name);
        return orvtest::writeFile(path, bytes) ? path : QString();
    }
    QString dir;
};

// The default password is the one the simulator accepts; the login cases pass another to be
// refused.
bool Connect(CPwtSetupUIThread &setup, quint16 port, const char *password = "secret")
{
    return setup.Connect(QStringLiteral("127.0.0.1"), port, QStringLiteral("admin"), QString::fromUtf8(password), 0);
}

} // namespace

TEST_F(PwtSetup, LoginOutcomes)
{
    const struct {
        const char *name;
        QStringList args;
        const char *password;
        bool connected;
        // Both how many connections are made and the number of the last one, as the simulator
        // counts from 1. A refused scrambled login costs a second connection for the plain form,
        // while a wrong password is not tried again.
        int connections;
    } cases[] = {
        {"accepted", {}, "secret", true, 1},
        {"scrambled refused, plain accepted", {"--refuse-scrambled", "0"}, "secret", true, 2},
        {"wrong password", {}, "wrong", false, 1},
        {"both forms refused", {"--refuse-scrambled", "0", "--refuse-plain"}, "secret", false, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pwttest::PwtSim sim;
        ASSERT_TRUE(sim.start(QStringList{"--setup"} + c.args));
        // Declared before the facade and so destroyed after it, since the facade is given a plain
        // pointer to its owner.
        StatusOwner owner;
        CPwtSetupUIThread setup(&owner);
        EXPECT_EQ(Connect(setup, sim.port(), c.password), c.connected);
        EXPECT_EQ(setup.IsConnected(), c.connected);
        // Waiting for the last expected login first makes the count of connections below
        // meaningful; counted earlier, a second one might still be missing.
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^LOGIN conn=%1 ").arg(c.connections)));
        EXPECT_EQ(sim.count(QStringLiteral("^CONN ")), c.connections);
        EXPECT_TRUE(sim.waitFor(QStringLiteral("^LOGIN conn=%1 .* session=127 .*%2$")
                                    .arg(c.connections)
                                    .arg(c.connected ? "ok" : "refused")));
        // a refused login is no upload's failure
        EXPECT_EQ(owner.Text(), "");
    }
    StatusOwner owner;
    CPwtSetupUIThread setup(&owner);
    // Nothing can listen on port 0, so this fails without a simulator, and Reconnect has no
    // earlier login to build on.
    EXPECT_FALSE(Connect(setup, 0));
    EXPECT_FALSE(setup.Reconnect());
}

TEST_F(PwtSetup, UploadScenarios)
{
    // The steps up to P20 come before the first block is answered. The three block answers then
    // give 77, 90 and 90, and the finish gives 100. 77 fits 20 + 70 * 4096 / 5000 cut to a whole
    // number, which counts two blocks at the first answer.
    const std::string normal3 = "S0 P5 S0 P10 S0 P20 S0 P77 S0 P90 S0 P90 S0 P100";
    const struct {
        const char *name;
        QStringList args;
        qint64 size;
        std::string reports;
        std::vector<uint32_t> blocks;  // data bytes of each request 260
        bool copied;                   // the DVR's file equals the source
        // A full upload sends 256, 264, 258, the 260 blocks and then 262, so this value tells how
        // far a case gets.
        int last;                      // the last request the DVR answered
    } cases[] = {
        {"5000 bytes in blocks of 2048", {}, 5000, normal3, {2048, 2048, 904}, true, 262},
        {"a block answer of another value is passed over", {"--fw-ack-first", "7"}, 5000, normal3, {2048, 2048, 904}, true, 262},
        {"1 MiB in blocks of 524288", {"--fw-block", "100"}, 1 << 20, "S0 P5 S0 P10 S0 P20 S0 P90 S0 P90 S0 P100",
         {524288, 524288}, true, 262},
        {"5000 bytes in one block of the large kind", {"--fw-block", "100"}, 5000,
         "S0 P5 S0 P10 S0 P20 S0 P90 S0 P100", {5000}, true, 262},
        {"an empty file", {}, 0, "S0 P5 S0 P10 S0 P20 S0 P90 S0 P100", {0}, true, 262},
        {"the version refused", {"--fw-block", "2"}, 5000, "S0 P5 S2 P10", {}, false, 264},
        {"another size answered", {"--fw-size-delta", "1"}, 5000, "S0 P5 S0 P10 S3", {}, false, 258},
        {"a request code as the reply", {"--fw-first", "258"}, 5000, "S1 P0", {}, false, 256},
        {"a size answer before the block size", {"--fw-first", "259"}, 5000, "S1 P0", {}, false, 256},
        {"a drop mid-upload", {"--fw-drop-after", "1"}, 5000, "S0 P5 S0 P10 S0 P20 S4", {2048}, false, 260},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = Source(c.size);
        const QString copy = QDir(dir).filePath(QStringLiteral("dvr.bin"));
        // The cases share one directory, so a copy left by the case before could otherwise pass
        // for this one's.
        QFile::remove(copy);
        pwttest::PwtSim sim;
        ASSERT_TRUE(sim.start(QStringList{"--setup", "--fw-out", copy} + c.args));
        StatusOwner owner;
        CPwtSetupUIThread setup(&owner);
        ASSERT_TRUE(Connect(setup, sim.port()));
        // True means only that the upload has started; its outcome arrives through the owner.
        ASSERT_TRUE(setup.UpgradeFirmware(nullptr, 1, source));
        ASSERT_TRUE(owner.WaitText(c.reports, 20000));
        EXPECT_EQ(owner.Text(), c.reports);
        // The last report may come before the upload is marked as ended, and the new upload at the
        // end of the loop is refused while one still runs.
        ASSERT_TRUE(orvtest::waitUntil([&] { return !setup.GetCmdManager()->IsUploading(); }, 5000));

        // Each block carries its length and number; request 264 the name.
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=1 kind=17 cmd=%1 ").arg(c.last)));
        const QList<QByteArray> blocks = sim.received(17, 260);
        // Must hold before the loop, which indexes c.blocks by the received count. An empty file
        // still sends one block, of length 0.
        ASSERT_EQ(size_t(blocks.size()), c.blocks.size());
        for (int i = 0; i < blocks.size(); ++i) {
            const uint8_t *b = reinterpret_cast<const uint8_t *>(blocks[i].constData());
            EXPECT_EQ(pwt::U32(b, 44), c.blocks[size_t(i)]);
            // Numbers start at 1, so 5000 bytes go out as block 1 and 2 with 2048 bytes each and
            // block 3 with 904.
            EXPECT_EQ(pwt::U32(b, 48), uint32_t(i + 1));
        }
        if (c.last != 256) {
            const QByteArray name = sim.received(17, 264).value(0);
            // The name fills the last 128 of the 204 bytes, padded with zeros, and carries no
            // directory.
            ASSERT_EQ(name.size(), 204);
            EXPECT_EQ(name.mid(76), QByteArray("fw.bin").leftJustified(128, '\0'));
        }
        if (c.copied) {
            // The copy is compared only once the DVR reports all bytes, as it may still be writing
            // before that.
            ASSERT_TRUE(sim.waitFor(QStringLiteral("^FWDONE conn=1 bytes=%1 ").arg(c.size)));
            const QByteArray finish = sim.received(17, 262).value(0);
            EXPECT_EQ(pwt::U32(reinterpret_cast<const uint8_t *>(finish.constData()), 52), 1u);
            EXPECT_EQ(orvtest::runProcess(QStringLiteral("cmp"), {source, copy}).exitCode, 0);
        } else {
            // An upload that failed must not send the finish request, and since it has ended, none
            // can follow.
            EXPECT_EQ(sim.count(QStringLiteral("^RX conn=1 kind=17 cmd=262 ")), 0);
        }
        // the first upload ended: a connected session takes the next one
        if (setup.IsConnected())
            EXPECT_TRUE(setup.UpgradeFirmware(nullptr, 1, source));
    }
}

TEST_F(PwtSetup, AFileOfTwoGigabytesEndsWithStatusThree)
{
    const QString path = QDir(dir).filePath(QStringLiteral("big.bin"));
    // 2147483648 is one more than a signed 32-bit integer holds. truncate sets the length without
    // writing the data.
    ASSERT_EQ(orvtest::runProcess(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("2147483648"), path})
                  .exitCode,
              0);
    pwttest::PwtSim sim;
    ASSERT_TRUE(sim.start({"--setup"}));
    StatusOwner owner;
    CPwtSetupUIThread setup(&owner);
    ASSERT_TRUE(Connect(setup, sim.port()));
    ASSERT_TRUE(setup.UpgradeFirmware(nullptr, 0, path));
    ASSERT_TRUE(owner.WaitText("S0 P5 S0 P10 S3", 20000));
    EXPECT_EQ(owner.Text(), "S0 P5 S0 P10 S3");
    // request 258 carries the low 32 bits of the size
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=1 kind=17 cmd=258 ")));
    const QByteArray size = sim.received(17, 258).value(0);
    EXPECT_EQ(pwt::U32(reinterpret_cast<const uint8_t *>(size.constData()), 40), 0x80000000u);
    EXPECT_EQ(sim.count(QStringLiteral("^RX conn=1 kind=17 cmd=260 ")), 0);
    EXPECT_TRUE(QFile::remove(path));
}

TEST_F(PwtSetup, AFileThatShrinksEndsWithStatusFour)
{
    const QString source = Source(5000);
    // The simulator holds back its size answer until this file exists, which it does not at the
    // start.
    const QString gate = QDir(dir).filePath(QStringLiteral("gate"));
    pwttest::PwtSim sim;
    ASSERT_TRUE(sim.start({"--setup", "--fw-size-gate", gate}));
    StatusOwner owner;
    CPwtSetupUIThread setup(&owner);
    ASSERT_TRUE(Connect(setup, sim.port()));
    ASSERT_TRUE(setup.UpgradeFirmware(nullptr, 0, source));
    // The order matters: request 258 shows that the host has taken the size as 5000, then the file
    // is emptied, and only then does the gate let the answer out. Opening the gate first could let
    // a block be read from the full file.
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=1 kind=17 cmd=258 ")));
    ASSERT_TRUE(QFile::resize(source, 0));
    ASSERT_TRUE(orvtest::writeFile(gate, "open"));
    ASSERT_TRUE(owner.WaitText("S0 P5 S0 P10 S4", 20000));
    EXPECT_EQ(owner.Text(), "S0 P5 S0 P10 S4");
    EXPECT_FALSE(setup.GetCmdManager()->IsUploading());
    EXPECT_EQ(sim.count(QStringLiteral("^RX conn=1 kind=17 cmd=260 ")), 0);
}

TEST_F(PwtSetup, UploadsThatDoNotStart)
{
    const QString source = Source(5000);
    pwttest::PwtSim sim;
    // the DVR leaves the start unanswered: the upload stays running
    ASSERT_TRUE(sim.start({"--setup", "--fw-first", "0"}));
    StatusOwner owner;
    // Held by pointer so that the test can destroy the facade while the simulator and the owner
    // live on.
    auto setup = std::make_unique<CPwtSetupUIThread>(&owner);
    EXPECT_FALSE(setup->UpgradeFirmware(nullptr, 0, source));  // not logged in
    ASSERT_TRUE(Connect(*setup, sim.port()));
    EXPECT_FALSE(setup->UpgradeFirmware(nullptr, 0, QDir(dir).filePath(QStringLiteral("missing.bin"))));
    EXPECT_FALSE(setup->UpgradeFirmware(nullptr, 0, QString()));
    EXPECT_FALSE(setup->UpgradeFirmware(nullptr, 0, Source(1, QString(129, QLatin1Char('n')))));
    // 128 characters fill the name field exactly, leaving no zero at the end, and are accepted;
    // 129 are one too many.
    EXPECT_TRUE(setup->UpgradeFirmware(nullptr, 0, Source(1, QString(128, QLatin1Char('n')))));
    EXPECT_FALSE(setup->UpgradeFirmware(nullptr, 0, source));  // one runs
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=1 kind=17 cmd=256 ")));
    // The refused calls sent nothing: the one start request belongs to the 128-character name.
    EXPECT_EQ(sim.count(QStringLiteral("^RX conn=1 kind=17 cmd=256 ")), 1);
    // The host's disconnect ends the upload without a report.
    EXPECT_TRUE(setup->Disconnect());
    EXPECT_FALSE(setup->GetCmdManager()->IsUploading());
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^CLOSED conn=1$")));
    // Connect on a logged-in session starts over.
    ASSERT_TRUE(Connect(*setup, sim.port()));
    // This second login closes connection 2 and opens connection 3, which the rest of the test
    // uses.
    ASSERT_TRUE(Connect(*setup, sim.port()));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^CLOSED conn=2$")));
    EXPECT_TRUE(setup->IsConnected());
    EXPECT_TRUE(setup->UpgradeFirmware(nullptr, 0, source));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=3 kind=17 cmd=256 ")));
    // Destroying the facade withdraws the owner: the close reports nothing.
    setup.reset();
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^CLOSED conn=3$")));
    // Covers the whole test: neither the refused calls, the disconnect, the new login nor the
    // destruction gave a report.
    EXPECT_EQ(owner.Text(), "");
}
