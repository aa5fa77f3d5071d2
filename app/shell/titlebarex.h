// The program's title bar: the kit's title bar with the program's border
// and the signals its owners connect (menus, lock, docking). It acts on
// nothing itself.
#pragma once

#include <widgets/titlebar.h>

class OvContainer;

namespace ORVALITEV2 {

class TitlebarEx : public UI::Titlebar
{
    Q_OBJECT

public:
    // flags: the kit's button set (9 for the main window: system menu and flip).
    TitlebarEx(QWidget *parent, OvContainer *container, int flags);
    ~TitlebarEx() override;

    OvContainer *container() const { return m_container; }

signals:
    void customDropEvent();
    void dockEvent(bool bEnable);
    void aboutDlg();
    void lockScreen();
    void setupDlg();
    void signalProgramLogin();
    void signalPreference();

private:
    OvContainer *m_container;
    QPoint m_pressPos;
    bool m_docking = false;
};

} // namespace ORVALITEV2
