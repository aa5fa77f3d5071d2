// The remote-setup session against the DVR simulator: the archive road of
// the 0x5AA5 DVRs (preparation steps, cached copies, the capability and
// start refusals, the setup program and its arguments), the module road of
// the 0x55AA DVRs (refusals, the module by number, a cached module, missing
// entry points, the module window inside the host window under Xvfb,
// disconnect while the module shows) and the trust check before anything
// the DVR sent is unpacked, loaded or started: the archive into a private
// folder of its own, and a program or module swapped after its check never
// runs.
#include "dvr_peer.h"
#include "dvr_test_util.h"

#include <qel_setup.h>
#include <qel_setup_caps.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <QTemporaryDir>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace qelint;

using namespace dvrtest;

namespace {

// Owns one session handle and deletes it when the scope ends, also when an ASSERT leaves the test
// early. The tests declare their Events before it, so the session goes first and its callback
// target outlives it. A test that deletes the handle itself must set s back to null, or it is
// deleted twice.
struct Session {
    qel_session s = nullptr;
    ~Session()
    {
        if (s)
            qel_setup_delete(s);
    }
};

// Code and text travel as a pair, so one comparison covers both. The buffer is zeroed first, which
// leaves an empty text if the call writes none.
std::pair<int, std::string> reasonOf(qel_session s)
{
    char text[256] = {};
    const int code = qel_get_reason(s, text, sizeof text);
    return {code, text};
}

// Lowercase hex, the form in which init writes digests into the settings.
QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The DVR files a test serves, below one scratch folder.
class SetupBase : public ::testing::Test {
protected:
    // Derived fixtures call this first: it makes dvrfs/dvr, where their own SetUp then writes the
    // files the simulator serves.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dvrFile(QString())));
        setenv("QEL_TEST_MODULE_LOG", path("module.log").toLocal8Bit().constData(), 1);
        // The modes that use the home folder leave files there that a case
        // counts: each case its own home.
        m_home = qgetenv("HOME");
        ASSERT_TRUE(QDir().mkpath(path("home")));
        qputenv("HOME", path("home").toLocal8Bit());
    }
    // The library is shut down while HOME still names the case's own folder; only then is the old
    // value put back. The scratch folder itself goes later, with the fixture's members.
    void TearDown() override
    {
        qel_exit();
        unsetenv("QEL_TEST_MODULE_LOG");
        qputenv("HOME", m_home);
    }
    // The library's settings with these trusted digests, read by qel_init.
    void init(const QStringList &trusted)
    {
        // An empty list writes settings without a digest, which the tests use to have nothing
        // accepted. The settings must be on disk before qel_init, so a case computes its digests
        // first and calls this before its first session.
        QStringList lines;
        for (const QString &d : trusted)
            lines << QStringLiteral("TrustedSetupFile=") + d;
        ASSERT_TRUE(WriteSettings(lines));
        ASSERT_EQ(qel_init(), 0);
    }
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    // The local place of a DVR path: startSim serves dvrfs as the root, so dvrFile("rs.dll") is
    // what the session opens as /dvr/rs.dll. An empty name gives the folder itself, as SetUp uses
    // it.
    QString dvrFile(const QString &name) const { return m_dir.filePath(QStringLiteral("dvrfs/dvr/")) + name; }
    // Reads the file anew on each call, so a waitUntil condition sees the lines a running module
    // adds.
    QStringList moduleLog() const
    {
        return QString::fromLocal8Bit(orvtest::readFile(path("module.log"))).split(QLatin1Char('\n'),
                                                                                  Qt::SkipEmptyParts);
    }
    // Counts the lines that are this word alone or this word followed by a blank. "DoModal" counts
    // "DoModal 77 5 6 300 200", while "Set" would not count "SetLang ko".
    int moduleCalls(const QString &prefix) const
    {
        int n = 0;
        for (const QString &line : moduleLog())
            n += line == prefix || line.startsWith(prefix + QLatin1Char(' '));
        return n;
    }
    // The case's own options come after the folder to serve, and each simulator started in a case
    // serves the same dvrfs.
    bool startSim(DvrSim &sim, const QStringList &options)
    {
        return sim.start(QStringList{QStringLiteral("--files"), m_dir.filePath(QStringLiteral("dvrfs"))} + options);
    }
    // The DVR paths the session opened, in order, once the DVR has logged
    // every connection's end.
    static QStringList opened(DvrSim &sim)
    {
        // The simulator logs on its own time, so a count taken at once could miss the last
        // requests. At least one connection is required, since 0 closed of 0 opened would end the
        // wait before anything happened. After 10 s the list is made from what is there.
        orvtest::waitUntil(
            [&] {
                const int conns = sim.count(QStringLiteral("^CONN "));
                return conns > 0 && sim.count(QStringLiteral("^CLOSED ")) >= conns;
            },
            10000);
        QStringList out;
        // The 0100 frames are gone through before the 0200 ones, so the order of the result is
        // that of arrival within one command, not across the two.
        for (const char *cmd : {"0100", "0200"})
            for (const QByteArray &frame : sim.received(QLatin1String(cmd))) {
                // The body starts after 8 bytes and is read up to its first NUL, then split at
                // blanks. A word "fname:/dvr/rs.dll" loses its 6 characters of key and gives
                // "/dvr/rs.dll".
                const QByteArray text = frame.mid(8).split('\0').first();
                for (const QByteArray &word : text.split(' '))
                    if (word.startsWith("fname:"))
                        out << QString::fromLatin1(word.mid(6));
            }
        return out;
    }
    // The handle goes into the caller's Session before it is used, so it is released whatever
    // follows. The Events object must live longer than the session, which keeps its address for
    // the callback. The window given here is a placeholder that most cases replace with
    // qel_setup_set_wnd.
    qel_session newSession(Session &session, Events &events, quint16 port, const char *password = "1234")
    {
        session.s = qel_setup_new(0x52);
        qel_set_login(session.s, "127.0.0.1", port, "admin", password, 5);
        qel_set_cb(session.s, &Events::Callback, &events);
        return session.s;
    }
    // Two builds of the test module: the second has no GetWndHandle, so it cannot be embedded in a
    // host window but still serves as a dialog of its own.
    static QString modulePath(bool withWnd)
    {
        return orvtest::binDir() + (withWnd ? QStringLiteral("/rs_test_module.so")
                                            : QStringLiteral("/rs_test_module_nownd.so"));
    }

    // Removed with its contents when the fixture is destroyed, which is after TearDown and so
    // after qel_exit.
    QTemporaryDir m_dir;
    QByteArray m_home;
};

// A helper thread that puts one file and then the other in the place of
// target, back and forth, until it ends (a link made at spare and renamed
// over target: the name is never missing).
class Swapper {
public:
    // The paths are captured by value, so the caller's arrays may go while the thread runs. The
    // four names must lie on one file system, since hard links and an atomic rename do not work
    // across two.
    Swapper(QByteArray target, QByteArray first, QByteArray second, QByteArray spare)
        : m_thread([this, target, first, second, spare] {
              // The bound ends the thread even if the flag is never set; normally the destructor
              // stops it much earlier.
              for (long i = 0; i < 10000000 && !m_stop; ++i) {
                  // (A rename onto a link of the same file leaves both names.)
                  unlink(spare.constData());
                  // Even rounds link the first file, odd rounds the second. link fails on a name
                  // that exists, so spare is removed beforehand. In round 0 target may already be
                  // a link of the first file; the rename then does nothing and spare stays until
                  // the next unlink.
                  link(i % 2 ? second.constData() : first.constData(), spare.constData());
                  rename(spare.constData(), target.constData());
              }
          })
    {
    }
    // After the join nothing is swapped any more, but either file may be the one left at target.
    // Ending the scope is therefore what a test does before it counts results.
    ~Swapper()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    // Declared before the thread on purpose: members are initialised in this order, and the thread
    // reads the flag as soon as it starts.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// ---- The archive road (0x5AA5) ----

// The test setup program: writes its arguments to args.txt.
QByteArray program()
{
    return orvtest::readFile(orvtest::sourceDir() + QStringLiteral("/tests/sim/dvrsetup/rs.win32.exe.sh"));
}
// Holds a double quote and a blank, the two characters that a command line put together as one
// string would split or swallow. The simulator and the session must both get it, see simOptions.
const char kPassword[] = "pa\"ss word";

// Puts an archive, a configuration and an image on the simulated DVR and gives the session the
// local folder pc to download to. Its cases need no X server, because this road starts a separate
// program instead of showing a window.
class SetupArchive : public SetupBase {
protected:
    void SetUp() override
    {
        // First the base, as pack and the two files below need its dvrfs/dvr folder.
        SetupBase::SetUp();
        ASSERT_FALSE(program().isEmpty());
        ASSERT_TRUE(pack(program()));
        ASSERT_TRUE(orvtest::writeFile(dvrFile(QStringLiteral("setup.conf")), "[dvr]\nname=lobby\n"));
        // Filler of 3000 equal bytes, not a real PNG: the library has to fetch, name and hand on
        // the image, and the tests do not have it drawn.
        ASSERT_TRUE(orvtest::writeFile(dvrFile(QStringLiteral("setup.png")), QByteArray(3000, '\x89')));
        ASSERT_TRUE(QDir().mkpath(folder()));
    }
    QString folder() const { return m_dir.filePath(QStringLiteral("pc")); }
    // The DVR's archive, made by 7zz, of a folder with this setup program.
    bool pack(const QByteArray &setupProgram)
    {
        // Can be called again to replace the archive, as one case does after SetUp. The old file
        // is removed first because 7zz a would update an existing archive instead of making a new
        // one.
        const QString src = path("src");
        QFile::remove(dvrFile(QStringLiteral("rs.win32.7z")));
        // The execute bit is set before packing, so that 7zz can record it with the file; the
        // unpacked program is expected to be executable.
        if (!QDir().mkpath(src) || !orvtest::writeFile(src + QStringLiteral("/rs.win32.exe"), setupProgram) ||
            !QFile::setPermissions(src + QStringLiteral("/rs.win32.exe"),
                                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return false;
        QProcess zip;
        // Packing "." from inside the folder stores the program as rs.win32.exe, without the path
        // of the scratch folder.
        zip.setWorkingDirectory(src);
        zip.start(QStringLiteral("7zz"), {QStringLiteral("a"), QStringLiteral("-t7z"), QStringLiteral("-bd"),
                                          dvrFile(QStringLiteral("rs.win32.7z")), QStringLiteral(".")});
        // Also false when 7zz cannot be started at all, so a machine without it fails in SetUp and
        // not somewhere later.
        return zip.waitForFinished(30000) && zip.exitCode() == 0;
    }
    // Read from disk on each call. The digest to list is computed from this after the last pack,
    // since packing again gives other bytes.
    QByteArray archiveBytes() const { return orvtest::readFile(dvrFile(QStringLiteral("rs.win32.7z"))); }
    // The private folders the archives went into.
    QStringList unpacked() const
    {
        // Looks for rs.* folders below pc/tmp and returns full paths. Without a tmp folder the
        // list is simply empty, which is how the cases see that nothing was unpacked or that it
        // was removed again.
        QStringList out;
        for (const QString &name : QDir(folder() + QStringLiteral("/tmp")).entryList({QStringLiteral("rs.*")}, QDir::Dirs))
            out << folder() + QStringLiteral("/tmp/") + name;
        return out;
    }
    // The model becomes part of the local file names, so a case can pass its own to see what the
    // library makes of it.
    QStringList simOptions(const QString &model = QStringLiteral("XR-1600")) const
    {
        return {QStringLiteral("--framing"), QStringLiteral("be"), QStringLiteral("--model"), model,
                QStringLiteral("--password"), QString::fromUtf8(kPassword)};
    }
    // A connect that ran its worker to the end.
    bool connectToEnd(qel_session s, Events &events, int ends = 1)
    {
        // waitFor counts all worker ends the Events object has seen, not those since this call. A
        // second connect on the same Events must therefore pass 2, or the wait is satisfied by the
        // first end.
        return qel_setup_connect(s) == 0 && events.waitFor(QEL_EV_WORKER_END, ends);
    }
    void prepare(qel_session s)
    {
        // The window is just the number 1: a null window is refused with reason 82, and no X
        // window stands behind this one.
        qel_setup_set_wnd(s, 1, -1, -1, 0, 0);
        // With a folder set, downloads and unpacking go below it instead of the home and temporary
        // folders.
        qel_setup_set_dll_path(s, folder().toLocal8Bit().constData());
    }
};

// Follows one session from the first download to its deletion: prepare with an empty folder, start
// the program, prepare again with the files in place, then refuse bad logins. The steps build on
// each other, as the second connect needs the files of the first and the event lists keep growing.
TEST_F(SetupArchive, PreparesRunsTheProgramAndReusesUnchangedFiles)
{
    // Only the archive's digest is listed. That is enough for the program that comes out of it to
    // be started.
    init({sha256(archiveBytes())});
    DvrSim sim;
    ASSERT_TRUE(startSim(sim, simOptions()));
    Events events;
    Session session;
    qel_session s = newSession(session, events, sim.port(), kPassword);
    prepare(s);
    // The unpacker's listing goes through the library's log sink.
    static std::mutex logLock;
    // Static, because a lambda passed as a plain function pointer cannot capture anything. The
    // lock guards the list against a sink call from another thread while the test reads it.
    static std::vector<std::string> logged;
    dl_set_log_sink([](const char *line) {
        std::lock_guard<std::mutex> l(logLock);
        logged.emplace_back(line);
    });
    // The result is kept and checked only after the sink is removed, so that a failed ASSERT does
    // not leave this lambda installed for later cases.
    const bool ended = connectToEnd(s, events);
    dl_set_log_sink(nullptr);
    ASSERT_TRUE(ended);
    {
        std::lock_guard<std::mutex> l(logLock);
        // The packed file's name as a line of its own, which shows that the listing reached the
        // sink.
        EXPECT_NE(std::find(logged.begin(), logged.end(), std::string("rs.win32.exe")), logged.end());
    }
    // The full list for a first run, where all three files are fetched. The second connect below
    // repeats only part of it.
    EXPECT_EQ(events.values(QEL_EV_SETUP_STEP), (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 5}));
    EXPECT_EQ(events.values(QEL_EV_SETUP_READY), (std::vector<int64_t>{0}));
    EXPECT_EQ(events.values(QEL_EV_WORKER_END), (std::vector<int64_t>{0}));
    EXPECT_EQ(opened(sim), (QStringList{"/dvr/rs.win32.7z", "/dvr/setup.conf", "/dvr/setup.png"}));
    // The requests' bodies: the capabilities question carries its u32 0,
    // the start nothing.
    for (const auto &request : {std::make_pair("0600", QByteArray(4, '\0')), std::make_pair("0601", QByteArray())}) {
        // One frame each, so neither question is repeated; the body is compared as hex to give a
        // readable failure.
        const QList<QByteArray> frames = sim.received(QLatin1String(request.first));
        ASSERT_EQ(frames.size(), 1) << request.first;
        EXPECT_EQ(frames[0].mid(8).toHex().toStdString(), request.second.toHex().toStdString()) << request.first;
    }
    // Named by model and CRC-32 (and size), beside the unpacked program.
    const QByteArray cfgBytes = orvtest::readFile(dvrFile(QStringLiteral("setup.conf")));
    // The CRC-32 is written as 8 lowercase hex digits padded with zeros: a value of 0x1A2B would
    // give "XR-1600#00001a2b.conf". Because the name follows from the content, a changed file on
    // the DVR gets another name.
    const QString cfg = folder() + QStringLiteral("/XR-1600#%1.conf")
                                       .arg(QStringLiteral("%1").arg(qel_crc32(reinterpret_cast<const uint8_t *>(
                                                                                   cfgBytes.constData()),
                                                                               size_t(cfgBytes.size())),
                                                                     8, 16, QLatin1Char('0')));
    EXPECT_EQ(orvtest::readFile(cfg), cfgBytes);
    const QStringList pngs = QDir(folder()).entryList({QStringLiteral("XR-1600#*.png")});
    ASSERT_EQ(pngs.size(), 1);
    EXPECT_EQ(QDir(folder()).entryList({QStringLiteral("rs.win32#XR-1600#*#00000*.7z")}).size(), 1);
    // No half-finished download is left. The subfolder named tmp does not match, as the pattern
    // asks for a dot before it.
    EXPECT_TRUE(QDir(folder()).entryList({QStringLiteral("*.tmp")}).isEmpty());
    // The program is unpacked into a private folder of its own, owner-only.
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/rs.win32.exe")));
    const QStringList privates = unpacked();
    ASSERT_EQ(privates.size(), 1);
    struct stat st;
    // lstat does not follow links, and the whole mode is compared, type included. A link in place
    // of the folder, or one more permission bit, fails.
    ASSERT_EQ(lstat(privates.first().toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode, mode_t(S_IFDIR | 0700));
    EXPECT_TRUE(QFileInfo(privates.first() + QStringLiteral("/rs.win32.exe")).isExecutable());

    // The program gets one argument per value; the password's quote and
    // blank arrive as they are.
    const QString args = privates.first() + QStringLiteral("/args.txt");
    ASSERT_EQ(qel_setup_run(s), 0);
    // The program runs on its own after qel_setup_run returns, so its output is waited for.
    ASSERT_TRUE(orvtest::waitUntil([&] { return QFileInfo::exists(args); }, 10000));
    // The file has one argument per line and is split at line ends alone, so a password torn at
    // its blank would show up as an extra entry. The configuration follows -c and the image
    // follows -r, both by their local names.
    EXPECT_EQ(QString::fromUtf8(orvtest::readFile(args)).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{"-i", "127.0.0.1", "-p", QString::number(sim.port()), "-c", cfg, "-r",
                           folder() + QLatin1Char('/') + pngs.first(), "admin", QString::fromUtf8(kPassword)}));

    // Unchanged files are not fetched again; unpacking runs all the same.
    const int opens = int(opened(sim).size());
    // Two ends, since events already holds the one from the first connect.
    ASSERT_TRUE(connectToEnd(s, events, 2));
    // The first seven values are the earlier run, then 0, 1, 3, 5 for this one. Steps 2 and 4 and
    // one of the two 5s are gone now that nothing is downloaded.
    EXPECT_EQ(events.values(QEL_EV_SETUP_STEP), (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 5, 0, 1, 3, 5}));
    EXPECT_EQ(events.values(QEL_EV_WORKER_END), (std::vector<int64_t>{0, 0}));
    EXPECT_EQ(opened(sim).size(), opens);
    // Each preparation has a fresh folder; the earlier one is gone.
    EXPECT_EQ(unpacked().size(), 1);
    // One folder as before but with another name, so it was made anew and not reused.
    EXPECT_NE(unpacked(), privates);

    // What the program needs must be there.
    qel_set_login(s, "127.0.0.1", 70000, "admin", kPassword, 5);
    // Port 70000 is above 65535, the highest a TCP port can be.
    EXPECT_EQ(qel_setup_run(s), 1);
    // The port is made valid again, which leaves the empty user name as the one thing wrong.
    qel_set_login(s, "127.0.0.1", sim.port(), "", kPassword, 5);
    EXPECT_EQ(qel_setup_run(s), 1);
    // The private folder goes with the session.
    EXPECT_EQ(qel_setup_delete(s), 0);
    // Already deleted above, so the Session must not do it once more.
    session.s = nullptr;
    EXPECT_TRUE(unpacked().isEmpty());
}

// The archive is checked before anything of it is written: trusting the
// program inside is not enough.
TEST_F(SetupArchive, AnUntrustedArchiveLeavesNothingOnDisk)
{
    // The digest listed is that of the program inside the archive, which does not count for the
    // archive itself.
    init({sha256(program())});
    DvrSim sim;
    ASSERT_TRUE(startSim(sim, simOptions()));
    Events events;
    Session session;
    qel_session s = newSession(session, events, sim.port(), kPassword);
    prepare(s);
    ASSERT_TRUE(connectToEnd(s, events));
    // The preparation still ends with 0, because the downloads succeeded. The refusal shows only
    // when the program is to be started.
    EXPECT_EQ(events.values(QEL_EV_WORKER_END), (std::vector<int64_t>{0}));
    EXPECT_EQ(qel_setup_run(s), 1);
    // The unpacking called directly, outside a session, refuses the same file. value(0) gives an
    // empty name if the archive is missing, so the test fails on its counts and does not crash.
    EXPECT_EQ(qel_setup_unpack(folder().toLocal8Bit().constData(),
                               (folder() + QLatin1Char('/') +
                                QDir(folder()).entryList({QStringLiteral("rs.win32#*.7z")}).value(0))
                                   .toLocal8Bit()
                                   .constData()),
              1);
    // Only what was downloaded: the archive, the configuration and the image.
    QStringList all;
    // Folders and hidden names are listed as well, so even an empty private folder would be a
    // fourth entry. Sorting only makes the failure text steady.
    QDirIterator it(folder(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        all << QDir(folder()).relativeFilePath(it.next());
    all.sort();
    ASSERT_EQ(all.size(), 3) << all.join(QLatin1Char(' ')).toStdString();
    for (const char *pattern : {"XR-1600#*.conf", "XR-1600#*.png", "rs.win32#*.7z"})
        EXPECT_EQ(QDir(folder()).entryList({QLatin1String(pattern)}, QDir::Files).size(), 1) << pattern;
}

// Without a module folder the files come to the home folder, but the
// archive is unpacked in the temporary folder, never the home folder.
TEST_F(SetupArchive, WithoutAModuleFolderNothingIsUnpackedInTheHomeFolder)
{
    init({sha256(archiveBytes())});
    const QString tmp = path("tmp");
    ASSERT_TRUE(QDir().mkpath(tmp));
    // qgetenv returns a null array for an unset variable and an empty one for a variable set to
    // nothing. The difference decides below between unsetting TMPDIR and writing the old value
    // back.
    const QByteArray oldTmp = qgetenv("TMPDIR");
    setenv("TMPDIR", tmp.toLocal8Bit().constData(), 1);
    DvrSim sim;
    ASSERT_TRUE(startSim(sim, simOptions()));
    Events events;
    Session session;
    qel_session s = newSession(session, events, sim.port(), kPassword);
    // prepare is not used here, as it would set the module folder this case does without.
    qel_setup_set_wnd(s, 1, -1, -1, 0, 0);
    // Checked only after TMPDIR is restored, so a failed connect does not leave the changed value
    // behind.
    const bool ended = connectToEnd(s, events);
    if (oldTmp.isNull())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", oldTmp.constData(), 1);
    ASSERT_TRUE(ended);
    EXPECT_EQ(events.values(QEL_EV_WORKER_END), (std::vector<int64_t>{0}));
    const QStringList privates = QDir(tmp).entryList({QStringLiteral("rs.*")}, QDir::Dirs);
    ASSERT_EQ(privates.size(), 1);
    EXPECT_TRUE(QFileInfo(tmp + QLatin1Char('/') + privates.first() + QStringLiteral("/rs.win32.exe")).isFile());
    // homePath follows HOME, which SetUp has pointed at the case's own folder, so only this
    // session's files are walked.
    QDirIterator it(QDir::homePath(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        EXPECT_FALSE(name.endsWith(QStringLiteral("/rs.win32.exe"))) << name.toStdString();
    }
    // TMPDIR has its old value by now. The session must still know the folder it unpacked into,
    // not look the temporary folder up again.
    EXPECT_EQ(qel_setup_run(s), 0);
    EXPECT_TRUE(orvtest::waitUntil(
        [&] { return QFileInfo::exists(tmp + QLatin1Char('/') + privates.first() + QStringLiteral("/args.txt")); },
        10000));
}

// A helper swaps the unpacked program for another one, back and forth, while
// it is started again and again: the other one never runs.
TEST_F(SetupArchive, AProgramSwappedAfterItsCheckNeverRuns)
{
    // Each run of this program appends one line to runs.log, so lines can be counted against
    // starts. It is packed before init, because the digest must be that of the new archive.
    ASSERT_TRUE(pack("#!/bin/sh\necho good >> runs.log\n"));
    init({sha256(archiveBytes())});
    DvrSim sim;
    ASSERT_TRUE(startSim(sim, simOptions()));
    Events events;
    Session session;
    qel_session s = newSession(session, events, sim.port(), kPassword);
    prepare(s);
    ASSERT_TRUE(connectToEnd(s, events));
    // first() below needs an entry, so the case stops here if there is no private folder.
    ASSERT_EQ(unpacked().size(), 1);
    const QString dir = unpacked().first();
    const QByteArray target = (dir + QStringLiteral("/rs.win32.exe")).toLocal8Bit();
    const QByteArray good = (dir + QStringLiteral("/good")).toLocal8Bit();
    const QByteArray evil = (dir + QStringLiteral("/evil")).toLocal8Bit();
    const QByteArray next = (dir + QStringLiteral("/next")).toLocal8Bit();
    // A second name for the unpacked program itself. Its content survives when a rename replaces
    // target, and the swapper can bring back the very same file.
    ASSERT_EQ(link(target.constData(), good.constData()), 0);
    ASSERT_TRUE(orvtest::writeFile(QString::fromLocal8Bit(evil), "#!/bin/sh\necho evil >> runs.log\n"));
    // Owner-executable like the real program, so that a refusal comes from the content and not
    // from a missing permission.
    ASSERT_TRUE(QFile::setPermissions(QString::fromLocal8Bit(evil), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    int started = 0, refused = 0;
    {
        // The inner scope ends the swapping before the results are read. The 200 starts meet the
        // helper at varying points, some with the good file in place and some with the other.
        Swapper swapper(target, good, evil, next);
        for (int round = 0; round < 200; ++round)
            (qel_setup_run(s) == 0 ? started : refused) += 1;
    }
    // Every started program has written its line.
    const QString log = dir + QStringLiteral("/runs.log");
    // The programs run on after qel_setup_run returns. Each started one writes one line whichever
    // file it was, so the wait is for as many lines as there were starts.
    EXPECT_TRUE(orvtest::waitUntil(
        [&] { return orvtest::readFile(log).count('\n') >= started; }, 20000));
    const QByteArray runs = orvtest::readFile(log);
    EXPECT_EQ(runs.count("evil"), 0) << started << " started, " << refused << " refused";
    // Equality, not just the absence of the other: each start counted as successful ran the
    // checked program exactly once.
    EXPECT_EQ(runs.count("good"), started);
    // Without at least one start the checks above would hold with nothing having run.
    EXPECT_GT(started, 0);
    EXPECT_EQ(started + refused, 200);
}

// Each case gets its own simulator with one thing wrong and expects the worker to fail with that
// reason before a single file is opened. After that the session must have nothing it could start.
TEST_F(SetupArchive, RefusalsFetchNothing)
{
    init({sha256(program())});
    // Reason 83 covers a reply that does not end exactly with its NUL, 84 a missing word and 85 a
    // word that is empty or too long. The long one has 605 characters after "dll:", the 5 of
    // "/dvr/" and 600 more.
    const struct {
        const char *name;
        QStringList options;
        int reason;
    } cases[] = {
        {"no setup right", {"--authority", "0xE"}, 101},
        {"no \"log:\"", {"--caps", "dll:/dvr/rs.win32.7z conf:/dvr/setup.conf img:/dvr/setup.png"}, 84},
        {"a byte after the NUL", {"--caps-fault", "extra"}, 83},
        {"no NUL", {"--caps-fault", "nonul"}, 83},
        {"an empty word", {"--caps", "dll:/dvr/rs.win32.7z conf: img:/dvr/setup.png log:L1"}, 85},
        {"a word too long", {"--caps", "dll:/dvr/" + QString(600, 'a') + " conf:c img:i log:L"}, 85},
        {"start refused", {"--setup-start", "1"}, 86},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DvrSim sim;
        // The case's options follow the common ones, so the framing, model and password stay as in
        // the case that succeeds.
        ASSERT_TRUE(startSim(sim, simOptions() + c.options));
        Events events;
        Session session;
        qel_session s = newSession(session, events, sim.port(), kPassword);
        prepare(s);
        ASSERT_TRUE(connectToEnd(s, events));
        EXPECT_EQ(events.values(QEL_EV_WORKER_END), (std::vector<int64_t>{-1}));
        EXPECT_EQ(reasonOf(s).first, c.reason);
        EXPECT_EQ(events.count(QEL_EV_SETUP_READY), 0);
        EXPECT_TRUE(opened(sim).isEmpty());
        EXPECT_EQ(sim.count(QStringLiteral("^RX .* cmd=0205 ")), 0);
        // The local folder is shared by the cases, so a file left by one of them would also fail
        // those after it.
        EXPECT_TRUE(QDir(folder()).entryList(QDir::Files).isEmpty());
        EXPECT_EQ(qel_setup_run(s), 1);
    }
    // No host window: nothing starts.
    Session session;
    // Refused by the connect itself with -1. No simulator is needed, since no worker gets as far
    // as a connection.
    session.s = qel_setup_new(0);
    EXPECT_EQ(qel_setup_connect(session.s), -1);
    EXPECT_EQ(reasonOf(session.s), (std::pair<int, std::string>{82, "Invalid Parameter!! wnd is NULL!!"}));
}

// The model name comes from the DVR and ends up in local file names, so one made of path parts
// must not lead out of the folder.
TEST_F(SetupArchive, AHostileModelNameMakesLocalNamesInsideTheFolder)
{
    // With no digest listed the case is about downloads alone, and the worker still ends with 0.
    init({});
    DvrSim sim;
    ASSERT_TRUE(startSim(sim, simOptions(QStringLiteral("../../x"))));
    Events events;
    Session session;
    qel_session s = newSession(session, events, sim.port(), kPassword);
    prepare(s);
    ASSERT_TRUE(connectToEnd(s, events));
    EXPECT_EQ(events.values(QEL_EV_WORKER_END), (std::vector<int64_t>{0}));
    // The Hidden filter matters: the names made from this model begin with a dot, and without it
    // the configuration and the image would not be listed.
    const QStringList names = QDir(folder()).entryList(QDir::Files | QDir::Hidden);
    // Nothing is trusted here: nothing is unpacked.
    EXPECT_EQ(names.size(), 3) << names.join(QLatin1Char(' ')).toStdString();
    for (const QString &name : names) {
        // "../../x" becomes ".__.__x": the second dot of each pair and each slash turn into an
        // underscore. The length stays the same and neither a slash nor two dots in a row remain.
        const bool cfgOrImage = name.startsWith(QStringLiteral(".__.__x#")) &&
                                (name.endsWith(QStringLiteral(".conf")) || name.endsWith(QStringLiteral(".png")));
        const bool archive = name.startsWith(QStringLiteral("rs.win32#.__.__x#")) && name.endsWith(QStringLiteral(".7z"));
        EXPECT_TRUE(cfgOrImage || archive || name == QStringLiteral("rs.win32.exe")) << name.toStdString();
    }
    // Nothing beside the folder but what the test made.
    QStringList all;
    // Walks the whole scratch folder and leaves out the three subfolders known to hold files. Only
    // files are listed, so the empty home folder does not count.
    QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString rel = QDir(m_dir.path()).relativeFilePath(it.next());
        if (!rel.startsWith(QStringLiteral("pc/")) && !rel.startsWith(QStringLiteral("src/")) &&
            !rel.startsWith(QStringLiteral("dvrfs/")))
            all << rel;
    }
    EXPECT_TRUE(all.isEmpty() || all == QStringList{QStringLiteral("module.log")})
        << all.join(QLatin1Char(' ')).toStdString();
}

// ---- The module road (0x55AA) ----

const QStringList kWm{QStringLiteral("--model"), QStringLiteral("WM16"), QStringLiteral("--version"),
                      QStringLiteral("1.3.8.0")};
// This DVR's module comes by number: the session opens rs_st04_0007.dll, where 0007 is the number
// the simulator gives unless --module-number says otherwise.
const QStringList kSt{QStringLiteral("--model"), QStringLiteral("MXV1-ST08"), QStringLiteral("--cameras"),
                      QStringLiteral("8"), QStringLiteral("--version"), QStringLiteral("1.0.0.5")};

// Leads to mode 1: no module is fetched, the caller has to name one with qel_setup_set_dll, and it
// runs as a dialog instead of being embedded.
const QStringList kVu{QStringLiteral("--model"), QStringLiteral("VU-V16"), QStringLiteral("--version"),
                      QStringLiteral("V#1.3.8.0")};

// Serves the same module bytes under both DVR names, the plain one and the numbered one, so one
// listed digest covers both.
class SetupModule : public SetupBase {
protected:
    void SetUp() override
    {
        SetupBase::SetUp();
        m_module = orvtest::readFile(modulePath(true));
        ASSERT_FALSE(m_module.isEmpty());
        ASSERT_TRUE(orvtest::writeFile(dvrFile(QStringLiteral("rs.dll")), m_module));
        ASSERT_TRUE(orvtest::writeFile(dvrFile(QStringLiteral("rs_st04_0007.dll")), m_module));
        ASSERT_TRUE(orvtest::writeFile(dvrFile(QStringLiteral("OEM-T-WM16.conf")), "wm configuration\n"));
        ASSERT_TRUE(orvtest::writeFile(dvrFile(QStringLiteral("MXV1-ST08.conf")), "st configuration\n"));
    }
    // These cases set no module folder, so the downloads land in the home folder, which is the
    // case's own.
    QString home() const { return QDir::homePath(); }

    QByteArray m_module;
};

TEST_F(SetupModule, RefusalsAndModulesThatCannotBeUsed)
{
    const QByteArray noWnd = orvtest::readFile(modulePath(false));
    // Both real builds are listed, so the case of the untrusted module is refused for its content
    // alone.
    init({sha256(m_module), sha256(noWnd)});
    const std::string noWndPath = modulePath(false).toStdString();
    const std::string untrusted = path("untrusted.so").toStdString();
    // One byte at the end gives another digest but does not keep a shared object from loading. It
    // is the digest check that stops it, as the missing LOAD line shows.
    ASSERT_TRUE(orvtest::writeFile(QString::fromStdString(untrusted), m_module + "x"));
    // Three ways to end: the DVR's own refusal comes through as the worker's result (-100 to
    // -102), a failed preparation gives -1 without the ready event, and a module that cannot be
    // used gives -1 after it. Five digits are too many for a module number; four pass, as another
    // case here shows.
    const struct {
        const char *name;
        QStringList options;
        std::string given;
        int end;
        std::pair<int, std::string> reason;  // code -2: the connection's, not checked
        bool ready;   // the preparation succeeded
        // Whether the module's LOAD line is expected. Without GetWndHandle the module is loaded,
        // as its entry points can be looked up only then, but New is not called.
        bool loaded;
    } cases[] = {
        {"port mismatch", kWm + QStringList{"--setup-check", "-100"}, "", -100, {47, "Network Port Mismatched!!"}, false, false},
        {"bad parameter", kSt + QStringList{"--setup-check", "-101"}, "", -101, {47, "Invalid Parameter!!"}, false, false},
        {"no storage", kWm + QStringList{"--setup-check", "-102"}, "", -102,
         {47, "DVR Storage is not initialized!!"}, false, false},
        {"no setup right", kWm + QStringList{"--authority", "0xE"}, "", -1, {101, "No Setup Authority!!"}, false, false},
        {"no GetWndHandle", kSt, noWndPath, -1, {94, "init in " + noWndPath + " Not Found!!"}, true, true},
        {"untrusted module", kWm, untrusted, -1, {87, "LoadLibrary " + untrusted + " Fail!!"}, true, false},
        {"module number too long", kSt + QStringList{"--module-number", "12345"}, "", -1, {-2, ""}, false, false},
        {"mode 1 without a module", kVu, "", -1, {98, "Dll Path Not Initialized!!"}, false, false},
        {"mode 1, the module missing", kVu, "/nonexistent/rs.so", -1, {99, "File /nonexistent/rs.so Not Found!!"},
         false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The log is counted per case, so the lines of the one before must go.
        QFile::remove(path("module.log"));
        DvrSim sim;
        ASSERT_TRUE(startSim(sim, c.options));
        Events events;
        Session session;
        qel_session s = newSession(session, events, sim.port());
        qel_setup_set_wnd(s, 1, -1, -1, 0, 0);
        // With nothing given the setter is not called, so the session fetches the DVR's module, or
        // in mode 1 fails for want of a path.
        if (!c.given.empty())
            qel_setup_set_dll(s, c.given.c_str());
        ASSERT_EQ(qel_setup_connect(s), 0);
        ASSERT_TRUE(events.waitFor(QEL_EV_WORKER_END));
        EXPECT_EQ(events.values(QEL_EV_WORKER_END), (std::vector<int64_t>{c.end}));
        if (c.reason.first != -2)
            EXPECT_EQ(reasonOf(s), c.reason);
        EXPECT_EQ(moduleCalls(QStringLiteral("LOAD")), c.loaded ? 1 : 0);
        EXPECT_EQ(moduleCalls(QStringLiteral("New")), 0);
        // The ready event belongs to the preparation. It is there for a module refused afterwards
        // and missing when the DVR refused first.
        EXPECT_EQ(events.count(QEL_EV_SETUP_READY), c.ready ? 1 : 0);
    }
}

// A module whose New gives no object: the showing ends with its mode's
// reason and nothing else of the module is called.
TEST_F(SetupModule, ANewWithoutAnObjectEndsTheShowing)
{
    init({sha256(m_module)});
    const std::string given = modulePath(true).toStdString();
    // The same failure has a reason of its own in each mode: 95 when the module is embedded, 100
    // when it runs as a dialog.
    const struct {
        const char *name;
        QStringList options;
        std::pair<int, std::string> reason;
    } cases[] = {
        {"embedded (mode 3)", kWm, {95, "New in " + given + " Fail!!"}},
        {"a dialog (mode 1)", kVu, {100, "create in " + given + " Fail!!"}},
    };
    // Set and unset through an object, so that an ASSERT leaving the test does not make New fail
    // in later cases.
    struct NewFails {
        NewFails() { setenv("QEL_TEST_MODULE_NEW_FAILS", "1", 1); }
        ~NewFails() { unsetenv("QEL_TEST_MODULE_NEW_FAILS"); }
    } newFails;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path("module.log"));
        DvrSim sim;
        ASSERT_TRUE(startSim(sim, c.options));
        Events events;
        Session session;
        qel_session s = newSession(session, events, sim.port());
        qel_setup_set_wnd(s, 1, -1, -1, 0, 0);
        qel_setup_set_dll(s, given.c_str());
        ASSERT_EQ(qel_setup_connect(s), 0);
        ASSERT_TRUE(events.waitFor(QEL_EV_WORKER_END));
        EXPECT_EQ(events.values(QEL_EV_WORKER_END), (std::vector<int64_t>{-1}));
        EXPECT_EQ(reasonOf(s), c.reason);
        // The preparation was complete, and only the showing failed.
        EXPECT_EQ(events.count(QEL_EV_SETUP_READY), 1);
        // The complete log: with no object there must be no Delete, Exit or other call on it.
        EXPECT_EQ(moduleLog(), (QStringList{QStringLiteral("LOAD"), QStringLiteral("New")}));
    }
}

TEST_F(SetupModule, TheConfigurationOfEachGeneration)
{
    // The module itself is not trusted here: the preparation runs whole,
    // the showing stops at 87.
    init({});
    // ZI-DU08 gets a .conf but no .dev, and MXV0-ST08 gets neither file. The table below relies on
    // these gaps.
    ASSERT_TRUE(orvtest::writeFile(dvrFile(QStringLiteral("MXV0-ST04.conf")), "mxv0"));
    ASSERT_TRUE(orvtest::writeFile(dvrFile(QStringLiteral("ZI-DU04.conf")), "zidu"));
    ASSERT_TRUE(orvtest::writeFile(dvrFile(QStringLiteral("ZI-DU04.dev")), "zidu dev"));
    ASSERT_TRUE(orvtest::writeFile(dvrFile(QStringLiteral("ZI-DU08.conf")), "zidu 8"));
    // A missing .dev is tolerated: it is asked for, not found, and the preparation goes on. A
    // missing .conf ends it. The local names carry two parts of 8 characters between the model and
    // the ending, hence the question marks.
    const struct {
        const char *name;
        QStringList options;
        QStringList fetched;  // after the module
        QStringList local;    // name patterns in the home folder
        bool ready;
    } cases[] = {
        {"MXV0", {"--model", "MXV0-ST04", "--cameras", "4", "--version", "1.0.0.5"}, {"/dvr/MXV0-ST04.conf"},
         {"MXV0-ST04.????????.????????.conf"}, true},
        {"ZI-DU", {"--model", "ZI-DU04", "--cameras", "4", "--version", "1.0.0.9"},
         {"/dvr/ZI-DU04.conf", "/dvr/ZI-DU04.dev"}, {"ZI-DU04.????????.????????.conf", "ZI-DU04.????????.????????.dev"},
         true},
        {"ZI-DU without its .dev", {"--model", "ZI-DU08", "--cameras", "8", "--version", "1.0.0.9"},
         {"/dvr/ZI-DU08.conf", "/dvr/ZI-DU08.dev"}, {"ZI-DU08.????????.????????.conf"}, true},
        {"no configuration on the DVR", {"--model", "MXV0-ST08", "--cameras", "8", "--version", "1.0.0.5"},
         {"/dvr/MXV0-ST08.conf"}, {}, false},
        {"a module number of 4 digits", {"--model", "MXV0-ST04", "--cameras", "4", "--version", "1.0.0.5",
                                         "--module-number", "1234"},
         {"/dvr/MXV0-ST04.conf"}, {"MXV0-ST04.????????.????????.conf"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DvrSim sim;
        ASSERT_TRUE(startSim(sim, c.options));
        // Taken from the options themselves, so the file written below has the name the simulator
        // will announce.
        const QString number = c.options.contains(QStringLiteral("1234")) ? QStringLiteral("1234")
                                                                          : QStringLiteral("0007");
        ASSERT_TRUE(orvtest::writeFile(dvrFile(QStringLiteral("rs_st04_%1.dll").arg(number)), m_module));
        Events events;
        Session session;
        qel_session s = newSession(session, events, sim.port());
        qel_setup_set_wnd(s, 1, -1, -1, 0, 0);
        ASSERT_EQ(qel_setup_connect(s), 0);
        ASSERT_TRUE(events.waitFor(QEL_EV_WORKER_END));
        EXPECT_EQ(events.count(QEL_EV_SETUP_READY), c.ready ? 1 : 0);
        // Without its configuration the preparation fails with the file
        // transfer's reason.
        const int reason = reasonOf(s).first;
        if (c.ready)
            EXPECT_EQ(reason, 87);
        else
            EXPECT_TRUE(reason == 29 || reason == 30) << reason;
        QStringList fetched = opened(sim);
        // The module is opened first and the configuration after it. value(0) gives an empty
        // string for an empty list, so this comparison fails readably.
        EXPECT_EQ(fetched.value(0), QStringLiteral("/dvr/rs_st04_%1.dll").arg(number));
        fetched.removeFirst();
        EXPECT_EQ(fetched, c.fetched);
        for (const QString &pattern : c.local)
            EXPECT_EQ(QDir(home()).entryList({pattern}).size(), 1) << pattern.toStdString();
        // A disconnect takes the configuration away.
        qel_setup_disconnect(s);
        for (const QString &pattern : c.local)
            if (pattern.endsWith(QStringLiteral(".conf")))
                EXPECT_TRUE(QDir(home()).entryList({pattern}).isEmpty()) << pattern.toStdString();
    }
}

TEST_F(SetupModule, AModeOneModuleRunsAsADialogOfItsOwn)
{
    const QByteArray noWnd = orvtest::readFile(modulePath(false));
    // The build without GetWndHandle will do, because in mode 1 the library does not place the
    // module's window.
    init({sha256(noWnd)});
    DvrSim sim;
    ASSERT_TRUE(startSim(sim, kVu));
    Events events;
    Session session;
    qel_session s = newSession(session, events, sim.port());
    // 77 is no real window. It and the box only have to arrive unchanged in the DoModal line.
    qel_setup_set_wnd(s, 77, 5, 6, 300, 200);
    qel_setup_set_lang(s, "ko");
    qel_setup_set_dll(s, modulePath(false).toLocal8Bit().constData());
    ASSERT_EQ(qel_setup_connect(s), 0);
    // DoModal blocks until the module is told to end, so once its line is there the dialog is up
    // and the log stands still.
    ASSERT_TRUE(orvtest::waitUntil([&] { return moduleCalls(QStringLiteral("DoModal")) == 1; }, 15000));
    // The whole log in order: login and language are set on the object before its DoModal, never
    // during it.
    EXPECT_EQ(moduleLog(), (QStringList{"LOAD", "New", QStringLiteral("SetLogin 127.0.0.1 %1 admin 1234").arg(sim.port()),
                                        "SetLang ko", "DoModal 77 5 6 300 200"}));
    qel_setup_set_lang(s, "ko");  // the session's lock: see the worker's writes
    EXPECT_EQ(qel_connected(s), 1);
    // The disconnect ends the dialog; the worker's result is DoModal's.
    EXPECT_EQ(qel_setup_disconnect(s), 0);
    EXPECT_EQ(events.values(QEL_EV_WORKER_END), (std::vector<int64_t>{7}));
    // mid(5) skips the five lines compared above. Delete comes after the dialog has ended, since
    // the object is in use until DoModal returns.
    EXPECT_EQ(moduleLog().mid(5), (QStringList{"Exit", "Modal ended by exit", "Delete"}));
    EXPECT_EQ(qel_connected(s), 0);
}

// A helper swaps the given module for another one (its load line changed)
// back and forth while sessions load it again and again: the other one is
// never loaded.
TEST_F(SetupModule, AModuleSwappedAfterItsCheckIsNeverLoaded)
{
    const QByteArray good = orvtest::readFile(modulePath(false));
    QByteArray evil = good;
    // The 5 takes the closing NUL into the search, so the whole string is matched and not a longer
    // word that begins the same. Exactly one hit makes sure the replacement changes the line the
    // module logs.
    ASSERT_EQ(evil.count(QByteArray("LOAD\0", 5)), 1);
    // Four bytes for four: nothing in the file moves, so the changed module would load as well as
    // the good one and write EVIL instead of LOAD.
    evil.replace(evil.indexOf(QByteArray("LOAD\0", 5)), 4, "EVIL");
    init({sha256(good)});
    const QByteArray given = path("given.so").toLocal8Bit(), next = path("next.so").toLocal8Bit();
    const QByteArray goodPath = path("good.so").toLocal8Bit(), evilPath = path("evil.so").toLocal8Bit();
    ASSERT_TRUE(orvtest::writeFile(QString::fromLocal8Bit(goodPath), good));
    ASSERT_TRUE(orvtest::writeFile(QString::fromLocal8Bit(evilPath), evil));
    // The given path must exist before the helper starts, so it begins as a link of the good
    // module.
    ASSERT_EQ(link(goodPath.constData(), given.constData()), 0);
    DvrSim sim;
    ASSERT_TRUE(startSim(sim, kVu));
    // Runs through all rounds. It is declared after the simulator, so it is stopped first when the
    // test ends.
    Swapper swapper(given, goodPath, evilPath, next);
    int shown = 0, refused = 0;
    for (int round = 0; round < 40; ++round) {
        Events events;
        Session session;
        qel_session s = newSession(session, events, sim.port());
        qel_setup_set_wnd(s, 77, 0, 0, 300, 200);
        qel_setup_set_dll(s, given.constData());
        ASSERT_EQ(qel_setup_connect(s), 0);
        // A round ends in one of two ways: the dialog is up, or the worker has finished because
        // the module was refused. The log is not cleared between rounds, so a new showing is one
        // DoModal line more than shown.
        ASSERT_TRUE(orvtest::waitUntil(
            [&] { return moduleCalls(QStringLiteral("DoModal")) > shown || events.count(QEL_EV_WORKER_END) > 0; },
            15000));
        if (moduleCalls(QStringLiteral("DoModal")) > shown)
            ++shown;
        else
            ++refused;
        // Ends a dialog that is showing; without it DoModal would still be running when the next
        // round begins.
        qel_setup_disconnect(s);
    }
    EXPECT_EQ(moduleCalls(QStringLiteral("EVIL")), 0) << shown << " shown, " << refused << " refused";
    // As many loads as showings, so a refused round did not load anything, not even the good
    // module.
    EXPECT_EQ(moduleCalls(QStringLiteral("LOAD")), shown);
    EXPECT_GT(shown, 0);
    EXPECT_EQ(shown + refused, 40);
}

// Where a window is, as the X server has it.
struct Placed {
    // The position is relative to the parent, as XGetGeometry reports it, so the parent is
    // compared as well. A window at the right place on the root window would otherwise pass.
    unsigned long parent;
    int x, y, width, height;
    bool operator==(const Placed &o) const
    {
        return parent == o.parent && x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

// googletest prints both sides of a failed comparison with this instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const Placed &p)
{
    return os << "parent " << p.parent << " at " << p.x << "," << p.y << " " << p.width << "x" << p.height;
}

// A host window on an X server of the case's own.
class SetupWindow : public SetupModule {
protected:
    void SetUp() override
    {
        SetupModule::SetUp();
        // Up to ten tries, each with a new number and a new process object; an open display ends
        // the loop. If none succeeds, the assertion after it fails the case.
        for (int attempt = 0; attempt < 10 && !m_display; ++attempt) {
            m_xvfb = std::make_unique<orvtest::BackgroundProcess>();
            // Spreads test processes that run side by side over the numbers 200 to 20199. Process
            // 1234 tries 200 + 8638 = 8838 first and 200 + 8769 = 8969 next.
            const int number = 200 + int((QCoreApplication::applicationPid() * 7 + attempt * 131) % 20000);
            // Never a number another server holds: a second server there
            // would take the socket from the first one's clients.
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))
                || QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
                continue;
            // With -displayfd 1 the server prints its number on its standard output once it
            // accepts connections, so the wait below is also the wait for it to be ready.
            ASSERT_TRUE(m_xvfb->start(QStringLiteral("Xvfb"),
                                      {QStringLiteral(":%1").arg(number), QStringLiteral("-displayfd"),
                                       QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                                       QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                       QStringLiteral("tcp")}));
            const auto m = m_xvfb->waitForMatch(QRegularExpression(QStringLiteral("^(\\d+)\n"),
                                                                   QRegularExpression::MultilineOption),
                                                15000);
            if (!m.hasMatch())
                continue;
            // Goes into the environment, so that whatever opens the default display in this
            // process reaches this server and not the desktop of whoever runs the tests.
            setenv("DISPLAY", (QStringLiteral(":") + m.captured(1)).toLocal8Bit().constData(), 1);
            m_display = XOpenDisplay(nullptr);
        }
        ASSERT_NE(m_display, nullptr);
        m_host = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 800, 600, 0, 0, 0xffffff);
        XMapWindow(m_display, m_host);
        // The module may come in over another connection. The server must have created the host
        // window before its number is handed on.
        XSync(m_display, False);
    }
    void TearDown() override
    {
        // Null when SetUp failed before a server was up. Closing the connection also takes the
        // host window away.
        if (m_display)
            XCloseDisplay(m_display);
        SetupModule::TearDown();
    }
    Placed placed(unsigned long window)
    {
        // The parent and the geometry need two questions to the server. The list of children comes
        // along unasked and has to be freed.
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        XQueryTree(m_display, window, &root, &parent, &children, &n);
        if (children)
            XFree(children);
        int x = 0, y = 0;
        unsigned w = 0, h = 0, border = 0, depth = 0;
        XGetGeometry(m_display, window, &root, &x, &y, &w, &h, &border, &depth);
        return {parent, x, y, int(w), int(h)};
    }
    // The module's window, once its DoModal runs.
    unsigned long awaitShowing(int times)
    {
        // times is the number of showings since the log was last removed, so a case with several
        // rounds passes its round. 0 stands for a module that did not show in time.
        if (!orvtest::waitUntil([&] { return moduleCalls(QStringLiteral("DoModal")) >= times; }, 15000))
            return 0;
        unsigned long window = 0;
        // No break on the first hit: the log holds earlier rounds too, and the last line belongs
        // to the window showing now. The 13 characters skipped are "GetWndHandle" and its blank.
        for (const QString &line : moduleLog())
            if (line.startsWith(QStringLiteral("GetWndHandle ")))
                window = line.mid(13).toULong();
        return window;
    }

    // The host window as the X server shows it, to a PNG for people, when
    // ORV_SETUP_GALLERY names a folder.
    void shot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("ORV_SETUP_GALLERY");
        if (dir.isEmpty())
            return;
        XImage *image = XGetImage(m_display, m_host, 0, 0, 800, 600, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        // Format_RGB32 below reads four bytes per pixel, so another layout must stop here.
        ASSERT_EQ(image->bits_per_pixel, 32);
        // The QImage only points into the XImage's memory; copy gives it pixels of its own before
        // that memory is released.
        const QImage picture = QImage(reinterpret_cast<const uchar *>(image->data), 800, 600, image->bytes_per_line,
                                      QImage::Format_RGB32)
                                   .copy();
        XDestroyImage(image);
        EXPECT_TRUE(picture.save(dir + QLatin1Char('/') + name));
    }

    std::unique_ptr<orvtest::BackgroundProcess> m_xvfb;
    // Null until a server answers, which the retry loop and TearDown both go by.
    Display *m_display = nullptr;
    Window m_host = 0;
};

TEST_F(SetupWindow, TheWmModuleShowsInsideTheHostWindowUntilDisconnect)
{
    init({sha256(m_module)});
    DvrSim sim;
    ASSERT_TRUE(startSim(sim, kWm));
    // The module's own window is 320x240, the host's 800x600.
    const struct {
        // What the caller asks for: -1 centres the box in the host window, and a width and height
        // of 0 mean the module's own size.
        int x, y, width, height;
        // Where the window must be. Centred: (800 - 320) / 2 = 240 and (600 - 240) / 2 = 180. In
        // the larger box: 10 + (400 - 320) / 2 = 50 and 20 + (300 - 240) / 2 = 50. In the smaller
        // box the window shrinks to 200x100 and sits at (800 - 200) / 2 = 300 and (600 - 100) / 2
        // = 250.
        int px, py, pw, ph;
    } cases[] = {
        {-1, -1, 0, 0, 240, 180, 320, 240},   // centred, its own size
        {10, 20, 0, 0, 10, 20, 320, 240},     // where asked, its own size
        {10, 20, 400, 300, 50, 50, 320, 240}, // a larger box: shifted by half the difference
        {-1, -1, 200, 100, 300, 250, 200, 100}, // a smaller box: the box
    };
    // Also the expected count of each module call, since the log grows through all four cases.
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(round);
        ++round;
        Events events;
        Session session;
        qel_session s = newSession(session, events, sim.port());
        qel_setup_set_wnd(s, m_host, c.x, c.y, c.width, c.height);
        ASSERT_EQ(qel_setup_connect(s), 0);
        const unsigned long window = awaitShowing(round);
        ASSERT_NE(window, 0u);
        EXPECT_EQ(placed(window), (Placed{m_host, c.px, c.py, c.pw, c.ph}));
        shot(QStringLiteral("setup_module_%1.png").arg(round));
        // Through the session's lock first, so that what the worker wrote
        // before the module showed is seen (as ThreadSanitizer checks).
        qel_setup_set_lang(s, "en");
        EXPECT_EQ(qel_connected(s), 1);
        // The module got the login and a configuration that exists.
        const QStringList log = moduleLog();
        EXPECT_TRUE(log.contains(QStringLiteral("SetLogin 127.0.0.1 %1 admin 1234").arg(sim.port())));
        QString cfg;
        // The last SetCfg line wins, which is that of the current round.
        for (const QString &line : log)
            if (line.startsWith(QStringLiteral("SetCfg ")))
                cfg = line.section(QLatin1Char(' '), 1, 1);
        EXPECT_TRUE(cfg.startsWith(home() + QStringLiteral("/OEM-T-WM16."))) << cfg.toStdString();
        // DoModal gets zeros whatever box was asked for: the window has been placed before this
        // call. It is the last line because the call is still running.
        EXPECT_TRUE(log.last().startsWith(QStringLiteral("DoModal %1 0 0 0 0").arg(m_host)));
        EXPECT_EQ(orvtest::readFile(cfg), QByteArray("wm configuration\n"));

        EXPECT_EQ(qel_setup_disconnect(s), 0);
        EXPECT_EQ(events.values(QEL_EV_WORKER_END), (std::vector<int64_t>{0}));
        EXPECT_EQ(moduleCalls(QStringLiteral("Exit")), round);
        EXPECT_EQ(moduleCalls(QStringLiteral("Delete")), round);
        EXPECT_TRUE(moduleLog().contains(QStringLiteral("Modal ended by exit")));
        // The configuration lives only as long as the showing, so a path remembered from the log
        // is of no use afterwards.
        EXPECT_FALSE(QFileInfo::exists(cfg));
    }
    // The module was fetched once and then taken from its local copy.
    EXPECT_EQ(opened(sim).count(QStringLiteral("/dvr/rs.dll")), 1);
    // Once per session, unlike the module, because each disconnect removes the local copy.
    EXPECT_EQ(opened(sim).count(QStringLiteral("/dvr/OEM-T-WM16.conf")), 4);
    // The DVR's .dll is kept as a single .so with the model in its name.
    EXPECT_EQ(QDir(home()).entryList({QStringLiteral("rs#OEM-T-WM16#*.so")}).size(), 1);
}

TEST_F(SetupWindow, TheStModuleComesByNumberAndIsReused)
{
    init({sha256(m_module)});
    DvrSim sim;
    ASSERT_TRUE(startSim(sim, kSt));
    // The first round downloads the module, the second must find it in the home folder. The
    // configuration comes anew in both.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        Events events;
        Session session;
        qel_session s = newSession(session, events, sim.port());
        qel_setup_set_wnd(s, m_host, -1, -1, 0, 0);
        ASSERT_EQ(qel_setup_connect(s), 0);
        const unsigned long window = awaitShowing(round);
        ASSERT_NE(window, 0u);
        EXPECT_EQ(placed(window), (Placed{m_host, 240, 180, 320, 240}));
        // The local copy carries the model and the module number, so another number would not be
        // taken for this one.
        EXPECT_TRUE(QFileInfo::exists(home() + QStringLiteral("/rs#MXV1-ST08#OEM-T#0007.so")));
        EXPECT_EQ(qel_setup_disconnect(s), 0);
        EXPECT_EQ(events.values(QEL_EV_WORKER_END), (std::vector<int64_t>{0}));
        EXPECT_TRUE(QDir(home()).entryList({QStringLiteral("MXV1-ST08.*.conf")}).isEmpty());
    }
    EXPECT_EQ(opened(sim).count(QStringLiteral("/dvr/rs_st04_0007.dll")), 1);
    EXPECT_EQ(opened(sim).count(QStringLiteral("/dvr/MXV1-ST08.conf")), 2);
    EXPECT_EQ(moduleCalls(QStringLiteral("Exit")), 2);
}

} // namespace

TEST_F(SetupWindow, DeleteWhileTheModuleShowsEndsIt)
{
    init({sha256(m_module)});
    DvrSim sim;
    ASSERT_TRUE(startSim(sim, kWm));
    Events events;
    // Declared outside the block, while the Session inside owns the handle. After the block the
    // value must not be used any more.
    qel_session s = nullptr;
    {
        Session session;
        s = newSession(session, events, sim.port());
        qel_setup_set_wnd(s, m_host, -1, -1, 0, 0);
        ASSERT_EQ(qel_setup_connect(s), 0);
        ASSERT_NE(awaitShowing(1), 0u);
    }
    // Checked without waiting: the delete returns only after the module got its Exit and its
    // object was deleted.
    EXPECT_EQ(moduleCalls(QStringLiteral("Exit")), 1);
    EXPECT_EQ(moduleCalls(QStringLiteral("Delete")), 1);
    EXPECT_TRUE(QDir(home()).entryList({QStringLiteral("OEM-T-WM16.*.conf")}).isEmpty());
    // The host window is left as it was, without the module's.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    XQueryTree(m_display, m_host, &root, &parent, &children, &n);
    if (children)
        XFree(children);
    // No child is left, so the module's window was destroyed and not merely hidden.
    EXPECT_EQ(n, 0u);
}

TEST_F(SetupWindow, ADisconnectBeforeTheModuleShowsLeavesNoModuleRunning)
{
    init({sha256(m_module)});
    DvrSim sim;
    ASSERT_TRUE(startSim(sim, kWm));
    // Disconnects at several points of the preparation and the showing.
    for (int delayMs : {0, 20, 60, 150}) {
        SCOPED_TRACE(delayMs);
        QFile::remove(path("module.log"));
        Events events;
        Session session;
        qel_session s = newSession(session, events, sim.port());
        qel_setup_set_wnd(s, m_host, -1, -1, 0, 0);
        ASSERT_EQ(qel_setup_connect(s), 0);
        QThread::msleep(ulong(delayMs));
        QElapsedTimer timer;
        timer.start();
        // The result is left open, as it may depend on how far the worker has come.
        qel_setup_disconnect(s);
        EXPECT_TRUE(events.waitFor(QEL_EV_WORKER_END, 1, 10000));
        // Never the module's own 30 s: a module that was shown got Exit.
        EXPECT_LT(timer.elapsed(), 10000);
        // Either both counts are 0 or both are 1: a module that got as far as DoModal was told to
        // end, and an object that was made was deleted.
        EXPECT_EQ(moduleCalls(QStringLiteral("DoModal")), moduleCalls(QStringLiteral("Exit")));
        EXPECT_EQ(moduleCalls(QStringLiteral("New")), moduleCalls(QStringLiteral("Delete")));
        EXPECT_EQ(moduleCalls(QStringLiteral("Modal ended by timeout")), 0);
    }
}

TEST_F(SetupWindow, AModuleSlowToCloseIsDeletedOnlyAfterItsDoModal)
{
    init({sha256(m_module)});
    DvrSim sim;
    ASSERT_TRUE(startSim(sim, kWm));
    Events events;
    Session session;
    qel_session s = newSession(session, events, sim.port());
    qel_setup_set_wnd(s, m_host, -1, -1, 0, 0);
    ASSERT_EQ(qel_setup_connect(s), 0);
    // The delay is set only once the module shows, so the preparation runs at its usual pace.
    ASSERT_NE(awaitShowing(1), 0u);
    // The stop gives up before the module returns from DoModal.
    setenv("QEL_TEST_MODULE_LATE_MS", "1500", 1);
    {
        // The block keeps the changed clock to the disconnect alone; the waits after it run by the
        // normal one.
        ClockScope fast(10);
        // -1 says that the stop gave up waiting. The worker still runs at this point, and the
        // module is still inside DoModal.
        EXPECT_EQ(qel_setup_disconnect(s), -1);
    }
    unsetenv("QEL_TEST_MODULE_LATE_MS");
    ASSERT_TRUE(events.waitFor(QEL_EV_WORKER_END, 1, 10000));
    // Waited for on its own, not taken for granted with the worker's end event.
    ASSERT_TRUE(orvtest::waitUntil([&] { return moduleCalls(QStringLiteral("Delete")) == 1; }, 10000));
    const QStringList log = moduleLog();
    // Deleting the object when the stop gives up would pull it from under the running DoModal, so
    // its end must be logged first.
    EXPECT_LT(log.indexOf(QStringLiteral("Modal ended by exit")), log.indexOf(QStringLiteral("Delete")));
    // The configuration is removed as well, even though the disconnect itself reported a failure.
    EXPECT_TRUE(QDir(home()).entryList({QStringLiteral("OEM-T-WM16.*.conf")}).isEmpty());
}
