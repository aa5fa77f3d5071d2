/*
 * Shows found devices one at a time and registers the current one when OK is clicked.
 * registerCurrentDevice fetches the description with the typed login, builds the record and tries
 * the login on the web page; from that check on, each outcome goes out through
 * signalDeviceRegister, while earlier failures only set the message label. A registered device
 * leaves the list, and the dialog closes when the list is empty. m_current indexes m_devices, and
 * m_working is a copy of that entry, so showCurrent has to follow each change of the index.
 */
#include "qadddevicedlg.h"

#include "deviceprobe.h"
#include "devicerecord.h"

#include <devsearch/qdeviceinfo.h>
#include <setup/framework/setupcontext.h>
#include <setup/framework/setupwidgets.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/colorlineedit.h>
#include <widgets/kitstates.h>
#include <widgets/textcolorbutton.h>

#include <QBoxLayout>
#include <QLabel>
#include <QSpacerItem>

#include <memory>

namespace {

constexpr int kFetchTimeoutMs = 3000;
constexpr int kFieldWidth = 377;
// The probe code for no answer, the one result of the web check that can lead to a second try.
constexpr int kNoConnection = 102;

bool isRegistered(const DEVICE_INFO_T &record)
{
    // Just the low byte counts; the upper bits are masked off.
    return (record.registered & 0xff) == 1;
}

// Returns null when the skin lacks the picture, which buildWidgets takes as a failure.
UI::QTextColorButton *imageButton(GUI_SKIN::CSkinEntry *skin, int imageId, QWidget *parent)
{
    GUI_SKIN::BUTTONIMG *image = skin->get_button_image(quint32(imageId));
    if (!image || !image->normal)
        return nullptr;
    auto *button = new UI::QTextColorButton(parent, 0, QString());
    button->setStatePixmaps(image->normal, image->hover, image->pressed, image->disabled, image->fifth);
    button->setFixedSize(40, 34);
    return button;
}

} // namespace

QAddDeviceDlg::QAddDeviceDlg(QWidget *parent, Qt::WindowFlags flags)
    : SetupDialogFrame(parent, flags, tr("Add device"))
{
    m_working = MakeEmptyDeviceInfoT();
    // Leaving here keeps some or all widget pointers null, which is why the other methods test
    // them before use.
    if (!isFramed() || !buildWidgets())
        return;
    setFixedSize(m_skin->get_coordinate_size(GUI_SKIN::kSizeAddDeviceWidth) + 50,
                 m_skin->get_coordinate_size(GUI_SKIN::kSizeAddDeviceHeight));
}

QAddDeviceDlg::~QAddDeviceDlg() = default;

bool QAddDeviceDlg::buildWidgets()
{
    const GUI_SKIN::TEXT_BUTTON *editInfo = m_skin->get_text_button_info(GUI_SKIN::kTextButtonEdit);
    if (!editInfo || !(editInfo->flags & GUI_SKIN::SKIN_FLAG_COLOR_SET))
        return false;
    auto caption = [this](const QString &text) {
        QLabel *label = setupui::label(text, m_skin, GUI_SKIN::kFontSmall, GUI_SKIN::kTextCaption, this);
        label->setFixedWidth(53);
        return label;
    };
    QLabel *deviceCaption = caption(tr("Device"));
    m_deviceLabel = setupui::label(QString(), m_skin, GUI_SKIN::kFontSmall, GUI_SKIN::kTextCaption, this);
    m_deviceLabel->setFixedWidth(kFieldWidth);
    m_loginEdit = new QColorLineEdit(this);
    setupui::styleEdit(m_loginEdit, m_skin, GUI_SKIN::kTextButtonEdit, kFieldWidth, 34);
    m_passwordEdit = new QColorLineEdit(this);
    setupui::styleEdit(m_passwordEdit, m_skin, GUI_SKIN::kTextButtonEdit, kFieldWidth, 34);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_messageLabel = setupui::label(QString(), m_skin, GUI_SKIN::kFontSmall, -1, this);
    m_messageLabel->setFixedWidth(kFieldWidth);
    UI::setRoleBrush(m_messageLabel, QPalette::WindowText, QBrush(QColor(245, 73, 73)));

    // The arrows show their own pictures; the table's 101 must exist all the same.
    if (!m_skin->get_button_image(GUI_SKIN::kButtonSearch))
        return false;
    m_buttons[ButtonPrevious] = imageButton(m_skin, GUI_SKIN::kButtonPrevious, this);
    m_buttons[ButtonNext] = imageButton(m_skin, GUI_SKIN::kButtonNext, this);
    if (!m_buttons[ButtonPrevious] || !m_buttons[ButtonNext])
        return false;
    m_buttons[ButtonOk] = setupui::textButton(tr("OK"), m_skin, this);
    m_buttons[ButtonCancel] = setupui::textButton(tr("Cancel"), m_skin, this);
    // Relies on OK and Cancel being neighbours in ButtonId.
    for (int id = ButtonOk; id <= ButtonCancel; ++id) {
        m_buttons[id]->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_buttons[id]->setFixedSize(140, 34);
    }

    QVBoxLayout *body = bodyLayout();
    body->addSpacing(2);
    body->addLayout(formRow(deviceCaption, m_deviceLabel));
    body->addSpacing(8);
    body->addLayout(formRow(caption(tr("Login ID")), m_loginEdit));
    body->addSpacing(8);
    body->addLayout(formRow(caption(tr("Password")), m_passwordEdit));
    body->addSpacing(8);
    body->addLayout(formMessageRow(m_messageLabel));
    body->addStretch(1);

    QHBoxLayout *buttons = nullptr;
    QWidget *bar = buttonBar(&buttons);
    buttons->setContentsMargins(20, 7, 20, 8);
    buttons->setAlignment(Qt::AlignLeft);
    // The bar starts with a spacer; the arrows go before it.
    buttons->insertWidget(0, m_buttons[ButtonPrevious]);
    // The positions count from the left: Previous at 0, this gap at 1, Next at 2, then the bar's
    // own spacer, which keeps OK and Cancel apart from the arrows.
    buttons->insertSpacing(1, 8);
    buttons->insertWidget(2, m_buttons[ButtonNext]);
    buttons->addWidget(m_buttons[ButtonOk]);
    buttons->addSpacing(8);
    buttons->addWidget(m_buttons[ButtonCancel]);
    body->addWidget(bar);
    // The array index is the button's number, so the order of ButtonId must match the cases in
    // slotClickedMenuButton.
    for (int id = 0; id < ButtonCount; ++id)
        numberButton(m_buttons[id], id);
    return true;
}

QString QAddDeviceDlg::deviceText(const DEVICE_INFO_T &record)
{
    const QString name = DeviceInfoText(record.deviceName);
    const QString ip = DeviceInfoText(record.ipAddress);
    const QString zeroConf = DeviceInfoText(record.zeroConfAddress);
    // The second address is left out when it differs from the first only in case.
    if (!zeroConf.isEmpty() && zeroConf.compare(ip, Qt::CaseInsensitive) != 0)
        return QStringLiteral("%1 - %2, %3").arg(name, ip, zeroConf);
    return QStringLiteral("%1 - %2").arg(name, ip);
}

void QAddDeviceDlg::setDevices(const QList<DEVICE_INFO_T> &devices)
{
    const bool several = devices.size() > 1;
    for (int id : {ButtonPrevious, ButtonNext})
        if (m_buttons[id])
            m_buttons[id]->setVisible(several);
    m_devices = devices;
    // -1 stands for no current device; showCurrent and registerCurrentDevice both return early on
    // it.
    m_current = m_devices.isEmpty() ? -1 : 0;
    showCurrent();
}

void QAddDeviceDlg::showCurrent()
{
    if (m_current < 0 || m_current >= m_devices.size())
        return;
    // A copy: changes to m_working do not reach the list entry.
    m_working = m_devices.at(m_current);
    if (m_deviceLabel)
        m_deviceLabel->setText(deviceText(m_working));
}

void QAddDeviceDlg::setButtonsEnabled(bool enabled)
{
    for (QAbstractButton *b : m_buttons)
        if (b)
            b->setEnabled(enabled);
}

void QAddDeviceDlg::slotClickedMenuButton(int id)
{
    switch (id) {
    case ButtonPrevious:
    case ButtonNext: {
        const int next = m_current + (id == ButtonNext ? 1 : -1);
        // The arrows stop at the ends and do not wrap: Previous at index 0 gives -1 and is
        // ignored, and so the message stays as well.
        if (m_current < 0 || next < 0 || next >= m_devices.size())
            return;
        m_current = next;
        showCurrent();
        if (m_messageLabel)
            m_messageLabel->clear();
        break;
    }
    case ButtonOk:
        if (m_running)
            return;
        setButtonsEnabled(false);
        // Set before the work and cleared after it, whichever way registerCurrentDevice returns,
        // since its early exits do not reset the flag themselves.
        m_running = true;
        registerCurrentDevice();
        m_running = false;
        setButtonsEnabled(true);
        break;
    case ButtonCancel:
        closeWindow();
        break;
    default:
        break;
    }
}

// Works in two stages, each with up to two tries: fetching the description through the search
// library, then the login on the web page. A failure in either returns with a message and keeps
// the device in the list, so the user can correct the login and click OK again.
void QAddDeviceDlg::registerCurrentDevice()
{
    if (m_devices.isEmpty() || m_current < 0 || isRegistered(m_working))
        return;
    auto say = [this](const QString &text) {
        if (m_messageLabel)
            m_messageLabel->setText(text);
    };
    const QString loginId = m_loginEdit ? m_loginEdit->text() : QString();
    const QString password = m_passwordEdit ? m_passwordEdit->text() : QString();
    // ONVIF devices may have no password.
    const bool onvif = m_working.channel == DEVSEARCH_CHANNEL_ONVIF;
    if (loginId.isEmpty() || (!onvif && password.isEmpty())) {
        say(tr("Please enter your Login ID and Password."));
        return;
    }

    deviceprobe::FoundLogin login(m_working, loginId, password);
    // Owns what GetDeviceInfo returns; the reset on a second try frees the first result.
    std::unique_ptr<QDeviceInfo> info;
    _RT_DEVICEINFO status = RT_DEVICEINFO_FAILED;
    // Only a missing connection earns the second try, at the fallback address. A refused login or
    // an unsupported model ends the loop at once, since the device has answered.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Set anew on each try, so that without a search object the status stays failed and ends
        // as "Internal Error."
        status = RT_DEVICEINFO_FAILED;
        if (m_devSearch)
            info.reset(m_devSearch->GetDeviceInfo(&login.used, m_working.channel, kFetchTimeoutMs, status));
        if (status == RT_DEVICEINFO_OK && info)
            break;
        if (status != RT_DEVICEINFO_NO_CONNECTION || attempt == 1)
            break;
        login.fallBack();
    }
    switch (status) {
    case RT_DEVICEINFO_OK:
        break;
    case RT_DEVICEINFO_NO_CONNECTION:
        say(tr("Connect Failed."));
        return;
    case RT_DEVICEINFO_LOGIN_REFUSED:
        say(tr("Invalid User ID or Password."));
        return;
    case RT_DEVICEINFO_MODEL_UNSUPPORTED:
        say(tr("The model does not support."));
        return;
    default:
        say(tr("Internal Error."));
        return;
    }
    // A good status may still come without a description, and the code below needs one.
    if (!info) {
        say(tr("Internal Error."));
        return;
    }
    // Has to happen before makeDeviceInfo, which copies the full name into the record as the
    // device name.
    if (info->getModelFullName().isEmpty())
        info->setModelFullName(DeviceInfoText(m_working.deviceName));
    // The result is also empty when "ModelList.xml" cannot be read, and the user then sees the
    // same message as for an unknown model.
    const TySpDeviceInfo record = makeDeviceInfo(info.get(), m_modelListFolder);
    info.reset();
    if (!record) {
        say(tr("The model does not support."));
        return;
    }
    login.stamp(record);
    // The record has just been given a new identifier; a device built before gets its earlier one
    // back, found by MAC address.
    const auto known = m_known.constFind(record->GetMacAddress());
    if (known != m_known.cend())
        record->SetUuid(known.value());

    // An SNModel2 recorder that does not answer at its zero-configuration
    // address gets one more try at its IP address.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int code = checkWebLogin(record);
        if (code == 0)
            break;
        // Sent before the decision to retry, so a receiver can get 102 and then 0 for the same
        // device.
        emit signalDeviceRegister(record, m_working, code);
        // Every code other than 0 and 102 ends here with the login message, including 109 for
        // another HTTP status.
        if (code != kNoConnection) {
            say(tr("Invalid User ID or Password"));
            return;
        }
        // A second try makes sense only at a different address: if the record already holds the
        // plain one, the answer would come from the same place.
        if (record->GetModelType() != QLatin1String("SNModel2") || record->GetAddress() == login.plain.address
            || attempt == 1) {
            say(tr("Connect Failed."));
            return;
        }
        // The MAC address changes along with the address, so the record describes the device by
        // one login, not a mix of two.
        record->SetMacAddress(login.plain.macAddress);
        record->SetAddress(login.plain.address);
    }

    // Set before the signal, so the copy the receiver gets is already marked as registered.
    m_working.registered = 1;
    emit signalDeviceRegister(record, m_working, 0);
    // The following device moves into this index, so m_current usually stays as it is. With three
    // devices and index 2, two remain and the index drops to 1 below.
    m_devices.removeAt(m_current);
    if (m_devices.isEmpty()) {
        m_current = -1;
        closeWindow();
        return;
    }
    // The one that followed; after the last, the new last one.
    if (m_current >= m_devices.size())
        m_current = m_devices.size() - 1;
    showCurrent();
}

// Returns the probe code unchanged. ONVIF and SDK types pass without a request, so the retry loop
// ends for them at the first try.
int QAddDeviceDlg::checkWebLogin(const TySpDeviceInfo &record)
{
    return deviceprobe::checkWebLogin(record, kWebLoginTimeoutMs);
}
