// Unpacking the DVR's setup archive: 7z archives made by 7zz (LZMA, LZMA2,
// BCJ with LZMA, folders, the executable bit) extract byte-equal; hostile
// names, an unknown method, a damaged stream and a missing file fail with
// the reader's messages and write nothing outside the folder; links,
// devices and pipes are never made, modes are our own, and nothing is
// written through a link or a hard link found in the folder; the sealed
// copy that is checked is the copy that is read.
#include <dl_common.h>
#include <qel.h>
#include <qel_setup.h>
#include <qel_setup_caps.h>
#include <qel_setup_unpack.h>

#include <testsupport.h>

#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <string>
#include <tuple>

using namespace qelint;

namespace {

// Fixture for the tests that touch the disk. The archives are built once per suite and shared, and
// nothing in this class writes to them afterwards. Each test gets its own scratch folder, so what
// one test unpacks is never seen by the next.
class SetupUnpack : public ::testing::Test {
protected:
    // The outcome of the script is only recorded here. SetUp turns it into a failure of each test,
    // so a missing python3 or a broken script shows up as such and not as a row of odd unpacking
    // errors.
    static void SetUpTestSuite()
    {
        s_archives = std::make_unique<QTemporaryDir>();
        const auto r = orvtest::runProcess(
            QStringLiteral("/usr/bin/python3"),
            {orvtest::sourceDir() + QStringLiteral("/tests/sim/dvrsetup/make_7z.py"), s_archives->path()}, {},
            60000);
        s_made = r.exitCode == 0;
    }
    // Destroying the QTemporaryDir removes the folder from disk. Doing it here avoids leaving the
    // removal to static destruction at process exit.
    static void TearDownTestSuite() { s_archives.reset(); }

    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
    // archives and on an existing, empty target folder.
    void SetUp() override
    {
        ASSERT_TRUE(s_made);
        ASSERT_TRUE(m_scratch.isValid());
        ASSERT_TRUE(QDir().mkpath(folder()));
    }
    // The folder unpacked into, one level below the scratch folder so that
    // a write beside it shows.
    QString folder() const { return m_scratch.filePath(QStringLiteral("a/b/setup")); }
    static QString archive(const char *name) { return s_archives->filePath(QString::fromLatin1(name)); }

    // Result and what was printed.
    std::pair<int, std::string> unpack(const QString &archivePath)
    {
        // The unpacker prints to a FILE it is handed. An unnamed temporary file collects that
        // text, needs no name in the scratch folder that everything() would list, and disappears
        // at fclose.
        FILE *out = tmpfile();
        const int result = qel_setup_unpack_to(folder().toLocal8Bit().constData(),
                                               archivePath.toLocal8Bit().constData(), out);
        std::string text;
        // Moves back to the start. A stream that was written must also be repositioned before it
        // may be read.
        rewind(out);
        char buffer[4096];
        size_t n;
        // Appends by byte count and not as a C string, so a NUL in the output would not cut the
        // text short.
        while ((n = fread(buffer, 1, sizeof buffer, out)) > 0)
            text.append(buffer, n);
        fclose(out);
        return {result, text};
    }
    // Every file below the scratch folder, relative to it.
    QStringList everything() const
    {
        QStringList out;
        // Hidden entries are included so that a stray dot file counts too. Links to folders are
        // listed but not entered, as FollowSymlinks is not given.
        QDirIterator it(m_scratch.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(m_scratch.path()).relativeFilePath(it.next());
        // The iterator promises no order, so sorting gives the same list on every run.
        out.sort();
        return out;
    }

    QTemporaryDir m_scratch;
    static std::unique_ptr<QTemporaryDir> s_archives;
    // Static like s_archives, because SetUpTestSuite is static and runs before any fixture object
    // exists.
    static bool s_made;
};
std::unique_ptr<QTemporaryDir> SetupUnpack::s_archives;
bool SetupUnpack::s_made = false;

bool endsWith(const std::string &text, const std::string &tail)
{
    // The size test must come first. With a text of 3 characters and a tail of 5 the unsigned
    // difference would wrap to a huge offset, and compare would throw.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

TEST_F(SetupUnpack, ArchivesOf7zzExtractByteEqual)
{
    // The same files are packed in three ways, so a single set of expectations serves all of them.
    for (const char *name : {"lzma.7z", "lzma2.7z", "bcj.7z"}) {
        SCOPED_TRACE(name);
        // Starts from an empty folder, otherwise files left by the previous archive could satisfy
        // the checks for this one.
        ASSERT_TRUE(QDir(folder()).removeRecursively() && QDir().mkpath(folder()));
        // A file there already is replaced.
        ASSERT_TRUE(orvtest::writeFile(folder() + QStringLiteral("/rs.win32.exe"), "old"));
        const auto [result, text] = unpack(archive(name));
        EXPECT_EQ(result, 0);
        // The newline at the front of the tail makes sure the message is a whole line of its own
        // and the last thing printed.
        EXPECT_TRUE(endsWith(text, "\nEverything is Ok\n")) << text;
        EXPECT_NE(text.find("conf/\n"), std::string::npos) << text;
        EXPECT_NE(text.find("conf/setup.ini\n"), std::string::npos) << text;
        for (const char *file : {"rs.win32.exe", "conf/setup.ini", "empty.txt"}) {
            const QString got = folder() + QLatin1Char('/') + QLatin1String(file);
            // The script leaves the unpacked originals under src/, and they are the reference for
            // the comparison.
            EXPECT_EQ(orvtest::readFile(got), orvtest::readFile(s_archives->filePath(QStringLiteral("src/")) +
                                                                QLatin1String(file)))
                << file;
            // Existence is checked on its own because of empty.txt, where a comparison of contents
            // is a poor witness that the file was made.
            EXPECT_TRUE(QFileInfo::exists(got)) << file;
        }
        // One file with the executable bit and one without: setting the bit on everything, or on
        // nothing, would fail one of the two checks.
        EXPECT_TRUE(QFileInfo(folder() + QStringLiteral("/rs.win32.exe")).isExecutable());
        EXPECT_FALSE(QFileInfo(folder() + QStringLiteral("/conf/setup.ini")).isExecutable());
    }
}

TEST_F(SetupUnpack, AnArchiveOfManyBlocksIsNotTakenForAClaimTooLarge)
{
    // More blocks than any count of coders or streams may hold.
    const auto made = orvtest::runProcess(
        QStringLiteral("/usr/bin/python3"),
        {orvtest::sourceDir() + QStringLiteral("/tests/sim/dvrsetup/make_7z.py"), m_scratch.path(),
         QStringLiteral("many")},
        {}, 60000);
    // This archive goes into the test's own scratch folder because only this test needs it, so the
    // suite does not build it for the others.
    ASSERT_EQ(made.exitCode, 0);
    const auto [result, text] = unpack(m_scratch.filePath(QStringLiteral("many.7z")));
    EXPECT_EQ(result, 0);
    // A failure prints just the end of a very long listing. With 300 characters the text starts at
    // 100; with 200 or fewer it is printed whole, and the condition keeps the subtraction from
    // wrapping.
    EXPECT_TRUE(endsWith(text, "\nEverything is Ok\n")) << text.substr(text.size() > 200 ? text.size() - 200 : 0);
    // The files are numbered from 0, so f4999 is the last of 5000. Its contents and the count
    // together show that no block was dropped or mixed up.
    EXPECT_EQ(orvtest::readFile(folder() + QStringLiteral("/f4999")), QByteArray("4999"));
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 5000);
}

TEST_F(SetupUnpack, FailuresAndHostileNames)
{
    // Each archive is paired with the last line it must produce. The tails tell the causes apart:
    // a refused name, an unsupported method, damaged data, a missing archive, or a claimed size
    // that is too large.
    const struct {
        const char *archive;
        const char *tail;
    } cases[] = {
        {"dotdot.7z", "\nERROR: can not open output file\n"},
        {"absolute.7z", "\nERROR: can not open output file\n"},
        {"deep.7z", "\nERROR: can not open output file\n"},
        {"unicode.7z", "\nERROR: can not open output file\n"},
        {"deflate64.7z", "\nERROR: decoder doesn't support this archive\n"},
        {"damaged.7z", "\nERROR #1\n"},
        {"none.7z", "\nERROR: can not open input file\n"},
        // Sizes libarchive would allocate (and fill) are refused before it reads them.
        {"farheader.7z", "\nERROR #1\n"},
        {"hugeheader.7z", "\nERROR: can not allocate memory\n"},
        {"hugeblock.7z", "\nERROR: can not allocate memory\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.archive);
        // A fresh folder for each case, so that whatever is found afterwards comes from this
        // archive alone.
        ASSERT_TRUE(QDir(folder()).removeRecursively() && QDir().mkpath(folder()));
        const auto [result, text] = unpack(archive(c.archive));
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(endsWith(text, c.tail)) << text;
        // The success line must not appear anywhere, not even ahead of the error.
        EXPECT_EQ(text.find("Everything is Ok"), std::string::npos);
        // Nothing beside the folder, and no "x" anywhere.
        for (const QString &path : everything()) {
            // The target lies two levels down, so a name that climbs out by one or two steps still
            // lands inside the scratch folder, where this check sees it.
            EXPECT_TRUE(path == QStringLiteral("a") || path == QStringLiteral("a/b") ||
                        path.startsWith(QStringLiteral("a/b/setup")))
                << path.toStdString();
            EXPECT_FALSE(path.endsWith(QStringLiteral("/x")) || path == QStringLiteral("x")) << path.toStdString();
        }
        // An absolute name would end up outside the scratch folder, which everything() cannot see,
        // so the root is checked directly.
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/x")));
    }
}

namespace {

// Returns the parser's reason together with the parsed words. The length passed is exactly that of
// the body, so a closing NUL counts only if the caller added it with withNul.
std::pair<int, qel_setup_caps> caps(const QByteArray &body)
{
    qel_setup_caps c;
    const int r = qel_setup_parse_caps(reinterpret_cast<const uint8_t *>(body.constData()), size_t(body.size()), &c);
    return {r, c};
}

// Built as an array of one byte, because appending the literal "\0" would be taken as an empty C
// string and add nothing.
QByteArray withNul(const QByteArray &text) { return text + QByteArray(1, '\0'); }

} // namespace

TEST(SetupAnswers, CapabilityText)
{
    const QByteArray good = "dll:/dvr/rs.win32.7z conf:/dvr/a.conf img:/dvr/a.png log:L1";
    // The reason is 0 on success, and each word comes back without its key: "log:L1" gives "L1".
    const auto [r, c] = caps(withNul(good));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(c.dll, "/dvr/rs.win32.7z");
    EXPECT_EQ(c.conf, "/dvr/a.conf");
    EXPECT_EQ(c.img, "/dvr/a.png");
    EXPECT_EQ(c.log, "L1");
    // Reason 83 stands for a body whose closing NUL is missing or not its last byte, 84 for a text
    // without "log:", and 85 for words that are empty, too long or out of order. The pair of 510
    // and 511 characters pins the limit from both sides.
    const struct {
        const char *name;
        QByteArray body;
        int reason;
    } cases[] = {
        {"no NUL", good, 83},
        {"frame longer than the text", withNul(good) + "x", 83},
        {"no \"log:\"", withNul("dll:a conf:b img:c"), 84},
        {"an empty word", withNul("dll:a conf: img:c log:d"), 85},
        {"keys out of order", withNul("conf:b dll:a img:c log:d"), 85},
        {"a word of 510 characters", withNul("dll:" + QByteArray(510, 'a') + " conf:b img:c log:d"), 0},
        {"a word of 511 characters", withNul("dll:a conf:" + QByteArray(511, 'b') + " img:c log:d"), 85},
        {"empty body", QByteArray(), 83},
    };
    for (const auto &k : cases)
        EXPECT_EQ(caps(k.body).first, k.reason) << k.name;
}

TEST(SetupAnswers, CheckAndModuleNumber)
{
    int32_t detail = 1;
    // The answer is read as a raw 32-bit number in the byte order of the host, so the address of
    // an int32_t can stand in for a received body.
    const int32_t refused = -101;
    // A negative answer makes the parser return 47 and hands the number itself out through detail.
    EXPECT_EQ(qel_setup_parse_check(reinterpret_cast<const uint8_t *>(&refused), 4, &detail), 47);
    EXPECT_EQ(detail, -101);
    const uint32_t zero = 0;
    EXPECT_EQ(qel_setup_parse_check(reinterpret_cast<const uint8_t *>(&zero), 4, &detail), 0);
    // Five bytes are accepted as well, so the length need not be exactly four, and a small
    // positive number is no refusal.
    EXPECT_EQ(qel_setup_parse_check(reinterpret_cast<const uint8_t *>("\1\0\0\0\0"), 5, &detail), 0);
    int n = -1;
    EXPECT_EQ(qel_setup_parse_module_number(reinterpret_cast<const uint8_t *>("7\0"), 2, &n), 0);
    EXPECT_EQ(n, 7);
    // The number is padded to four digits in the path, so 7 becomes 0007.
    EXPECT_EQ(qel_setup_st_module_path(n), "/dvr/rs_st04_0007.dll");
    // Five digits are refused, although four without a NUL are accepted below.
    EXPECT_EQ(qel_setup_parse_module_number(reinterpret_cast<const uint8_t *>("12345"), 5, &n), -1);
    EXPECT_EQ(qel_setup_parse_module_number(reinterpret_cast<const uint8_t *>("0042"), 4, &n), 0);  // no NUL
    // Leading zeros do not turn the number into octal, which would have given 34.
    EXPECT_EQ(n, 42);
}

TEST(SetupAnswers, LocalNamesStayInTheFolder)
{
    // Bytes outside the permitted set become an underscore, and so does a dot that follows a kept
    // dot. "../../x" becomes ".__.__x": dot kept, dot replaced, slash replaced, the same again,
    // then x. In "..." the third dot follows an underscore and stays. An accented letter is two
    // bytes in UTF-8 and gives two underscores.
    const struct {
        const char *text;
        const char *part;
    } cases[] = {
        {"OEM-T", "OEM-T"},          {"../../x", ".__.__x"},     {"a..b", "a._b"},
        {"MX V1/ST", "MX_V1_ST"},    {"\xc3\xa9t\xc3\xa9", "__t__"}, {"a\\b", "a_b"},
        {"...", "._."},              {"", ""},
    };
    for (const auto &c : cases) {
        const std::string part = qel_setup_name_part(c.text);
        EXPECT_EQ(part, c.part) << c.text;
        // Holds for every row whatever the table expects, so a mistaken expectation cannot let a
        // parent step or a separator through.
        EXPECT_EQ(part.find(".."), std::string::npos);
        EXPECT_EQ(part.find('/'), std::string::npos);
    }
}

TEST_F(SetupUnpack, LocalSizeAndCrc)
{
    const QString path = m_scratch.filePath(QStringLiteral("check"));
    ASSERT_TRUE(orvtest::writeFile(path, "123456789"));
    uint32_t crc = 0, size = 0;
    EXPECT_EQ(qel_setup_local_crc(path.toLocal8Bit().constData(), &crc, &size), 0);
    // The well-known check value of CRC-32 for the text "123456789", which fixes polynomial, bit
    // order and final inversion at once.
    EXPECT_EQ(crc, 0xCBF43926u);
    EXPECT_EQ(size, 9u);
    ASSERT_TRUE(orvtest::writeFile(path, ""));
    // The failures are told through the library's log sink.
    static std::string logged;
    // The string is static so that the lambda below can use it without a capture, as only a lambda
    // without captures converts to a plain function pointer. Being static it outlives a run, so it
    // is emptied first in case the test is repeated in one process.
    logged.clear();
    dl_set_log_sink([](const char *line) { logged += std::string(line) + "\n"; });
    // An empty file counts as a failure, just like one that cannot be opened.
    EXPECT_EQ(qel_setup_local_crc(path.toLocal8Bit().constData(), &crc, &size), -1);
    EXPECT_EQ(qel_setup_local_crc("/nonexistent/x", &crc, &size), -1);
    // The sink is taken away before the checks, so messages from later tests do not pile up in
    // this string.
    dl_set_log_sink(nullptr);
    EXPECT_NE(logged.find("Error!! " + path.toStdString() + " size zeor!!\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find("Open /nonexistent/x failed!! error:No such file or directory\n"), std::string::npos)
        << logged;
}

TEST(SetupModuleWindow, Placement)
{
    // The module's own window is 320x240, the host's 800x600.
    const struct {
        // The position and box that are asked for. A negative coordinate means centred, and a
        // width or height of zero or less means the module's own size.
        int x, y, width, height;
        // The rectangle expected. In the first row x is (800 - 320) / 2 = 240 and y is (600 - 240)
        // / 2 = 180. In the third, x is 10 + (400 - 320) / 2 = 50. In the fifth, y is 0 + (1000 -
        // 240) / 2 = 380. Each axis is worked out separately.
        qel_setup_rect want;
    } cases[] = {
        {-1, -1, 0, 0, {240, 180, 320, 240}},     // centred, its own size
        {10, 20, 0, 0, {10, 20, 320, 240}},       // where asked
        {10, -5, 400, 300, {50, 180, 320, 240}},  // a larger box: shifted by half the difference
        {-1, -1, 200, 100, {300, 250, 200, 100}}, // a smaller box: the box
        {0, 0, 320, 1000, {0, 380, 320, 240}},    // taller only
        {-3, 7, -1, 240, {240, 7, 320, 240}},
    };
    for (const auto &c : cases) {
        const qel_setup_rect r = qel_setup_place(c.x, c.y, c.width, c.height, 320, 240, 800, 600);
        // Comparing tuples checks all four numbers at once and prints them on failure, without
        // needing an operator== on qel_setup_rect.
        EXPECT_EQ(std::make_tuple(r.x, r.y, r.width, r.height),
                  std::make_tuple(c.want.x, c.want.y, c.want.width, c.want.height))
            << c.x << "," << c.y << " " << c.width << "x" << c.height;
    }
}

TEST_F(SetupUnpack, DigestOfAFile)
{
    const QString path = m_scratch.filePath(QStringLiteral("digest"));
    ASSERT_TRUE(orvtest::writeFile(path, "abc"));
    // The published SHA-256 example for "abc", so the expected value does not depend on another
    // implementation.
    EXPECT_EQ(qel_setup_sha256(path.toLocal8Bit().constData()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    ASSERT_TRUE(orvtest::writeFile(path, QByteArray(200000, 'a')));
    // A long input is compared with Qt's own digest, which covers a message of many hash blocks.
    EXPECT_EQ(qel_setup_sha256(path.toLocal8Bit().constData()),
              QCryptographicHash::hash(QByteArray(200000, 'a'), QCryptographicHash::Sha256).toHex().toStdString());
    // Failure is told by an empty string, which can never be mistaken for a digest of 64 hex
    // digits.
    EXPECT_EQ(qel_setup_sha256("/nonexistent/x"), "");
    // Without trusted digests nothing is trusted.
    EXPECT_FALSE(qel_setup_trusted_digest(qel_setup_sha256(path.toLocal8Bit().constData()), "digest"));
    // Only regular files, never through a final link.
    const QString link = m_scratch.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(path, link));
    EXPECT_EQ(qel_setup_sha256(link.toLocal8Bit().constData()), "");
    // A folder is not a regular file and yields no digest either.
    EXPECT_EQ(qel_setup_sha256(m_scratch.path().toLocal8Bit().constData()), "");
}

TEST_F(SetupUnpack, TheSealedCopyCannotChange)
{
    const QString path = m_scratch.filePath(QStringLiteral("program"));
    ASSERT_TRUE(orvtest::writeFile(path, "#!/bin/sh\necho good\n"));
    std::string digest;
    // Returns a descriptor of the copy and the digest of its bytes. The caller owns the descriptor
    // and closes it at the end.
    const int fd = qel_setup_seal(path.toLocal8Bit().constData(), &digest);
    ASSERT_GE(fd, 0);
    // The script is 20 bytes long, 10 for each line with its newline. The literal's closing NUL is
    // not hashed.
    EXPECT_EQ(digest, qel_setup_sha256_bytes(reinterpret_cast<const uint8_t *>("#!/bin/sh\necho good\n"), 20));
    // The file changes; the copy does not, and cannot be written.
    ASSERT_TRUE(orvtest::writeFile(path, "#!/bin/sh\necho evil\n"));
    EXPECT_EQ(pwrite(fd, "x", 1, 0), -1);
    // Shrinking must fail as well as writing, since a shortened copy would no longer match its
    // digest.
    EXPECT_EQ(ftruncate(fd, 0), -1);
    // Opening the descriptor's path again asks for write access afresh. Either the open is refused
    // or the write on the new descriptor fails; both keep the copy as it was.
    const int again = open(qel_setup_fd_path(fd).c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_TRUE(again < 0 || write(again, "x", 1) < 0);
    if (again >= 0)
        close(again);
    char bytes[64] = {};
    // Asks for 64 bytes and must get 20, so the copy has not grown. Reading at offset 0 leaves the
    // file position out of it, and the zeroed buffer ends the text for the comparison below.
    EXPECT_EQ(pread(fd, bytes, sizeof bytes, 0), 20);
    EXPECT_STREQ(bytes, "#!/bin/sh\necho good\n");
    close(fd);
}

namespace {

// One entry of a 7z archive that libarchive writes in memory.
struct Entry {
    const char *name;
    mode_t type;
    mode_t perm;
    // Null for everything else, in which case the entry gets size 0 and no data is written.
    const char *data;       // regular files
    const char *symlink;    // AE_IFLNK
};

// Lets the tests make entries with types and modes that they choose freely, without putting such
// links, devices or pipes on the disk first.
QByteArray sevenZip(const std::vector<Entry> &entries)
{
    // One megabyte is the upper limit for a whole archive. The test entries hold a few bytes each,
    // so they stay far below it.
    std::vector<char> buffer(1 << 20);
    size_t used = 0;
    archive *w = archive_write_new();
    archive_write_set_format_7zip(w);
    archive_write_open_memory(w, buffer.data(), buffer.size(), &used);
    for (const Entry &e : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name);
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, e.perm);
        if (e.symlink)
            archive_entry_set_symlink(entry, e.symlink);
        // A device entry also carries a device number, which the other types do not have.
        if (e.type == AE_IFCHR)
            archive_entry_set_rdev(entry, makedev(1, 3));
        // The size has to be known before the header is written, as the data that follows is
        // measured against it.
        archive_entry_set_size(entry, e.data ? la_int64_t(strlen(e.data)) : 0);
        archive_write_header(w, entry);
        if (e.data)
            archive_write_data(w, e.data, strlen(e.data));
        archive_entry_free(entry);
    }
    // Closing writes the rest of the archive, including the 7z header with the names and modes, so
    // "used" is final only after this call.
    archive_write_close(w);
    archive_write_free(w);
    return QByteArray(buffer.data(), int(used));
}

// Gives type and permission bits together. lstat looks at a link itself, so even a link that
// points nowhere is noticed. The result 0 means that nothing is there, since an existing entry has
// type bits set.
mode_t modeOf(const QString &path)
{
    struct stat st;
    return lstat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_mode : 0;
}

// The umask of the process while it lives.
struct Umask {
    // umask sets the new mask and returns the former one, so a single call does both.
    explicit Umask(mode_t m) : old(umask(m)) {}
    // Restores the mask on every way out, including a failed ASSERT that returns early; the mask
    // belongs to the whole process and would otherwise reach later tests.
    ~Umask() { umask(old); }
    mode_t old;
};

} // namespace

TEST_F(SetupUnpack, OnlyFoldersAndFilesAreMadeWithModesOfOurOwn)
{
    // With an empty mask the modes found are those the unpacker asked for. Under a mask of 077 a
    // file made with 0666 would also end as 0600 and the test would prove nothing.
    Umask open(0);
    const struct {
        const char *name;
        std::vector<Entry> entries;
        // Result 1 does not mean an empty folder: in the first link case "a" comes before the
        // refused link and remains.
        int result;
        // What must be there (with its mode and type) and what must not.
        std::vector<std::pair<const char *, mode_t>> made;
        std::vector<const char *> absent;
    } cases[] = {
        {"modes",
         {{"dir", AE_IFDIR, 0777, nullptr, nullptr},
          {"dir/data", AE_IFREG, 0666, "d", nullptr},
          {"plain", AE_IFREG, 0644, "p", nullptr},
          {"run", AE_IFREG, 0777, "r", nullptr},
          {"ownerx", AE_IFREG, 0100, "o", nullptr}},
         0,
         {{"dir", S_IFDIR | 0700}, {"dir/data", S_IFREG | 0600}, {"plain", S_IFREG | 0600},
          {"run", S_IFREG | 0700}, {"ownerx", S_IFREG | 0700}},
         {}},
        {"set-user-id, set-group-id and sticky bits are dropped",
         {{"suid", AE_IFREG, 07755, "s", nullptr}, {"sgid", AE_IFREG, 02644, "g", nullptr}},
         0,
         {{"suid", S_IFREG | 0700}, {"sgid", S_IFREG | 0600}},
         {}},
        {"a symbolic link out of the folder",
         {{"a", AE_IFREG, 0644, "a", nullptr}, {"lnk", AE_IFLNK, 0777, nullptr, "../../x"}},
         1,
         {{"a", S_IFREG | 0600}},
         {"lnk"}},
        {"a symbolic link to an absolute name",
         {{"lnk", AE_IFLNK, 0777, nullptr, "/etc/passwd"}, {"lnk/b", AE_IFREG, 0644, "b", nullptr}},
         1,
         {},
         {"lnk"}},
        {"a character device", {{"null", AE_IFCHR, 0666, nullptr, nullptr}}, 1, {}, {"null"}},
        {"a pipe", {{"fifo", AE_IFIFO, 0666, nullptr, nullptr}}, 1, {}, {"fifo"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(folder()).removeRecursively() && QDir().mkpath(folder()));
        const QString path = m_scratch.filePath(QStringLiteral("made.7z"));
        // The archive lies beside the folder and not in it, which is why "made.7z" is among the
        // names allowed below.
        ASSERT_TRUE(orvtest::writeFile(path, sevenZip(c.entries)));
        const auto [result, text] = unpack(path);
        EXPECT_EQ(result, c.result) << text;
        for (const auto &m : c.made)
            EXPECT_EQ(modeOf(folder() + QLatin1Char('/') + QLatin1String(m.first)), m.second) << m.first;
        // modeOf is used because an ordinary existence check follows links and would report one
        // with a missing target as absent.
        for (const char *name : c.absent)
            EXPECT_EQ(modeOf(folder() + QLatin1Char('/') + QLatin1String(name)), 0u) << name;
        for (const QString &p : everything())
            EXPECT_TRUE(p == QStringLiteral("made.7z") || p == QStringLiteral("a") || p == QStringLiteral("a/b") ||
                        p.startsWith(QStringLiteral("a/b/setup")))
                << p.toStdString();
    }
}

TEST_F(SetupUnpack, NothingIsWrittenThroughWhatIsInTheFolder)
{
    // A file elsewhere, and a folder elsewhere.
    const QString victim = m_scratch.filePath(QStringLiteral("victim"));
    // Must stay empty throughout; if the link were followed, conf/setup.ini would land in here.
    const QString elsewhere = m_scratch.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(orvtest::writeFile(victim, "keep"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const struct {
        const char *name;
        const char *entry;  // in the folder before the unpacking
        bool hardLink;      // else a symbolic link to the folder elsewhere
        int result;
    } cases[] = {
        {"a hard link to a file elsewhere is replaced", "rs.win32.exe", true, 0},
        {"a symbolic link to a folder elsewhere is not entered", "conf", false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the folder takes away only the link made by the previous case, not the file or
        // folder it leads to.
        ASSERT_TRUE(QDir(folder()).removeRecursively() && QDir().mkpath(folder()));
        const QByteArray at = (folder() + QLatin1Char('/') + QLatin1String(c.entry)).toLocal8Bit();
        // Both names now share one file, so opening the existing name and writing to it would
        // change the victim too.
        if (c.hardLink)
            ASSERT_EQ(link(victim.toLocal8Bit().constData(), at.constData()), 0);
        else
            ASSERT_EQ(symlink(elsewhere.toLocal8Bit().constData(), at.constData()), 0);
        const auto [result, text] = unpack(archive("lzma.7z"));
        EXPECT_EQ(result, c.result) << text;
        // Still the old contents, so the unpacker put a new file in place of the name instead of
        // writing into the shared one.
        EXPECT_EQ(orvtest::readFile(victim), QByteArray("keep"));
        EXPECT_TRUE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        // In the hard link case the unpacking succeeds, so the new file must also hold the full
        // contents from the archive.
        if (c.hardLink)
            EXPECT_EQ(orvtest::readFile(folder() + QStringLiteral("/rs.win32.exe")),
                      orvtest::readFile(s_archives->filePath(QStringLiteral("src/rs.win32.exe"))));
    }
}

// The other tests call qel_setup_unpack_to, which takes this same archive and succeeds. The
// refusal here therefore comes from the check of trust in qel_setup_unpack and not from the
// archive's contents.
TEST_F(SetupUnpack, TheExportUnpacksNoUntrustedArchive)
{
    // No TrustedSetupFile: the archive is refused before anything is written.
    EXPECT_EQ(qel_setup_unpack(folder().toLocal8Bit().constData(), archive("lzma.7z").toLocal8Bit().constData()), 1);
    EXPECT_TRUE(QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}
