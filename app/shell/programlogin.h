#include <dialogs/basedialog.h>

// The program's login dialog and its "Program Lock" dialog. Both hand the
// typed ID and password to their owner through signalTryLogin, unchecked;
// the owner closes the dialog or writes a notice into it. Neither keeps,
// compares or logs the password.
#pragma once

class QGridLayout;

namespace UI {

class QProgramLockLogin : public QLoginFormDialog
{
    Q_OBJECT

public:
    explicit QProgramLockLogin(QWidget *parent = nullptr);

private slots:
    void slotClickedBtnOk() override;
};

class QProgramLogin : public QBaseDialog
{
    Q_OBJECT

public:
    explicit QProgramLogin(QWidget *parent = nullptr);

    // Log-out mode: the button reads "LOG OUT" and the close button closes
    // at once instead of asking whether to exit.
    void setLoginState(bool loggedIn);
    bool loginState() const { return m_loggedIn; }

protected:
    void initTitle() override;
    void initBody() override;
    void initButtons() override;
    void showEvent(QShowEvent *event) override;
    // A window-manager close in login mode asks the exit question like the
    // close button; it never leaves the program without a way to log in.
    void closeEvent(QCloseEvent *event) override;

private slots:
    void slotClickedBtnClose() override;
    void slotClickedBtnOk() override;

private:
    PixmapWidget *m_bannerWidget = nullptr;
    QWidget *m_formWidget = nullptr;
    QGridLayout *m_formLayout = nullptr;
    bool m_loggedIn = false;
};

} // namespace UI
