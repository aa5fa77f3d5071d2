/*
 * Builds the dialog, drives the DevSearch object and turns its answers into table rows. A show
 * event, the search button or a change of channel leads through onSearchButton and restartSearch
 * to startSearch, and each answer then passes slotDiscovery and addSearchResult on its way to the
 * table. The two range slots keep m_rangeFrom and m_rangeTo in step with the edits, and
 * passesIpFilter reads them when an answer arrives, so rows already listed are not filtered again.
 * m_currentChannel ties the parts together: it names the search to stop and the answers to accept.
 * The menu actions work on the rows from getCheckedRows and send their requests through the same
 * DevSearch object.
 */
#include "qdiscoverydlg.h"

#include "discoverylog.h"
#include "qassignipdlg.h"
#include "qdevicetblview.h"
#include "qloginquestiondlg.h"

#include <config/globalconfig.h>
#include <devsearch/devsearch.h>
#include <setup/devices/qdeviceregistergroupdlg.h>
#include <setup/framework/setupcontext.h>
#include <setup/framework/setupwidgets.h>
#include <setup/registration/deviceprobe.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/colorcheckbox.h>
#include <widgets/colorcombobox.h>
#include <widgets/colorlineedit.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracombobox.h>
#include <widgets/kitstates.h>
#include <widgets/loaddingdlg.h>
#include <widgets/ovcontainer.h>
#include <widgets/panelseams.h>
#include <widgets/skinlook.h>
#include <widgets/titlebar.h>
#include <widgets/widgetfactory.h>

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QSpacerItem>

namespace {

// Handed to StartSearch as the search's timeout, in milliseconds.
constexpr int kSearchTimeoutMs = 3000;
constexpr int kTableHeight = 485;
// Brands whose major code is this one offer no second IP channel.
constexpr int kBrandWithoutIpV2 = 13;

// The four dot-separated parts as numbers; false with fewer than four.
bool addressParts(const QString &text, quint32 parts[4])
{
    // Parts beyond the fourth are ignored, and a part that is no number becomes 0, so "10..x.7"
    // gives 10, 0, 0, 7. No upper limit is checked here. With fewer than four parts the array is
    // left untouched, so callers must look at the result before they use it.
    const QStringList split = text.split(QLatin1Char('.'));
    if (split.size() < 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const uint value = split.at(i).trimmed().toUInt(&ok);
        parts[i] = ok ? value : 0;
    }
    return true;
}

// A complete address: four parts, each 0 to 255, none blank.
bool isCompleteAddress(const QString &text)
{
    const QStringList split = text.split(QLatin1Char('.'));
    if (split.size() != 4)
        return false;
    for (const QString &part : split) {
        bool ok = false;
        const uint value = part.trimmed().toUInt(&ok);
        if (!ok || value > 255)
            return false;
    }
    return true;
}

// A complete address in its plain form ("010.0.0.1" -> "10.0.0.1").
QString plainAddress(const QString &text)
{
    // The result of addressParts is not looked at and the array starts unset, so the text must
    // already have passed isCompleteAddress.
    quint32 parts[4];
    addressParts(text, parts);
    return QStringLiteral("%1.%2.%3.%4").arg(parts[0]).arg(parts[1]).arg(parts[2]).arg(parts[3]);
}

} // namespace

QDiscoveryDlg::QDiscoveryDlg(QWidget *parent, Qt::WindowFlags flags)
    : SetupDialogFrame(parent, flags, tr("Device Search"))
{
    // The dialog deletes itself when it closes, so it must be created with new, and a pointer to
    // it must not be used after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    // When either step fails the dialog stays without some or all of its widgets. The member
    // pointers are then still null, which is what the null checks in the slots and event handlers
    // guard against.
    if (!isFramed() || !buildWidgets())
        return;
    setFixedSize(m_skin->get_coordinate_size(GUI_SKIN::kSizeDiscoveryWidth),
                 m_skin->get_coordinate_size(GUI_SKIN::kSizeDiscoveryHeight));
}

QDiscoveryDlg::~QDiscoveryDlg()
{
    // The search object belongs to someone else and may already be gone; the QPointer is null in
    // that case and nothing is stopped.
    if (m_devSearch && m_devSearch->IsStartSearch())
        m_devSearch->StopSearch(m_currentChannel);
    // The wait notice is created without a parent, so Qt does not delete it along with this
    // dialog. Deleting a null pointer does nothing.
    delete m_loadingDialog.data();
}

bool QDiscoveryDlg::buildWidgets()
{
    QVBoxLayout *body = bodyLayout();

    // Search row.
    auto *searchRow = new QWidget(this);
    auto *search = new QHBoxLayout(searchRow);
    // In line with the table; the style's own margins would push the
    // button bar over the table's bottom.
    search->setContentsMargins(20, 0, 20, 0);
    search->setSpacing(0);
    m_channelSelector = createComboBox(2, 0, searchRow);
    if (!m_channelSelector)
        return false;
    // The skin's size is taken only when both measures are positive; otherwise the box keeps the
    // size it was created with.
    if (const GUI_SKIN::TEXT_BUTTON *info = m_skin->get_text_button_info(GUI_SKIN::kTextButtonCombo))
        if (info->width > 0 && info->height > 0)
            m_channelSelector->setFixedSize(info->width, info->height);
    // The last argument of each entry is the channel number that startSearch reads back and passes
    // to StartSearch, so these values must stay as they are even if the entries are reordered.
    m_channelSelector->addItem(QIvoraComboboxItem::Text, tr("IP Device"), 0);
    m_channelSelector->addItem(QIvoraComboboxItem::Text, tr("Onvif Device"), 1);
    // Without a configuration or brand record the v2 channel is offered; only a brand known to
    // lack it leaves the entry out.
    const CLIENT_INFO_STRUCT *brand = m_context->config ? m_context->config->getClientInfo() : nullptr;
    if (!brand || brand->brandNumber() != kBrandWithoutIpV2)
        m_channelSelector->addItem(QIvoraComboboxItem::Text, tr("IP Device v2"), 2);
    m_channelSelector->setCurrentIndex(0);
    search->addWidget(m_channelSelector);
    search->addSpacing(8);

    m_modeSelector = new UI::QColorComboBox(searchRow, m_context->owner);
    if (QFont *font = m_skin->get_font(GUI_SKIN::kFontSmall))
        m_modeSelector->setFont(*font);
    if (const GUI_SKIN::TEXT_BUTTON *info = m_skin->get_text_button_info(GUI_SKIN::kTextButtonCombo)) {
        if (info->width > 0 && info->height > 0)
            m_modeSelector->setFixedSize(info->width, info->height);
        if (info->flags & GUI_SKIN::SKIN_FLAG_COLOR_SET) {
            const QColor c4 = UI::defineColor(m_skin, GUI_SKIN::kColorRaised),
                         c10 = UI::defineColor(m_skin, GUI_SKIN::kColorGround),
                         c2 = UI::defineColor(m_skin, GUI_SKIN::kColorSelection);
            m_modeSelector->setColors(c4, c10, c2, c10, c2, UI::defineColor(m_skin, GUI_SKIN::kColorBright));
            const QColor list = UI::defineColor(m_skin, GUI_SKIN::kColorBright);
            m_modeSelector->setListColors(list, list, list, list, list);
        }
    }
    // The single entry carries 0, the value slotSearchSelectChange tests for. The box itself stays
    // hidden, but showEvent still uses it to bring up the range fields.
    m_modeSelector->addItem(tr("Auto Search"), 0);
    m_modeSelector->hide();
    search->addWidget(m_modeSelector);
    search->addSpacerItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));

    m_rangeCheck =
        setupui::checkBox(QString(), m_skin, m_context->owner, GUI_SKIN::kFontStrongCaption, searchRow);
    search->addWidget(m_rangeCheck);
    search->addSpacing(8);
    m_fromEdit = new QColorIpEdit(searchRow);
    setupui::styleEdit(m_fromEdit, m_skin, GUI_SKIN::kTextButtonEdit, 130, 34);
    // Matches the unchecked range box; slotCheckChanged enables both edits when the box is
    // checked.
    m_fromEdit->setEnabled(false);
    search->addWidget(m_fromEdit);
    m_rangeSeparator = new QLabel(QStringLiteral("~"), searchRow);
    if (const GUI_SKIN::TEXT_BUTTON *info = m_skin->get_text_button_info(GUI_SKIN::kTextButtonEdit))
        if (info->textColors)
            UI::setRoleBrush(m_rangeSeparator, QPalette::WindowText, QBrush(info->textColors->normal));
    if (QFont *font = m_skin->get_font(GUI_SKIN::kFontStrongCaption))
        m_rangeSeparator->setFont(*font);
    m_rangeSeparator->setFixedWidth(20);
    m_rangeSeparator->setAlignment(Qt::AlignCenter);
    search->addWidget(m_rangeSeparator);
    m_toEdit = new QColorIpEdit(searchRow);
    setupui::styleEdit(m_toEdit, m_skin, GUI_SKIN::kTextButtonEdit, 130, 34);
    m_toEdit->setEnabled(false);
    search->addWidget(m_toEdit);
    search->addSpacing(8);
    m_buttons[ButtonSearch] =
        createButton(6, 34, 34, QString(), GUI_SKIN::kButtonSearch, kImageButton, searchRow);
    search->addWidget(m_buttons[ButtonSearch]);
    body->addWidget(searchRow);
    body->addSpacing(8);

    // Table row.
    auto *tableRow = new QHBoxLayout;
    tableRow->setContentsMargins(20, 0, 20, 0);
    tableRow->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_table = new QDeviceTblView(this, 1, m_context->owner);
    m_table->setFixedHeight(kTableHeight);
    m_table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tableRow->addWidget(m_table);
    body->addLayout(tableRow);
    body->addSpacing(8);

    // Button bar: the count at the left.
    QHBoxLayout *buttons = nullptr;
    QWidget *bar = buttonBar(&buttons);
    m_countLabel = new QLabel(bar);
    UI::setRoleBrush(m_countLabel, QPalette::WindowText,
                     QBrush(UI::defineColor(m_skin, GUI_SKIN::kColorAccent)));
    if (QFont *font = m_skin->get_font(GUI_SKIN::kFontBody))
        m_countLabel->setFont(*font);
    // Same form as updateCount writes, so the label does not change its look with the first
    // device.
    m_countLabel->setText(QStringLiteral("0 ") + tr("items found."));
    buttons->insertWidget(0, m_countLabel);
    m_buttons[ButtonAddDevice] =
        createButton(1, 134, 34, tr("Add Device"), GUI_SKIN::kButtonPopup, kImageButton, bar);
    m_buttons[ButtonClose] = createButton(1, 134, 34, tr("Close"), GUI_SKIN::kButtonPopup, kImageButton, bar);
    buttons->addWidget(m_buttons[ButtonAddDevice]);
    buttons->addSpacing(8);
    buttons->addWidget(m_buttons[ButtonClose]);
    // The stretch takes up spare height and keeps the button bar at the bottom.
    body->addStretch(1);
    body->addWidget(bar);

    // The index serves as the button's id, so ButtonId must stay 0 to 2 without gaps, in line with
    // the cases of slotClickedMenuButton.
    for (int id = 0; id < 3; ++id)
        numberButton(m_buttons[id], id);
    // The signals are connected only after the boxes are filled and set to their first entry.
    // Connected earlier, those steps could start a search while the dialog is still being built.
    connect(m_channelSelector, &QIvoraCombobox::itemChange, this, &QDiscoveryDlg::slotDiscoverySelectChange);
    connect(m_modeSelector, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &QDiscoveryDlg::slotSearchSelectChange);
    connect(m_rangeCheck, &QCheckBox::stateChanged, this, &QDiscoveryDlg::slotCheckChanged);
    connect(m_fromEdit, &QLineEdit::textChanged, this, &QDiscoveryDlg::slotIpFilterFromTextChanged);
    connect(m_toEdit, &QLineEdit::textChanged, this, &QDiscoveryDlg::slotIpFilterToTextChanged);
    connect(m_table, &QDeviceTblView::signalPopupMenu, this, &QDiscoveryDlg::slotPopupMenu);
    return true;
}

void QDiscoveryDlg::showEvent(QShowEvent *event)
{
    SetupDialogFrame::showEvent(event);
    // Runs at each show event, so a dialog that is hidden and shown again starts over instead of
    // keeping its old results.
    if (m_modeSelector && m_modeSelector->count() > 0) {
        m_modeSelector->setCurrentIndex(0);
        // Called directly because setCurrentIndex emits nothing when entry 0 is already the
        // current one.
        slotSearchSelectChange(0);
        onSearchButton();
    }
}

void QDiscoveryDlg::paintEvent(QPaintEvent *event)
{
    // Set before the base class paints, so that each repaint shows whether the window is active at
    // that moment.
    if (m_titleBar)
        m_titleBar->setActiveState(isActiveWindow());
    SetupDialogFrame::paintEvent(event);
}

void QDiscoveryDlg::slotClickedMenuButton(int id)
{
    switch (id) {
    case ButtonSearch:
        onSearchButton();
        break;
    case ButtonAddDevice:
        registerCheckedDevices();
        break;
    case ButtonClose:
        closeWindow();
        break;
    default:
        break;
    }
}

void QDiscoveryDlg::slotSearchSelectChange(int)
{
    if (!m_modeSelector)
        return;
    if (m_modeSelector->currentData().toInt() == 0) {
        m_rangeCheck->show();
        m_fromEdit->show();
        m_toEdit->show();
        m_rangeSeparator->show();
    }
}

void QDiscoveryDlg::slotCheckChanged(int state)
{
    // Only the edits change here. The check state itself is read by passesIpFilter for each
    // answer, so a change affects devices reported from now on.
    const bool enabled = state == Qt::Checked;
    if (m_fromEdit)
        m_fromEdit->setEnabled(enabled);
    if (m_toEdit)
        m_toEdit->setEnabled(enabled);
}

void QDiscoveryDlg::slotDiscoverySelectChange()
{
    onSearchButton();
}

void QDiscoveryDlg::onSearchButton()
{
    if (!m_fromEdit || !m_toEdit)
        return;
    // A text of three dots alone is not empty: its parts count as 0, which switches the filter off
    // and still lets the search run. If either text is really empty, no search is started.
    if (!m_fromEdit->text().isEmpty() && !m_toEdit->text().isEmpty()) {
        // The order matters: the first call may raise the "to" text above "from", and the second
        // must read the text as it stands after that.
        slotIpFilterFromTextChanged(m_fromEdit->text());
        slotIpFilterToTextChanged(m_toEdit->text());
        restartSearch();
        return;
    }
    m_fromEdit->setText(QString());
    m_toEdit->setText(QString());
}

void QDiscoveryDlg::restartSearch()
{
    // The stop comes before the table is cleared and still uses the channel of the running search;
    // m_currentChannel changes only at the end of startSearch.
    if (m_devSearch && m_devSearch->IsStartSearch())
        m_devSearch->StopSearch(m_currentChannel);
    if (m_table)
        m_table->clearDevices();
    startSearch();
}

void QDiscoveryDlg::startSearch()
{
    if (!m_devSearch || !m_channelSelector)
        return;
    const CLIENT_INFO_STRUCT *brand = m_context->config ? m_context->config->getClientInfo() : nullptr;
    const quint32 brandCode = brand ? brand->brand_code : 0;
    // startSearch can also be called on its own, so it stops the old search itself; after
    // restartSearch this is a second stop.
    m_devSearch->StopSearch(m_currentChannel);
    const QIvoraComboboxItem *current = m_channelSelector->currentItemData();
    // With no current entry the search falls back to channel 0.
    const quint8 channel = current ? quint8(current->userData.toUInt()) : 0;
    m_devSearch->StartSearch(channel, kSearchTimeoutMs, 0, true, QStringLiteral("admin"),
                             DEVICE_INFO::DefaultPassword(), brandCode);
    // Changed last, because the stop above needs the old channel. From here on slotDiscovery drops
    // answers that carry another channel.
    m_currentChannel = channel;
}

bool QDiscoveryDlg::addressNumber(const QString &text, quint32 *number)
{
    quint32 parts[4];
    if (!addressParts(text, parts))
        return false;
    // Shifted as 32-bit values: a part above 255 spills into the next one,
    // as it always has.
    *number = (parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3];
    return true;
}

void QDiscoveryDlg::slotIpFilterFromTextChanged(const QString &text)
{
    if (!m_toEdit)
        return;
    const QString toText = m_toEdit->text();
    quint32 from = 0, to = 0;
    // A text with fewer than four parts leaves the last valid range in force.
    if (!addressNumber(text, &from) || !addressNumber(toText, &to))
        return;
    m_rangeFrom = from;
    m_rangeTo = to;
    if (from <= to)
        return;
    quint32 fromParts[4], toParts[4];
    addressParts(text, fromParts);
    addressParts(toText, toParts);
    for (int i = 0; i < 3; ++i)
        toParts[i] = qMax(fromParts[i], toParts[i]);
    if (toParts[3] < fromParts[3])
        toParts[3] = 255;
    const QString raised = QStringLiteral("%1.%2.%3.%4").arg(toParts[0]).arg(toParts[1]).arg(toParts[2]).arg(toParts[3]);
    {
        // The new "to" is taken here; its own slot would only repeat it.
        const QSignalBlocker block(m_toEdit);
        m_toEdit->setText(raised);
    }
    // Replaces the lower value stored above. It is read back from the edit, so the filter uses the
    // very text the user sees.
    addressNumber(m_toEdit->text(), &m_rangeTo);
}

// Unlike its counterpart this slot corrects nothing, so "to" can be typed digit by digit while it
// is still below "from". Until the range is in order passesIpFilter lets all addresses through,
// and onSearchButton puts it right before the next search.
void QDiscoveryDlg::slotIpFilterToTextChanged(const QString &text)
{
    if (!m_fromEdit)
        return;
    quint32 from = 0, to = 0;
    if (!addressNumber(m_fromEdit->text(), &from) || !addressNumber(text, &to))
        return;
    m_rangeFrom = from;
    m_rangeTo = to;
}

bool QDiscoveryDlg::passesIpFilter(const QString &address) const
{
    // isHidden asks whether the box itself was hidden; a test for visibility would also fail while
    // the whole dialog is not on screen.
    if (!m_rangeCheck || !m_rangeCheck->isChecked() || m_rangeCheck->isHidden())
        return true;
    if (m_rangeFrom == 0 || m_rangeTo == 0 || m_rangeFrom > m_rangeTo)
        return true;
    if (address.isEmpty())
        return false;
    quint32 number = 0;
    if (!addressNumber(address, &number)) {
        qCDebug(lcSetupDiscovery) << "target ip : " << address;
        return false;
    }
    // Both ends belong to the range.
    return m_rangeFrom <= number && number <= m_rangeTo;
}

void QDiscoveryDlg::slotDiscovery(DEVICE_INFO_T record)
{
    // An answer still queued from a search on another channel arrives here after the switch; the
    // channel test keeps it out of the new list.
    if (record.channel != m_currentChannel || record.valid == 0)
        return;
    // Kind 1 adds a row and kind 2 refreshes a listed one; other kinds are dropped.
    if (record.reportKind != 1 && record.reportKind != 2)
        return;
    addSearchResult(record, record.reportKind == 1);
}

void QDiscoveryDlg::addSearchResult(DEVICE_INFO_T record, bool isNew)
{
    if (!m_table)
        return;
    // Applies to channel 0 only and matches the text anywhere in the model name.
    if (m_currentChannel == 0 && DeviceInfoText(record.modelName).contains(QLatin1String("ZWQ-")))
        return;
    const QString ip = DeviceInfoText(record.ipAddress);
    const QString zeroConf = DeviceInfoText(record.zeroConfAddress);
    // One address within the range is enough. With the filter active an empty address fails, so a
    // device without a second address is judged by its first alone.
    if (!passesIpFilter(ip) && !passesIpFilter(zeroConf))
        return;
    const QString mac = DeviceInfoText(record.macAddress);
    // The MAC decides first. Only a device that reports none is compared by address with the owner
    // dialog's list, so a device with an unlisted MAC is not marked merely because its address is
    // in use there. The mark is only ever set here, never taken back.
    if (m_registeredMacs.contains(mac))
        record.registered = 1;
    else if (mac.isEmpty() && m_owner) {
        const QStringList addresses = m_owner->getDeviceAddressList();
        if (addresses.contains(ip) || (!zeroConf.isEmpty() && addresses.contains(zeroConf)))
            record.registered = 1;
    }
    if (isNew) {
        m_table->insertDiscoveredDevice(-1, record);
        updateCount();
    } else {
        // No row is added for a device that is not listed, for instance one the filter held back
        // earlier, so the count needs no update.
        m_table->addDiscoveredDevice(record);
    }
}

void QDiscoveryDlg::updateCount()
{
    if (m_countLabel)
        m_countLabel->setText(QString::number(m_table->deviceCount()) + QLatin1Char(' ') + tr("items found."));
}

// --- maintenance and IP assignment -------------------------------------------

void QDiscoveryDlg::slotPopupMenu(int id)
{
    // The numbers are the values of QDeviceTblView::MenuId and must be changed together with it.
    switch (id) {
    case 0:
        registerCheckedDevices();
        break;
    case 2:
        assignIpAddresses();
        break;
    case 11:
        requestReset();
        break;
    case 12:
        requestReboot();
        break;
    case 13:
        requestFactoryDefault();
        break;
    default:
        break;
    }
}

void QDiscoveryDlg::slotExitLoadDialog()
{
    m_running = false;
    // Takes effect in runMaintenance, which looks at the flag before each device; a request
    // already sent is not called back.
    m_cancel = true;
}

void QDiscoveryDlg::requestReset()
{
    runMaintenance(MaintenanceReset);
}

void QDiscoveryDlg::requestReboot()
{
    runMaintenance(MaintenanceReboot);
}

void QDiscoveryDlg::requestFactoryDefault()
{
    runMaintenance(MaintenanceFactoryDefault);
}

_CONNECTION_INFO_T QDiscoveryDlg::connectionOf(const DEVICE_INFO_T &record, bool maintenance,
                                               const QString &loginId, const QString &password) const
{
    // The second argument is true only for maintenance on channel 2; assigning addresses passes
    // false on each channel.
    return deviceprobe::foundConnection(record, maintenance && record.channel == 2, loginId, password);
}

void QDiscoveryDlg::askLogin(const DEVICE_INFO_T &first, QString *loginId, QString *password)
{
    // On other channels the caller's default login stays as it is and the search keeps running.
    if (first.channel != 1)
        return;
    auto *question = new QLoginQuestionDlg(nullptr);
    ORVALITEV2::seams::runModal(question);
    *loginId = question->loginId();
    *password = question->password();
    // The question has no parent and must be deleted here, after both texts have been read from
    // it.
    delete question;
    if (m_devSearch)
        m_devSearch->StopSearch(m_currentChannel);
}

void QDiscoveryDlg::runMaintenance(Maintenance kind)
{
    QString loginId = QStringLiteral("admin");
    QString password = DEVICE_INFO::DefaultPassword();
    if (!m_devSearch || !m_table)
        return;
    const QModelIndexList rows = m_table->getCheckedRows();
    if (rows.isEmpty())
        return;
    // The wait notice of each kind, in the order of Maintenance.
    static const char *const kWaitTexts[] = {QT_TR_NOOP("Reset device(s) %1 / %2"),
                                             QT_TR_NOOP("Restart device(s) %1 / %2"),
                                             QT_TR_NOOP("Default device(s) %1 / %2")};
    // The table holds the untranslated texts; tr() looks up the current language at each run.
    const QString waitText = tr(kWaitTexts[kind]);

    for (int i = 0; i < rows.size(); ++i) {
        // The loop blocks the GUI thread, so a click on the notice's close button is only
        // delivered here, just before the flag is tested.
        QCoreApplication::processEvents();
        if (m_cancel)
            break;
        const DEVICE_INFO_T record = m_table->getDeviceInfo(rows.at(i));
        // Asked once, for the first device; the same login then goes to all the others.
        if (i == 0)
            askLogin(record, &loginId, &password);
        const _CONNECTION_INFO_T connection = connectionOf(record, true, loginId, password);
        // Created in the first round only, after the login question, so the two are not on screen
        // together. For three devices the text starts as "0 / 3".
        if (!m_loadingDialog) {
            m_loadingDialog = new QLoaddingDlg(waitText.arg(0).arg(rows.size()), nullptr, m_context->owner);
            m_loadingDialog->setModal(true);
            m_loadingDialog->setCloseButtonHidden(false);
            connect(m_loadingDialog.data(), &QLoaddingDlg::signalExitLoading, this,
                    &QDiscoveryDlg::slotExitLoadDialog);
            m_loadingDialog->show();
            // Lets the notice appear before the first request is sent.
            QCoreApplication::processEvents();
        }
        switch (kind) {
        case MaintenanceReset:
            m_devSearch->RequestReset(connection, record.channel);
            break;
        case MaintenanceReboot:
            m_devSearch->RequestReboot(connection, record.channel);
            break;
        case MaintenanceFactoryDefault:
            m_devSearch->RequestFactoryDefault(connection, record.channel);
            break;
        }
    }
    if (m_loadingDialog) {
        m_cancel = false;
        m_loadingDialog->slotClickedButton();
        // Deleting the notice also clears the QPointer, so the next run creates a new one with its
        // own text.
        delete m_loadingDialog.data();
    }
}

void QDiscoveryDlg::assignIpAddresses()
{
    QString loginId = QStringLiteral("admin");
    QString password = DEVICE_INFO::DefaultPassword();
    if (!m_devSearch || !m_table)
        return;
    const QModelIndexList rows = m_table->getCheckedRows();
    const bool several = rows.size() > 1;
    QString ipAddress, subnet, gateway;
    // Filled in the first round before it is used; later rounds only add to its last part.
    quint32 base[4] = {};
    int assigned = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const DEVICE_INFO_T record = m_table->getDeviceInfo(rows.at(i));
        if (i == 0) {
            // The dialog gets the address of the local record, so it must be deleted before this
            // round ends, as happens below.
            auto *dialog = new QAssignIpDlg(nullptr, Qt::WindowFlags(), &record, false);
            dialog->setMultipleDevices(several);
            ORVALITEV2::seams::runModal(dialog);
            ipAddress = dialog->getIpAddress();
            subnet = dialog->getSubnetMask();
            gateway = dialog->getGateway();
            const bool dhcp = dialog->useDhcp();
            delete dialog;
            // The edits always hold four parts: a blank part or one above
            // 255 is as good as no address.
            const bool complete =
                isCompleteAddress(ipAddress) && isCompleteAddress(subnet) && isCompleteAddress(gateway);
            // Leaves before the login question, so an incomplete entry sends nothing to any
            // device.
            if (!dhcp && !complete)
                return;
            askLogin(record, &loginId, &password);
            // How a device is to be told to use DHCP is not known.
            if (dhcp)
                return;
            addressParts(ipAddress, base);
        }
        // A last part past 255 is no address: that device and the rest go
        // without.
        if (base[3] + quint32(assigned) > 255)
            return;
        const QString address =
            QStringLiteral("%1.%2.%3.%4").arg(base[0]).arg(base[1]).arg(base[2]).arg(base[3] + quint32(assigned));
        ++assigned;
        const _CONNECTION_INFO_T connection = connectionOf(record, false, loginId, password);
        m_devSearch->RequestAssignIp(connection, address, plainAddress(subnet), plainAddress(gateway), record.channel);
    }
}
