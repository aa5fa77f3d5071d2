/*
 * Routes the panels' dialogs, menus, file choosers, grabs, URL opening and timers through one
 * replaceable set of hooks. The wrappers in seams look at installed() when called: a hook that is
 * set answers in place of the real Qt call, an empty one lets that call run. PanelSeams::Scope
 * swaps a set in for its lifetime and then puts the previous one back. PanelTimer starts and stops
 * through seams::clock(), so under a ManualPanelClock it fires only when advance() delivers its
 * events. Menus can also be read as plain entry lists without being shown.
 */
#include "panelseams.h"

#include <skin/skinids.h>

#include "colormessagebox.h"

#include "skinlook.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QScreen>
#include <QTimerEvent>
#include <QWidget>

#include <algorithm>

namespace ORVALITEV2 {

namespace {
PanelSeams &installed()
{
    static PanelSeams seams;
    return seams;
}

PanelMenuEntry entryOf(QAction *action)
{
    PanelMenuEntry entry;
    entry.action = action;
    entry.separator = action->isSeparator();
    entry.text = action->text();
    // Drops the mnemonic marks, so "&Open" is found as "Open"; a doubled && meant as a literal
    // ampersand disappears too.
    entry.text.remove(QLatin1Char('&'));
    entry.checkable = action->isCheckable();
    entry.checked = action->isChecked();
    entry.enabled = action->isEnabled();
    entry.visible = action->isVisible();
    if (QMenu *sub = action->menu())
        entry.children = menuEntries(sub);
    return entry;
}
} // namespace

QList<PanelMenuEntry> menuEntries(const QMenu *menu)
{
    QList<PanelMenuEntry> entries;
    if (!menu)
        return entries;
    for (QAction *action : menu->actions())
        entries << entryOf(action);
    return entries;
}

// Searches depth first: an entry's submenu is looked through before its next sibling, so the first
// match in menu order wins. The result points into entries and lasts only as long as that list
// stays unchanged.
const PanelMenuEntry *findMenuEntry(const QList<PanelMenuEntry> &entries, const QString &text)
{
    for (const PanelMenuEntry &entry : entries) {
        if (!entry.separator && entry.text == text)
            return &entry;
        if (const PanelMenuEntry *inner = findMenuEntry(entry.children, text))
            return inner;
    }
    return nullptr;
}

// ---- clocks ----------------------------------------------------------------

qint64 PanelClock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

int PanelClock::startTimer(QObject *receiver, int intervalMs)
{
    return receiver ? receiver->startTimer(intervalMs) : 0;
}

void PanelClock::killTimer(QObject *receiver, int id)
{
    if (receiver && id)
        receiver->killTimer(id);
}

qint64 ManualPanelClock::nowMs() const
{
    return m_now.load();
}

int ManualPanelClock::startTimer(QObject *receiver, int intervalMs)
{
    if (!receiver)
        return 0;
    const int id = ++m_nextId;
    // The interval is at least 1 ms; with 0 the due time would never move on and advance() would
    // fire the same timer until its guard ran out.
    m_timers.insert(id, Timer{receiver, std::max(1, intervalMs), m_now.load() + std::max(1, intervalMs)});
    return id;
}

void ManualPanelClock::killTimer(QObject *, int id)
{
    m_timers.remove(id);
}

void ManualPanelClock::setNow(qint64 ms)
{
    // Jumps without firing anything: due times stay as they were, and a timer passed over fires on
    // the next advance().
    m_now.store(ms);
}

bool ManualPanelClock::isTimerActive(int id) const
{
    return m_timers.contains(id);
}

int ManualPanelClock::activeTimerCount() const
{
    return m_timers.size();
}

void ManualPanelClock::advance(qint64 ms)
{
    const qint64 end = m_now.load() + std::max<qint64>(0, ms);
    // Bounded: each pass fires one timer and moves its due time on.
    for (int guard = 0; guard < 1000000; ++guard) {
        int nextId = 0;
        // One past the end, so a timer due exactly at the end still fires. From 0 with intervals
        // 30 and 50, advance(100) fires at 30, 50, 60, 90 and 100.
        qint64 nextDue = end + 1;
        for (auto it = m_timers.cbegin(); it != m_timers.cend(); ++it) {
            if (it.value().due < nextDue) {
                nextDue = it.value().due;
                nextId = it.key();
            }
        }
        if (!nextId)
            break;
        m_now.store(nextDue);
        Timer &timer = m_timers[nextId];
        // Due time and receiver are settled before delivery: the handler may remove this timer,
        // after which the reference must not be used.
        timer.due += timer.interval;
        QObject *receiver = timer.receiver;
        // The receiver may kill or start timers while it handles this one.
        QTimerEvent event(nextId);
        QCoreApplication::sendEvent(receiver, &event);
    }
    m_now.store(end);
}

void PanelTimer::start()
{
    // A restart replaces the running timer instead of adding a second one. Both calls look the
    // clock up afresh, so a timer must be stopped under the clock that started it.
    stop();
    m_id = seams::clock().startTimer(this, m_interval);
}

void PanelTimer::stop()
{
    if (m_id)
        seams::clock().killTimer(this, m_id);
    m_id = 0;
}

void PanelTimer::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_id) {
        QObject::timerEvent(event);
        return;
    }
    // Stopped before the signal, so a slot that calls start() again keeps its new timer.
    if (m_singleShot)
        stop();
    emit timeout();
}

// ---- hooks -------------------------------------------------------------------

PanelSeams &PanelSeams::current()
{
    return installed();
}

// Keeps a copy of the installed set, then replaces the whole set, so a hook left empty in the new
// one falls back to the real call, not to the outer scope's hook. Nested scopes must end in
// reverse order for the right set to return.
PanelSeams::Scope::Scope(PanelSeams seams) : m_previous(installed())
{
    installed() = std::move(seams);
}

PanelSeams::Scope::~Scope()
{
    installed() = std::move(m_previous);
}

namespace seams {

int runModal(QDialog *dialog)
{
    if (!dialog)
        return QDialog::Rejected;
    if (const auto &hook = installed().runModal)
        return hook(dialog);
    return dialog->exec();
}

int messageBox(QWidget *parent, int kind, const QString &title, const QString &text, int buttonSet)
{
    if (const auto &hook = installed().messageBox)
        return hook(kind, title, text, buttonSet);
    QColorMessageBox box(kind, title, text, buttonSet, parent, UI::currentSkin());
    return box.exec();
}

QPalette fileDialogPalette()
{
    GUI_SKIN::CSkinEntry *skin = UI::currentSkin();
    const QColor window = UI::defineColor(skin, GUI_SKIN::kColorPanel, QColor(17, 33, 48));
    const QColor base = UI::defineColor(skin, GUI_SKIN::kColorDeep, QColor(8, 23, 35));
    const QColor text = UI::defineColor(skin, GUI_SKIN::kColorBright, QColor(170, 190, 206));
    const QColor raised = UI::defineColor(skin, GUI_SKIN::kColorRaised, QColor(59, 83, 106));
    const QColor highlight = UI::defineColor(skin, GUI_SKIN::kColorSelection, QColor(24, 88, 150));
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, base);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
        palette.setColor(role, text);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Light, raised);
    palette.setColor(QPalette::Midlight, raised);
    palette.setColor(QPalette::Mid, raised);
    palette.setColor(QPalette::Dark, base);
    palette.setColor(QPalette::Shadow, Qt::black);
    // Must follow the loop above: setColor without a group writes every group, Disabled included.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, raised);
    return palette;
}

namespace {
// Qt's own file dialog in the program's dark colours, not the desktop's
// light ones among the skinned windows.
QString runFileDialog(QWidget *parent, const QString &caption, const QString &folder, const QString &filter,
                      QFileDialog::AcceptMode accept, QFileDialog::FileMode mode)
{
    QFileDialog dialog(parent, caption, folder, filter);
    // A platform-native dialog would ignore the palette set next.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setPalette(fileDialogPalette());
    dialog.setAcceptMode(accept);
    dialog.setFileMode(mode);
    if (mode == QFileDialog::Directory)
        dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}
} // namespace

QString saveFileName(QWidget *parent, const QString &caption, const QString &folder,
                     const QString &filter)
{
    if (const auto &hook = installed().saveFileName)
        return hook(caption, folder, filter);
    return runFileDialog(parent, caption, folder, filter, QFileDialog::AcceptSave, QFileDialog::AnyFile);
}

QString openFileName(QWidget *parent, const QString &caption, const QString &folder,
                     const QString &filter)
{
    if (const auto &hook = installed().openFileName)
        return hook(caption, folder, filter);
    return runFileDialog(parent, caption, folder, filter, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
}

QString existingFolder(QWidget *parent, const QString &caption, const QString &folder)
{
    if (const auto &hook = installed().existingFolder)
        return hook(caption, folder);
    return runFileDialog(parent, caption, folder, QString(), QFileDialog::AcceptOpen, QFileDialog::Directory);
}

bool openUrl(const QUrl &url)
{
    if (const auto &hook = installed().openUrl)
        return hook(url);
    return QDesktopServices::openUrl(url);
}

QPixmap grabWidget(QWidget *widget, const QRect &rect)
{
    if (!widget)
        return QPixmap();
    if (const auto &hook = installed().grabWidget)
        return hook(widget, rect);
    // A null rect becomes the size -1 by -1, which grab() takes as the whole widget.
    return widget->grab(rect.isNull() ? QRect(QPoint(0, 0), QSize(-1, -1)) : rect);
}

QPixmap grabScreen(QScreen *screen, const QRect &rect)
{
    // Asked before the null check, so a hook can supply a picture where there is no screen.
    if (const auto &hook = installed().grabScreen)
        return hook(screen, rect);
    if (!screen)
        return QPixmap();
    return screen->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height());
}

QAction *execMenu(QMenu *menu, const QPoint &globalPos)
{
    if (!menu)
        return nullptr;
    if (const auto &hook = installed().execMenu)
        return hook(menu, globalPos);
    return menu->exec(globalPos);
}

void popupMenu(QMenu *menu, const QPoint &globalPos)
{
    if (!menu)
        return;
    if (const auto &hook = installed().popupMenu) {
        hook(menu, globalPos);
        return;
    }
    // popup() returns at once, unlike exec(), so the menu must outlive this call.
    menu->popup(globalPos);
}

PanelClock &clock()
{
    static PanelClock system;
    // The returned reference does not keep an installed clock alive, so callers should fetch it
    // for each use and not store it past a Scope.
    const std::shared_ptr<PanelClock> &own = installed().clock;
    return own ? *own : system;
}

} // namespace seams
} // namespace ORVALITEV2
