// Helpers shared by the tests: scratch folders, free loopback ports, bounded
// waits and child processes with time-outs.
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <functional>

namespace orvtest {

// The project's source folder, the build's bin folder and tests/fixtures.
QString sourceDir();
QString binDir();
QString fixturesDir();

// A folder unique to this test process, inside the scratch folder that
// run-test.sh made (removed when the test program ends).
QString scratchDir();
// A new empty folder below scratchDir().
QString makeTempDir(const QString &prefix = QStringLiteral("t"));

// The whole file, or empty when it cannot be read.
QByteArray readFile(const QString &path);
// Writes bytes as the whole file; false when it cannot be written.
bool writeFile(const QString &path, const QByteArray &bytes);

// A TCP port on 127.0.0.1 that was free a moment ago.
quint16 freeTcpPort();

// Runs the event loop until pred() holds or timeoutMs passes; true when pred() held.
bool waitUntil(const std::function<bool()> &pred, int timeoutMs = 5000);

// A quit asked for while no event loop runs (a shut-down called from a
// test's tear-down) stays pending, and every later QEventLoop::exec (a
// dialog's exec) returns at once. A short loop of the application's takes it.
void takePendingQuit();

// Result of a finished child process.
struct ProcessResult {
    bool started = false;
    bool finished = false;  // false: killed at the time-out
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs program with args (no shell), feeding input on stdin; kills it after timeoutMs.
ProcessResult runProcess(const QString &program, const QStringList &args,
                         const QByteArray &input = {}, int timeoutMs = 30000);

// A child process that runs for the length of a test and is killed after it.
class BackgroundProcess {
public:
    BackgroundProcess() = default;
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess &) = delete;
    BackgroundProcess &operator=(const BackgroundProcess &) = delete;

    bool start(const QString &program, const QStringList &args, int startTimeoutMs = 10000);
    // Waits until the process has printed text on stdout or stderr.
    bool waitForOutput(const QByteArray &text, int timeoutMs = 10000);
    // Waits until the output so far matches; the match, or an invalid one.
    QRegularExpressionMatch waitForMatch(const QRegularExpression &pattern, int timeoutMs = 10000);
    // Waits until a TCP connection to 127.0.0.1:port succeeds.
    bool waitForPort(quint16 port, int timeoutMs = 10000);
    void stop();
    QByteArray output() const { return m_output; }
    QProcess &process() { return m_proc; }

private:
    QProcess m_proc;
    QByteArray m_output;
};

// Every Qt log message made while it lives, from any thread, with its
// category; rules, when given, are the logging rules meanwhile (the
// program's own are restored at the end).
class LogCapture {
public:
    struct Message {
        QString category;
        QtMsgType type;
        QString text;
    };
    explicit LogCapture(const QString &rules = QString());
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    QList<Message> messages() const;
};

// Turns the program's own debug lines on while it lives (their categories are
// off below info by default), for tests that read them; the program's rules
// come back at the end.
class ProgramDebugLog {
public:
    ProgramDebugLog();
    ~ProgramDebugLog();
    ProgramDebugLog(const ProgramDebugLog &) = delete;
    ProgramDebugLog &operator=(const ProgramDebugLog &) = delete;
};

} // namespace orvtest
