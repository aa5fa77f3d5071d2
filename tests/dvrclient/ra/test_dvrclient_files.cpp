// File transfer against the DVR simulator, each case in both framings:
// fetch to a file and to memory, upload, file information, the refusals,
// a cancel through the progress function, and the request kept ahead.
#include "dvr_peer.h"
#include "dvr_test_util.h"

#include <vrk_ra.h>
#include <vrk_ra_file.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

using namespace qelint;

using namespace dvrtest;

namespace {

// Byte i is 7*i plus i/251, cut to 8 bits. The slow second term keeps equal offsets in different
// blocks apart: byte 0 is 0, while byte 32768 is 130, because 7*32768 is a multiple of 256 and
// 32768/251 is 130. A block that is repeated, dropped or swapped therefore shows up when contents
// are compared.
QByteArray pattern(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + i / 251) & 0xFF);
    return b;
}

// Records the percentages and answers with `answer`.
struct Progress {
    // One entry per call, in call order, so a case can check the number of calls as well as their
    // values.
    std::vector<int> seen;
    // 0 lets the transfer go on; the cancel cases set -1.
    int answer = 0;
    // Static, so it can be passed as a plain function pointer; the object travels through
    // `context`, which must be the address of a living Progress.
    static int fn(void *context, int percent)
    {
        auto *self = static_cast<Progress *>(context);
        self->seen.push_back(percent);
        return self->answer;
    }
};

// What a case's `run` gets to work with. Both `ra` and `sim` belong to DvrFiles::run and are
// borrowed here, so a case must not delete the one or keep the other.
struct Env {
    vrk_ra *ra;
    DvrSim &sim;
    QString dvrDir;    // the simulator's DVR files
    QString localDir;  // the PC's side
    bool be;
    // Picks the command number of the framing in use and writes it as the simulator's log does, as
    // four lowercase hex digits: 0x000B becomes "000b".
    QString cmd(int le, int beCmd) const { return QStringLiteral("%1").arg(be ? beCmd : le, 4, 16, QLatin1Char('0')); }
    // The frames of a command, once the DVR has logged the close.
    QList<QByteArray> afterClose(int le, int beCmd)
    {
        // 0x0101 and 0x0201 are the close commands of the two framings. The close is the last
        // request of a transfer, so once it is logged the transfer's earlier frames can be counted
        // without a race against the simulator's output.
        EXPECT_TRUE(sim.waitFor(QStringLiteral("^RX .* cmd=%1 ").arg(cmd(0x0101, 0x0201))));
        return sim.received(cmd(le, beCmd));
    }
    // Body sizes of the write requests in the order they arrived; an empty block counts as 0.
    std::vector<int> writeBlocks()
    {
        std::vector<int> blocks;
        // Each frame has 8 bytes ahead of its body, which is also why the cases look at bodies
        // with mid(8).
        for (const QByteArray &f : afterClose(0x0103, 0x0203))
            blocks.push_back(f.size() - 8);
        return blocks;
    }
};

// One row of kCases: `files` fills the DVR's folder before the simulator starts and may be null,
// `sim` holds extra simulator arguments, and `run` does the transfers and the checks.
struct FileCase {
    const char *name;
    std::function<void(const QString &dvrDir)> files;
    QStringList sim;
    std::function<void(Env &)> run;
};

// The parameter picks the framing: true for 0x5AA5, false for 0x55AA.
class DvrFiles : public DvrSimTest, public ::testing::WithParamInterface<bool> {
protected:

    // Gives each case a temporary folder, a simulator and a connection of its own, so no case sees
    // files or log lines of another. An ASSERT inside a case's `run` leaves just that lambda; the
    // close, the log checks and the delete below still take place.
    void run(const FileCase &c)
    {
        const bool be = GetParam();
        SCOPED_TRACE(std::string(c.name) + (be ? " (0x5AA5)" : " (0x55AA)"));
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString dvrDir = dir.filePath(QStringLiteral("dvrfs"));
        const QString localDir = dir.filePath(QStringLiteral("pc"));
        // The "dvr" folder has to exist before `files` runs, since dvrFile writes to paths such as
        // "dvr/a.bin" below dvrDir.
        ASSERT_TRUE(QDir().mkpath(dvrDir + QStringLiteral("/dvr")) && QDir().mkpath(localDir));
        if (c.files)
            c.files(dvrDir);
        QStringList args{QStringLiteral("--files"), dvrDir, QStringLiteral("--framing"),
                         be ? QStringLiteral("be") : QStringLiteral("le")};
        if (be)
            args += QStringList{QStringLiteral("--model"), QStringLiteral("XR-1600"), QStringLiteral("--version"),
                                QStringLiteral("2.1.4.7")};
        DvrSim sim;
        // The case's own arguments come last, after the framing and model ones.
        ASSERT_TRUE(sim.start(args + c.sim));
        vrk_ra *ra = vrk_ra_new(kConnSetup, 0x2A);
        ASSERT_EQ(vrk_ra_set_login(ra, "127.0.0.1", sim.port(), "admin", "1234", 5), 0);
        ASSERT_EQ(vrk_ra_connect(ra), 0);
        // Makes sure the connection settled on the framing under test; otherwise the command
        // numbers from Env::cmd would be those of the wrong framing.
        ASSERT_EQ(ra->big_endian, be ? 1 : 0);
        Env env{ra, sim, dvrDir, localDir, be};
        c.run(env);
        vrk_ra_close(ra);
        // Everything it heard is logged once the last connection closed.
        EXPECT_TRUE(orvtest::waitUntil(
            [&] {
                // Requiring at least one connection keeps 0 == 0 from passing before anything has
                // been logged.
                const int open = sim.count(QStringLiteral("^CONN \\d+$"));
                return open > 0 && sim.count(QStringLiteral("^CLOSED conn=\\d+$")) == open;
            },
            15000));
        // The DVR had the next request before it answered every block.
        EXPECT_EQ(sim.count(QStringLiteral("^AHEAD .* ahead=0$")), 0);
        vrk_ra_delete(ra);
    }
};

// Makes a `files` step that writes one file below the DVR folder. The lambda copies the `name`
// pointer, not its text, and runs long after kCases was built, so pass a string literal or
// something that lives as long.
std::function<void(const QString &)> dvrFile(const char *name, QByteArray bytes)
{
    return [=](const QString &dir) { ASSERT_TRUE(orvtest::writeFile(dir + QLatin1Char('/') + name, bytes)); };
}

// Path on the PC's side. The result is a temporary, so its c_str() may be used inside the same
// call but must not be kept.
std::string local(const Env &e, const char *name) { return (e.localDir + QLatin1Char('/') + name).toStdString(); }

const FileCase kCases[] = {
    {"65536 bytes: two full blocks and an empty one, progress 50 and 100",
     dvrFile("dvr/a.bin", pattern(65536)), {},
     [](Env &e) {
         Progress p;
         // A fetch returns the number of bytes written, not 0, on success.
         EXPECT_EQ(vrk_ra_fetch_file(e.ra, "/dvr/a.bin", local(e, "a.bin").c_str(), Progress::fn, &p), 65536);
         // 32768 of 65536 bytes is 50 percent, then 100; the empty last block adds no third call.
         EXPECT_EQ(p.seen, (std::vector<int>{50, 100}));
         EXPECT_EQ(orvtest::readFile(QString::fromStdString(local(e, "a.bin"))), pattern(65536));
         EXPECT_EQ(e.afterClose(0x0102, 0x0202).size(), 4);  // three answered, one ahead
         // Checked before the second fetch, which sends frames of its own.
         EXPECT_EQ(e.sim.received(e.cmd(0x0101, 0x0201)).size(), 1);
         // The connection is in step afterwards: a second fetch works.
         EXPECT_EQ(vrk_ra_fetch_file(e.ra, "/dvr/a.bin", local(e, "b.bin").c_str(), nullptr, nullptr), 65536);
     }},
    {"an odd size and no \"size:\": fetched whole, no progress", dvrFile("dvr/odd.bin", pattern(40000)),
     {QStringLiteral("--no-size")},
     [](Env &e) {
         Progress p;
         // One full block and a short one, 32768 + 7232. Without a total there is no percentage to
         // work out, so the progress function is not called at all.
         EXPECT_EQ(vrk_ra_fetch_file(e.ra, "/dvr/odd.bin", local(e, "odd.bin").c_str(), Progress::fn, &p), 40000);
         EXPECT_TRUE(p.seen.empty());
         EXPECT_EQ(orvtest::readFile(QString::fromStdString(local(e, "odd.bin"))), pattern(40000));
     }},
    {"progress -1 at once: 32768-byte partial file, reason 31, close sent", dvrFile("dvr/a.bin", pattern(100000)),
     {},
     [](Env &e) {
         Progress p;
         p.answer = -1;
         EXPECT_EQ(vrk_ra_fetch_file(e.ra, "/dvr/a.bin", local(e, "a.bin").c_str(), Progress::fn, &p), -1);
         EXPECT_EQ(e.ra->reason, kReasonProgress);
         // 32768 * 100 / 100000 is 32.768, cut to 32. The single entry shows that the transfer
         // stopped on the first answer.
         EXPECT_EQ(p.seen, (std::vector<int>{32}));
         // The first block is in the file already when progress is asked, and the cancel leaves
         // the partial file in place.
         EXPECT_EQ(QFileInfo(QString::fromStdString(local(e, "a.bin"))).size(), 32768);
         EXPECT_TRUE(e.sim.waitFor(QStringLiteral("^RX .* cmd=%1 ").arg(e.cmd(0x0101, 0x0201))));
         // Left in step: the information comes next.
         uint32_t size = 0;
         EXPECT_EQ(vrk_ra_file_info(e.ra, "/dvr/a.bin", nullptr, &size), 0);
         EXPECT_EQ(size, 100000u);
     }},
    {"a missing local folder: 29 with the local path, nothing sent", dvrFile("dvr/a.bin", pattern(10)), {},
     [](Env &e) {
         const std::string path = local(e, "no/such/a.bin");
         EXPECT_EQ(vrk_ra_fetch_file(e.ra, "/dvr/a.bin", path.c_str(), nullptr, nullptr), -1);
         EXPECT_EQ(e.ra->reason, kReasonLocalFile);
         EXPECT_STREQ(e.ra->reason_text, path.c_str());
         // The same path serves as the upload's source; it cannot be read either, so the upload
         // too must fail before it opens a file on the DVR.
         EXPECT_EQ(vrk_ra_put_file(e.ra, path.c_str(), nullptr, nullptr), -1);
         EXPECT_EQ(e.ra->reason, kReasonLocalFile);
         // The DVR's log has caught up once it logged the next request.
         EXPECT_EQ(vrk_ra_file_info(e.ra, "/dvr/a.bin", nullptr, nullptr), 0);
         EXPECT_TRUE(e.sim.waitFor(QStringLiteral("^RX .* cmd=%1 ").arg(e.cmd(0x000B, 0x0205))));
         // 0x0100 and 0x0200 are the open commands. An open sent by either call would stand in the
         // log ahead of the information request.
         EXPECT_EQ(e.sim.received(e.cmd(0x0100, 0x0200)).size(), 0);
     }},
    {"a file the DVR has not: refused with the DVR path", nullptr, {},
     [](Env &e) {
         EXPECT_EQ(vrk_ra_fetch_file(e.ra, "/dvr/none", local(e, "x").c_str(), nullptr, nullptr), -1);
         // The 0x55AA framing reports a missing DVR file with the same reason as a local one, so
         // the text, here the DVR's path, is what tells the two apart.
         EXPECT_EQ(e.ra->reason, e.be ? kReasonDvrFile : kReasonLocalFile);
         EXPECT_STREQ(e.ra->reason_text, "/dvr/none");
         // The memory fetch takes no size argument; the caller must provide kFileMemBlock bytes.
         char buffer[kFileMemBlock];
         EXPECT_EQ(vrk_ra_fetch_mem(e.ra, "/dvr/none", buffer), -1);
         EXPECT_EQ(e.ra->reason, e.be ? kReasonDvrFile : kReasonLocalFile);
     }},
    {"an upload the DVR refuses to open: 30 with \"/dvr/fwr.tmp\"", nullptr, {QStringLiteral("--refuse-open")},
     [](Env &e) {
         const std::string path = local(e, "img.fwr");
         ASSERT_TRUE(orvtest::writeFile(QString::fromStdString(path), pattern(10)));
         EXPECT_EQ(vrk_ra_put_file(e.ra, path.c_str(), nullptr, nullptr), -1);
         EXPECT_EQ(e.ra->reason, kReasonDvrFile);
         EXPECT_STREQ(e.ra->reason_text, "/dvr/fwr.tmp");
     }},
    {"memory fetch: one 20480-byte read, at most that much", dvrFile("dvr/conf.txt", pattern(30000)), {},
     [](Env &e) {
         // 16 spare bytes behind the block, filled with 'Z', make a write past its end visible.
         std::vector<char> buffer(kFileMemBlock + 16, 'Z');
         EXPECT_EQ(vrk_ra_fetch_mem(e.ra, "/dvr/conf.txt", buffer.data()), int(kFileMemBlock));
         EXPECT_EQ(QByteArray(buffer.data(), kFileMemBlock), pattern(30000).left(kFileMemBlock));
         EXPECT_EQ(buffer[kFileMemBlock], 'Z');
         const auto reads = e.afterClose(0x0102, 0x0202);
         // Although 9520 bytes remain in the file, the memory fetch sends one read and none ahead.
         ASSERT_EQ(reads.size(), 1);
         // The request's body is the wanted length, 20480 or 0x5000, as 32 bits in the framing's
         // byte order. The explicit 4 is needed because the bytes contain NULs.
         const QByteArray want = e.be ? QByteArray("\0\0\x50\0", 4) : QByteArray("\0\x50\0\0", 4);
         EXPECT_EQ(reads[0].mid(8), want);
     }},
    {"upload of 100000 bytes: 32768, 32768, 32768, 1696, \"success\"", nullptr, {},
     [](Env &e) {
         const std::string path = local(e, "img.fwr");
         ASSERT_TRUE(orvtest::writeFile(QString::fromStdString(path), pattern(100000)));
         Progress p;
         // Unlike a fetch, an upload returns 0 on success and not a byte count.
         EXPECT_EQ(vrk_ra_put_file(e.ra, path.c_str(), Progress::fn, &p), 0);
         // Cut, not rounded: 65536 of 100000 gives 65 and 98304 gives 98.
         EXPECT_EQ(p.seen, (std::vector<int>{32, 65, 98, 100}));
         EXPECT_EQ(e.writeBlocks(), (std::vector<int>{32768, 32768, 32768, 1696}));
         const auto open = e.afterClose(0x0100, 0x0200);
         ASSERT_EQ(open.size(), 1);
         // 25 characters and the closing NUL, which is part of the body. The name on the DVR is
         // fixed and does not come from the local "img.fwr".
         EXPECT_EQ(open[0].mid(8), QByteArray("fname:/dvr/fwr.tmp mode:w", 26));
         EXPECT_EQ(orvtest::readFile(e.dvrDir + QStringLiteral("/dvr/fwr.tmp")), pattern(100000));
     }},
    {"upload of exactly two blocks ends on an empty one", nullptr, {},
     [](Env &e) {
         const std::string path = local(e, "img.fwr");
         ASSERT_TRUE(orvtest::writeFile(QString::fromStdString(path), pattern(65536)));
         EXPECT_EQ(vrk_ra_put_file(e.ra, path.c_str(), nullptr, nullptr), 0);
         // A block shorter than 32768 marks the end. A file of an exact multiple has none, so an
         // empty block must follow.
         EXPECT_EQ(e.writeBlocks(), (std::vector<int>{32768, 32768, 0}));
         EXPECT_EQ(orvtest::readFile(e.dvrDir + QStringLiteral("/dvr/fwr.tmp")), pattern(65536));
     }},
    {"an upload closed with another text fails", nullptr, {QStringLiteral("--close-answer"), QStringLiteral("disk full")},
     [](Env &e) {
         const std::string path = local(e, "img.fwr");
         ASSERT_TRUE(orvtest::writeFile(QString::fromStdString(path), pattern(5000)));
         // All the data was taken by then; the text of the close reply alone turns the result into
         // a failure.
         EXPECT_EQ(vrk_ra_put_file(e.ra, path.c_str(), nullptr, nullptr), -1);
     }},
    {"upload cancelled by the progress step: 31, close sent, in step after", nullptr, {},
     [](Env &e) {
         const std::string path = local(e, "img.fwr");
         ASSERT_TRUE(orvtest::writeFile(QString::fromStdString(path), pattern(100000)));
         Progress p;
         p.answer = -1;
         EXPECT_EQ(vrk_ra_put_file(e.ra, path.c_str(), Progress::fn, &p), -1);
         EXPECT_EQ(e.ra->reason, kReasonProgress);
         // A single call, yet two blocks arrive below: the second went out without a progress step
         // of its own.
         EXPECT_EQ(p.seen, (std::vector<int>{32}));
         uint32_t size = 0;
         EXPECT_EQ(vrk_ra_file_info(e.ra, "/dvr/fwr.tmp", nullptr, &size), 0);
         EXPECT_EQ(size, 65536u);  // two blocks written before the close
     }},
    {"information: CRC-32 and size; size 0 gives 32 with the path", dvrFile("dvr/check.txt", "123456789"), {},
     [](Env &e) {
         uint32_t crc = 0, size = 0;
         EXPECT_EQ(vrk_ra_file_info(e.ra, "/dvr/check.txt", &crc, &size), 0);
         // 0xCBF43926 is the well-known CRC-32 check value for the nine digits "123456789".
         EXPECT_EQ(crc, 0xCBF43926u);
         EXPECT_EQ(size, 9u);
         EXPECT_EQ(vrk_ra_file_info(e.ra, "/dvr/none", &crc, &size), -1);
         EXPECT_EQ(e.ra->reason, kReasonFileInfo);
         EXPECT_STREQ(e.ra->reason_text, "/dvr/none");
         // An overlong path fails with the same reason as a missing file.
         const std::string longPath(2044, 'a');
         EXPECT_EQ(vrk_ra_file_info(e.ra, longPath.c_str(), &crc, &size), -1);
         EXPECT_EQ(e.ra->reason, kReasonFileInfo);
     }},
};

} // namespace

// All cases share one test per framing. A failed ASSERT in `run` returns from that call only, so
// the remaining cases still run; the trace names the case that failed.
TEST_P(DvrFiles, Transfers)
{
    for (const FileCase &c : kCases)
        run(c);
}

// Names the two instances "le" and "be" instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(Framings, DvrFiles, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "be" : "le"; });

// Calls the reply parsers directly on byte arrays, without a simulator. A size counts only after
// "success", whether a space or a NUL lies between, and an unusable number reads as 0 without
// making the reply a failure.
TEST(DvrFileReplies, OpenReplyAndWords)
{
    struct Case {
        QByteArray body;
        bool ok;
        int64_t size;
    } cases[] = {
        {"success size:65536", true, 65536},
        {QByteArray("success\0size:5", 14), true, 5},
        {"success", true, 0},
        {"size:10 failed", false, 0},
        {"success size:-7", true, -7},
        {"success size:99999999999", true, 0},  // beyond an int: not taken
        {"success size:", true, 0},
        {"", false, 0},
    };
    for (const Case &c : cases) {
        // A value no case expects, so a parser that leaves the size untouched is caught, on
        // refused replies too.
        int64_t size = 123;
        EXPECT_EQ(vrk_ra_parse_open_reply(reinterpret_cast<const uint8_t *>(c.body.constData()), size_t(c.body.size()),
                                          &size),
                  c.ok)
            << c.body.constData();
        EXPECT_EQ(size, c.size) << c.body.constData();
    }
    const uint8_t w[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(vrk_ra_body_u32(w, 4, 0, true), 0x01020304u);
    EXPECT_EQ(vrk_ra_body_u32(w, 4, 0, false), 0x04030201u);
    // Four bytes from offset 2 would end at 6, past the 5 given, so the result is 0 and not a
    // partial value.
    EXPECT_EQ(vrk_ra_body_u32(w, 5, 2, true), 0u);  // past the body
    // The word must end at a NUL: bytes after the NUL are ignored, but "successful" does not count
    // as "success".
    EXPECT_TRUE(vrk_ra_body_is_success(reinterpret_cast<const uint8_t *>("success\0xx"), 10));
    EXPECT_FALSE(vrk_ra_body_is_success(reinterpret_cast<const uint8_t *>("successful"), 10));
}
