// What the panels need of the main window and its main panels: the display
// panels of one main panel or of all, the custom-layout buttons of the tab
// bars, the layout buttons of every panel, the layout chooser and save
// dialogs, the side panel's sections and trees, whether a main panel shows
// its side panel, emergency recording and the program-wide mutes. The shell
// links the panels, not the other way round, so the main window installs its
// side of this when it is made; without one the panels keep to themselves.
#pragma once

#include <devices/deviceinfo.h>

#include <QList>
#include <QString>

class CCustomLayout;
class CLayoutItem;
class QDialog;
class QWidget;

namespace UI {
class QVkSidePanel;
class VkDECTreeView;
class VkDeviceTreeView;
class VkGroupTreeView;
}

namespace ORVALITEV2 {

class DispPanel;
class MainPanel;

// The side panel sections a panel wants shown.
struct SidePanelSections {
    bool devices = true;
    bool groups = true;
    bool favorites = true;
    bool events = true;
    bool maps = true;
    bool decoders = false;
    bool operator==(const SidePanelSections &o) const
    {
        return devices == o.devices && groups == o.groups && favorites == o.favorites
               && events == o.events && maps == o.maps && decoders == o.decoders;
    }
};

// The trees of a side panel; each null when the side panel has none.
struct SidePanelTrees {
    UI::VkDeviceTreeView *devices = nullptr;
    UI::VkGroupTreeView *groups = nullptr;
    UI::VkDECTreeView *decoders = nullptr;
};

class IPanelShell
{
public:
    virtual ~IPanelShell() = default;

    // The display panels of owner's tab widget, in tab order.
    virtual QList<DispPanel *> panelsOf(MainPanel *owner) const = 0;
    // Every display panel of every main panel.
    virtual QList<DispPanel *> allPanels() const = 0;
    // The custom-layout buttons of panel's own tab bar show and are wired to
    // panel; every other main panel's hide and let go.
    virtual void showLayoutEditButtons(DispPanel *panel) = 0;
    // The buttons that were wired to panel let go of it and hide.
    virtual void hideLayoutEditButtons(DispPanel *panel) = 0;
    virtual void setLayoutButtonEnabledAll(bool on) = 0;
    // A new layout chooser (not shown), with the signals signalChangeLayout(
    // CLayoutItem*), signalKeyPressEsc(), signalAddLayout(),
    // signalModifyLayout(CLayoutItem*), signalDeleteLayout(CLayoutItem*).
    virtual QWidget *createLayoutChooser(QWidget *parent, bool editable, CCustomLayout &layouts,
                                         const CLayoutItem &current) = 0;
    // A new dialog that asks a layout's name (not run); the chosen name is
    // read with layoutNameOf after it was accepted. edited: null for a new
    // layout.
    virtual QDialog *createSaveLayoutDialog(QWidget *parent, const QString &name,
                                            CLayoutItem *edited) = 0;
    virtual QString layoutNameOf(QDialog *saveDialog) const = 0;
    virtual void showSidePanelSections(UI::QVkSidePanel *sidePanel,
                                       const SidePanelSections &sections) = 0;
    virtual SidePanelTrees sidePanelTrees(UI::QVkSidePanel *sidePanel) const = 0;
    // The display tab bar of panel's main panel becomes panel's layout tab
    // bar; its custom-layout buttons let go and hide.
    virtual void takeLayoutTabBar(DispPanel *panel) = 0;
    virtual bool isSideMenuShown(const MainPanel *owner) const = 0;
    // Starts recording device into the record folder, reporting a failure
    // to the user; false when it did not start.
    virtual bool startEmergencyRecord(const TySpDeviceInfo &device) = 0;
    // Tells the user an emergency recording stopped or failed (the codes of
    // the main window's error report).
    virtual void reportEmergencyRecordError(int code, const QString &deviceKey,
                                            const QString &file) = 0;
    // Every display panel of every main panel mutes or unmutes.
    virtual void setMicMuteAll(bool muted) = 0;
    virtual void setAudioMuteAll(bool muted) = 0;
};

// The shell in force; null while none is installed.
IPanelShell *panelShell();
// Installs shell (or none); returns the one it replaces.
IPanelShell *setPanelShell(IPanelShell *shell);

} // namespace ORVALITEV2
