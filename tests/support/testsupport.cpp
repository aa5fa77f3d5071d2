/*
 * Gives tests their files and folders, bounded waits, child processes and a view of the Qt log.
 * The waits poll against a deadline, so a condition that never comes true costs a test its
 * time-out and does not hang it. BackgroundProcess gathers all output in one growing buffer that
 * its wait methods search, so text printed before the call counts too. The log helpers change
 * process-wide state, the message handler and the filter rules, and put it back in their
 * destructors.
 */
#include "testsupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <mutex>

namespace orvtest {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QString sourceDir() { return QStringLiteral(ORV_SOURCE_DIR); }
QString binDir() { return QStringLiteral(ORV_BIN_DIR); }
QString fixturesDir() { return QStringLiteral(ORV_FIXTURES_DIR); }

QString scratchDir()
{
    // Worked out once for the process: a later change of the environment variable has no effect,
    // and every caller gets the same folder.
    static const QString dir = [] {
        QString base = qEnvironmentVariable("ORV_TEST_SCRATCH");
        if (base.isEmpty())
            base = QDir::tempPath();
        QString d = base + QStringLiteral("/proc-") + QString::number(QCoreApplication::applicationPid());
        QDir().mkpath(d);
        return d;
    }();
    return dir;
}

QString makeTempDir(const QString &prefix)
{
    // Id128 writes the UUID as 32 hex digits without braces or dashes, and the first 12 are enough
    // to keep folder names apart.
    const QString d = scratchDir() + QLatin1Char('/') + prefix + QLatin1Char('-')
                      + QUuid::createUuid().toString(QUuid::Id128).left(12);
    QDir().mkpath(d);
    return d;
}

quint16 freeTcpPort()
{
    QTcpServer server;
    // Port 0 lets the system choose a free port. A return value of 0 means that listening failed.
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

bool waitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        // The condition is asked once more after the deadline, since it may have come true during
        // the last round of events.
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

void takePendingQuit()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // This timer ends the loop started below, which could otherwise run on without anything to
    // stop it.
    QTimer::singleShot(0, app, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

ProcessResult runProcess(const QString &program, const QStringList &args,
                         const QByteArray &input, int timeoutMs)
{
    ProcessResult r;
    QProcess p;
    p.start(program, args);
    r.started = p.waitForStarted(10000);
    if (!r.started)
        return r;
    if (!input.isEmpty())
        p.write(input);
    // The child sees the end of its input once the written bytes are delivered. Without this a
    // program that reads stdin to the end would wait until the time-out.
    p.closeWriteChannel();
    r.finished = p.waitForFinished(timeoutMs);
    if (!r.finished) {
        p.kill();
        p.waitForFinished(2000);
    }
    // A child that crashed or was killed at the time-out reports -1. Whatever it printed until
    // then is still collected.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

BackgroundProcess::~BackgroundProcess() { stop(); }

bool BackgroundProcess::start(const QString &program, const QStringList &args, int startTimeoutMs)
{
    m_proc.setProcessChannelMode(QProcess::MergedChannels);
    m_proc.start(program, args);
    return m_proc.waitForStarted(startTimeoutMs);
}

bool BackgroundProcess::waitForOutput(const QByteArray &text, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!m_output.contains(text)) {
        if (deadline.hasExpired() || m_proc.state() == QProcess::NotRunning) {
            // Picks up what arrived since the last read, so the final words of a process that has
            // just ended are not missed.
            m_output += m_proc.readAll();
            return m_output.contains(text);
        }
        m_proc.waitForReadyRead(50);
        m_output += m_proc.readAll();
    }
    return true;
}

QRegularExpressionMatch BackgroundProcess::waitForMatch(const QRegularExpression &pattern, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        m_output += m_proc.readAll();
        // Decodes the whole buffer anew in each round, so a UTF-8 character cut in two by one read
        // is whole again after the next.
        QRegularExpressionMatch match = pattern.match(QString::fromUtf8(m_output));
        if (match.hasMatch() || deadline.hasExpired() || m_proc.state() == QProcess::NotRunning)
            return match;
        m_proc.waitForReadyRead(50);
    }
}

bool BackgroundProcess::waitForPort(quint16 port, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (m_proc.state() == QProcess::NotRunning)
            return false;
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (s.waitForConnected(200))
            return true;
        // Keeps what the child prints while it starts up, so that a later waitForOutput() can
        // still find it.
        m_output += m_proc.readAll();
        QThread::msleep(50);
    }
    return false;
}

void BackgroundProcess::stop()
{
    // Asks politely first and kills after 3 seconds. On a process that has already ended only the
    // last read remains, so the destructor may call this again after an explicit stop().
    if (m_proc.state() != QProcess::NotRunning) {
        m_proc.terminate();
        if (!m_proc.waitForFinished(3000)) {
            m_proc.kill();
            m_proc.waitForFinished(2000);
        }
    }
    m_output += m_proc.readAll();
}

} // namespace orvtest

namespace orvtest {

namespace {
// One store for the whole process, so only one LogCapture may live at a time: a second one would
// empty the list and take captureMessage as the handler to restore.
std::mutex g_logMutex;
QList<LogCapture::Message> g_logMessages;
QtMessageHandler g_previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    // The previous handler is not called, so captured messages are not printed. The category may
    // be null and is then stored as an empty string.
    g_logMessages.push_back({QString::fromLatin1(context.category ? context.category : ""), type, text});
}
} // namespace

LogCapture::LogCapture(const QString &rules)
{
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        // Emptied before the handler goes in, so no message of the new capture is lost.
        g_logMessages.clear();
    }
    g_previousHandler = qInstallMessageHandler(captureMessage);
    if (!rules.isEmpty())
        QLoggingCategory::setFilterRules(rules);
}

LogCapture::~LogCapture()
{
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(g_previousHandler);
}

QList<LogCapture::Message> LogCapture::messages() const
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    return g_logMessages;
}

ProgramDebugLog::ProgramDebugLog()
{
    // setFilterRules() replaces the earlier text as a whole. A LogCapture made later with rules of
    // its own turns these off, and its destructor clears them in any case.
    QLoggingCategory::setFilterRules(
        QStringLiteral("orvalite.*.debug=true\norv.common.debug=true\norv.pdi.debug=true"));
}

ProgramDebugLog::~ProgramDebugLog()
{
    QLoggingCategory::setFilterRules(QString());
}

} // namespace orvtest
