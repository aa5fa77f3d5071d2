// Where the display panels block, leave the process or read the time. Every
// panel goes through these instead of calling Qt directly, so a test can
// answer a dialog, a message box or a file dialog, catch an URL or a screen
// grab, read a menu without popping it up, and drive the panels' timers and
// "now" from a clock of its own.
//
// The hooks are process-wide and set on the GUI thread before the panels
// that use them run; PanelSeams::Scope puts the previous ones back. A hook
// left empty does what the program does. The clock may be read from any
// thread; timers are started and fired on the GUI thread only.
#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPalette>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

class QAction;
class QDialog;
class QMenu;
class QScreen;
class QWidget;

namespace ORVALITEV2 {

// One entry of a built menu as a test reads it.
struct PanelMenuEntry {
    QString text;        // without the mnemonic '&'
    bool separator = false;
    bool checkable = false;
    bool checked = false;
    bool enabled = true;
    bool visible = true;
    QAction *action = nullptr;      // valid while the menu exists
    QList<PanelMenuEntry> children; // a sub-menu's entries
};

// The entries of a menu, sub-menus included, in their order.
QList<PanelMenuEntry> menuEntries(const QMenu *menu);
// The first entry with that text at any depth; null when none has it.
const PanelMenuEntry *findMenuEntry(const QList<PanelMenuEntry> &entries, const QString &text);

// Time and timers of the panels. The system clock by default; a test
// installs a ManualPanelClock.
class PanelClock
{
public:
    virtual ~PanelClock() = default;
    // Milliseconds since 1970-01-01 00:00 UTC.
    virtual qint64 nowMs() const;
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }
    // A repeating timer that sends QTimerEvent(id) to receiver's
    // timerEvent; 0 when none could be started.
    virtual int startTimer(QObject *receiver, int intervalMs);
    virtual void killTimer(QObject *receiver, int id);
};

// A clock that moves only when the test says so. Its timers fire, in due
// order and at their due times, while advance() runs. Ids start far above
// the ones Qt hands out.
class ManualPanelClock : public PanelClock
{
public:
    explicit ManualPanelClock(qint64 startMs = 1700000000000LL) : m_now(startMs) {}
    qint64 nowMs() const override;
    int startTimer(QObject *receiver, int intervalMs) override;
    void killTimer(QObject *receiver, int id) override;
    // Moves the time on by ms, firing each timer that falls due on the way.
    void advance(qint64 ms);
    void setNow(qint64 ms);
    bool isTimerActive(int id) const;
    int activeTimerCount() const;

private:
    struct Timer {
        QObject *receiver;
        int interval;
        qint64 due;
    };
    std::atomic<qint64> m_now;
    int m_nextId = 0x40000000;
    QMap<int, Timer> m_timers;
};

// A single repeating or one-shot timer on the panels' clock, for code that
// would otherwise hold a QTimer.
class PanelTimer : public QObject
{
    Q_OBJECT

public:
    explicit PanelTimer(QObject *parent = nullptr) : QObject(parent) {}
    ~PanelTimer() override { stop(); }
    void setInterval(int ms) { m_interval = ms; }
    int interval() const { return m_interval; }
    void setSingleShot(bool on) { m_singleShot = on; }
    bool isSingleShot() const { return m_singleShot; }
    void start(int ms) { m_interval = ms; start(); }
    void start();
    void stop();
    bool isActive() const { return m_id != 0; }

signals:
    void timeout();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    int m_id = 0;
    int m_interval = 0;
    bool m_singleShot = false;
};

struct PanelSeams {
    // Runs a modal dialog and answers what QDialog::exec would.
    std::function<int(QDialog *dialog)> runModal;
    // The answer of a skinned message box (1 OK or Yes, 0 otherwise).
    std::function<int(int kind, const QString &title, const QString &text, int buttonSet)> messageBox;
    // File dialogs: the chosen path, empty for Cancel.
    std::function<QString(const QString &caption, const QString &folder, const QString &filter)>
        saveFileName;
    std::function<QString(const QString &caption, const QString &folder, const QString &filter)>
        openFileName;
    std::function<QString(const QString &caption, const QString &folder)> existingFolder;
    std::function<bool(const QUrl &url)> openUrl;
    // The picture of a widget's rectangle (an empty one: the whole widget).
    std::function<QPixmap(QWidget *widget, const QRect &rect)> grabWidget;
    // The picture of a screen's rectangle, from the screen (not a widget).
    std::function<QPixmap(QScreen *screen, const QRect &rect)> grabScreen;
    // A menu that would pop up (exec): the action chosen, null for none.
    std::function<QAction *(QMenu *menu, const QPoint &globalPos)> execMenu;
    // A menu that would pop up without waiting (popup).
    std::function<void(QMenu *menu, const QPoint &globalPos)> popupMenu;
    // A sound a dialog would play (its media player's URL and volume); a
    // set hook replaces the player, called on every play (a restart).
    std::function<void(const QUrl &url, int volume)> playSound;
    // The panels' clock; null: the system clock.
    std::shared_ptr<PanelClock> clock;

    // The hooks in force.
    static PanelSeams &current();

    class Scope;
};

// Installs seams for its lifetime and puts the previous ones back.
class PanelSeams::Scope
{
public:
    explicit Scope(PanelSeams seams);
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    PanelSeams m_previous;
};

// What the panels call; each does the program's thing unless a hook is set.
namespace seams {
int runModal(QDialog *dialog);
// A modal QColorMessageBox (kind, title, text, button set) over parent.
int messageBox(QWidget *parent, int kind, const QString &title, const QString &text, int buttonSet);
QString saveFileName(QWidget *parent, const QString &caption, const QString &folder,
                     const QString &filter);
QString openFileName(QWidget *parent, const QString &caption, const QString &folder,
                     const QString &filter);
QString existingFolder(QWidget *parent, const QString &caption, const QString &folder);
// The dark palette the file dialogs above are shown in.
QPalette fileDialogPalette();
bool openUrl(const QUrl &url);
QPixmap grabWidget(QWidget *widget, const QRect &rect = QRect());
QPixmap grabScreen(QScreen *screen, const QRect &rect);
QAction *execMenu(QMenu *menu, const QPoint &globalPos);
void popupMenu(QMenu *menu, const QPoint &globalPos);
PanelClock &clock();
inline qint64 nowMs() { return clock().nowMs(); }
inline QDateTime now() { return clock().now(); }
} // namespace seams

} // namespace ORVALITEV2
