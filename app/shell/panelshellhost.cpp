/*
 * Lets the display panels reach the main window, its tab bars and its side panels through the
 * IPanelShell interface, without knowing those classes. One stateless object answers the calls: it
 * looks up the main window or the owning main panel each time and passes the request on. Where the
 * window, owner or tab widget may be absent, the answer is an empty result or nothing happens. The
 * object has to be installed with installShellPanelHost before panelShell() leads to it.
 */
#include "panelshellhost.h"

#include "layoutdialogs.h"
#include "mainpanel.h"
#include "ovviewer.h"
#include "sidepanel.h"
#include "tabbar.h"
#include "tabwidget.h"

#include <panels/disppanel.h>
#include <panels/panelshell.h>
#include <widgets/vktoolbox.h>

#include <utility>

namespace {

// Holds no data of its own, so one instance serves all panels and can be installed or removed at
// any moment.
class ShellPanelHost final : public ORVALITEV2::IPanelShell
{
public:
    QList<ORVALITEV2::DispPanel *> panelsOf(ORVALITEV2::MainPanel *owner) const override
    {
        // A null owner or one without a tab widget gives an empty list, which lets allPanels pass
        // on list entries unchecked.
        return owner && owner->tabWidget() ? owner->tabWidget()->getDispPanelList()
                                           : QList<ORVALITEV2::DispPanel *>();
    }

    QList<ORVALITEV2::DispPanel *> allPanels() const override
    {
        QList<ORVALITEV2::DispPanel *> panels;
        if (!Ovviewer::hasInstance())
            return panels;
        for (ORVALITEV2::MainPanel *main : Ovviewer::instance()->getMainPanels())
            panels << panelsOf(main);
        return panels;
    }

    void showLayoutEditButtons(ORVALITEV2::DispPanel *panel) override
    {
        Ovviewer::setLayoutButtonsOwner(panel);
    }

    void hideLayoutEditButtons(ORVALITEV2::DispPanel *panel) override
    {
        if (!Ovviewer::hasInstance())
            return;
        for (ORVALITEV2::MainPanel *main : Ovviewer::instance()->getMainPanels()) {
            TabBar *bar = main && main->tabWidget() ? main->tabWidget()->displayTabBar() : nullptr;
            // Only a bar whose buttons still belong to this panel is cleared. A late call from a
            // panel that has lost them does not take them from the new owner.
            if (bar && bar->layoutPanel() == panel) {
                bar->connectLayoutButtons(false, nullptr);
                bar->setLayoutButtonsVisible(false);
            }
        }
    }

    void setLayoutButtonEnabledAll(bool on) override { Ovviewer::setLayoutButtonEnabledAll(on); }

    // The caller gets a chooser owned by its Qt parent. The layouts are filled in before the
    // current one is selected among them.
    QWidget *createLayoutChooser(QWidget *parent, bool editable, CCustomLayout &layouts,
                                 const CLayoutItem &current) override
    {
        auto *chooser = new UI::QSelecteLayoutDialog(editable, parent);
        chooser->setCustomLayout(layouts, true);
        chooser->setCurrentLayoutItem(current);
        return chooser;
    }

    QDialog *createSaveLayoutDialog(QWidget *parent, const QString &name,
                                    CLayoutItem *edited) override
    {
        return new UI::QSaveLayoutDialog(parent, name, edited);
    }

    QString layoutNameOf(QDialog *saveDialog) const override
    {
        // A null pointer or a dialog of another class fails the cast and gives an empty name.
        auto *dialog = qobject_cast<UI::QSaveLayoutDialog *>(saveDialog);
        return dialog ? dialog->getLayoutName() : QString();
    }

    void showSidePanelSections(UI::QVkSidePanel *side, const ORVALITEV2::SidePanelSections &s) override
    {
        if (!side)
            return;
        // Pairs each section with its flag, so a new section needs one more entry here. A side
        // panel may lack some sections; those are null and are skipped.
        const std::pair<UI::QVkToolBoxItem *, bool> items[] = {
            {side->getDeviceItem(), s.devices}, {side->getGroupItem(), s.groups},
            {side->getFavoriteItem(), s.favorites}, {side->getEventItem(), s.events},
            {side->getMapItem(), s.maps}, {side->getDecoderItem(), s.decoders}};
        for (const auto &[item, shown] : items) {
            if (item)
                item->setVisible(shown);
        }
        // The box shares its height out again among the sections now shown.
        if (UI::QVkToolBox *box = side->getToolBox())
            box->slotItemContentsVisibleChanged();
    }

    ORVALITEV2::SidePanelTrees sidePanelTrees(UI::QVkSidePanel *side) const override
    {
        // With a null side panel the trees are returned as constructed, with none filled in.
        ORVALITEV2::SidePanelTrees trees;
        if (side) {
            trees.devices = side->getDeviceTreeView();
            trees.groups = side->getGroupTreeView();
            trees.decoders = side->getDecoderTreeView();
        }
        return trees;
    }

    // Points the panel's custom layouts at the tab bar of its present owner but leaves the layout
    // buttons off; showLayoutEditButtons is the call that turns them on.
    void takeLayoutTabBar(ORVALITEV2::DispPanel *panel) override
    {
        ORVALITEV2::MainPanel *main = panel ? panel->getMainPanel() : nullptr;
        TabBar *bar = main && main->tabWidget() ? main->tabWidget()->displayTabBar() : nullptr;
        if (!bar)
            return;
        panel->customLayouts()->setTabBar(bar);
        bar->connectLayoutButtons(false, nullptr);
        bar->setLayoutButtonsVisible(false);
    }

    bool isSideMenuShown(const ORVALITEV2::MainPanel *owner) const override
    {
        return owner && owner->isSideMenuShown();
    }

    bool startEmergencyRecord(const TySpDeviceInfo &device) override
    {
        return Ovviewer::startEmergencyRecord(device, true);
    }

    void reportEmergencyRecordError(int code, const QString &deviceKey, const QString &file) override
    {
        // With no main window there is nobody to emit the signal, and the error is dropped.
        if (Ovviewer::hasInstance())
            emit Ovviewer::instance()->signalERecordError(code, deviceKey, file);
    }

    void setMicMuteAll(bool muted) override { Ovviewer::setMicMuteAll(muted); }
    void setAudioMuteAll(bool muted) override { Ovviewer::setAudioMuteAll(muted); }
};

// Lives as long as the program, so the pointers handed out below stay valid and must not be
// deleted by whoever receives them.
ShellPanelHost g_host;

} // namespace

ORVALITEV2::IPanelShell *shellPanelHost()
{
    return &g_host;
}

// Installs or removes the host as the shell the panels use. Removal happens only if this host is
// still the installed one, so a different shell set in the meantime stays in place.
void installShellPanelHost(bool on)
{
    if (on) {
        ORVALITEV2::setPanelShell(&g_host);
    } else if (ORVALITEV2::panelShell() == &g_host) {
        ORVALITEV2::setPanelShell(nullptr);
    }
}
