// Check and rebuild of backup folders made by the fixture generator: the
// results, the progress texts, the index the generator expects afterwards,
// and that no recording file is lost or changed beyond its totals.
#include "rec_test_util.h"

#include <dl_common.h>
#include <rec/db6check.h>

#include <QDir>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace qelint;

using namespace rectest;

namespace {

// The user pointer must be the very vector type registered in SetUp, since the cast is unchecked.
// The text is copied into a std::string, so the vector does not depend on the caller's buffer
// after the return.
void collect(const char *text, void *user)
{
    static_cast<std::vector<std::string> *>(user)->push_back(text);
}

struct Check : ::testing::Test {
    // Members initialise in declaration order, and folder and outside are built from dir, so dir
    // has to stay first.
    QString dir = orvtest::makeTempDir();
    QString folder = dir + "/backup";
    QString outside = dir + "/beside.bin";
    std::vector<std::string> texts;

    void SetUp() override
    {
        // A file beside the backup folder serves as a witness: its hash is compared around checks
        // and rebuilds to show that neither writes outside the folder.
        orvtest::writeFile(outside, QByteArray(1000, 'o'));
        db6_set_check_callback(collect, &texts);
        db6_set_rebuild_callback(collect, &texts);
    }
    void TearDown() override
    {
        // The callbacks hold a pointer to texts, which dies with the fixture, so they are
        // unregistered before that.
        db6_set_check_callback(nullptr, nullptr);
        db6_set_rebuild_callback(nullptr, nullptr);
    }
    void make(const char *layout) { gen({"folder", folder, layout}); }
    QString file(const QString &rel) const { return folder + "/" + rel; }
    // Clears the collected texts first, so that texts.back() afterwards is the last progress text
    // of this check and not of an earlier call.
    int check()
    {
        texts.clear();
        const QByteArray besides = sha(outside);
        const int r = db6_check(folder.toUtf8(), file("data.db6").toUtf8());
        EXPECT_EQ(sha(outside), besides);
        return r;
    }
    // Rebuilds and compares the index with what the generator reads out of
    // the .dmd files; every file but data.db6 stays as it was.
    void rebuildAndCompare()
    {
        // Hashes are taken before and after, with data.db6 dropped from both maps because the
        // rebuild writes it. The ASSERT below needs a void function, and when it fails it leaves
        // this helper, not the calling test.
        auto before = folderHashes(folder);
        before.remove("data.db6");
        const QByteArray besides = sha(outside);
        ASSERT_EQ(db6_rebuild(folder.toUtf8(), file("data.db6").toUtf8()), 0);
        EXPECT_EQ(sha(outside), besides);
        auto after = folderHashes(folder);
        after.remove("data.db6");
        EXPECT_EQ(after, before);
        // Both sides are parsed before comparing, so key order and spacing in the generator's
        // output do not matter. The expected side comes from the day folders, not from the index
        // just written.
        EXPECT_EQ(QJsonDocument::fromJson(gen({"dumpdb6", file("data.db6")})),
                  QJsonDocument::fromJson(gen({"expectdb6", folder})));
    }
    // Dumps the index as it is on disk at the time of the call. A result kept from before a check
    // or rebuild is stale and has to be fetched again.
    QJsonArray records() { return QJsonDocument::fromJson(gen({"dumpdb6", file("data.db6")})).array(); }
};

} // namespace

TEST_F(Check, FoldersTable)
{
    // A damage of "missing" is made by the test itself; other names are passed on to the
    // generator. The rebuilt ids are compared in order, and lastText is the final progress text of
    // the failing or passing check.
    struct Case {
        const char *name;
        const char *layout;
        const char *damage; // db6 damage of the generator, or nullptr
        int result;
        const char *lastText;
        std::vector<int> rebuiltIds;
    } cases[] = {
        {"sound folder", R"({"days": [{"id": 1, "date": [2026, 12, 18], "slots": [0, 5]}, {"id": 2, "date": [2026, 12, 19], "slots": [3]}]})",
         nullptr, 0, "Checking Tail", {1, 2}},
        {"older version-1552 files", R"({"days": [{"id": 1, "date": [2026, 12, 19], "slots": [0, 77]}], "version": 1552})",
         nullptr, 0, "Checking Tail", {1}},
        {"header counts 3, chain holds 2", R"({"days": [{"id": 1, "date": [2026, 12, 18], "slots": [0]}, {"id": 2, "date": [2026, 12, 19], "slots": [3]}], "count": 3})",
         nullptr, -1, "Checking Node (2/3)", {1, 2}},
        {"folder 00000007 without its record", R"({"days": [{"id": 1, "date": [2026, 12, 18], "slots": [0]}, {"id": 7, "date": [2026, 12, 19], "slots": [1], "record": false}]})",
         nullptr, -1, "Error!! Checking Directory", {1, 7}},
        {"slot flag bit 0", R"({"days": [{"id": 1, "date": [2026, 12, 18], "slots": [6]}], "flags": {"1/6": 65}})",
         nullptr, -3, "Error!! Checking Directory", {1}},
        {"record naming a missing file", R"({"days": [{"id": 1, "date": [2026, 12, 18], "slots": [6]}], "flags": {"1/6": 64}})",
         "missing", -1, "Error!! Checking Node (1/1)", {1}},
        {"chain looping under count 0xFFFFFFFF", R"({"days": [{"id": 1, "date": [2026, 12, 18], "slots": [2]}]})",
         "db6loop", -1, "Checking Node (1/4294967295)", {1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one path, so the folder is emptied first. Otherwise a day folder such as
        // 00000007 of an earlier row could linger and change the result of the next.
        QDir(folder).removeRecursively();
        make(c.layout);
        if (c.damage && std::string(c.damage) == "missing") {
            // The record names slot 7 as well, whose file is not there.
            QByteArray b = orvtest::readFile(file("data.db6"));
            // The first record follows the 24-byte header and its slot flags begin at byte 1168,
            // one per slot, so slot 7 is byte 24 + 1168 + 7 = 1199. The value 0x40 equals the 64
            // that the layout gives slot 6.
            b[24 + 1168 + 7] = char(0x40);
            orvtest::writeFile(file("data.db6"), b);
        } else if (c.damage) {
            gen({"damage", c.damage, file("data.db6"), file("data.db6")});
        }
        auto before = folderHashes(folder);
        EXPECT_EQ(check(), c.result);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), c.lastText);
        // Limited to failing rows because a check that passes may write: it can repair the totals
        // of the newest file.
        if (c.result != 0) {
            EXPECT_EQ(folderHashes(folder), before) << "a failed check changes nothing";
        }
        // rebuildAndCompare does not clear the texts itself, so without this front() would be the
        // first text of the check above.
        texts.clear();
        rebuildAndCompare();
        EXPECT_EQ(texts.front(), "Rebuild DB");
        std::vector<int> ids;
        for (const auto &r : records())
            ids.push_back(r.toObject().value("id").toInt());
        // The order counts as well as the ids. In the row with the unrecorded folder the result is
        // 1, 7, which shows that the rebuild goes by the day folders and not by the old index.
        EXPECT_EQ(ids, c.rebuiltIds);
        EXPECT_EQ(check(), 0) << "a rebuilt index passes";
    }
}

TEST_F(Check, RebuildLinksDaysInIdOrderAndIgnoresOtherNames)
{
    // Day 2 is listed before day 1 so that the ids have to be ordered by the rebuild. Slot 143 is
    // the last of a day, as 24 hours of ten-minute slots give 0 to 143.
    make(R"({"days": [{"id": 2, "date": [2026, 12, 19], "slots": [4, 100]}, {"id": 1, "date": [2026, 12, 18], "slots": [143]}]})");
    // Eight letters, seven digits and nine digits: near misses of the eight-digit day names. Each
    // gets a real recording inside, so the name alone can be the reason for passing it over.
    for (const char *other : {"abcdefgh", "1234567", "123456789"}) {
        QDir().mkpath(file(other));
        QFile::copy(file("00000001/143.dmd"), file(other) + "/000.dmd");
    }
    // This name is a proper day name, but the folder holds no recording. It is counted in the
    // progress, hence 3/3 below, yet yields no record, hence two records.
    QDir().mkpath(file("00000003"));
    orvtest::writeFile(file("00000003/junk.txt"), "x");
    QFile::remove(file("data.db6"));
    rebuildAndCompare();
    const QJsonArray r = records();
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r.at(0).toObject().value("id").toInt(), 1);
    EXPECT_EQ(r.at(1).toObject().value("id").toInt(), 2);
    EXPECT_EQ(texts.back(), "Rebuild Directory (3/3)");
    EXPECT_TRUE(QDir(file("00000003")).exists()) << "a folder that is not empty stays";
    EXPECT_EQ(check(), 0);
}

TEST_F(Check, NewestFileWithWrongTotalsIsRepairedInPlace)
{
    make(R"({"days": [{"id": 1, "date": [2026, 12, 19], "slots": [0, 9]}], "events": 3})");
    // Slot 9 is the highest slot of the newest day, the file whose totals the check corrects
    // instead of failing.
    gen({"damage", "wrongtotals", file("00000001/009.dmd"), file("00000001/009.dmd")});
    const QByteArray damaged = orvtest::readFile(file("00000001/009.dmd"));
    EXPECT_EQ(check(), 0);
    const QByteArray repaired = orvtest::readFile(file("00000001/009.dmd"));
    ASSERT_EQ(repaired.size(), damaged.size());
    // The day starts at byte 24 and its totals at 6424 within it, one four-byte word per kind.
    // Kind 7 is thus read at 24 + 6424 + 28 = 6476, and no event of that kind is in the file.
    EXPECT_EQ(be32(repaired, 24 + 6424 + 4 * 7), 0u);
    // Kinds 9, 10 and 11: the entries of odd kinds are counted at byte 4.
    EXPECT_EQ(be32(repaired, 24 + 6424 + 4 * 9), 1u);
    EXPECT_EQ(be32(repaired, 24 + 4), 2u);
    const QJsonObject rec = records().at(0).toObject();
    EXPECT_EQ(rec.value("flags").toObject().value("9").toInt(), 0xC0);
    // The day record's counters span its files: index 9 comes from slot 9 and index 0 from slot 0.
    // Repairing one file must not drop what the other contributed.
    EXPECT_EQ(rec.value("counters").toArray().at(9).toInt(), 1);
    EXPECT_EQ(rec.value("counters").toArray().at(0).toInt(), 1) << "slot 0's event";
    const auto sound = folderHashes(folder);
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(folderHashes(folder), sound) << "a sound folder is left alone";
}

TEST_F(Check, UnreadableFilesOfTheNewestDayStayOnDisk)
{
    make(R"({"days": [{"id": 1, "date": [2026, 12, 18], "slots": [1]}, {"id": 2, "date": [2026, 12, 19], "slots": [0, 8, 20]}]})");
    QFile::remove(file("data.db6"));
    // Rebuilt from the intact files first, so that the minute marks of slot 8 are known to be set
    // before the test expects them to go.
    ASSERT_EQ(db6_rebuild(folder.toUtf8(), file("data.db6").toUtf8()), 0);
    QJsonObject rec = records().at(1).toObject();
    ASSERT_TRUE(rec.value("rec").toObject().contains("0/1")) << "minutes of 01:20.. set beforehand";
    ASSERT_TRUE(rec.value("evt").toObject().contains("1/1"));

    // Slot 8 (01:20..01:29), not the day's highest: its minutes go from both banks.
    gen({"damage", "cut", file("00000002/008.dmd"), file("00000002/008.dmd")});
    const QByteArray cut = orvtest::readFile(file("00000002/008.dmd"));
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(orvtest::readFile(file("00000002/008.dmd")), cut) << "the file stays as it is";
    rec = records().at(1).toObject();
    EXPECT_FALSE(rec.value("rec").toObject().contains("0/1"));
    EXPECT_FALSE(rec.value("evt").toObject().contains("1/1"));
    // The key ends in the hour: slot 20 starts at minute 200, which is 03:20, while slot 8 starts
    // at minute 80, in hour 1. Clearing the one must leave the other.
    EXPECT_TRUE(rec.value("rec").toObject().contains("0/3")) << "slot 20 kept";
    EXPECT_FALSE(rec.value("flags").toObject().contains("8"));
    EXPECT_EQ(rec.value("flags").toObject().value("20").toInt(), 0x40);
    rebuildAndCompare();

    // The highest slot unreadable: the check fails and the file stays.
    gen({"damage", "cut", file("00000002/020.dmd"), file("00000002/020.dmd")});
    // The same damage that was passed over in slot 8 now fails the check, because it sits in the
    // day's highest slot, which the tail step has to read.
    EXPECT_EQ(check(), -1);
    EXPECT_EQ(texts.back(), "Error!! Checking Tail");
    EXPECT_TRUE(QFile::exists(file("00000002/020.dmd")));
    rebuildAndCompare();
}

TEST_F(Check, LoopingEventChainFailsTheTotalsUnchanged)
{
    make(R"({"days": [{"id": 1, "date": [2026, 12, 19], "slots": [3]}]})");
    gen({"damage", "eventloop", file("00000001/003.dmd"), file("00000001/003.dmd")});
    const QByteArray before = sha(file("00000001/003.dmd"));
    // The walk over an event chain that loops has to end with an error rather than go round for
    // ever, and the file must keep its bytes.
    EXPECT_EQ(dmd_check_totals(file("00000001/003.dmd").toUtf8()), -1);
    EXPECT_EQ(check(), -1);
    EXPECT_EQ(sha(file("00000001/003.dmd")), before);
    EXPECT_EQ(dmd_check_totals(file("00000001/none.dmd").toUtf8()), -1);
    // Told through the library's log sink.
    static std::string logged;
    // The string is static so that the sink below can be a lambda without captures. It is emptied
    // here because a static keeps its text when the test is repeated in one process.
    logged.clear();
    dl_set_log_sink([](const char *line) { logged += std::string(line) + "\n"; });
    EXPECT_EQ(db6_check(folder.toUtf8(), file("none.db6").toUtf8()), -1);
    dl_set_log_sink(nullptr);
    // The sink adds the line end itself, so the match also shows that the logged line stops after
    // the system's error text.
    EXPECT_NE(logged.find("db6_check.. open failed!! err:No such file or directory\n"), std::string::npos) << logged;
}

TEST_F(Check, TwoSessionsMayCheckAndRebuildAtOnce)
{
    make(R"({"days": [{"id": 1, "date": [2026, 12, 18], "slots": [0, 5]}, {"id": 2, "date": [2026, 12, 19], "slots": [3]}]})");
    const QString other = dir + "/other";
    // The header counts 2 days where the folder has one, so this index needs its rebuild before
    // the check that follows it in the loop can pass.
    gen({"folder", other, R"({"days": [{"id": 4, "date": [2026, 12, 19], "slots": [1]}], "count": 2})"});
    static std::atomic<int> reports{0};
    // Both threads may report at the same time, and collect would then push into one unguarded
    // vector. An atomic counter takes its place.
    db6_set_check_callback([](const char *, void *) { ++reports; }, nullptr);
    db6_set_rebuild_callback([](const char *, void *) { ++reports; }, nullptr);
    // The paths are converted before the threads start; the threads share them by reference and
    // only read them.
    const QByteArray a = folder.toUtf8(), adb = file("data.db6").toUtf8();
    const QByteArray b = other.toUtf8(), bdb = (other + "/data.db6").toUtf8();
    std::atomic<int> failures{0};
    std::thread checker([&] {
        for (int i = 0; i < 20; ++i)
            failures += db6_check(a, adb) != 0;
    });
    std::thread rebuilder([&] {
        for (int i = 0; i < 20; ++i)
            failures += db6_rebuild(b, bdb) != 0 || db6_check(b, bdb) != 0;
    });
    // Both joins come before the counts are judged and before the locals captured by reference go
    // out of scope.
    checker.join();
    rebuilder.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(reports.load(), 0);
}
