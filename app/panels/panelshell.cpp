/*
 * Keeps one process-wide shell pointer, null until set; setting it returns the previous one.
 */
#include "panelshell.h"

#include <atomic>

namespace ORVALITEV2 {

namespace {
std::atomic<IPanelShell *> g_shell{nullptr};
}

IPanelShell *panelShell()
{
    return g_shell.load();
}

IPanelShell *setPanelShell(IPanelShell *shell)
{
    return g_shell.exchange(shell);
}

} // namespace ORVALITEV2
