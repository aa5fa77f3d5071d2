// Shared pieces of the shell's tests: the activity log's rows, captured debug
// messages, a watcher that acts on the modal dialog that opens, and the
// preferences written where the start-up reads them.
#pragma once

#include <config/globalconfig.h>
#include <os/osfolders.h>
#include <shell/ovviewer.h>
#include <testsupport.h>

#include <QApplication>
#include <QDir>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <functional>

namespace shelltest {

// "category|log" of every row of tlb_log in the work directory, by seq; the
// texts of the rows' etc column go to texts when given.
inline QStringList logRows(QStringList *texts = nullptr)
{
    const QString path = QGlobalConfig::instance()->getWorkDirectory()
                         + QStringLiteral("/activeLogDatabase.db3");
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                    QStringLiteral("shelltest_log"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT category, log, etc FROM tlb_log ORDER BY seq"));
            while (q.next()) {
                rows << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
                if (texts)
                    *texts << q.value(2).toString();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("shelltest_log"));
    return rows;
}

// Every debug, warning and error message while it exists.
class MessageCapture
{
public:
    MessageCapture() { s_current = this; s_previous = qInstallMessageHandler(&MessageCapture::handle); }
    ~MessageCapture()
    {
        qInstallMessageHandler(s_previous);
        s_current = nullptr;
    }
    void add(const QString &text)
    {
        QMutexLocker locker(&m_mutex);
        m_lines << text;
    }
    QStringList lines()
    {
        QMutexLocker locker(&m_mutex);
        return m_lines;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        if (s_current)
            s_current->add(text.trimmed());
    }
    static inline MessageCapture *s_current = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
    QMutex m_mutex;
    QStringList m_lines;
    orvtest::ProgramDebugLog m_debugLines;
};

// Runs act on every modal dialog that comes up while it exists, once each.
class ModalWatcher
{
public:
    explicit ModalWatcher(std::function<void(QWidget *)> act) : m_act(std::move(act))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && modal != m_last) {
                m_last = modal;
                ++m_seen;
                m_act(modal);
            }
        });
        m_timer.start(10);
    }
    int seen() const { return m_seen; }

private:
    std::function<void(QWidget *)> m_act;
    QTimer m_timer;
    QWidget *m_last = nullptr;
    int m_seen = 0;
};

// Ends the started window as the program's end would: what its loop would
// have deleted goes while the window stands, and the quit its shut-down asks
// for is taken, or the next case's dialogs would return at once.
inline void releaseWindow()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Ovviewer::releaseInstance();
    orvtest::takePendingQuit();
}

// Writes preference into "Preference.xml" where the start-up load reads it.
inline bool writePreference(const PREFERENCE_STRUCT &preference)
{
    QGlobalConfig *hub = QGlobalConfig::instance();
    const QString work = hub->workDirectoryUnder(os::SpecialFolderPath(os::FolderLocalAppData));
    QDir().mkpath(work);
    hub->setWorkDirectory(work);
    return hub->savePreference(preference);
}

} // namespace shelltest
