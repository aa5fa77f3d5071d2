// The DVR location service client against the DVRNS fake on a loopback
// address of its own (port 9991): the request bytes, the replies by
// scenario, the failures that end a lookup within its wait, and the next
// lookup after each.
#include "pwt_peer.h"

#include <devport3/pwt/iopool.h>
#include <devport3/pwt/pwtconnection.h>
#include <devport3/pwt/pwtddvrls.h>
#include <loopbackaddress.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLoggingCategory>

#include <mutex>

using namespace devport3;

namespace {

// Drives the lookup client through whole exchanges with a fake server and checks the state it ends
// in, the address handed to its owner and the number of requests the fake saw. The fixture
// attaches an owner that stores addresses, runs the I/O pool and diverts Qt's log into a list,
// because some error replies show only as a logged line. Each lookup sets the name, id and
// password, connects and then waits. Two tests without the fixture check the request builder and
// the reply parser on bytes alone.
class AddressOwner : public IPwtDdvrlsOwner {
public:
    void SetDdvrlsAddress(const QString &address) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_addresses << address;
    }
    QStringList addresses() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_addresses;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_addresses;
};

// Qt's message handler is a plain function pointer with no user data, so the captured lines have
// to live in globals. The mutex is needed because pool threads can log while a test reads.
std::mutex g_logMutex;
QStringList g_log;

void Capture(QtMsgType, const QMessageLogContext &, const QString &text)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log << text;
}

QStringList Log()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    return g_log;
}

using pwttest::DvrnsFake;

class Ddvrls : public ::testing::Test {
protected:
    void SetUp() override
    {
        pwttest::InstallTestMask();
        StartIoServicePool();
        // With the category's debug output off, the error lines that repliesByScenario looks for
        // would not reach the handler.
        QLoggingCategory::setFilterRules(QStringLiteral("orv.devport3.pwt.debug=true"));
        {
            // Emptied before Capture is installed, so the list starts without lines from an
            // earlier test.
            std::lock_guard<std::mutex> lock(g_logMutex);
            g_log.clear();
        }
        m_previous = qInstallMessageHandler(Capture);
        client->SetOwner(&owner);
        client->SetEnabled(1);
    }
    void TearDown() override
    {
        // The owner is detached before the client disconnects and goes away. The pool stops next,
        // and only then is the old message handler put back, so lines logged during shutdown still
        // go to Capture.
        client->SetOwner(nullptr);
        client->Disconnect();
        client.reset();
        StopIoServicePool();
        qInstallMessageHandler(m_previous);
        CPwtConnection::SetResolver(nullptr);
    }
    // One lookup of id on the fake; whether its wait ended before the time ran out.
    bool lookup(const QString &id, int waitMs = 5000)
    {
        client->SetServerName(fake.address);
        client->SetId(id);
        client->SetPassword(QStringLiteral("pw"));
        client->Connect();
        // True says only that the lookup finished, in failure as well as in success; callers read
        // GetState to tell which.
        return client->WaitForResult(waitMs);
    }

    DvrnsFake fake;
    AddressOwner owner;
    std::shared_ptr<CPwtDdvrlsCmdManager> client{new CPwtDdvrlsCmdManager};
    QtMessageHandler m_previous = nullptr;
};

TEST(DdvrlsRequest, goldenBytes)
{
    pwttest::InstallTestMask();
    const QByteArray mask = pwttest::TestMask();
    // The id field is always 8 bytes: longer ids are cut and an empty one becomes zeros. The cut
    // counts bytes, not characters: the last row's id has 9 bytes, and its final letter, c3 a9 in
    // UTF-8, loses the a9.
    const struct {
        const char *name;
        QByteArray id;
        QByteArray idField;  // the 8 bytes before scrambling
    } rows[] = {
        {"8 bytes", "abcdefgh", "abcdefgh"},
        {"10 bytes", "abcdefghij", "abcdefgh"},
        {"empty", "", QByteArray(8, '\0')},
        {"cut in a character", QString::fromUtf8("abcdefg\xc3\xa9").toUtf8(), "abcdefg\xc3"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<uint8_t> request = CPwtDdvrlsCmdManager::BuildLookupRequest(row.id, "pw");
        ASSERT_EQ(request.size(), 4096u);
        // The last two header bytes, 11 00, are 17 in little-endian order, which is the payload
        // built below: 8 bytes of id, 2 of password and 7 zeros.
        QByteArray expected = QByteArray::fromHex("f16a04001100");
        QByteArray payload = row.idField + QByteArray("pw") + QByteArray(7, '\0');
        // The mask index starts at the payload, not at the header. A zero byte therefore goes out
        // as the mask byte itself.
        for (int i = 0; i < payload.size(); ++i)
            payload[i] = char(payload[i] ^ mask[i]);
        // The padding stays unscrambled, and 6 + 17 + 4073 gives the fixed 4096 bytes.
        expected += payload + QByteArray(4073, '\0');
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(request.data()), int(request.size())), expected);
    }
}

TEST_F(Ddvrls, repliesByScenario)
{
    ASSERT_TRUE(fake.start(CPwtDdvrlsCmdManager::kPort));
    const struct {
        const char *id;
        const char *address;  // null: none reaches the owner
        int state;
        const char *logged;   // a debug line, or null
    } rows[] = {
        {"ok", "10.0.0.25", CPwtDdvrlsCmdManager::kAnswered, nullptr},
        {"dvr9", nullptr, CPwtDdvrlsCmdManager::kDisconnected, "Error : DVR IP information is not ready."},
        {"dvr11", nullptr, CPwtDdvrlsCmdManager::kDisconnected, "Error : "},
        {"dvr200", nullptr, CPwtDdvrlsCmdManager::kDisconnected, "Error : "},
        {"pieces", "10.0.0.25", CPwtDdvrlsCmdManager::kAnswered, nullptr},
        {"trailing", "10.0.0.25", CPwtDdvrlsCmdManager::kAnswered, nullptr},
        {"len0", nullptr, CPwtDdvrlsCmdManager::kDisconnected, nullptr},
        {"len2", nullptr, CPwtDdvrlsCmdManager::kDisconnected, nullptr},
        {"badmagic", nullptr, CPwtDdvrlsCmdManager::kDisconnected, nullptr},
        {"huge", nullptr, CPwtDdvrlsCmdManager::kDisconnected, nullptr},
        {"close", nullptr, CPwtDdvrlsCmdManager::kDisconnected, nullptr},
    };
    int lookups = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.id);
        // Each row starts from a finished lookup, as after any reply.
        client->Disconnect();
        // The owner keeps addresses from all rows, so only those after this count belong to the
        // row. When "pieces" starts, for example, the count is already 1 from "ok".
        const int before = owner.addresses().size();
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(lookup(QString::fromLatin1(row.id)));
        // Staying under the 5000 ms wait shows that the reply or the close ended the lookup, not
        // the timer.
        EXPECT_LT(clock.elapsed(), 4000);
        ++lookups;
        EXPECT_EQ(client->GetState(), row.state);
        const QStringList got = owner.addresses().mid(before);
        EXPECT_EQ(got, row.address ? QStringList{QString::fromLatin1(row.address)} : QStringList());
        // The list lookup compares whole lines, so a row expecting "Error : " is not satisfied by
        // the longer dvr9 message.
        if (row.logged) {
            EXPECT_TRUE(Log().contains(QString::fromLatin1(row.logged))) << Log().join('|').toStdString();
        }
    }
    EXPECT_EQ(fake.lines(QStringLiteral("LOOKUP ")).size(), lookups);
    EXPECT_TRUE(fake.lines(QStringLiteral("BAD")).isEmpty());
}

TEST_F(Ddvrls, afterAnErrorTheNextLookupRunsOnAFreshSocket)
{
    ASSERT_TRUE(fake.start(CPwtDdvrlsCmdManager::kPort));
    EXPECT_TRUE(lookup(QStringLiteral("dvr9")));
    EXPECT_EQ(client->GetState(), CPwtDdvrlsCmdManager::kDisconnected);
    EXPECT_TRUE(lookup(QStringLiteral("ok")));
    EXPECT_EQ(owner.addresses(), QStringList{QStringLiteral("10.0.0.25")});
    // An answered client asks nothing more until it is disconnected.
    lookup(QStringLiteral("ok"), 300);
    // Three lookups were asked for, but the last found the client still answered and sent nothing.
    EXPECT_EQ(fake.lines(QStringLiteral("LOOKUP ")).size(), 2);
}

TEST_F(Ddvrls, anUnresolvedNameEndsTheLookupAtOnce)
{
    // An empty result stands for a failed name lookup. The fake is not running yet, so nothing
    // else could end the wait.
    CPwtConnection::SetResolver([](const std::string &) { return std::vector<asio::ip::address>(); });
    client->SetServerName(QStringLiteral("nowhere.invalid"));
    client->SetId(QStringLiteral("ok"));
    QElapsedTimer clock;
    clock.start();
    client->Connect();
    EXPECT_TRUE(client->WaitForResult(5000));
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(client->GetState(), CPwtDdvrlsCmdManager::kDisconnected);
    // Not stuck: the next lookup runs.
    ASSERT_TRUE(fake.start(CPwtDdvrlsCmdManager::kPort));
    // This must succeed while the resolver that finds nothing is still installed; TearDown removes
    // it.
    EXPECT_TRUE(lookup(QStringLiteral("ok")));
    EXPECT_EQ(owner.addresses(), QStringList{QStringLiteral("10.0.0.25")});
}

TEST_F(Ddvrls, aDisabledClientSendsNothing)
{
    ASSERT_TRUE(fake.start(CPwtDdvrlsCmdManager::kPort));
    client->SetEnabled(0);
    // The return value is 1 even though nothing is started, so the expired wait and the untouched
    // kNew state are what show the client is disabled.
    EXPECT_EQ(client->Connect(), 1);
    EXPECT_FALSE(client->WaitForResult(200));
    EXPECT_EQ(client->GetState(), CPwtDdvrlsCmdManager::kNew);
}

TEST(DdvrlsReply, parsedAlikeInAnySplit)
{
    pwttest::InstallTestMask();
    const QByteArray mask = pwttest::TestMask();
    // A 6-byte header followed by 4 masked address bytes, 0a 00 00 19, which read as 10.0.0.25.
    QByteArray ok = QByteArray::fromHex("f16a04000400");
    for (int i = 0; i < 4; ++i)
        ok += char(QByteArray::fromHex("0a000019")[i] ^ mask[i]);
    const CPwtDdvrlsCmdManager::Reply whole =
        CPwtDdvrlsCmdManager::ParseReply(reinterpret_cast<const uint8_t *>(ok.constData()), size_t(ok.size()));
    EXPECT_EQ(whole.kind, CPwtDdvrlsCmdManager::Reply::Success);
    EXPECT_EQ(whole.address, QStringLiteral("10.0.0.25"));
    // Cuts of 0 to 9 bytes must all ask for more. At 6 the header is complete but the address has
    // not begun, and at 9 one address byte is missing.
    for (int cut = 0; cut < ok.size(); ++cut)
        EXPECT_EQ(CPwtDdvrlsCmdManager::ParseReply(reinterpret_cast<const uint8_t *>(ok.constData()), size_t(cut)).kind,
                  CPwtDdvrlsCmdManager::Reply::NeedMore)
            << cut;
}

} // namespace
