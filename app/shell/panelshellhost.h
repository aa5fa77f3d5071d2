// The main window's side of what the panels need of the shell: the display
// panels of the main panels, the tab bars' custom-layout buttons, the layout
// dialogs, the side panel's sections and trees, emergency recording and the
// program-wide mutes.
#pragma once

namespace ORVALITEV2 {
class IPanelShell;
}

// The shell's implementation, installed while the main window exists.
ORVALITEV2::IPanelShell *shellPanelHost();
void installShellPanelHost(bool on);
