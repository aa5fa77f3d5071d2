/*
 * Builds the login dialog in one of two forms and turns clicks into signals. In mode 0, OK sends
 * the login and closes the dialog. In mode 1 the owner fills the list with setDeviceList, OK sends
 * the shown device with the typed login and locks the buttons, and the owner answers through
 * removeDevice, showFailReason and setButtonsEnabled. The list and the current index are the
 * shared state; removing the last device closes the dialog.
 */
#include "easyinstalllogin.h"

#include <skin/skinids.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoralabel.h>
#include <widgets/ivoralineedit.h>
#include <widgets/widgetfactory.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QSpacerItem>

namespace UI {

namespace {
constexpr int kButtonImage = 2;  // image kind: a skin button image
}

QEasyInstallLogin::QEasyInstallLogin(QWidget *parent, int mode)
    : QStandardDialog(parent, tr("Smart Discovery")), m_mode(mode)
{
    // Has to come before the connects, which use the step buttons made in initButtons.
    assemble();
    confirmOnReturn();
    if (m_mode == 1) {
        connect(m_prevButton, &QAbstractButton::clicked, this, &QEasyInstallLogin::slotClickedBtnPrev);
        connect(m_nextButton, &QAbstractButton::clicked, this, &QEasyInstallLogin::slotClickedBtnNext);
    }
}

void QEasyInstallLogin::initBody()
{
    // In this form the device label and the step buttons stay null, which is why later methods
    // test them.
    if (m_mode != 1) {
        buildLoginForm();
        return;
    }
    auto label = [this](const QString &text) {
        QIvoraLabel *l = makeLabel(text, m_bodyWidget, 8, 37);
        l->setFixedHeight(28);
        l->setMinimumWidth(68);
        return l;
    };
    // Stands only until showDevice puts a device's text here.
    m_deviceLabel = makeLabel(QStringLiteral("TEST"), m_bodyWidget, 8, 37);
    m_deviceLabel->setFixedHeight(28);
    m_deviceLabel->setMinimumWidth(300);
    m_loginIdEdit = makeLineEdit(m_bodyWidget);
    m_passwordEdit = makeLineEdit(m_bodyWidget);
    for (QIvoraLineEdit *edit : {m_loginIdEdit, m_passwordEdit}) {
        edit->setFixedHeight(28);
        edit->setMinimumWidth(300);
    }
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_noticeLabel = makeLabel(QString(), m_bodyWidget, 13, 37);
    m_noticeLabel->setContentsMargins(0, 0, 0, 0);
    m_noticeLabel->setAlignment(Qt::AlignVCenter);
    m_noticeLabel->setFixedHeight(22);
    m_noticeLabel->setMinimumWidth(300);

    // Even rows hold the fields and odd rows the gaps; the notice sits in row 6 under the edits.
    m_bodyLayout->addWidget(label(tr("Device")), 0, 0);
    m_bodyLayout->addWidget(m_deviceLabel, 0, 1);
    m_bodyLayout->addItem(new QSpacerItem(1, 6, QSizePolicy::Fixed, QSizePolicy::Fixed), 1, 0);
    m_bodyLayout->addWidget(label(tr("Login ID")), 2, 0);
    m_bodyLayout->addWidget(m_loginIdEdit, 2, 1);
    m_bodyLayout->addItem(new QSpacerItem(1, 6, QSizePolicy::Fixed, QSizePolicy::Fixed), 3, 0);
    m_bodyLayout->addWidget(label(tr("Password")), 4, 0);
    m_bodyLayout->addWidget(m_passwordEdit, 4, 1);
    m_bodyLayout->addItem(new QSpacerItem(1, 4, QSizePolicy::Fixed, QSizePolicy::Fixed), 5, 0);
    m_bodyLayout->addWidget(m_noticeLabel, 6, 1);
}

void QEasyInstallLogin::initButtons()
{
    if (m_mode == 1) {
        m_prevButton =
            createButton(6, 34, 34, QString(), GUI_SKIN::kButtonPrevious, kButtonImage, m_buttonRow);
        m_nextButton = createButton(6, 34, 34, QString(), GUI_SKIN::kButtonNext, kButtonImage, m_buttonRow);
        m_buttonLayout->addWidget(m_prevButton);
        m_buttonLayout->addSpacing(4);
        m_buttonLayout->addWidget(m_nextButton);
        m_buttonLayout->addSpacing(16);
    }
    buildStandardButtons();
}

void QEasyInstallLogin::showEvent(QShowEvent *event)
{
    focusLoginIdOnShow();
    QBaseDialog::showEvent(event);
}

QString QEasyInstallLogin::failReasonText(int code)
{
    switch (code) {
    case 102: return tr("Device Connect Failed");
    case 103: return tr("Invalid User ID or Password");
    case 104: return tr("Invalid Device Address");
    // An unknown code gives an empty text, so showing it clears the notice.
    default: return QString();
    }
}

QString QEasyInstallLogin::deviceText() const
{
    return m_deviceLabel ? m_deviceLabel->text() : QString();
}

void QEasyInstallLogin::showDevice(int index)
{
    // An index outside the list, such as 0 on an empty one, leaves the label and notice as they
    // are.
    if (index < 0 || index >= m_devices.size() || !m_deviceLabel)
        return;
    const TySpDeviceInfo &device = m_devices.at(index);
    const QString name = device->GetDeviceName(true);
    const QString address = device->GetAddress();
    const QString zeroConf = device->GetZeroConfAddress();
    // The second address is shown only when it adds something: "name - address" if it is empty or
    // the same, otherwise "name - second, address".
    if (zeroConf.isEmpty() || zeroConf == address)
        m_deviceLabel->setText(QStringLiteral("%1 - %2").arg(name, address));
    else
        m_deviceLabel->setText(QStringLiteral("%1 - %2, %3").arg(name, zeroConf, address));
    // The failure code is kept with the device, so stepping back to it brings its own reason back.
    showFailReason(device->GetDiscoveryFailure());
}

void QEasyInstallLogin::setDeviceList(const QList<TySpDeviceInfo> &devices)
{
    // With a single device there is nothing to step through.
    if (devices.size() == 1 && m_prevButton) {
        m_nextButton->hide();
        m_prevButton->hide();
    }
    m_devices = devices;
    m_currentIndex = 0;
    if (m_prevButton)
        m_prevButton->setEnabled(false);
    showDevice(0);
    repaint();
}

void QEasyInstallLogin::removeDevice(const TySpDeviceInfo &device)
{
    m_devices.removeOne(device);
    // Removing the last of three while it is shown moves the index from 2 to 1. With no devices
    // left it becomes -1 and the dialog closes.
    if (m_currentIndex >= m_devices.size())
        m_currentIndex = m_devices.size() - 1;
    if (m_devices.isEmpty()) {
        done(1);
        return;
    }
    showDevice(m_currentIndex);
    updatePrevNext();
}

void QEasyInstallLogin::showFailReason(int code)
{
    setNoticeText(failReasonText(code));
}

void QEasyInstallLogin::setButtonsEnabled(bool enable)
{
    // The step buttons are locked too, so the shown device stays the one being tried. Enabling
    // ignores the position in the list; updatePrevNext sets that.
    for (QIvoraButton *button : {m_prevButton, m_nextButton})
        if (button)
            button->setEnabled(enable);
    QBaseDialog::setButtonsEnabled(enable);
}

void QEasyInstallLogin::updatePrevNext()
{
    if (!m_prevButton)
        return;
    if (m_currentIndex == 0) {
        m_prevButton->setEnabled(false);
        // The first device: there is nothing before it.
        m_nextButton->setEnabled(true);
    } else if (m_devices.size() == m_currentIndex + 1) {
        // The last device, for example index 2 of 3, as 3 == 2 + 1.
        m_prevButton->setEnabled(true);
        m_nextButton->setEnabled(false);
    } else {
        m_prevButton->setEnabled(true);
        m_nextButton->setEnabled(true);
    }
}

void QEasyInstallLogin::slotClickedBtnOk()
{
    const QString loginId = m_loginIdEdit->text();
    const QString password = m_passwordEdit->text();
    // Both fields are required; the dialog stays open for another try.
    if (loginId.isEmpty() || password.isEmpty()) {
        setNoticeText(tr("Please Insert your ID or Password."));
        return;
    }
    if (m_mode == 0) {
        emit signalStartEasyInstall(loginId, password);
        done(1);
        return;
    }
    if (m_devices.isEmpty()) {
        done(1);
        return;
    }
    // Done before the signal: a directly connected slot may enable the buttons again while it
    // runs, and locking them afterwards would undo that. Nothing here unlocks them; that is left
    // to the owner.
    setButtonsEnabled(false);
    if (m_currentIndex >= 0 && m_currentIndex < m_devices.size())
        emit signalTryDeviceLogin(m_devices.at(m_currentIndex), loginId, password);
}

void QEasyInstallLogin::slotClickedBtnPrev()
{
    // The index changes only within the list, so a click at the first device shows nothing new.
    if (m_currentIndex > 0)
        showDevice(--m_currentIndex);
    updatePrevNext();
}

void QEasyInstallLogin::slotClickedBtnNext()
{
    // On an empty list the limit is -1, so the index does not move.
    if (m_currentIndex < m_devices.size() - 1)
        showDevice(++m_currentIndex);
    updatePrevNext();
}

} // namespace UI
