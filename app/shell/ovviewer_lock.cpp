// The main window's part of the program lock: the title bar's menu wired to
// the embedded panel, and the unlock question of the locked screen.
#include "ovviewer.h"

#include "mainpanel.h"
#include "titlebarex.h"

#include <widgets/colormessagebox.h>

#include <QPointer>

void Ovviewer::connectTitleBarSession(ORVALITEV2::MainPanel *panel)
{
    if (!m_titleBar || !panel)
        return;
    connect(m_titleBar, &ORVALITEV2::TitlebarEx::filpMenu, panel,
            &ORVALITEV2::MainPanel::slotToggleSideVisible);
    connect(m_titleBar, &ORVALITEV2::TitlebarEx::aboutDlg, panel,
            &ORVALITEV2::MainPanel::slotAboutDlg, Qt::QueuedConnection);
    connect(m_titleBar, &ORVALITEV2::TitlebarEx::lockScreen, panel,
            &ORVALITEV2::MainPanel::slotNewScreenLock, Qt::QueuedConnection);
    connect(m_titleBar, &ORVALITEV2::TitlebarEx::setupDlg, panel,
            &ORVALITEV2::MainPanel::slotSetupDlg, Qt::QueuedConnection);
    connect(m_titleBar, &ORVALITEV2::TitlebarEx::signalPreference, panel,
            &ORVALITEV2::MainPanel::slotPreference, Qt::QueuedConnection);
    connect(panel, &ORVALITEV2::MainPanel::signalScreenLockChange, this,
            &Ovviewer::slotScreenLockChange, Qt::QueuedConnection);
}

void Ovviewer::confirmUnlock()
{
    // A right click inside the question itself asks nothing more.
    if (m_confirmingUnlock)
        return;
    m_confirmingUnlock = true;
    QPointer<Ovviewer> self(this);
    QPointer<QColorMessageBox> box = new QColorMessageBox(
        QColorMessageBox::KindWarning, QString(), tr("Do you want unlock?"),
        QColorMessageBox::OkCancel, this, skin());
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    const int answer = box->exec();
    delete box.data();
    if (!self)
        return;
    m_confirmingUnlock = false;
    if (answer == 1 && m_titleBar)
        emit m_titleBar->lockScreen();
}
