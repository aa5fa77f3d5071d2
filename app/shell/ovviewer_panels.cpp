// The main window's list of main panels: the embedded one and the detached
// ones, found under the cursor, attached to, deleted and renumbered; the
// container callback and the operations over every display panel.
#include "ovviewer.h"

#include "mainpanel.h"
#include "sidepanel.h"
#include "tabbar.h"
#include "tabwidget.h"
#include "titlebarex.h"

#include <config/favoritemanager.h>
#include <config/globalconfig.h>
#include <panels/disppanel.h>
#include <trees/vkfavoritetreeview.h>

#include <QDebug>
#include <shell/shelllog.h>

namespace {
// The pair of operation and sub-operation decides how containerCallback reads its untyped pointer,
// so callers must match both.
enum Operation { OpAttach = 0, OpCursorOnDock = 1, OpFullScreen = 3 };
enum AttachSub { AttachOne = 0, AttachList = 1, CountKind = 2 };
} // namespace

// The pointer is a display panel, a list of them, a plain number or a main panel, depending on the
// operation pair. The return value carries the count or the cursor answer; the other operations,
// and pairs not known here, return 0.
quint16 Ovviewer::containerCallback(int operation, int subOperation, void *pointer, qintptr value)
{
    if (operation == OpAttach && subOperation == AttachOne) {
        addMainPanel(static_cast<ORVALITEV2::DispPanel *>(pointer));
    } else if (operation == OpAttach && subOperation == AttachList) {
        if (pointer)
            attachDisplayPanels(*static_cast<const DispList *>(pointer));
    } else if (operation == OpAttach && subOperation == CountKind) {
        // Here the pointer is not an address: the kind to count is carried in its bits and must
        // never be dereferenced.
        return countPanels(int(reinterpret_cast<qintptr>(pointer)));
    } else if (operation == OpCursorOnDock && subOperation == 0) {
        return IsCursorOnDockWidgetsArea(static_cast<ORVALITEV2::MainPanel *>(pointer)) ? 1 : 0;
    } else if (operation == OpFullScreen && subOperation == 0) {
        setFullScreen(pointer != nullptr || value != 0);
    }
    return 0;
}

// Puts a ready panel in the list and wires it up. The lock covers the append alone.
// attachDisplayPanels already holds the same mutex when it gets here through createDetachedPanel,
// so the mutex has to let one thread lock it twice.
void Ovviewer::adoptPanel(ORVALITEV2::MainPanel *panel)
{
    {
        QMutexLocker locker(&m_panelMutex);
        m_mainPanels.append(panel);
    }
    // Lock changes go round through the window: a panel's signal reaches slotScreenLockChange,
    // which emits this one to the adopted panels.
    connect(this, &Ovviewer::signalScreenLockChange, panel,
            &ORVALITEV2::MainPanel::slotScreenLockChange, Qt::QueuedConnection);
    // Not queued, so within one thread DeleteMainPanel runs while the panel is still inside its
    // own signal.
    connect(panel, &ORVALITEV2::MainPanel::signalTerminatePannel, this, &Ovviewer::DeleteMainPanel);
    UI::QVkSidePanel *side = panel->getSidePanel();
    if (UI::VkFavoriteTreeView *favorites = side ? side->getFavoriteTreeView() : nullptr)
        connect(favorites, &UI::VkFavoriteTreeView::signalApplyFavorite, this,
                &Ovviewer::slotApplyFavorite, Qt::QueuedConnection);
    panel->show();
}

// Makes a separate window around the given display panel, or an empty one for null. Returns null
// when initialising fails, and then the list and the next uid are unchanged.
ORVALITEV2::MainPanel *Ovviewer::createDetachedPanel(ORVALITEV2::DispPanel *panel)
{
    auto *created = new ORVALITEV2::MainPanel(m_nextPanelUid, nullptr, this, true);
    // The display panel learns its new owner before initialize is called with it.
    if (panel)
        panel->setMainPanel(created);
    if (!created->initialize(panel)) {
        // Qt deletes children with their parent, so a display panel already moved into the failed
        // window is taken out first and survives the delete.
        if (panel && panel->parent() == created)
            panel->setParent(nullptr);
        delete created;
        return nullptr;
    }
    // Counted up only on success: if uid 3 fails to initialise, the next attempt uses 3 again.
    ++m_nextPanelUid;
    adoptPanel(created);
    return created;
}

// Null makes the embedded panel. Otherwise the display panel goes to the first main panel, in list
// order, whose tab bar is under the cursor, and to a new window if there is none. Its present
// owner is passed over, so dropping it on its own tab bar does not count as a target.
ORVALITEV2::MainPanel *Ovviewer::addMainPanel(ORVALITEV2::DispPanel *panel)
{
    if (!panel) {
        auto *embedded = new ORVALITEV2::MainPanel(m_nextPanelUid++, this, this, false);
        adoptPanel(embedded);
        return embedded;
    }
    ORVALITEV2::MainPanel *target = nullptr;
    {
        QMutexLocker locker(&m_panelMutex);
        ORVALITEV2::MainPanel *owner = panel->getMainPanel();
        for (ORVALITEV2::MainPanel *candidate : qAsConst(m_mainPanels)) {
            if (!candidate || candidate == owner)
                continue;
            if (!candidate->isCursorOutsideTabBar()) {
                target = candidate;
                break;
            }
        }
    }
    if (target) {
        // The tab bar is shown and the title cleared only if the insertion worked, but the target
        // is returned either way.
        if (target->tabWidget()->insertDispPanel(panel)) {
            target->setTabBarHidden(false);
            target->setTitle(QString());
        }
        return target;
    }
    return createDetachedPanel(panel);
}

ORVALITEV2::MainPanel *Ovviewer::openDetachedPanel()
{
    return createDetachedPanel(nullptr);
}

// Places each display panel separately, by the same search as addMainPanel but over the wider drop
// area. The mutex is held for the whole list, including the creation of new windows.
void Ovviewer::attachDisplayPanels(const QList<ORVALITEV2::DispPanel *> &panels)
{
    QMutexLocker locker(&m_panelMutex);
    bool useTitleBar = false;
    for (ORVALITEV2::DispPanel *panel : panels) {
        if (!panel)
            continue;
        ORVALITEV2::MainPanel *owner = panel->getMainPanel();
        ORVALITEV2::MainPanel *target = nullptr;
        for (ORVALITEV2::MainPanel *candidate : qAsConst(m_mainPanels)) {
            if (!candidate || candidate == owner)
                continue;
            // Once a popup with one tab or none has been met, the flag stays set for the
            // candidates and display panels that follow.
            if (!useTitleBar && candidate->isPopup() && candidate->tabWidget()
                && candidate->tabWidget()->count() <= 1)
                useTitleBar = true;
            if (!candidate->isCursorOutsideDropArea(useTitleBar)) {
                target = candidate;
                break;
            }
        }
        if (target) {
            qCDebug(lcShell) << "attach main panel";
            if (target->tabWidget()->insertDispPanel(panel)) {
                target->setTabBarHidden(false);
                target->setTitle(QString());
            }
            continue;
        }
        qCDebug(lcShell) << "new main panel";
        // One failed window ends the run; the display panels after it in the list are not handled.
        if (!createDetachedPanel(panel))
            return;
    }
}

// Takes the panel out of the list, then renumbers the rest so that each uid equals its list index
// again. Uid 0, which renumbering gives to the first panel, is refused.
void Ovviewer::DeleteMainPanel(quint16 uid)
{
    if (uid == 0)
        return;
    QMutexLocker locker(&m_panelMutex);
    for (int i = 0; i < m_mainPanels.size(); ++i) {
        ORVALITEV2::MainPanel *panel = m_mainPanels.at(i);
        if (panel && panel->getUID() == uid) {
            m_mainPanels.removeAt(i);
            // Keeps the next uid at the end of the renumbered list. With uids 0 to 3 and 4 as
            // next, deleting 1 leaves 0 to 2 and makes 3 the next.
            --m_nextPanelUid;
            // The panel may be deleting itself from its own signal.
            panel->hide();
            panel->deleteLater();
            break;
        }
    }
    for (int i = 0; i < m_mainPanels.size(); ++i) {
        ORVALITEV2::MainPanel *panel = m_mainPanels.at(i);
        if (!panel)
            continue;
        qCDebug(lcShell) << "Main Panel UID Change" << panel->getUID() << "->" << i;
        panel->setUID(quint16(i));
    }
}

quint16 Ovviewer::countPanels(int kind) const
{
    QMutexLocker locker(&m_panelMutex);
    int total = 0;
    for (ORVALITEV2::MainPanel *panel : m_mainPanels) {
        if (panel)
            total += panel->countDisplaysOfKind(kind);
    }
    return quint16(total);
}

// True if the cursor is over the tab bar of some main panel other than the asking one.
bool Ovviewer::IsCursorOnDockWidgetsArea(ORVALITEV2::MainPanel *asker)
{
    QMutexLocker locker(&m_panelMutex);
    for (ORVALITEV2::MainPanel *panel : qAsConst(m_mainPanels)) {
        if (!panel || panel == asker)
            continue;
        // A popup has a window mode of its own; the embedded panel is minimised when this main
        // window is. Minimised panels are skipped because they show no tab bar to drop on.
        const bool minimised = panel->isPopup() ? panel->getWindowMode() == 1 : m_windowMode == 1;
        if (minimised)
            continue;
        if (!panel->isCursorOutsideTabBar())
            return true;
    }
    return false;
}

namespace {
// Runs the call on the display panels of each main panel, and does nothing when there is no main
// window. Main panels without a tab widget are skipped.
template <typename Call>
void forEachDisplayPanel(Call call)
{
    if (!Ovviewer::hasInstance())
        return;
    for (ORVALITEV2::MainPanel *main : Ovviewer::instance()->getMainPanels()) {
        if (!main || !main->tabWidget())
            continue;
        for (ORVALITEV2::DispPanel *panel : main->tabWidget()->getDispPanelList())
            call(panel);
    }
}
} // namespace

void Ovviewer::setAudioMuteAll(bool on)
{
    forEachDisplayPanel([on](ORVALITEV2::DispPanel *p) { p->setAudioMute(on); });
}

void Ovviewer::setMicMuteAll(bool on)
{
    forEachDisplayPanel([on](ORVALITEV2::DispPanel *p) { p->setMicMute(on); });
}

void Ovviewer::setLayoutButtonEnabledAll(bool on)
{
    forEachDisplayPanel([on](ORVALITEV2::DispPanel *p) { p->setLayoutButtonEnabled(on); });
}

// Gives the layout buttons to the tab bar of this display panel's owner and takes them from the
// others, so two main panels do not show them at once. Null takes them from all.
void Ovviewer::setLayoutButtonsOwner(ORVALITEV2::DispPanel *panel)
{
    if (!hasInstance())
        return;
    ORVALITEV2::MainPanel *owner = panel ? panel->getMainPanel() : nullptr;
    for (ORVALITEV2::MainPanel *main : instance()->getMainPanels()) {
        if (!main || !main->tabWidget())
            continue;
        TabBar *bar = main->tabWidget()->displayTabBar();
        // With a null panel the owner is null too, and null entries were skipped above, so this
        // branch is entered only with a valid panel.
        if (main == owner) {
            bar->connectLayoutButtons(true, panel);
            bar->setLayoutButtonsVisible(true);
            // The bar is set again only when it differs, as after the display panel has moved to
            // another main panel.
            if (panel->customLayouts()->tabBar() != bar)
                panel->customLayouts()->setTabBar(bar);
        } else {
            bar->connectLayoutButtons(false, nullptr);
            bar->setLayoutButtonsVisible(false);
        }
    }
}

// Passes a lock change from one panel on to the title bar and then, through the signal, to the
// adopted panels.
void Ovviewer::slotScreenLockChange(bool locked)
{
    if (m_titleBar)
        m_titleBar->setLock(locked);
    emit signalScreenLockChange(locked);
}

void Ovviewer::slotApplyFavorite(const QString &favoriteKey)
{
    QGlobalConfig *hub = QGlobalConfig::instance();
    // A key that yields no favorite gives a null pointer and nothing is applied.
    if (const TySpFavoriteInfo favorite = hub->getFavoriteInfo(favoriteKey)) {
        QFavoriteManager manager(hub);
        manager.applySessionFavorite(*favorite, favoriteWindow());
    }
}
