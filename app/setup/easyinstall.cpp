/*
 * Ends a run, clearing the flag before the signal so that its handlers already see the engine
 * stopped.
 */
#include "easyinstall.h"

void QEasyInstall::stopEasyInstall()
{
    if (!m_running)
        return;
    m_running = false;
    emit signalEasyInstallStop();
}
