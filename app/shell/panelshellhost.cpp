#include "panelshellhost.h"

#include "layoutdialogs.h"
#include "mainpanel.h"
#include "ovviewer.h"
#include "sidepanel.h"
#include "tabbar.h"
#include "tabwidget.h"

#include <panels/disppanel.h>
#include <panels/panelshell.h>

namespace {

class ShellPanelHost final : public ORVALITEV2::IPanelShell
{
public:
    QList<ORVALITEV2::DispPanel *> panelsOf(ORVALITEV2::MainPanel *owner) const override
    {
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
            if (bar && bar->layoutPanel() == panel) {
                bar->connectLayoutButtons(false, nullptr);
                bar->setLayoutButtonsVisible(false);
            }
        }
    }

    void setLayoutButtonEnabledAll(bool on) override { Ovviewer::setLayoutButtonEnabledAll(on); }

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
        auto *dialog = qobject_cast<UI::QSaveLayoutDialog *>(saveDialog);
        return dialog ? dialog->getLayoutName() : QString();
    }

    void showSidePanelSections(UI::QVkSidePanel *, const ORVALITEV2::SidePanelSections &) override
    {
        // The side panel's sections are not built yet; nothing to show or hide.
    }
};

ShellPanelHost g_host;

} // namespace

ORVALITEV2::IPanelShell *shellPanelHost()
{
    return &g_host;
}

void installShellPanelHost(bool on)
{
    if (on) {
        ORVALITEV2::setPanelShell(&g_host);
    } else if (ORVALITEV2::panelShell() == &g_host) {
        ORVALITEV2::setPanelShell(nullptr);
    }
}
