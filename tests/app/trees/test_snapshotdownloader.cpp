// The snapshot downloader over the real hub: against lighttpd with Basic
// authentication and its access log, against a raw peer that answers
// with scripted bytes or stays silent, and through its life: no login,
// removed cameras, a silent camera among others and a stop with an
// exchange pending. The reply reader on its own, split at every byte.
#include "snapshotpeer.h"
#include "treefixture.h"

#include <config/snapshotpath.h>
#include <lighttpd.h>
#include <trees/filedownloader.h>
#include <trees/snapshotreply.h>
#include <trees/vkdevicetreeview.h>
#include <trees/vkstandarditem.h>
#include <widgets/vktreeitemmodel.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>

#include <mutex>

namespace {

using treetest::PeerScript;
using treetest::SnapshotPeer;
using treetest::TreeHub;

// The same path is asked for whatever the device channel: cameras on channels 3 and 4 below are
// still asked for /snapshot/1/. The channel only tells the stored files apart.
const QByteArray kPath = "/snapshot/1/snapshot.jpg";

// Encodes a real picture in memory, so the comparisons run over binary data and not only over text
// such as "JPEG". The bytes are compared as they are, never decoded again.
QByteArray Jpeg()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// Every exchange's end, as the I/O thread reports it.
class Outcomes
{
public:
    // The hook captures this, so the object has to outlive every downloader that holds it. It runs
    // on the I/O thread while the test thread reads, hence the lock around the append.
    CDownLoadItem::OutcomeHook hook()
    {
        return [this](const QString &id, CDownLoadItem::Outcome outcome) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_list.append({id, outcome});
        };
    }
    // Returns a copy taken under the lock, so the caller can walk it while further exchanges end.
    // count() and last() go through it and need no lock of their own.
    QList<QPair<QString, CDownLoadItem::Outcome>> list() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_list;
    }
    int count() const { return list().size(); }
    // n is the total since the test began, not the number of new ends. A test that has seen two
    // and expects one more waits for 3. More than n also satisfies it.
    bool waitFor(int n, int ms = 10000)
    {
        return orvtest::waitUntil([&] { return count() >= n; }, ms);
    }
    // Needs at least one recorded end, so call it only after waitFor() has succeeded.
    CDownLoadItem::Outcome last() const { return list().last().second; }

private:
    mutable std::mutex m_mutex;
    QList<QPair<QString, CDownLoadItem::Outcome>> m_list;
};

class Snapshots : public TreeHub
{
protected:
    // A fatal assertion in the base SetUp only leaves that function, so its failure has to be
    // asked for here before the login is tried. The login matters: without a user a pass asks no
    // camera at all.
    void SetUp() override
    {
        TreeHub::SetUp();
        if (HasFatalFailure())
            return;
        login(0);
    }
    TySpDeviceInfo camera(const QString &address, quint16 port, int channel,
                          const QString &id = QStringLiteral("admin"), const QString &password = QStringLiteral("pw"))
    {
        TySpDeviceInfo device(new DEVICE_INFO);
        device->SetDeviceType(2);
        device->SetDeviceName(QStringLiteral("cam%1").arg(channel));
        device->SetAddress(address);
        device->SetWebserverPort(port);
        device->SetDeviceChannel(channel);
        device->SetID(id);
        device->SetPassword(password);
        return store(device);
    }
    // Sets deadline and hook before the first pass, so no exchange can end unrecorded. No pass
    // starts here: the tests call slotTimeout() themselves and so decide how many there are.
    std::unique_ptr<FileDownloader> downloader(int timeoutMs = 10000)
    {
        auto d = std::make_unique<FileDownloader>(hub(), hub(), hub());
        d->setExchangeTimeout(timeoutMs);
        d->setOutcomeHook(outcomes.hook());
        return d;
    }
    static QString fileOf(const TySpDeviceInfo &device)
    {
        return snapshotFilePath(*hub(), device->GetAddress(), device->GetDeviceChannel());
    }
    static void putFile(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(orvtest::writeFile(path, bytes));
    }

    // A member of the fixture, while the downloaders are locals of the test body: they are gone
    // before this is destroyed, which keeps the pointer in the hook valid.
    Outcomes outcomes;
};

// The length is counted from the body, so the reply is consistent for any content, binary
// included: Ok("GOOD") announces 4. Replies with a wrong or missing length are spelled out in the
// tests instead.
QByteArray Ok(const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\n\r\n" + body;
}

// ---- against lighttpd ----------------------------------------------------------

class SnapshotsLighttpd : public Snapshots
{
protected:
    // Stops the server before reading, since lighttpd buffers its access log and writes the rest
    // out when it ends. Nothing can be fetched after this call, so it comes last in a test.
    QStringList logLines()
    {
        web.stop();
        QStringList lines = QString::fromUtf8(web.file("access.log")).split('\n', Qt::SkipEmptyParts);
        return lines;
    }
    void serve(const QByteArray &user, const QByteArray &password)
    {
        web.setLogin(user, password);
        web.setProtectedPrefix(QStringLiteral("/snapshot/"));
        // Status, request line and Authorization header, with "-" where the header was not sent.
        // The request line itself holds two blanks, so the authorization starts at the fifth
        // blank-separated field; theLoginDecidesTheLine cuts the lines there.
        web.setAccessLogFormat(QStringLiteral("%s %r %{Authorization}i"));
        web.addFile(QString::fromLatin1(kPath.mid(1)), jpeg);
        ASSERT_TRUE(web.start());
    }

    orvtest::Lighttpd web;
    const QByteArray jpeg = Jpeg();
};

TEST_F(SnapshotsLighttpd, basicGoesOnlyAfterTheChallengeThenAtOnce)
{
    serve("admin", "pw");
    const TySpDeviceInfo cam = camera(QStringLiteral("127.0.0.1"), web.port, 0);
    auto d = downloader();
    d->slotTimeout();
    ASSERT_TRUE(outcomes.waitFor(1));
    EXPECT_EQ(outcomes.last(), CDownLoadItem::Saved);
    EXPECT_EQ(orvtest::readFile(fileOf(cam)), jpeg);
    // Pictures of the site are for the user alone, whatever the umask.
    EXPECT_EQ(QFile(fileOf(cam)).permissions() & 0x0077, QFileDevice::Permissions());
    // The folder is held to the same rule as the file. In Qt's permission flags the two low hex
    // digits are group and others, so the mask 0x0077 leaves zero when only the owner has rights.
    EXPECT_EQ(QFile(QFileInfo(fileOf(cam)).path()).permissions() & 0x0077, QFileDevice::Permissions());
    // The second pass of the same downloader must send the login at once. The two passes thus give
    // two outcomes but three log lines: 401 and 200 for the first, a single 200 for the second.
    d->slotTimeout();
    ASSERT_TRUE(outcomes.waitFor(2));
    EXPECT_EQ(outcomes.last(), CDownLoadItem::Saved);
    d->stop();

    // lighttpd logs the path of the absolute URI it was sent.
    const QString request = QStringLiteral("GET /snapshot/1/snapshot.jpg HTTP/1.1");
    // Base64 of "admin:pw".
    EXPECT_EQ(logLines(), (QStringList{"401 " + request + " -", "200 " + request + " Basic YWRtaW46cHc=",
                                       "200 " + request + " Basic YWRtaW46cHc="}));
}

TEST_F(SnapshotsLighttpd, theLoginDecidesTheLine)
{
    // An empty user name means no login, even with a password set: the 401 ends the exchange. An
    // empty password is still a login and is sent as "admin:" in Base64.
    const struct {
        const char *id;
        const char *password;
        const char *second;  // the line of the repeat; null: no repeat
    } rows[] = {
        {"", "pw", nullptr},
        {"admin", "", "Basic YWRtaW46"},  // "admin:"
    };
    serve("admin", "");
    auto d = downloader();
    QList<TySpDeviceInfo> cams;
    for (const auto &row : rows)
        cams << camera(QStringLiteral("127.0.0.1"), web.port, cams.size(), row.id, row.password);
    d->slotTimeout();
    // One end for each camera, however many requests it took: the 401 and its repeat count as one
    // exchange.
    ASSERT_TRUE(outcomes.waitFor(2));
    d->stop();
    QStringList authorizations;
    for (const QString &line : logLines())
        authorizations << line.section(' ', 4);
    // Adds up to 1 + 2 = 3 lines: a bare first request from each camera and one repeat. Only
    // counts are compared, because the two cameras run side by side and their lines may come in
    // either order.
    int expected = 0;
    for (const auto &row : rows)
        expected += row.second ? 2 : 1;
    EXPECT_EQ(authorizations.size(), expected);
    EXPECT_EQ(authorizations.count("-"), 2) << authorizations.join('|').toStdString();
    EXPECT_EQ(authorizations.count("Basic YWRtaW46"), 1) << authorizations.join('|').toStdString();
}

// ---- against the raw peer --------------------------------------------------------

TEST_F(Snapshots, theRequestBytesCarryNoPort)
{
    SnapshotPeer peer;
    // 8080 when it is free; the bytes are the same on any port.
    if (!peer.listen(8080))
        ASSERT_TRUE(peer.listen(0));
    peer.answer(Ok("JPEG"));
    // Neither user nor password, so the expected bytes hold no Authorization line. Channel 3 must
    // not show up in the path either.
    camera(QStringLiteral("127.0.0.1"), peer.port(), 3, QString(), QString());
    auto d = downloader();
    d->slotTimeout();
    ASSERT_TRUE(outcomes.waitFor(1));
    ASSERT_EQ(peer.requests.size(), 1);
    // The whole request is compared, so order, spelling and line ends of the headers are fixed.
    // Both the URI and the Host line go without the port, although the peer does not listen on 80.
    EXPECT_EQ(peer.requests.first(), QByteArray("GET http://127.0.0.1/snapshot/1/snapshot.jpg HTTP/1.1\r\n"
                                                "Host: 127.0.0.1\r\n"
                                                "Accept: */*\r\n"
                                                "Application: text/html\r\n"
                                                "User-Agent: O2-HTTP Client\r\n"
                                                "Connection: Closed\r\n\r\n"));
}

TEST_F(Snapshots, aHostNameIsLookedUp)
{
    SnapshotPeer peer;
    ASSERT_TRUE(peer.listen());
    peer.answer(Ok("NAMED"));
    // The name is resolved only for connecting: the Host line, the URI and the name of the stored
    // file keep "localhost" and not the address it stands for.
    const TySpDeviceInfo cam = camera(QStringLiteral("localhost"), peer.port(), 4, QString(), QString());
    auto d = downloader();
    d->slotTimeout();
    ASSERT_TRUE(outcomes.waitFor(1));
    EXPECT_EQ(outcomes.last(), CDownLoadItem::Saved);
    EXPECT_EQ(orvtest::readFile(fileOf(cam)), QByteArray("NAMED"));
    ASSERT_EQ(peer.requests.size(), 1);
    EXPECT_TRUE(peer.requests.first().startsWith("GET http://localhost/snapshot/1/snapshot.jpg HTTP/1.1\r\n"
                                                 "Host: localhost\r\n"));
}

TEST_F(Snapshots, badRepliesKeepTheOldFile)
{
    const QByteArray good = Ok("GOOD");
    // The second reply of each row, after a good one. Header names match in any case but only as a
    // whole: X-Content-Length: 2 before Content-Length: 4 must still give the four bytes "XCLN". A
    // body is saved only when all announced bytes came, so 4 of 10 fails, and 20971520 is above
    // the reader's limit of 16 MiB.
    const struct {
        const char *name;
        QList<QByteArray> pieces;
        const char *written;  // null: the exchange fails
    } rows[] = {
        {"401", {"HTTP/1.1 401 Unauthorized\r\nContent-Length: 3\r\n\r\nabc"}, nullptr},
        {"404", {"HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nabc"}, nullptr},
        {"not HTTP", {"ICY 200 OK\r\nContent-Length: 3\r\n\r\nabc"}, nullptr},
        {"HTTP/1.0", {"HTTP/1.0 200\r\nContent-Length: 4\r\n\r\nTEN1"}, "TEN1"},
        {"no length", {"HTTP/1.1 200 OK\r\n\r\nabcd"}, nullptr},
        {"length 0", {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}, nullptr},
        {"lower case", {"HTTP/1.1 200 OK\r\ncontent-length: 4\r\n\r\nLOWC"}, "LOWC"},
        {"X- ignored", {"HTTP/1.1 200 OK\r\nX-Content-Length: 2\r\nContent-Length: 4\r\n\r\nXCLN"}, "XCLN"},
        {"only X-", {"HTTP/1.1 200 OK\r\nX-Content-Length: 4\r\n\r\nXCLN"}, nullptr},
        {"negative", {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nabcde"}, nullptr},
        {"20 MiB", {"HTTP/1.1 200 OK\r\nContent-Length: 20971520\r\n\r\nabcde"}, nullptr},
        {"cut short", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", "abcd"}, nullptr},
        {"split", {"HTTP/1.1 20", "0 OK\r\nContent-Len", "gth: 5\r\n\r", "\nSP", "LIT"}, "SPLIT"},
        {"one piece", {"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nONEPCE"}, "ONEPCE"},
    };
    int channel = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        SnapshotPeer peer;
        ASSERT_TRUE(peer.listen());
        peer.setScripts({PeerScript{{good}, false}, PeerScript{row.pieces, false}});
        const TySpDeviceInfo cam = camera(QStringLiteral("127.0.0.1"), peer.port(), channel++);
        // Ends pile up over the rows, so each row counts from where the one before it left off.
        const int before = outcomes.count();
        auto d = downloader();
        d->slotTimeout();
        ASSERT_TRUE(outcomes.waitFor(before + 1));
        // Without a good picture in place the row would prove nothing about keeping it, so the
        // test ends here if the first pass did not write one.
        ASSERT_EQ(orvtest::readFile(fileOf(cam)), QByteArray("GOOD"));
        d->slotTimeout();
        ASSERT_TRUE(outcomes.waitFor(before + 2));
        EXPECT_EQ(outcomes.last(), row.written ? CDownLoadItem::Saved : CDownLoadItem::Failed);
        EXPECT_EQ(orvtest::readFile(fileOf(cam)), QByteArray(row.written ? row.written : "GOOD"));
        // Neither the replaced picture nor a failed one stays beside it.
        EXPECT_FALSE(QFileInfo::exists(fileOf(cam) + QStringLiteral(".part")));
        // The downloader ends before its camera is removed. The removal is needed for the count:
        // otherwise the next row's pass would ask this camera too, and before + 1 could be its
        // end.
        d.reset();
        hub()->deleteDevice(cam, true);
    }
}

// ---- life ---------------------------------------------------------------------------

TEST_F(Snapshots, nobodyLoggedInAsksNothing)
{
    SnapshotPeer peer;
    ASSERT_TRUE(peer.listen());
    peer.answer(Ok("JPEG"));
    camera(QStringLiteral("127.0.0.1"), peer.port(), 0);
    // Takes back the login that SetUp made. The same downloader has to pick up work on the next
    // pass once somebody logs in again.
    hub()->setLoginUser(QString(), false);
    auto d = downloader();
    d->slotTimeout();
    EXPECT_TRUE(d->identifiers().isEmpty());
    login(1);
    d->slotTimeout();
    ASSERT_TRUE(outcomes.waitFor(1));
    // Posted in order: a request of the first pass would have come first.
    EXPECT_EQ(peer.connections, 1);
}

TEST_F(Snapshots, onlyTheFirstPassDeletesTheOldFile)
{
    SnapshotPeer peer;
    ASSERT_TRUE(peer.listen());
    // A 404 writes nothing, so a file that vanishes was deleted by the pass itself, and one that
    // stays was left alone.
    peer.answer("HTTP/1.1 404 Not Found\r\n\r\n");
    const TySpDeviceInfo cam = camera(QStringLiteral("127.0.0.1"), peer.port(), 0);
    putFile(fileOf(cam), "OLD");
    auto d = downloader();
    d->slotTimeout();
    ASSERT_TRUE(outcomes.waitFor(1));
    EXPECT_FALSE(QFileInfo::exists(fileOf(cam)));
    putFile(fileOf(cam), "OLD");
    d->slotTimeout();
    ASSERT_TRUE(outcomes.waitFor(2));
    EXPECT_EQ(orvtest::readFile(fileOf(cam)), QByteArray("OLD"));
}

TEST_F(Snapshots, aDeletedCameraStopsAndKeepsItsFile)
{
    SnapshotPeer gone, stays;
    ASSERT_TRUE(gone.listen());
    ASSERT_TRUE(stays.listen());
    gone.answer(Ok("GONE"));
    stays.answer(Ok("STAY"));
    const TySpDeviceInfo removed = camera(QStringLiteral("127.0.0.1"), gone.port(), 1);
    const TySpDeviceInfo kept = camera(QStringLiteral("127.0.0.1"), stays.port(), 2);
    auto d = downloader();
    d->slotTimeout();
    ASSERT_TRUE(outcomes.waitFor(2));
    ASSERT_TRUE(hub()->deleteDevice(removed, true));
    // Three ends are expected in all: two from the first pass and one from the camera that is
    // left. The removed one must lose its entry and get no second connection, yet its picture
    // stays on disk.
    d->slotTimeout();
    ASSERT_TRUE(outcomes.waitFor(3));
    EXPECT_EQ(d->identifiers(), QStringList{kept->GetUuid()});
    EXPECT_EQ(gone.connections, 1);
    EXPECT_EQ(stays.connections, 2);
    EXPECT_EQ(orvtest::readFile(fileOf(removed)), QByteArray("GONE"));
}

TEST_F(Snapshots, aSilentCameraDelaysNoOtherAndIsDroppedAtItsDeadline)
{
    SnapshotPeer silent, quick;
    ASSERT_TRUE(silent.listen());
    ASSERT_TRUE(quick.listen());
    // No bytes at all: the request is taken and never answered, so only the deadline of 1500 ms
    // can end this exchange.
    silent.setScripts({PeerScript{{}, true}});
    quick.answer(Ok("QUICK"));
    const TySpDeviceInfo mute = camera(QStringLiteral("127.0.0.1"), silent.port(), 1);
    const TySpDeviceInfo fast = camera(QStringLiteral("127.0.0.1"), quick.port(), 2);
    auto d = downloader(1500);
    d->slotTimeout();
    ASSERT_TRUE(outcomes.waitFor(2, 15000));
    const auto list = outcomes.list();
    // The silent camera was stored first and still ends last. Were the cameras asked one after
    // another, its failure would stand at index 0.
    EXPECT_EQ(list.at(0), qMakePair(fast->GetUuid(), CDownLoadItem::Saved));
    EXPECT_EQ(list.at(1), qMakePair(mute->GetUuid(), CDownLoadItem::Failed));
    // The request did arrive, so the failure comes from the missing answer and not from a refused
    // connection.
    EXPECT_EQ(silent.requests.size(), 1);
    // Dropped: the peer sees the connection go.
    EXPECT_TRUE(orvtest::waitUntil([&] { return silent.disconnects == 1; }));
    EXPECT_FALSE(QFileInfo::exists(fileOf(mute)));
}

TEST_F(Snapshots, stopIsPromptAndNothingRunsAfterIt)
{
    SnapshotPeer peer;
    ASSERT_TRUE(peer.listen());
    peer.setScripts({PeerScript{{}, true}});
    const TySpDeviceInfo cam = camera(QStringLiteral("127.0.0.1"), peer.port(), 0);
    // The deadline is far above the 5 s allowed for stop(), so a stop that merely waited for the
    // exchange to run out would be noticed.
    auto d = downloader(30000);
    d->slotTimeout();
    // stop() has to meet an exchange that is really under way, so the test waits until the peer
    // holds the request.
    ASSERT_TRUE(orvtest::waitUntil([&] { return peer.requests.size() == 1; }));
    QElapsedTimer clock;
    clock.start();
    d->stop();
    EXPECT_LT(clock.elapsed(), 5000);
    // The answer arrives after the stop: nobody reads it.
    ASSERT_FALSE(peer.sockets.isEmpty());
    if (QTcpSocket *socket = peer.sockets.first())
        socket->write(Ok("LATE"));
    // After stop() a pass does nothing and addDownload() refuses with false. The downloader cannot
    // be started again.
    d->slotTimeout();
    EXPECT_TRUE(d->identifiers().isEmpty());
    EXPECT_FALSE(d->addDownload(QStringLiteral("x"), QStringLiteral("127.0.0.1"), peer.port(), 9, QString(), QString()));
    d.reset();
    EXPECT_TRUE(orvtest::waitUntil([&] { return peer.disconnects == 1; }));
    // An exchange cut off by stop() reports no end, not even Failed, so code waiting on the hook
    // must not count on one.
    EXPECT_EQ(outcomes.count(), 0);
    EXPECT_FALSE(QFileInfo::exists(fileOf(cam)));
}

TEST_F(Snapshots, aPathLikeAddressStaysInTheFolderWhereTheToolTipLooks)
{
    // Joined plainly, this address and channel 0 would give images/snapshot/../x-0.jpg, which is
    // images/x-0.jpg and outside the snapshot folder.
    const TySpDeviceInfo cam = camera(QStringLiteral("../x"), 80, 0);
    const QString folderPath = hub()->getWorkDirectory() + QStringLiteral("/images/snapshot");
    const QString file = fileOf(cam);
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(folderPath).absoluteFilePath());
    // What a plain join would have named, one folder up.
    const QString outside = QDir::cleanPath(folderPath + QStringLiteral("/../x-0.jpg"));
    putFile(outside, "OUT");
    putFile(file, "IN");
    auto d = downloader();
    d->slotTimeout();
    // The first pass deletes the old picture, so the file that vanishes shows which path the
    // downloader works on. The one outside must survive the same pass.
    ASSERT_TRUE(orvtest::waitUntil([&] { return !QFileInfo::exists(file); }));
    EXPECT_EQ(orvtest::readFile(outside), QByteArray("OUT"));

    // The pass has just deleted the picture, so it is put back for the tool tip, which has to name
    // the very path the downloader uses.
    putFile(file, "IN");
    UI::VkDeviceTreeView tree(nullptr, nullptr, true, QGlobalConfig::instance(), QGlobalConfig::instance(),
                              QGlobalConfig::instance());
    tree.rebuildTree();
    QStandardItem *row = tree.itemModel()->item(0);
    ASSERT_TRUE(row);
    row->setEnabled(true);
    EXPECT_TRUE(tree.toolTipText(row).startsWith(QStringLiteral("<img src='%1'").arg(file.toHtmlEscaped())))
        << tree.toolTipText(row).toStdString();
}

// ---- the reply reader ---------------------------------------------------------------

TEST(SnapshotReply, everySplitGivesTheSameAnswer)
{
    const QByteArray body = Jpeg();
    // The length must be plain digits: blanks around it are dropped, while "+3" and "0x3" fail
    // although three bytes follow. 16777217 is one byte above 16 * 1024 * 1024, and status 2000
    // must not pass as 200 by its first three digits. Bytes after the announced length, like
    // "trailing", are not content.
    const struct {
        const char *name;
        QByteArray reply;
        CSnapshotReply::State state;
        QByteArray content;
    } rows[] = {
        {"jpeg", Ok(body) + "trailing", CSnapshotReply::Complete, body},
        {"401", "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"camera\"\r\n"
                "WWW-Authenticate: Digest realm=\"c\", nonce=\"n\"\r\n\r\n",
         CSnapshotReply::Unauthorized, {}},
        {"no headers", "HTTP/1.1 200 OK\r\n\r\n", CSnapshotReply::Failed, {}},
        {"blanks", "HTTP/1.1 200 OK\r\nContent-Length:  3 \r\n\r\nabc", CSnapshotReply::Complete, "abc"},
        {"plus", "HTTP/1.1 200 OK\r\nContent-Length: +3\r\n\r\nabc", CSnapshotReply::Failed, {}},
        {"hex", "HTTP/1.1 200 OK\r\nContent-Length: 0x3\r\n\r\nabc", CSnapshotReply::Failed, {}},
        {"16 MiB + 1", "HTTP/1.1 200 OK\r\nContent-Length: 16777217\r\n\r\nabc", CSnapshotReply::Failed, {}},
        {"status 2000", "HTTP/1.1 2000 OK\r\nContent-Length: 3\r\n\r\nabc", CSnapshotReply::Failed, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Both ends are included, so a reply of n bytes is tried n + 1 times. At 0 and at n one of
        // the two pieces is empty, and an empty feed must change nothing.
        for (int split = 0; split <= row.reply.size(); ++split) {
            CSnapshotReply reader;
            reader.feed(row.reply.constData(), std::size_t(split));
            reader.feed(row.reply.constData() + split, std::size_t(row.reply.size() - split));
            // Stands for the end of the connection. A reply that was already Complete or
            // Unauthorized has to keep that state.
            reader.finish();
            ASSERT_EQ(reader.state(), row.state) << "split at " << split;
            ASSERT_EQ(QByteArray::fromStdString(reader.content()), row.content);
        }
    }
    CSnapshotReply challenged;
    // The 401 row, taken by its index, so it has to stay second in the table. Its two
    // WWW-Authenticate lines must come out as two entries in the order sent, without the header
    // name, and before any finish().
    const QByteArray offer = rows[1].reply;
    challenged.feed(offer.constData(), std::size_t(offer.size()));
    EXPECT_EQ(challenged.challenges().size(), 2u);
    EXPECT_EQ(challenged.challenges().front(), "Basic realm=\"camera\"");
}

TEST(SnapshotReply, anEndlessHeadFails)
{
    CSnapshotReply reader;
    const std::string head = "HTTP/1.1 200 OK\r\n";
    reader.feed(head.data(), head.size());
    // One line is 10 + 1000 + 2 = 1012 bytes, so a hundred of them make about 101 KB. The blank
    // line that would end the head never comes and finish() is not called, so only a limit on the
    // head can turn the state to Failed.
    const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
    CSnapshotReply::State state = CSnapshotReply::Reading;
    for (int i = 0; i < 100 && state == CSnapshotReply::Reading; ++i)
        state = reader.feed(line.data(), line.size());
    EXPECT_EQ(state, CSnapshotReply::Failed);
}

} // namespace
