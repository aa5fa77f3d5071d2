// Unpacking the DVR's setup archive: 7z archives made by 7zz (LZMA, LZMA2,
// BCJ with LZMA, folders, the executable bit) extract byte-equal; hostile
// names, an unknown method, a damaged stream and a missing file fail with
// the reader's messages and write nothing outside the folder.
#include <qel_setup_unpack.h>

#include <testsupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// The archives are built once and shared by the tests of the suite, which only read them. The
// scratch folder belongs to the fixture object, so each test starts with its own.
class SetupUnpack : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_archives = std::make_unique<QTemporaryDir>();
        const auto r = orvtest::runProcess(
            QStringLiteral("/usr/bin/python3"),
            {orvtest::sourceDir() + QStringLiteral("/tests/sim/dvrsetup/make_7z.py"), s_archives->path()}, {},
            60000);
        // Only remembered here; SetUp turns a failed script into a failure of each test.
        s_made = r.exitCode == 0;
    }
    // Deletes the archive folder when the suite ends instead of leaving it to static destruction.
    static void TearDownTestSuite() { s_archives.reset(); }

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
        // archives and the folder being there.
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
        // The unpacker prints into an unnamed temporary file, which disappears when it is closed.
        FILE *out = tmpfile();
        const int result = qel_setup_unpack_to(folder().toLocal8Bit().constData(),
                                               archivePath.toLocal8Bit().constData(), out);
        std::string text;
        // The stream was just written to, so it has to be repositioned before it can be read, and
        // reading has to begin at the start.
        rewind(out);
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, out)) > 0)
            text.append(buffer, n);
        fclose(out);
        return {result, text};
    }
    // Every file below the scratch folder, relative to it.
    QStringList everything() const
    {
        QStringList out;
        // Folders and hidden entries are listed too, so a stray folder or dot file shows up as
        // well as a plain file.
        QDirIterator it(m_scratch.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(m_scratch.path()).relativeFilePath(it.next());
        out.sort();
        return out;
    }

    QTemporaryDir m_scratch;
    static std::unique_ptr<QTemporaryDir> s_archives;
    static bool s_made;
};
std::unique_ptr<QTemporaryDir> SetupUnpack::s_archives;
bool SetupUnpack::s_made = false;

bool endsWith(const std::string &text, const std::string &tail)
{
    // The size test has to come first: with a text shorter than the tail the unsigned subtraction
    // would wrap round.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

TEST_F(SetupUnpack, ArchivesOf7zzExtractByteEqual)
{
    for (const char *name : {"lzma.7z", "lzma2.7z", "bcj.7z"}) {
        SCOPED_TRACE(name);
        // Emptied for each archive, otherwise files left by the one before could pass the checks
        // for this one.
        ASSERT_TRUE(QDir(folder()).removeRecursively() && QDir().mkpath(folder()));
        // A file there already is replaced.
        ASSERT_TRUE(orvtest::writeFile(folder() + QStringLiteral("/rs.win32.exe"), "old"));
        const auto [result, text] = unpack(archive(name));
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(endsWith(text, "\nEverything is Ok\n")) << text;
        // A folder is listed with a trailing slash, on a line of its own, and so is each file with
        // its path inside the archive.
        EXPECT_NE(text.find("conf/\n"), std::string::npos) << text;
        EXPECT_NE(text.find("conf/setup.ini\n"), std::string::npos) << text;
        for (const char *file : {"rs.win32.exe", "conf/setup.ini", "empty.txt"}) {
            const QString got = folder() + QLatin1Char('/') + QLatin1String(file);
            // The script leaves the files it packed under src/, and these are the reference for
            // the extracted bytes.
            EXPECT_EQ(orvtest::readFile(got), orvtest::readFile(s_archives->filePath(QStringLiteral("src/")) +
                                                                QLatin1String(file)))
                << file;
            // Checked separately because empty.txt has no bytes whose comparison could prove that
            // it was created.
            EXPECT_TRUE(QFileInfo::exists(got)) << file;
        }
        // The executable bit has to come from the archive entry: the program gets it and the ini
        // file does not.
        EXPECT_TRUE(QFileInfo(folder() + QStringLiteral("/rs.win32.exe")).isExecutable());
        EXPECT_FALSE(QFileInfo(folder() + QStringLiteral("/conf/setup.ini")).isExecutable());
    }
}

TEST_F(SetupUnpack, FailuresAndHostileNames)
{
    // Each archive is paired with the exact end of its output. The first four fail when the output
    // file is opened, the next two while decoding, and the last because there is no archive to
    // open.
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
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.archive);
        // Only the target folder is emptied. Anything an earlier case wrote beside it stays and
        // still fails the checks below.
        ASSERT_TRUE(QDir(folder()).removeRecursively() && QDir().mkpath(folder()));
        const auto [result, text] = unpack(archive(c.archive));
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(endsWith(text, c.tail)) << text;
        // The closing line of a good run must not appear anywhere in the text, not just be missing
        // from its end.
        EXPECT_EQ(text.find("Everything is Ok"), std::string::npos);
        // Nothing beside the folder, and no "x" anywhere.
        for (const QString &path : everything()) {
            // The parents a and a/b exist because mkpath made them. A name that climbs one level
            // would land at a/b/x, which matches none of the three.
            EXPECT_TRUE(path == QStringLiteral("a") || path == QStringLiteral("a/b") ||
                        path.startsWith(QStringLiteral("a/b/setup")))
                << path.toStdString();
            // Also covers the target folder itself, where the prefix test above would let
            // a/b/setup/x pass.
            EXPECT_FALSE(path.endsWith(QStringLiteral("/x")) || path == QStringLiteral("x")) << path.toStdString();
        }
        // An absolute name would land in the real root, which the listing of the scratch folder
        // cannot see.
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/x")));
    }
}
