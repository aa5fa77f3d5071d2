// The setup window: a frameless modal window titled "Setup" that works on a
// working copy of the configuration, never on the running one. Its tabs
// record what they changed in the copy's change word; closing it tells the
// main panel, which applies the copy and deletes the window.
#pragma once

#include <QDialog>
#include <QPointer>

class OvContainer;
class QGlobalConfig;
class QIvoraButton;
class QKeyEvent;

namespace UI {
class Titlebar;
}

class OvSetupDlg : public QDialog
{
    Q_OBJECT

public:
    OvSetupDlg(QWidget *parent, Qt::WindowFlags flags, OvContainer *container,
               QGlobalConfig *config);
    ~OvSetupDlg() override;

    QGlobalConfig *config() const { return m_config; }
    OvContainer *container() const { return m_container; }
    QIvoraButton *closeButton() const { return m_closeButton; }
    UI::Titlebar *titleBar() const { return m_titleBar; }

signals:
    void signalClose();

public slots:
    void closeWindow();

protected:
    // Escape must not close the window behind the main panel's back; Return
    // and Enter do nothing.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void initUI();

    OvContainer *m_container;
    QGlobalConfig *m_config;
    UI::Titlebar *m_titleBar = nullptr;
    QIvoraButton *m_closeButton = nullptr;
};
