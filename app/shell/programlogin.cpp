#include "programlogin.h"

#include "ovviewer.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoralabel.h>
#include <widgets/ivoralineedit.h>
#include <widgets/pixmapwidget.h>

#include <QBoxLayout>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMetaObject>

#include <functional>

namespace UI {

namespace {
// Both filled: the notice clears and the pair goes out; else the notice asks.
void confirm(QBaseDialog &dialog, QIvoraLineEdit *idEdit, QIvoraLineEdit *passwordEdit,
             const std::function<void(const QString &, const QString &)> &emitTry)
{
    const QString id = idEdit ? idEdit->text() : QString();
    const QString password = passwordEdit ? passwordEdit->text() : QString();
    if (!id.isEmpty() && !password.isEmpty()) {
        dialog.setNoticeText(QString());
        emitTry(id, password);
    } else {
        dialog.setNoticeText(QBaseDialog::tr("Please Insert your ID or Password"));
    }
}
} // namespace

// --- lock dialog ---------------------------------------------------------

QProgramLockLogin::QProgramLockLogin(QWidget *parent)
    : QLoginFormDialog(parent, tr("Program Lock"))
{
}

void QProgramLockLogin::slotClickedBtnOk()
{
    confirm(*this, m_loginIdEdit, m_passwordEdit,
            [this](const QString &id, const QString &pw) { emit signalTryLogin(id, pw); });
}

// --- login dialog --------------------------------------------------------

QProgramLogin::QProgramLogin(QWidget *parent) : QBaseDialog(parent)
{
    // Never shown (the dialog is frameless); it names the window to the desktop.
    setWindowTitle(tr("Login"));
    assemble();
    confirmOnReturn();
    adjustSize();
}

void QProgramLogin::setLoginState(bool loggedIn)
{
    m_loggedIn = loggedIn;
    if (m_okButton)
        m_okButton->setText(loggedIn ? tr("LOG OUT") : tr("LOG IN"));
}

void QProgramLogin::initTitle()
{
    m_titleLabel = makeLabel(QString(), m_titleBar, GUI_SKIN::kColorBright, GUI_SKIN::kFontConnectionCaption);
    m_titleLabel->setContentsMargins(15, 0, 0, 0);
    m_titleLabel->setMinimumWidth(255);
    m_closeButton = makeButton(QString(), GUI_SKIN::kButtonExit, 42, 42, m_titleBar);
    m_titleLayout->addWidget(m_titleLabel);
    m_titleLayout->addWidget(m_closeButton);
    m_titleBar->setBackgroundColor(Qt::transparent);
}

void QProgramLogin::initBody()
{
    m_bodyLayout->setContentsMargins(20, 0, 20, 16);
    m_bannerWidget = new PixmapWidget(this, QString());
    m_bannerWidget->setContentsMargins(0, 0, 0, 0);
    GUI_SKIN::PIXIMG *banner = m_skinObject ? m_skinObject->get_pixmap_image(GUI_SKIN::kPixmapLoginBanner) : nullptr;
    if (banner && banner->pixmap)
        m_bannerWidget->setStatePixmap(banner->pixmap, 0);
    m_bannerWidget->setFixedHeight(140);
    m_bodyLayout->addWidget(m_bannerWidget, 0, 0);

    m_formWidget = new QWidget(this);
    m_bodyLayout->addWidget(m_formWidget, 1, 0);
    m_formLayout = new QGridLayout(m_formWidget);
    m_formLayout->setContentsMargins(0, 42, 0, 0);
    m_formLayout->setSpacing(5);

    m_loginIdEdit = makeLineEdit(m_formWidget);
    m_passwordEdit = makeLineEdit(m_formWidget);
    for (QIvoraLineEdit *edit : {m_loginIdEdit, m_passwordEdit})
        edit->setMinimumWidth(198);
    m_noticeLabel = makeLabel(QString(), m_bodyWidget, GUI_SKIN::kColorAlarm, GUI_SKIN::kFontSetupCell);
    m_noticeLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fillLoginRows(m_formLayout, makeLabel(tr("Login ID"), m_formWidget, GUI_SKIN::kColorText, GUI_SKIN::kFontSetupCell), m_loginIdEdit,
                  makeLabel(tr("Password"), m_formWidget, GUI_SKIN::kColorText, GUI_SKIN::kFontSetupCell), m_passwordEdit, m_noticeLabel);
}

void QProgramLogin::initButtons()
{
    m_okButton = makeButton(tr("LOG IN"), GUI_SKIN::kButtonLogin, 276, 34, m_buttonRow);
    m_buttonLayout->addWidget(m_okButton);
}

void QProgramLogin::showEvent(QShowEvent *event)
{
    focusLoginIdOnShow();
    QBaseDialog::showEvent(event);
}

void QProgramLogin::closeEvent(QCloseEvent *event)
{
    if (event->spontaneous() && !m_loggedIn) {
        event->ignore();
        slotClickedBtnClose();
        return;
    }
    QBaseDialog::closeEvent(event);
}

void QProgramLogin::slotClickedBtnClose()
{
    if (m_loggedIn) {
        close();
        return;
    }
    Ovviewer *window = Ovviewer::instance();
    if (window->confirmExit() == Ovviewer::kExitConfirmed) {
        QMetaObject::invokeMethod(window, "closeWindowEx", Qt::QueuedConnection);
        close();
    }
}

void QProgramLogin::slotClickedBtnOk()
{
    confirm(*this, m_loginIdEdit, m_passwordEdit, [this](const QString &id, const QString &pw) {
        // The login sets up the user's tabs and devices before the event
        // loop turns again: the pointer says that the program works.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        emit signalTryLogin(id, pw);
        QGuiApplication::restoreOverrideCursor();
    });
}


} // namespace UI
