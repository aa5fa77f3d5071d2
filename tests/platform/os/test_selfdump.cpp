/*
 * Crashes a helper program in a process of its own and checks from outside what it leaves behind:
 * a record in CrashDmp.log and a core dump. A crash test runs the helper through runHelper, then
 * reads the log with readLog; the section name holds the crash time, from which the name of the
 * dump follows. The pruning test needs no crash and calls PruneDumps in this process on files it
 * has made. The helper must lie in orvtest::binDir(), gdb must be installed, and XDG_DATA_HOME
 * must be set for the test of the defaults.
 */
#include <common/selfdump.h>

#include <testsupport.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>

#include <elf.h>
#include <gtest/gtest.h>

namespace {

// The outcome of one helper run. The initial values stand for a helper that did not start.
struct Crash {
    bool crashed = false;
    qint64 pid = 0;
    QByteArray output;
};

// Runs the helper to its end. Its standard error is merged into the output, so a failed check can
// print both.
Crash runHelper(const QString &program, const QString &mode, const QString &folder, const QString &prefix)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, {mode, folder, prefix});
    Crash c;
    if (!p.waitForStarted(10000))
        return c;
    // Read while the helper runs, because QProcess reports 0 once it has finished.
    c.pid = p.processId();
    // A helper that hangs is killed, and the second wait collects it so that its exit status is
    // settled.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    // CrashExit means that a signal ended the helper. A plain return, such as its 3 when the crash
    // writer could not be installed, leaves this false.
    c.crashed = p.exitStatus() == QProcess::CrashExit;
    c.output = p.readAll();
    return c;
}

QString helperPath()
{
    return orvtest::binDir() + QStringLiteral("/orv_crashhelper");
}

// The sections of CrashDmp.log with their keys.
QMap<QString, QMap<QString, QString>> readLog(const QString &folder)
{
    // The maps are sorted, which lets a test compare the keys of a record with a list in
    // alphabetical order. A missing file yields an empty map.
    QMap<QString, QMap<QString, QString>> log;
    QSettings ini(folder + QStringLiteral("/CrashDmp.log"), QSettings::IniFormat);
    for (const QString &group : ini.childGroups()) {
        ini.beginGroup(group);
        for (const QString &key : ini.childKeys())
            log[group][key] = ini.value(key).toString();
        // Has to pair with beginGroup, or the next group would be looked up inside this one.
        ini.endGroup();
    }
    return log;
}

// True when the file is an ELF core file holding text in one of its segments.
bool coreHolds(const QString &path, const QByteArray &text)
{
    QFile f(path);
    // The size check guarantees that the header copied below lies within the mapped bytes.
    if (!f.open(QIODevice::ReadOnly) || f.size() < qint64(sizeof(Elf64_Ehdr)))
        return false;
    uchar *map = f.map(0, f.size());
    if (!map)
        return false;
    Elf64_Ehdr eh;
    memcpy(&eh, map, sizeof(eh));
    // Executables begin with the same magic; only the type tells a core file from them.
    if (memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_type != ET_CORE)
        return false;
    // The array refers to the mapped bytes without copying them, so it may be used only while f is
    // open. The length has to fit an int, so a larger file is searched up to INT_MAX bytes.
    return QByteArray::fromRawData(reinterpret_cast<const char *>(map), int(qMin<qint64>(f.size(), INT_MAX)))
               .indexOf(text) >= 0;
}

} // namespace

TEST(CSelfDump, ACrashLeavesItsLogRecordAndACoreDump)
{
    for (const char *mode : {"segv", "abort", "stack"}) {
        SCOPED_TRACE(mode);
        const QString dir = orvtest::makeTempDir(QStringLiteral("dump"));
        // The section is read back in whole seconds. A crash at 5.9 s reads as 5.0 s and would
        // seem to precede a start at 5.7 s without this allowance.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
        const Crash c = runHelper(helperPath(), QString::fromLatin1(mode), dir, QStringLiteral("crashtest"));
        ASSERT_TRUE(c.crashed) << c.output.constData();
        ASSERT_TRUE(c.output.contains("installed")) << c.output.constData();

        const auto log = readLog(dir);
        ASSERT_EQ(log.size(), 1) << c.output.constData();
        const QString section = log.firstKey();
        ASSERT_TRUE(QRegularExpression(QStringLiteral("^\\d{8}_\\d{9}$")).match(section).hasMatch()) << qPrintable(section);
        // The first 15 characters are the date, the underscore and six digits of time; the last
        // three digits are left out.
        const QDateTime when = QDateTime::fromString(section.left(15), QStringLiteral("yyyyMMdd_HHmmss"));
        EXPECT_GE(when, before);
        EXPECT_LE(when, QDateTime::currentDateTime().addSecs(2));

        const QMap<QString, QString> record = log.first();
        EXPECT_EQ(record.keys(), (QStringList{"CrashModulePath", "DumpPath", "Prefix", "ProcessId", "SuccessWriteDump"}));
        EXPECT_EQ(record.value("Prefix"), "crashtest");
        EXPECT_EQ(record.value("ProcessId"), QString::number(c.pid));
        EXPECT_EQ(record.value("CrashModulePath"), QFileInfo(helperPath()).canonicalFilePath());
        EXPECT_EQ(record.value("SuccessWriteDump"), "yes");
        // Joins the date and the six time digits without the underscore: section
        // 20240101_000001500 gives crashtest_20240101000001.dmp.
        const QString dump = dir + "/crashtest_" + section.left(8) + section.mid(9, 6) + ".dmp";
        EXPECT_EQ(record.value("DumpPath"), dump);
        // The helper puts this text together on its heap at run time, so finding it shows that
        // heap memory is in the dump. The process id ties the dump to this run.
        EXPECT_TRUE(coreHolds(dump, "ORV-HEAP-MARKER-" + QByteArray::number(c.pid))) << qPrintable(dump);
        EXPECT_EQ(QFile(dump).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
        // Only this mode crashes inside writeThroughNull; the other two end in abort or in the
        // recursion.
        if (QByteArray(mode) == "segv") {
            // a debugger finds the faulting function in it
            const orvtest::ProcessResult gdb = orvtest::runProcess(
                QStringLiteral("gdb"), {"-batch", "-nx", "-ex", "bt 3", helperPath(), dump}, {}, 60000);
            EXPECT_TRUE(gdb.out.contains("writeThroughNull")) << gdb.out.constData() << gdb.err.constData();
        }
    }
}

// In both modes the helper still dies of its signal and still leaves one record, but under a
// section name of zeros in place of the time.
TEST(CSelfDump, AVetoOrTheDisabledFlagLogsAZeroRecordAndWritesNoDump)
{
    for (const char *mode : {"veto", "disabled"}) {
        SCOPED_TRACE(mode);
        const QString dir = orvtest::makeTempDir(QStringLiteral("veto"));
        const Crash c = runHelper(helperPath(), QString::fromLatin1(mode), dir, QStringLiteral("crashtest"));
        ASSERT_TRUE(c.crashed) << c.output.constData();
        const auto log = readLog(dir);
        ASSERT_EQ(log.size(), 1);
        EXPECT_EQ(log.firstKey(), "00000000_000000000");
        EXPECT_EQ(log.first().value("DumpPath"), "");
        EXPECT_EQ(log.first().value("SuccessWriteDump"), "no");
        EXPECT_EQ(log.first().value("ProcessId"), QString::number(c.pid));
        EXPECT_TRUE(QDir(dir).entryList({"*.dmp"}, QDir::Files).isEmpty());
    }
}

TEST(CSelfDump, DefaultsWriteIntoTheWorkDirectorysOwnerOnlyDumpFolder)
{
    // a program named with several dots gets the prefix up to the first one
    const QString programDir = orvtest::makeTempDir(QStringLiteral("prog"));
    const QString program = programDir + QStringLiteral("/orv.crash.helper");
    // QFile::copy carries the permissions over, so the copy can be run under its new name.
    ASSERT_TRUE(QFile::copy(helperPath(), program));
    const Crash c = runHelper(program, QStringLiteral("segv"), QStringLiteral("-"), QStringLiteral("-"));
    ASSERT_TRUE(c.crashed) << c.output.constData();

    const QString dumpDir = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Orvalite2/MonitoringService/Dump");
    ASSERT_TRUE(QFileInfo(dumpDir).isDir()) << qPrintable(dumpDir);
    // Qt also reports what the current user may do, which here repeats the owner's rights. Those
    // bits are masked out so that the rest can be compared with the owner bits alone.
    EXPECT_EQ(QFile(dumpDir).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QStringList dumps = QDir(dumpDir).entryList({"orv_*.dmp"}, QDir::Files);
    // Holds only if XDG_DATA_HOME has no orv dumps from an earlier run.
    EXPECT_EQ(dumps.size(), 1);
    EXPECT_EQ(readLog(dumpDir).first().value("Prefix"), "orv");
    // The program's own folder gets neither a dump nor a log.
    EXPECT_EQ(QDir(programDir).entryList(QDir::Files), QStringList{"orv.crash.helper"});
}

TEST(CSelfDump, AFolderTheProgramGivesIsMadeOwnerOnlyToo)
{
    const QString parent = orvtest::makeTempDir(QStringLiteral("given"));
    const QString wide = parent + QStringLiteral("/Dump");
    ASSERT_TRUE(QDir().mkpath(wide));
    ASSERT_TRUE(QFile::setPermissions(wide, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                | QFileDevice::ReadOther | QFileDevice::ExeOther));
    const QString fresh = parent + QStringLiteral("/new/Dump");
    // One folder exists and is open to others, the other is missing along with its parent, so both
    // tightening and creating are covered. The veto mode is enough, since the folder is prepared
    // even when no dump is written.
    for (const QString &dir : {wide, fresh}) {
        SCOPED_TRACE(dir.toStdString());
        const Crash c = runHelper(helperPath(), QStringLiteral("veto"), dir, QStringLiteral("crashtest"));
        ASSERT_TRUE(c.crashed) << c.output.constData();
        EXPECT_EQ(QFile(dir).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

TEST(CSelfDump, PruningDeletesTheOldestUntilTheTotalIsBelowTheLimit)
{
    struct File {
        const char *name;
        qint64 size;
    };
    struct Case {
        const char *what;
        QVector<File> files;
        uint64_t limit;
        QStringList left;
    };
    // 1.5 MiB, so a single file of this size exceeds the 2 x 512 KiB that one of the cases below
    // already counts as too much.
    const qint64 big = 1536 * 1024;
    QVector<File> many;
    QStringList manyLeft;
    // File stores only a pointer to its name, so the bytes have to outlive the cases.
    static QByteArray names[41];
    // 40 files of 100 KiB against a limit of 1024 bytes would all have to go. As 32 is the most
    // for one call, numbers 32 to 39 stay, along with the newest, empty file.
    for (int i = 0; i < 40; ++i) {
        // The padding to six digits makes the order of the names the order of age: 7 becomes
        // 000007 and sorts before 000010.
        names[i] = QStringLiteral("app_20240101%1.dmp").arg(i, 6, 10, QLatin1Char('0')).toLatin1();
        many.append({names[i].constData(), 100 * 1024});
        if (i >= 32)
            manyLeft << QString::fromLatin1(names[i]);
    }
    names[40] = "app_20250101000000.dmp";
    many.append({names[40].constData(), 0});
    manyLeft << QString::fromLatin1(names[40]);

    // Traced for the second case: 1800 KiB is too much, 1200 KiB after one deletion still is, and
    // 600 KiB after two is below the limit, so the third file stays.
    const Case cases[] = {
        {"three old dumps above the default limit all go",
         {{"app_20240101000001.dmp", big}, {"app_20240101000002.dmp", big}, {"app_20240101000003.dmp", big},
          {"app_20250101000000.dmp", 0}},
         CSelfDump::DefaultSizeLimit,
         {"app_20250101000000.dmp"}},
        {"the oldest go until the rest is below the limit",
         {{"app_20240101000001.dmp", 600 * 1024}, {"app_20240101000002.dmp", 600 * 1024},
          {"app_20240101000003.dmp", 600 * 1024}, {"app_20250101000000.dmp", 0}},
         CSelfDump::DefaultSizeLimit,
         {"app_20240101000003.dmp", "app_20250101000000.dmp"}},
        {"a total equal to the limit is not below it",
         {{"app_20240101000001.dmp", 512 * 1024}, {"app_20240101000002.dmp", 512 * 1024}},
         CSelfDump::DefaultSizeLimit,
         {"app_20240101000002.dmp"}},
        {"below the limit nothing goes",
         {{"app_20240101000001.dmp", 1000}, {"app_20240101000002.dmp", 1000}},
         CSelfDump::DefaultSizeLimit,
         {"app_20240101000001.dmp", "app_20240101000002.dmp"}},
        {"other prefixes, hidden files and other endings are neither counted nor deleted",
         {{"app_20240101000001.dmp", big}, {"apps_20200101000000.dmp", big}, {"other_20200101000000.dmp", big},
          {".app_20200101000000.dmp", big}, {"app_20200101000000.txt", big}, {"app.dmp", big},
          {"app_20250101000000.dmp", 0}},
         CSelfDump::DefaultSizeLimit,
         {".app_20200101000000.dmp", "app.dmp", "app_20200101000000.txt", "app_20250101000000.dmp",
          "apps_20200101000000.dmp", "other_20200101000000.dmp"}},
        {"at most 32 dumps go per crash", many, 1024, manyLeft},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = orvtest::makeTempDir(QStringLiteral("prune"));
        for (const File &f : c.files) {
            QFile file(dir + QLatin1Char('/') + QString::fromLatin1(f.name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.resize(f.size)); // sparse: only the size counts
        }
        // The prefix is given without its underscore, yet neither apps_... nor app.dmp may count
        // as a match.
        CSelfDump::PruneDumps(QFile::encodeName(dir).constData(), "app", c.limit);
        // Hidden files are listed as well, because one case expects such a file to survive. Both
        // lists are sorted so that only their contents decide.
        QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        QStringList want = c.left;
        want.sort();
        EXPECT_EQ(left, want);
    }
}
