// The frame of the program's small modal dialogs: a 43-pixel title bar, a
// body, a separator line and a 50-pixel button row. Concrete dialogs fill
// the title bar, body and button row through three hooks that their own
// constructors call (a call from here would reach these empty versions).
// Escape becomes signalKeyPressEsc(); Return and Enter are swallowed, so
// only a field's returnPressed() confirms.
#pragma once

#include <widgets/skindialog.h>

#include <functional>

class QGridLayout;
class QHBoxLayout;
class QIvoraButton;
class QIvoraLabel;
class QIvoraLineEdit;
class QSpacerItem;
class QVBoxLayout;
namespace GUI_SKIN {
class CSkinEntry;
}

namespace UI {

class PixmapWidget;

class QBaseDialog : public QSkinDialog
{
    Q_OBJECT

public:
    explicit QBaseDialog(QWidget *parent = nullptr);
    ~QBaseDialog() override;

    virtual void setButtonsEnabled(bool enable);

    void setTitleText(const QString &text);
    void setNoticeText(const QString &text);
    void setLoginID(const QString &text);
    void setLoginPassword(const QString &text);
    void setLoginIDEnabled(bool enabled);

    // The key handling the shell's frameless dialogs share: Escape calls
    // escape, Return and Enter are swallowed; false for any other key, which
    // the caller hands on to QDialog.
    static bool handleDialogKey(QKeyEvent *event, const std::function<void()> &escape);

    // For owners and tests; null until a hook makes them.
    QIvoraLineEdit *loginIdEdit() const { return m_loginIdEdit; }
    QIvoraLineEdit *passwordEdit() const { return m_passwordEdit; }
    QIvoraButton *closeButton() const { return m_closeButton; }
    QIvoraButton *okButton() const { return m_okButton; }
    QIvoraButton *cancelButton() const { return m_cancelButton; }
    QString titleText() const;
    QString noticeText() const;
    PixmapWidget *titleBar() const { return m_titleBar; }
    QWidget *bodyWidget() const { return m_bodyWidget; }
    QWidget *buttonRow() const { return m_buttonRow; }

signals:
    void signalTryLogin(QString sId, QString sPW);
    void signalKeyPressEsc();

public slots:
    // The title bar's close button, OK and Cancel: close, accept and close
    // unless the dialog says otherwise.
    virtual void slotClickedBtnClose();
    virtual void slotClickedBtnOk();
    virtual void slotClickedBtnCancel();

protected:
    virtual void initTitle() {}
    virtual void initBody() {}
    virtual void initButtons() {}

    // Runs the three hooks, then connects the close, OK and Cancel buttons
    // they made to the three slots; for the concrete dialog's constructor.
    void assemble();

    // The standard title row (title text and close button) and button row
    // (OK and Cancel) that most dialogs use.
    void buildStandardTitle(const QString &title);
    void buildStandardButtons();
    // The button row with the given texts for OK and Cancel; the buttons
    // share the row's width, or with fixedWidth are that wide.
    void buildButtonRow(const QString &okText, const QString &cancelText, int fixedWidth = 0);
    // The ID and password rows with the notice row below them.
    void buildLoginForm();
    // The two field rows and the notice row of the login-type dialogs.
    static void fillLoginRows(QGridLayout *layout, QIvoraLabel *idLabel, QIvoraLineEdit *idEdit,
                              QIvoraLabel *passwordLabel, QIvoraLineEdit *passwordEdit,
                              QIvoraLabel *notice);
    // A skinned push button with a skin button image behind its text, and a
    // skinned single-line field.
    QIvoraButton *makeButton(const QString &text, int imageId, int width, int height,
                             QWidget *parent) const;
    QIvoraLineEdit *makeLineEdit(QWidget *parent) const;
    QIvoraLabel *makeLabel(const QString &text, QWidget *parent, int colorId, int fontId) const;

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // The login-type dialogs give the ID field the focus when they show.
    void focusLoginIdOnShow();
    // Return in the ID or the password field presses OK.
    void confirmOnReturn();

    QIvoraLineEdit *m_loginIdEdit = nullptr;
    QIvoraLineEdit *m_passwordEdit = nullptr;
    QIvoraButton *m_closeButton = nullptr;
    QIvoraButton *m_okButton = nullptr;
    QIvoraButton *m_cancelButton = nullptr;
    QIvoraLabel *m_titleLabel = nullptr;
    QIvoraLabel *m_noticeLabel = nullptr;
    PixmapWidget *m_titleBar = nullptr;
    QWidget *m_bodyWidget = nullptr;
    QWidget *m_buttonRow = nullptr;
    QWidget *m_separatorLine = nullptr;
    QSpacerItem *m_buttonSpacer = nullptr;
    QVBoxLayout *m_mainLayout = nullptr;
    QHBoxLayout *m_titleLayout = nullptr;
    QGridLayout *m_bodyLayout = nullptr;
    QHBoxLayout *m_buttonLayout = nullptr;
    bool m_dragging = false;
    int m_dragAnchorX = 0;
    int m_dragAnchorY = 0;
    GUI_SKIN::CSkinEntry *m_skinObject = nullptr;

private:
    void buildFrame();
};

// A dialog on the standard frame: the title row with its text and close
// button, the body its subclass fills, and OK and Cancel. The close button
// and Cancel close it, or with Dismissal::Reject end it as rejected (result
// 0 and rejected(), also while it is not shown).
class QStandardDialog : public QBaseDialog
{
    Q_OBJECT

public:
    enum class Dismissal { Close, Reject };

public slots:
    void slotClickedBtnClose() override;
    void slotClickedBtnCancel() override;

protected:
    QStandardDialog(QWidget *parent, const QString &title, Dismissal dismissal = Dismissal::Close);

    void initTitle() override;
    void initButtons() override;

private:
    void dismiss();

    QString m_title;
    Dismissal m_dismissal;
};

// A login-type dialog on the standard frame: the title, the ID and password
// rows with their notice, OK and Cancel. Return in either field presses OK
// and the ID field takes the focus when the dialog shows.
class QLoginFormDialog : public QStandardDialog
{
    Q_OBJECT

protected:
    QLoginFormDialog(QWidget *parent, const QString &title, Dismissal dismissal = Dismissal::Close);

    void initBody() override;
    void showEvent(QShowEvent *event) override;
};

} // namespace UI
