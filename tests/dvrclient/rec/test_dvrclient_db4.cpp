// The DB4 index over gdbm. The files are laid out here with gdbm_store alone
// (little-endian records packed field by field), never through the module.
#include "testsupport.h"

#include <rec/db4.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace qelint;

namespace {

using Bytes = std::vector<uint8_t>;

// Stores v with its low byte first and grows the buffer when the word would not fit, so callers
// need not size it beforehand. Bytes gained by growing are zero.
void put32(Bytes &b, size_t at, uint32_t v)
{
    if (b.size() < at + 4)
        b.resize(at + 4);
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A next or prev of 0 means "link by position in the day"; any other value is stored as it stands
// by Maker::day(), so it has to be the full key with the day bits.
struct Item {
    Item(uint32_t i, uint8_t t) : id(i), type(t) {}
    uint32_t id;
    uint8_t type;
    uint32_t start = 1000;
    std::string text;
    uint32_t next = 0, prev = 0;
    // Lets a test store a length that disagrees with the text that follows it.
    int64_t textLength = -1; // stored length word, -1 = the text's
};

// The upper 12 bits of key name the day, and an item's full key is those bits joined with its id.
// The first day's prev and the last day's next name the day itself.
struct Day {
    uint32_t key;
    uint32_t next, prev;
    std::vector<Item> items; // linked in order unless next/prev are set
    // Needs one entry for each item when day() is called with chunked set, as it is indexed by
    // item position there; otherwise it may stay empty.
    std::vector<int> chunkOf;  // revision 0x40100: chunk of each item
    int valueSize = 700;
};

// Owns the main gdbm file from constructor to destructor. Tests keep a Maker in an inner block so
// that the file is closed before the module opens it.
class Maker {
public:
    explicit Maker(const QString &path) : path_(path)
    {
        // GDBM_NEWDB starts from an empty database even when a file of that name exists.
        f_ = gdbm_open(path.toUtf8().constData(), 4096, GDBM_NEWDB, 0664, nullptr);
        EXPECT_NE(f_, nullptr);
    }
    ~Maker()
    {
        if (f_)
            gdbm_close(f_);
    }
    // The key is stored as the four bytes of the integer in host order. Being static, it serves
    // the chunk files as well as the main one, and GDBM_REPLACE lets a test overwrite a record
    // that day() has stored.
    static void store(GDBM_FILE f, uint32_t key, const Bytes &value)
    {
        datum k{reinterpret_cast<char *>(&key), 4};
        datum v{reinterpret_cast<char *>(const_cast<uint8_t *>(value.data())), int(value.size())};
        ASSERT_EQ(gdbm_store(f, k, v, GDBM_REPLACE), 0);
    }
    // The file's info record lies under key 0 and names the first and last day of the chain; words
    // not set here are zero.
    void info(uint32_t first, uint32_t last, uint32_t revision)
    {
        Bytes b(36);
        put32(b, 0, first);
        put32(b, 4, last);
        put32(b, 16, revision);
        put32(b, 20, 16);
        store(f_, 0, b);
    }
    // An item is a 28-byte head followed by the text without a terminator. The links are stored as
    // passed, so the caller decides whether they carry the day bits.
    static Bytes itemValue(const Item &it, uint32_t key, uint32_t next, uint32_t prev)
    {
        Bytes b(28);
        put32(b, 0, next);
        put32(b, 4, prev);
        put32(b, 8, it.start);
        put32(b, 12, 5);
        b[16] = it.type;
        put32(b, 24, it.textLength >= 0 ? uint32_t(it.textLength) : uint32_t(it.text.size()));
        b.insert(b.end(), it.text.begin(), it.text.end());
        (void)key;
        return b;
    }
    // Revision 0x40000: items in the main file. Revision 0x40100: chunk files.
    void day(const Day &d, bool chunked = false)
    {
        Bytes v(size_t(d.valueSize));
        put32(v, 0, d.next);
        put32(v, 4, d.prev);
        // The mask keeps the day's bits and clears the 20 that hold the item id, so day 0x00100000
        // and id 2 give key 0x00100002.
        const uint32_t bits = d.key & 0xFFF00000;
        std::map<int, std::vector<size_t>> chunks;
        for (size_t i = 0; i < d.items.size(); ++i) {
            // One 32-bit count for each type starts at byte 20, so type 3 is counted at 32 and
            // type 50 at 220.
            const uint32_t counts = 20 + 4 * uint32_t(d.items[i].type);
            // Only the low two bytes are read back, which is enough while a day has fewer than
            // 65536 items of one type.
            uint32_t c = uint32_t(v[counts]) | uint32_t(v[counts + 1]) << 8;
            put32(v, counts, c + 1);
            if (chunked)
                chunks[d.chunkOf[i]].push_back(i);
        }
        // An empty day leaves both item keys zero.
        if (!d.items.empty()) {
            put32(v, 12, bits | d.items.front().id);
            put32(v, 16, bits | d.items.back().id);
        }
        // The byte at 408 plus the chunk number marks a chunk as present: chunk 200 is marked at
        // byte 608. The size check keeps a shortened record from being written past its end.
        for (const auto &[c, idx] : chunks)
            if (size_t(408 + c) < v.size())
                v[size_t(408 + c)] = 1;
        // put32 may have grown the value, so it is cut back to exactly the size the test asked
        // for.
        v.resize(size_t(d.valueSize));
        store(f_, d.key, v);
        for (size_t i = 0; i < d.items.size() && !chunked; ++i) {
            const Item &it = d.items[i];
            // The last item's next and the first item's prev name the item itself, which is how a
            // chain ends. With ids 1, 2 and 3, item 2 links to 3 and 1, while item 3 has itself as
            // next.
            const uint32_t next = it.next ? it.next : bits | (i + 1 < d.items.size() ? d.items[i + 1].id : it.id);
            const uint32_t prev = it.prev ? it.prev : bits | (i > 0 ? d.items[i - 1].id : it.id);
            store(f_, bits | it.id, itemValue(it, bits | it.id, next, prev));
        }
        // The map runs through the chunks in rising number, and within a chunk the items keep
        // their order in the day.
        for (const auto &[c, idx] : chunks) {
            // A chunk's info holds its first and last id without day bits, then the counts by type
            // from byte 12, so type 60 is counted at 252.
            Bytes ci(408);
            put32(ci, 0, d.items[idx.front()].id);
            put32(ci, 4, d.items[idx.back()].id);
            for (size_t i : idx) {
                const uint32_t at = 12 + 4 * uint32_t(d.items[i].type);
                put32(ci, at, (uint32_t(ci[at]) | uint32_t(ci[at + 1]) << 8) + 1);
            }
            // In the main file chunk 0 lies under the day bits plus 1 and chunk 5 under the day
            // bits plus 6. These keys overlap those of revision 0x40000 items, so the two layouts
            // cannot share a day.
            store(f_, (bits | 1) + uint32_t(c), ci);
            // Chunk files lie in a directory beside the main file named by the day key in hex:
            // chunk 5 of day 0x00300000 is 00300000/00000005.db4.
            const QString dir = QFileInfo(path_).path() + QString::asprintf("/%08x", bits);
            QDir().mkpath(dir);
            GDBM_FILE cf = gdbm_open((dir + QString::asprintf("/%08d.db4", c)).toUtf8().constData(), 4096,
                                     GDBM_NEWDB, 0664, nullptr);
            ASSERT_NE(cf, nullptr);
            // The same info is stored again in the chunk file itself, under key 0.
            store(cf, 0, ci);
            for (size_t j = 0; j < idx.size(); ++j) {
                const Item &it = d.items[idx[j]];
                // Inside a chunk file the keys and links are bare ids, and the chain ends at the
                // chunk's edge. Nothing here tells the last item of one chunk about the first of
                // the next, so a reader has to join them.
                const uint32_t next = j + 1 < idx.size() ? d.items[idx[j + 1]].id : it.id;
                const uint32_t prev = j > 0 ? d.items[idx[j - 1]].id : it.id;
                store(cf, it.id, itemValue(it, it.id, next, prev));
            }
            gdbm_close(cf);
        }
    }
    // Lets a test add or replace records behind day()'s back while the file is still open.
    GDBM_FILE handle() const { return f_; }

private:
    QString path_;
    GDBM_FILE f_ = nullptr;
};

constexpr uint32_t D1 = 0x00100000, D2 = 0x00200000;

// Hashes the whole file, so that comparing before and after shows whether a read session changed a
// single byte.
QByteArray sha(const QString &path)
{
    return QCryptographicHash::hash(orvtest::readFile(path), QCryptographicHash::Sha256);
}

// Collects the keys that the current day and type selection yields, in the order read.
// DbFindTypeSet and DbFindDaySet must have been called before, and batch may not exceed the 128
// heads.
std::vector<uint32_t> readAll(db_data_s *db, int batch)
{
    std::vector<uint32_t> keys;
    db4_item_head heads[128];
    // The limit ends the loop even if the module would hand out items of a cyclic chain for ever;
    // the key comparison then fails instead of the test hanging.
    for (int guard = 0; guard < 1000; ++guard) {
        const int n = DbFindItemRead(db, heads, batch);
        if (n <= 0)
            break;
        for (int i = 0; i < n; ++i)
            keys.push_back(heads[i].key);
    }
    return keys;
}

struct Fixture : ::testing::Test {
    QString dir = orvtest::makeTempDir();
    QString path(const char *name) const { return dir + "/" + name; }
    db_data_s *open(const char *name, int mode = DB_MODE_RDONLY | DB_MODE_FIND)
    {
        return DbOpen(path(name).toUtf8().constData(), mode, 0, 16);
    }
    // Writes a revision 0x40000 file in which day D1 has types 3, 50, 3, 50 and 7, and day D2 has
    // 40 items of type 3. A search for type 50 therefore meets D1 alone.
    void rev0(const char *name)
    {
        Maker m(path(name));
        m.info(D1, D2, kDb4Rev0);
        Day d1{D1, D2, D1, {{1, 3}, {2, 50}, {3, 3}, {4, 50}, {5, 7}}, {}};
        Day d2{D2, D2, D1, {}, {}};
        for (uint32_t i = 1; i <= 40; ++i)
            d2.items.push_back({i, 3});
        m.day(d1);
        m.day(d2);
    }
};

TEST_F(Fixture, Revision0FindListsDaysAndWalksItemsInBatches)
{
    rev0("r0.db");
    const QByteArray before = sha(path("r0.db"));
    db_data_s *db = open("r0.db");
    ASSERT_NE(db, nullptr);
    // A range whose lower end lies above its upper one is refused, and so is a type above 95.
    EXPECT_EQ(DbFindTypeSet(db, 50, 40), -1);
    EXPECT_EQ(DbFindTypeSet(db, 0, 96), -1);
    ASSERT_EQ(DbFindTypeSet(db, 0, 95), 2);
    db4_day days[4];
    EXPECT_EQ(DbFindDayRead(db, days, 4), 2);
    EXPECT_EQ(days[1].key, D2);
    // The day list is used up by the first read, so the second gives 0 and not the days again.
    EXPECT_EQ(DbFindDayRead(db, days, 4), 0);
    ASSERT_EQ(DbFindDaySet(db, D1), 5);
    EXPECT_EQ(readAll(db, 100), (std::vector<uint32_t>{D1 | 1, D1 | 2, D1 | 3, D1 | 4, D1 | 5}));
    // A new type range starts a new search: one day holds type 50, and two of its five items
    // match.
    ASSERT_EQ(DbFindTypeSet(db, 50, 50), 1);
    ASSERT_EQ(DbFindDaySet(db, D1), 2);
    EXPECT_EQ(readAll(db, 1), (std::vector<uint32_t>{D1 | 2, D1 | 4}));
    EXPECT_EQ(DbFindDaySet(db, D2), 0);
    ASSERT_EQ(DbFindTypeSet(db, 3, 3), 2);
    ASSERT_EQ(DbFindDaySet(db, D2), 40);
    db4_item_head heads[100];
    // A read goes on where the one before it stopped: 10 items, then the 30 that are left although
    // 100 were asked for, then none.
    EXPECT_EQ(DbFindItemRead(db, heads, 10), 10);
    EXPECT_EQ(DbFindItemRead(db, heads, 100), 30);
    EXPECT_EQ(heads[29].key, D2 | 40);
    EXPECT_EQ(DbFindItemRead(db, heads, 100), 0);
    EXPECT_EQ(DbClose(db), 0);
    EXPECT_EQ(sha(path("r0.db")), before);
    // Write mode needs revision 0x40100.
    EXPECT_EQ(open("r0.db", DB_MODE_WRITE), nullptr);
}

TEST_F(Fixture, OneDayChainTextsAndMissingFiles)
{
    {
        Maker m(path("one.db"));
        m.info(D1, D1, kDb4Rev0);
        Item big{2, 50};
        // The text is 100 bytes longer than the 2000 an item can hand out, so the read below has
        // to cut it.
        big.text = std::string(2100, 'x');
        m.day({D1, D1, D1, {{1, 3}, big}, {}});
        // A text length word beyond its value.
        Item lying{3, 3};
        lying.text = "abc";
        lying.textLength = 10;
        // Stored directly, so the day's record neither counts nor links item 3. It can be reached
        // only by its key, and its length word claims 10 bytes where 3 follow.
        Maker::store(m.handle(), D1 | 3, Maker::itemValue(lying, D1 | 3, D1 | 3, D1 | 3));
    }
    db_data_s *db = open("one.db");
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(DbFindTypeSet(db, 0, 95), 1);
    db4_item item;
    item.head.key = D1 | 2;
    // The result is 28 for the head, 2000 for the cut text and 4 more. The length in the head is
    // cut too, and strlen shows that a terminator follows the text.
    ASSERT_EQ(DbItemGet(DbHandle(db), &item), 28 + 2000 + 4);
    EXPECT_EQ(item.head.text_length, 2000u);
    EXPECT_EQ(std::strlen(item.text), 2000u);
    item.head.key = D1 | 3;
    EXPECT_EQ(DbItemGet(DbHandle(db), &item), -1);
    // A key whose low 20 bits are zero names a day and is refused as an item; further down an
    // item's key is refused as a day.
    item.head.key = D1;
    EXPECT_EQ(DbItemGet(DbHandle(db), &item), -1);
    db4_day day;
    EXPECT_EQ(DbDayGet(db, D1, &day), 0);
    EXPECT_EQ(DbDayGet(db, D1 | 1, &day), -1);
    EXPECT_EQ(DbDayGet(db, D2, &day), -1);
    DbClose(db);
    EXPECT_EQ(open("missing.db"), nullptr);
    // A failed read-only open must not leave an empty database behind.
    EXPECT_FALSE(QFile::exists(path("missing.db")));
}

TEST_F(Fixture, WrittenFileKeepsItsRecordsAndRefusesLongTexts)
{
    db_data_s *db = open("new.db", DB_MODE_DOWNLOAD);
    ASSERT_NE(db, nullptr);
    db4_day day{};
    day.key = D1;
    day.next = day.prev = D1;
    day.counts[50] = 1;
    day.first_item = day.last_item = D1 | 1;
    EXPECT_EQ(DbDayInsert(db, &day), 0);
    // Insert refuses a day that is already there, while replace overwrites it.
    EXPECT_EQ(DbDayInsert(db, &day), -1);
    EXPECT_EQ(DbDayReplace(db, &day), 0);
    db4_item item{};
    item.head.key = D1 | 1;
    item.head.next = item.head.prev = D1 | 1;
    item.head.type = 50;
    // One byte above the longest text; the refusal stores nothing, as the add under the same key
    // succeeds afterwards.
    item.head.text_length = 2001;
    EXPECT_EQ(DbItemAdd(db, &item), -1);
    item.head.text_length = 5;
    std::memcpy(item.text, "Gate!", 5);
    EXPECT_EQ(DbItemAdd(db, &item), 0);
    // An item key can be added once, and a day's key is no place for an item.
    EXPECT_EQ(DbItemAdd(db, &item), -1);
    item.head.key = D1;
    EXPECT_EQ(DbItemAdd(db, &item), -1);
    // The info is copied, changed and put back whole, so the fields not touched here keep their
    // values.
    db4_info info = *DbInfo(db);
    EXPECT_EQ(info.revision, kDb4Rev1);
    EXPECT_EQ(info.channels, 16u);
    info.first = info.last = D1;
    ASSERT_EQ(DbInfoPut(db, &info), 0);
    EXPECT_EQ(DbClose(db), 0);
    db = open("new.db", DB_MODE_WRITE);
    ASSERT_NE(db, nullptr);
    // The flag reads 1 while a writer has the file open and 0 again once it has closed it, as the
    // read-only open below sees.
    EXPECT_EQ(DbInfo(db)->open_flag, 1u);
    EXPECT_EQ(DbClose(db), 0);
    db = open("new.db");
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(DbInfo(db)->open_flag, 0u);
    db4_item back{};
    back.head.key = D1 | 1;
    EXPECT_EQ(DbItemGet(DbHandle(db), &back), 28 + 5 + 4);
    EXPECT_STREQ(back.text, "Gate!");
    DbClose(db);
}

TEST_F(Fixture, ChunkFilesLinkAcrossChunksAndMatchRevision0)
{
    const uint32_t D3 = 0x00300000;
    Day d{D3, D3, D3, {}, {}};
    // Items 1 to 3 share chunk 0, items 4 and 5 lie in chunk 5 and item 6 in chunk 200, so the
    // reader has to pass over gaps in the chunk numbers.
    const int chunkOf[] = {0, 0, 0, 5, 5, 200};
    for (uint32_t i = 1; i <= 6; ++i) {
        d.items.push_back({i, uint8_t(i == 2 ? 60 : 3)});
        d.chunkOf.push_back(chunkOf[i - 1]);
    }
    {
        Maker m(path("r1.db"));
        m.info(D3, D3, kDb4Rev1);
        m.day(d, true);
        Maker m0(path("r0.db"));
        m0.info(D3, D3, kDb4Rev0);
        m0.day(d);
    }
    std::vector<std::vector<db4_item_head>> heads;
    for (const char *name : {"r1.db", "r0.db"}) {
        db_data_s *db = open(name);
        ASSERT_NE(db, nullptr) << name;
        ASSERT_EQ(DbFindTypeSet(db, 0, 95), 1);
        ASSERT_EQ(DbFindDaySet(db, D3), 6);
        // Six items in batches of two fill three reads, and the two spare places take the read
        // that finds the end. The second batch holds items 3 and 4 and so runs across the border
        // between chunks 0 and 5.
        std::vector<db4_item_head> got(8);
        int n = 0;
        for (int guard = 0; guard < 10; ++guard) {
            const int r = DbFindItemRead(db, got.data() + n, 2);
            if (r <= 0)
                break;
            n += r;
        }
        got.resize(size_t(n));
        heads.push_back(got);
        // The type range 3 alone leaves out item 2.
        ASSERT_EQ(DbFindTypeSet(db, 3, 3), 1);
        ASSERT_EQ(DbFindDaySet(db, D3), 5);
        EXPECT_EQ(readAll(db, 100), (std::vector<uint32_t>{D3 | 1, D3 | 3, D3 | 4, D3 | 5, D3 | 6})) << name;
        DbClose(db);
    }
    ASSERT_EQ(heads[0].size(), 6u);
    ASSERT_EQ(heads[1].size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(heads[0][i].key, D3 | uint32_t(i + 1));
        EXPECT_EQ(heads[0][i].key, heads[1][i].key);
        // In the chunk file item 3 names itself as next and item 4 itself as prev; the reader has
        // to replace both with the neighbour in the other chunk and add the day bits for the heads
        // to match.
        EXPECT_EQ(heads[0][i].next, heads[1][i].next) << i;
        EXPECT_EQ(heads[0][i].prev, heads[1][i].prev) << i;
        EXPECT_EQ(heads[0][i].type, heads[1][i].type);
    }
    EXPECT_EQ(heads[0][2].next, D3 | 4);
    EXPECT_EQ(heads[0][3].prev, D3 | 3);
}

TEST_F(Fixture, HostileChainsAndValuesFailAfterBoundedWork)
{
    {
        Maker m(path("cycle.db"));
        m.info(D1, D2, kDb4Rev0);
        m.day({D1, D2, D1, {{1, 3}}, {}});
        // The second day leads back to the first instead of to itself, so the chain of days has no
        // end.
        m.day({D2, D1, D1, {{1, 3}}, {}});
        Maker s(path("short.db"));
        s.info(D1, D1, kDb4Rev0);
        Day shortDay{D1, D1, D1, {{1, 3}}, {}};
        // One byte short of the 700 a day's record needs.
        shortDay.valueSize = 699;
        s.day(shortDay);
        // Items 1 and 2 name each other; the day's last item is never met.
        Maker ic(path("items.db"));
        ic.info(D1, D1, kDb4Rev0);
        Day loop{D1, D1, D1, {{1, 3}, {2, 3}, {3, 3}}, {}};
        // The link carries the day bits because day() stores a link that is set without changing
        // it.
        loop.items[1].next = D1 | 1;
        ic.day(loop);
    }
    for (const char *name : {"cycle.db", "short.db"}) {
        const QByteArray before = sha(path(name));
        db_data_s *db = open(name);
        ASSERT_NE(db, nullptr) << name;
        EXPECT_EQ(DbFindTypeSet(db, 0, 95), -1) << name;
        DbClose(db);
        EXPECT_EQ(sha(path(name)), before);
    }
    db_data_s *db = open("items.db");
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(DbFindTypeSet(db, 0, 95), 1);
    // The 3 agrees with the day's record, not with the chain, which never gets to item 3. The walk
    // hands out items 1 and 2 once each and then stops.
    ASSERT_EQ(DbFindDaySet(db, D1), 3);
    EXPECT_EQ(readAll(db, 100), (std::vector<uint32_t>{D1 | 1, D1 | 2}));
    DbClose(db);
}

} // namespace
