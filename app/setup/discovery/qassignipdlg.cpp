/*
 * Builds the address dialog in code, fills it from a device record each time it is shown, and
 * keeps what the user entered for the caller to read. The constructor copies the record, has
 * buildWidgets() create the sections and then stacks them in the frame's body.
 * setMultipleDevices() swaps the device section for the note and shortens the window. Input moves
 * one way: slotOk() copies the edits into the result members just before accept(), and the getters
 * return those members rather than the live edits.
 */
#include "qassignipdlg.h"

#include <setup/framework/setupcontext.h>
#include <setup/framework/setupwidgets.h>

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/colorcheckbox.h>
#include <widgets/colorlineedit.h>
#include <widgets/kitstates.h>
#include <widgets/ovcontainer.h>
#include <widgets/textcolorbutton.h>
#include <widgets/topcolumn.h>

#include <QBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QSpacerItem>

namespace {

// Pixels taken off the skin's dialog height while the note stands in for the device section.
constexpr int kSeveralDevicesShorter = 85;

// The 20 pixel side margins come back as 2 * 20 in the note's text width in buildWidgets(), so
// change both together.
QVBoxLayout *sectionLayout(QWidget *section)
{
    return UI::topColumn(section, 20, 14, 20, 14);
}

} // namespace

QAssignIpDlg::QAssignIpDlg(QWidget *parent, Qt::WindowFlags flags, const DEVICE_INFO_T *record, bool leaveEmpty)
    : SetupDialogFrame(parent, flags, tr("Assign IP Address")), m_record(MakeEmptyDeviceInfoT()),
      m_leaveEmpty(leaveEmpty)
{
    // The record is copied, so the dialog doesn't keep the caller's pointer. Without one,
    // m_hasRecord stays false and showEvent() fills in nothing.
    if (record) {
        m_record = *record;
        m_hasRecord = true;
    }
    // When the frame is not set up, the widget pointers stay null; setMultipleDevices(),
    // showEvent() and separatorRows() test for that.
    if (!isFramed() || !buildWidgets())
        return;
    QVBoxLayout *body = bodyLayout();
    body->addWidget(m_deviceSection);
    // Only the note has a stretch factor, so spare height goes to it and not to the sections
    // around it.
    body->addWidget(m_noteSection, 1);
    body->addWidget(m_settingsSection);
    body->addWidget(m_buttonBar);
    m_noteSection->hide();
    setFixedSize(m_skin->get_coordinate_size(GUI_SKIN::kSizeAssignIpWidth),
                 m_skin->get_coordinate_size(GUI_SKIN::kSizeAssignIpHeight));
}

QAssignIpDlg::~QAssignIpDlg() = default;

// Creates the sections and their contents but does not place them; the constructor adds them to
// the body. The edits and the check box must exist before the connect calls at the end.
bool QAssignIpDlg::buildWidgets()
{
    // Device information.
    m_deviceSection = new QWidget(this);
    QVBoxLayout *device = sectionLayout(m_deviceSection);
    device->addSpacing(2);
    QLabel *heading = setupui::label(tr("Device Information"), m_skin, GUI_SKIN::kFontBody,
                                     GUI_SKIN::kTextCaption, m_deviceSection);
    heading->setFixedWidth(137);
    device->addWidget(heading);
    device->addSpacing(22);
    // The order fixes the meaning of m_values: 0 model, 1 name, 2 IP, 3 MAC. showEvent() fills the
    // labels by the same indexes.
    const QString captions[4] = {tr("Model"), tr("Name"), tr("IP"), tr("MAC")};
    for (int i = 0; i < 4; ++i) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addSpacing(20);
        QLabel *caption = setupui::label(captions[i], m_skin, GUI_SKIN::kFontSmall, GUI_SKIN::kTextCaption,
                                         m_deviceSection);
        caption->setFixedWidth(70);
        row->addWidget(caption);
        row->addSpacing(20);
        m_values[i] = setupui::label(QString(), m_skin, GUI_SKIN::kFontSmall, GUI_SKIN::kTextCaptionValue,
                                     m_deviceSection);
        row->addWidget(m_values[i], 1);
        device->addLayout(row);
        device->addSpacing(18);
    }

    // Note for several devices.
    m_noteSection = new QWidget(this);
    QVBoxLayout *note = sectionLayout(m_noteSection);
    note->addSpacing(5);
    QLabel *text = setupui::label(
        tr("Run at startup from multiple ip change ip address while sequentially increasing the change.subnet, "
           "Gateway will be changes to the information entered."),
        m_skin, GUI_SKIN::kFontBody, GUI_SKIN::kTextCaption, m_noteSection);
    text->setWordWrap(true);
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The dialog's height is fixed: the note keeps room for all its lines
    // and the gap below it gives way, or its last line is cut off.
    const int textWidth = m_skin->get_coordinate_size(GUI_SKIN::kSizeAssignIpWidth) - 2 * 20 - 2;
    // Measures the wrapped text at the width left inside the margins: a skin width of 400 gives
    // 400 - 40 - 2 = 358. The 1000 is only a generous height for the measuring rectangle, not a
    // size that is applied.
    text->setMinimumHeight(
        text->fontMetrics().boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, text->text()).height());
    note->addWidget(text);
    // This gap asks for 22 pixels but may shrink when the note needs the room; the expanding
    // spacer after it takes up any surplus.
    note->addSpacerItem(new QSpacerItem(0, 22, QSizePolicy::Minimum, QSizePolicy::Preferred));
    note->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // Settings.
    m_settingsSection = new QWidget(this);
    m_settingsSection->setFixedHeight(173);
    QVBoxLayout *settings = sectionLayout(m_settingsSection);
    // Addresses of the members, so the loop can store each new edit in its own field; the order
    // must match settingCaptions.
    QColorIpEdit **edits[3] = {&m_ipEdit, &m_subnetEdit, &m_gatewayEdit};
    const QString settingCaptions[3] = {tr("IP Address"), tr("Subnet"), tr("Gateway")};
    for (int i = 0; i < 3; ++i) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->setAlignment(Qt::AlignLeft);
        QLabel *caption = setupui::label(settingCaptions[i], m_skin, GUI_SKIN::kFontSmall,
                                         GUI_SKIN::kTextCaption, m_settingsSection);
        caption->setFixedWidth(70);
        row->addWidget(caption);
        row->addSpacing(40);
        *edits[i] = new QColorIpEdit(m_settingsSection);
        setupui::styleEdit(*edits[i], m_skin, GUI_SKIN::kTextButtonEdit, 130, 34);
        row->addWidget(*edits[i]);
        // The DHCP box shares the first row with the IP address, and the loop creates it just
        // once.
        if (i == 0) {
            row->addSpacing(8);
            m_dhcpCheck = setupui::checkBox(tr("Use DHCP"), m_skin, m_context->owner, GUI_SKIN::kFontSmall,
                                            m_settingsSection);
            if (const QColor *c = m_skin->get_skin_text_color(GUI_SKIN::kTextCaption))
                m_dhcpCheck->setTextColors(*c, *c, *c, *c, *c);
            row->addWidget(m_dhcpCheck);
        }
        row->addStretch(1);
        settings->addLayout(row);
        settings->addSpacing(10);
    }
    // The box starts unticked and the edits enabled, so the slot is not needed until the state
    // first changes.
    connect(m_dhcpCheck, &QCheckBox::stateChanged, this, &QAssignIpDlg::slotUseDhcp);

    QHBoxLayout *buttons = nullptr;
    m_buttonBar = buttonBar(&buttons);
    m_okButton = setupui::textButton(tr("OK"), m_skin, m_buttonBar);
    m_cancelButton = setupui::textButton(tr("Cancel"), m_skin, m_buttonBar);
    buttons->addWidget(m_okButton);
    buttons->addSpacing(8);
    buttons->addWidget(m_cancelButton);
    connect(m_okButton, &QAbstractButton::clicked, this, &QAssignIpDlg::slotOk);
    connect(m_cancelButton, &QAbstractButton::clicked, this, &QAssignIpDlg::slotCancel);
    return true;
}

// Can be called again to switch back, since visibility and size are both set from the argument.
// With a skin height of 500, several devices give 415 and one device gives 500.
void QAssignIpDlg::setMultipleDevices(bool multiple)
{
    m_multiple = multiple;
    if (!isFramed() || !m_deviceSection)
        return;
    m_deviceSection->setVisible(!multiple);
    m_noteSection->setVisible(multiple);
    const int h = m_skin->get_coordinate_size(GUI_SKIN::kSizeAssignIpHeight);
    setFixedSize(m_skin->get_coordinate_size(GUI_SKIN::kSizeAssignIpWidth),
                 multiple ? h - kSeveralDevicesShorter : h);
}

// Runs at each show event, so showing the dialog again puts the record's non-empty settings back
// over what was typed.
void QAssignIpDlg::showEvent(QShowEvent *event)
{
    if (m_ipEdit && m_hasRecord && !m_leaveEmpty) {
        m_values[0]->setText(DeviceInfoText(m_record.modelName));
        m_values[1]->setText(DeviceInfoText(m_record.deviceName));
        m_values[2]->setText(DeviceInfoText(m_record.ipAddress));
        m_values[3]->setText(DeviceInfoText(m_record.macAddress));
        const QString ip = DeviceInfoText(m_record.ipAddress);
        const QString mask = DeviceInfoText(m_record.subnetMask);
        const QString gateway = DeviceInfoText(m_record.gateway);
        // An empty text in the record leaves the edit as it is instead of clearing it.
        if (!ip.isEmpty())
            m_ipEdit->setText(ip);
        if (!mask.isEmpty())
            m_subnetEdit->setText(mask);
        if (!gateway.isEmpty())
            m_gatewayEdit->setText(gateway);
    }
    SetupDialogFrame::showEvent(event);
}

QList<int> QAssignIpDlg::separatorRows() const
{
    if (!m_settingsSection)
        return SetupDialogFrame::separatorRows();
    // Read from the current geometry at each call, so the lines follow the sections when
    // setMultipleDevices() changes the layout.
    return {m_settingsSection->geometry().top(), m_buttonBar->geometry().top()};
}

void QAssignIpDlg::slotOk()
{
    // The results must be stored before accept(), because a caller waiting for the dialog reads
    // the getters once it has closed.
    m_ipAddress = m_ipEdit->text();
    m_subnetMask = m_subnetEdit->text();
    m_gateway = m_gatewayEdit->text();
    m_useDhcp = m_dhcpCheck->isChecked();
    accept();
}

void QAssignIpDlg::slotCancel()
{
    // Empties the three address results; the edits themselves keep their text.
    m_ipAddress.clear();
    m_subnetMask.clear();
    m_gateway.clear();
    reject();
}

void QAssignIpDlg::slotUseDhcp(int state)
{
    // Disabled edits keep their text, so slotOk() still stores addresses when DHCP is ticked;
    // callers need useDhcp() to know whether they apply.
    const bool ticked = state == Qt::Checked;
    m_ipEdit->setEnabled(!ticked);
    m_subnetEdit->setEnabled(!ticked);
    m_gatewayEdit->setEnabled(!ticked);
}
