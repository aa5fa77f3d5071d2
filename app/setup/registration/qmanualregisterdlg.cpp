/*
 * Collects the connection data of one recorder or camera and hands it on as a device record.
 * setDeviceInfo must run first: it sets up m_record, which the Test, Load and OK paths work on.
 * arrangeForm fits the form to the chosen device family, applyForm copies the form into m_record,
 * and the checks and the device query then read that record. Network waits go through
 * waitOnWorker, which runs them on a second thread while a local event loop keeps the window
 * alive; m_busy marks that time. OK ends in signalDeviceRegister or signalDeviceModify with the
 * record and the check's status.
 */
#include "qmanualregisterdlg.h"

#include "devicerecord.h"
#include "deviceprobe.h"
#include "dvrnslookup.h"
#include "registrationlog.h"

#include <common/httprequest.h>
#include <config/globalconfig.h>
#include <devsearch/devsearch.h>
#include <devsearch/qdeviceinfo.h>
#include <session/pdimanage.h>
#include <setup/framework/setupcontext.h>
#include <setup/framework/setupwidgets.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/colorcheckbox.h>
#include <widgets/colorlineedit.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoralineedit.h>
#include <widgets/kitstates.h>
#include <widgets/loaddingdlg.h>
#include <widgets/ovcontainer.h>
#include <widgets/panelseams.h>
#include <widgets/topcolumn.h>
#include <widgets/widgetfactory.h>

#include <QBoxLayout>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QSpacerItem>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <memory>

namespace {

// Bounds one connection wait and the whole reply wait in askDvrns, and is also the timeout given
// to the page request and to the ONVIF query.
constexpr int kCheckTimeoutMs = 3000;
constexpr int kLoadTimeoutMs = 5000;
// The first connection wait and up to ten more.
constexpr int kDvrnsConnectWaits = 11;
// This brand gets no "Recorder Type A" entry in the family list, and applyForm gives its Type B
// devices another default model name.
constexpr int kBrandWithoutRecorderA = 4;
constexpr int kBrandWithRecorderC = 13;
// Upper limit for recorders that are not SDK types: a count of 64 is stored as 32 by
// registerDevice and loadDeviceInfo.
constexpr int kMaxRecorderChannels = 32;

// Status values of the connection check.
constexpr int kStatusOk = 0;
// The device search's own status is cast to int and used side by side with these values in
// checkOnvifConnection and loadDeviceInfo, so the numbers must stay equal to those of
// _RT_DEVICEINFO.
constexpr int kStatusUnreachable = 102;
constexpr int kStatusLoginRefused = 103;
constexpr int kStatusNotSupported = 107;
constexpr int kStatusDvrnsFailed = 108;
constexpr int kStatusOther = 109;
constexpr int kStatusCertificateChanged = 110;

// Device types of the families (device type codes of the records).
constexpr int kTypeZelkorCamera = 2;
constexpr int kTypeOnvifCamera = 3;
constexpr int kTypeZelkorNvr = 4;
constexpr int kTypeNvr = 6;
constexpr int kTypeIdis = 11;
constexpr int kTypeX4 = 13;
// checkConnection accepts this type without a probe, as it does kTypeX4, but familyOfDeviceType
// sorts it with the NVR cameras.
constexpr int kTypeX4Other = 14;
constexpr int kTypeSdkNvr = 15;
// applyForm picks this type for a Type B device with exactly one channel; any other count gives
// kTypeSdkNvr.
constexpr int kTypeSdkCamera = 17;

// Without a configuration or client info the result is 0, which equals neither brand constant: the
// family list then offers Type A and leaves out Type C.
int brandMajorCode()
{
    const SetupContext *context = SetupContext::instance();
    const CLIENT_INFO_STRUCT *brand = context->config ? context->config->getClientInfo() : nullptr;
    return brand ? brand->brandNumber() : 0;
}

// A port number as typed; anything but 0 to 65535 in decimal gives 0, so a
// typed 70000 never wraps into another port.
int portNumber(const QString &text)
{
    bool ok = false;
    // An empty field or text such as "abc" leaves ok false and so gives 0 as well; callers cannot
    // tell that from a typed 0.
    const uint value = text.trimmed().toUInt(&ok, 10);
    return ok && value <= 65535 ? int(value) : 0;
}

// The layout belongs to the returned widget; the row pointer only lets the caller fill it. A
// fixedHeight of 0 or less leaves the height to the layout.
QWidget *rowWidget(QWidget *parent, int fixedHeight, const QMargins &margins, QHBoxLayout **row)
{
    auto *w = new QWidget(parent);
    if (fixedHeight > 0)
        w->setFixedHeight(fixedHeight);
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignLeft);
    *row = layout;
    return w;
}

QVBoxLayout *groupLayout(QWidget *group)
{
    return UI::topColumn(group, 20, 8, 20, 0);
}

// The row has no parent until it is added to another layout, so the caller has to add it, which
// also passes on its ownership.
QHBoxLayout *plainRow()
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->setAlignment(Qt::AlignLeft);
    return row;
}

// A caption, the gap every caption keeps, and its field.
void addField(QHBoxLayout *row, QWidget *caption, QWidget *field)
{
    row->addWidget(caption);
    row->addSpacing(16);
    row->addWidget(field);
}

QHBoxLayout *fieldRow(QWidget *caption, QWidget *field)
{
    QHBoxLayout *row = plainRow();
    addField(row, caption, field);
    return row;
}

// A row that can be hidden on its own: one caption and field on a widget of the group.
QWidget *fieldRowWidget(QWidget *group, int fixedHeight, QWidget *caption, QWidget *field)
{
    QHBoxLayout *row = nullptr;
    // The gap of 8 is a margin inside the widget, so it disappears together with a hidden row. A
    // field 34 high plus this gap makes the 42 that the callers pass.
    QWidget *w = rowWidget(group, fixedHeight, QMargins(0, 0, 0, 8), &row);
    addField(row, caption, field);
    return w;
}

// The gap is a separate item of the group and stays even if the widgets of the row are hidden;
// rows that come and go as a whole use fieldRowWidget instead.
void addRow(QVBoxLayout *group, QLayout *row, int gapBelow)
{
    group->addLayout(row);
    group->addSpacing(gapBelow);
}

} // namespace

// If building fails, the constructor stops early and leaves a partly built form. That is why later
// methods test m_family, m_name or m_record before they use the form.
QManualRegisterDlg::QManualRegisterDlg(QWidget *parent, Qt::WindowFlags flags, bool modify)
    : SetupDialogFrame(parent, flags, modify ? tr("Modify device") : tr("Add device"))
    , m_modify(modify)
{
    setAttribute(Qt::WA_DeleteOnClose);
    if (!isFramed() || !buildWidgets())
        return;
    setMinimumWidth(m_skin->get_coordinate_size(GUI_SKIN::kSizeManualRegisterWidth));
    resize(m_skin->get_coordinate_size(GUI_SKIN::kSizeManualRegisterWidth),
           m_skin->get_coordinate_size(GUI_SKIN::kSizeManualRegisterHeight));
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    // fillLists chose index 0 before it connected the signal, so the layout is also asked for
    // directly. Should itemChange fire here as well, the second call finds m_layoutFamily already
    // equal and returns.
    m_family->setCurrentIndex(0);
    slotDeviceTypeChanged();
}

QManualRegisterDlg::~QManualRegisterDlg()
{
    // The notice is created on first use, so the pointer may still be null here; deleting null
    // does nothing.
    delete m_waitNotice.data();
}

// Buttons and fields come first because the layout steps only place widgets that exist. The
// recorder group is the one layout step that can fail, since it creates the radio boxes itself.
bool QManualRegisterDlg::buildWidgets()
{
    if (!buildButtons() || !buildFields())
        return false;
    fillLists();

    QVBoxLayout *body = bodyLayout();
    // The index is the group's meaning everywhere else: 0 device, 1 streams, 2 recorder settings,
    // 3 login, 4 buttons. arrangeForm and separatorRows rely on this order.
    for (int i = 0; i < 5; ++i)
        m_groups[i] = new QWidget(this);
    layoutDeviceGroup();
    layoutStreamGroup();
    if (!layoutRecorderGroup())
        return false;
    layoutLoginGroup();
    layoutButtonGroup();
    for (QWidget *group : m_groups)
        body->addWidget(group);
    body->addStretch(1);
    return true;
}

// The position in these four arrays is also the button's id, so the order has to match ButtonTest,
// ButtonLoad, ButtonOk and ButtonCancel as the layout and slotClickedMenuButton use them.
bool QManualRegisterDlg::buildButtons()
{
    const QString names[4] = {tr("Test Connection"), tr("Load"), tr("OK"), tr("Cancel")};
    const int types[4] = {1, 4, 1, 1};
    const int widths[4] = {134, 118, 134, 134};
    const quint32 images[4] = {GUI_SKIN::kButtonPopup, GUI_SKIN::kButtonSetupLoad, GUI_SKIN::kButtonPopup,
                                GUI_SKIN::kButtonPopup};
    for (int id = 0; id < 4; ++id) {
        m_buttons[id] = createButton(types[id], widths[id], 34, names[id], images[id], kImageButton, this);
        if (!m_buttons[id])
            return false;
        numberButton(m_buttons[id], id);
    }
    return true;
}

// With the usual width of 100 and the gap of 16 from addField, fields start at the same column in
// each row.
QLabel *QManualRegisterDlg::fieldLabel(const QString &text, int width)
{
    QLabel *l = setupui::label(text, m_skin, GUI_SKIN::kFontSmall, GUI_SKIN::kTextSectionSelected, this);
    l->setFixedWidth(width);
    return l;
}

bool QManualRegisterDlg::buildFields()
{
    // A width of 0 fixes the height alone, so the field can stretch over the rest of its row.
    auto edit = [this](int width) {
        QIvoraLineEdit *e = createLineEdit(4, QString(), this);
        if (width > 0)
            e->setFixedSize(width, 34);
        else
            e->setFixedHeight(34);
        return e;
    };
    // A failed creation passes through as null and is caught by the joint test below.
    auto combo = [this](int width) {
        QIvoraCombobox *c = createComboBox(0, 0, this);
        if (c)
            c->setFixedSize(width, 34);
        return c;
    };

    m_family = combo(380);
    m_protocol = combo(120);
    m_highStream = combo(120);
    m_lowStream = combo(120);
    m_channel = combo(120);
    if (!m_family || !m_protocol || !m_highStream || !m_lowStream || !m_channel)
        return false;
    m_name = edit(0);
    m_address = edit(150);
    m_setupPort = edit(92);
    m_videoPort = edit(90);
    m_onvifUri = edit(0);
    m_searchPort = edit(92);
    m_dvrnsUser = edit(0);
    m_loginId = edit(0);
    m_password = edit(0);
    m_password->setEchoMode(QLineEdit::Password);
    // Digits only, 0 to 65535: a port field never holds what a port cannot.
    const QRegularExpression portPattern(
        QStringLiteral("^(6553[0-5]|655[0-2]\\d|65[0-4]\\d{2}|6[0-4]\\d{3}|[1-5]\\d{4}|\\d{1,4})?$"));
    // A validator limits what is typed, not what setText puts in, and it accepts an empty field.
    // applyForm therefore still reads ports through portNumber, where empty becomes 0. Each
    // validator is a child of its field and is freed with it.
    for (QIvoraLineEdit *port : {m_setupPort, m_videoPort, m_searchPort})
        port->setValidator(new QRegularExpressionValidator(portPattern, port));

    m_ssl = setupui::checkBox(QStringLiteral("SSL"), m_skin, m_context->owner, GUI_SKIN::kFontSmall, this);
    m_ssl->setFixedSize(49, 20);
    // clicked comes from the operator's own action and not from setChecked, so filling the form
    // from a record does not set this flag.
    connect(m_ssl, &QAbstractButton::clicked, this, [this] { m_sslClicked = true; });
    m_useDvrns = setupui::checkBox(QString(), m_skin, m_context->owner, GUI_SKIN::kFontSmall, this);
    m_useDvrns->setFixedSize(20, 20);
    // Unlike clicked, stateChanged also follows setChecked, so loading a record that uses DVRNS
    // disables the address field too.
    connect(m_useDvrns, &QCheckBox::stateChanged, this, &QManualRegisterDlg::slotDvrnsStateChanged);

    // One field serves both the DVRNS ID and the P2P peer ID; sltSdkMidRadioSelected changes its
    // caption and applyForm stores the text according to the chosen radio box.
    m_idEdit = new QColorLineEdit(this);
    setupui::styleEdit(m_idEdit, m_skin, GUI_SKIN::kTextButtonEdit, 0, 34);
    // Full row width, fixed height.
    m_idEdit->setMinimumWidth(0);
    m_idEdit->setMaximumWidth(QWIDGETSIZE_MAX);
    m_idEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return true;
}

// The lists are filled before their signals are connected, so the filling does not run the slots
// on a form that has not been laid out. FamilyNrs gets no entry here; such a device is shown with
// nothing selected, and currentFamily then falls back to m_layoutFamily.
void QManualRegisterDlg::fillLists()
{
    const int major = brandMajorCode();
    m_family->addItem(QIvoraComboboxItem::Text, tr("Recorder"), FamilyRecorder, FamilyRecorder);
    m_family->addItem(QIvoraComboboxItem::Text, tr("IP Camera"), FamilyIpCamera, FamilyIpCamera);
    m_family->addItem(QIvoraComboboxItem::Text, tr("Onvif Camera"), FamilyOnvifCamera, FamilyOnvifCamera);
    // Leaving out an entry moves the following ones up, so list positions do not stand for
    // families. Apart from the first entry, selection goes by setCurrentValue, and the family is
    // read from the item's value.
    if (major != kBrandWithoutRecorderA)
        m_family->addItem(QIvoraComboboxItem::Text, tr("Recorder Type A"), FamilyRecorderA, FamilyRecorderA);
    // A channel of an NVR can be edited here but not added by hand, so the entry exists in modify
    // mode alone.
    if (m_modify)
        m_family->addItem(QIvoraComboboxItem::Text, tr("NVR Camera"), FamilyNvrCamera, FamilyNvrCamera);
    m_family->addItem(QIvoraComboboxItem::Text, tr("Recorder Type B"), FamilyRecorderB, FamilyRecorderB);
    if (major == kBrandWithRecorderC)
        m_family->addItem(QIvoraComboboxItem::Text, tr("Recorder Type C"), FamilyRecorderC, FamilyRecorderC);
    m_family->setCurrentIndex(0);
    // The values 2 and 3 are what applyForm stores as the protocol type. arrangeForm selects HTTP
    // by its position 1, so the order of these two lines matters.
    m_protocol->addItem(QIvoraComboboxItem::Text, QStringLiteral("TCP"), 2, 2);
    m_protocol->addItem(QIvoraComboboxItem::Text, QStringLiteral("HTTP"), 3, 3);
    fillStreams(4);
    fillChannels({1, 4, 8, 16, 32, 64}, 1);

    connect(m_family, &QIvoraCombobox::itemChange, this, &QManualRegisterDlg::slotDeviceTypeChanged);
    connect(m_protocol, &QIvoraCombobox::itemChange, this, &QManualRegisterDlg::slotConnectProtocolChanged);
    connect(m_highStream, &QIvoraCombobox::itemChange, this, &QManualRegisterDlg::slotHighStreamChanged);
    connect(m_lowStream, &QIvoraCombobox::itemChange, this, &QManualRegisterDlg::slotLowStreamChanged);
    connect(m_channel, &QIvoraCombobox::itemChange, this, &QManualRegisterDlg::slotNvrChannelChanged);
    // The family follows from the stored device type and cannot be changed on an existing device.
    if (m_modify)
        m_family->setEnabled(false);
}

// Family, name, address, ports, ONVIF address.
void QManualRegisterDlg::layoutDeviceGroup()
{
    QVBoxLayout *g = groupLayout(m_groups[0]);
    addRow(g, fieldRow(fieldLabel(tr("Device Type"), 100), m_family), 8);
    addRow(g, fieldRow(fieldLabel(tr("Name"), 100), m_name), 8);
    m_addressLabel = fieldLabel(tr("Address"), 100);
    QHBoxLayout *row = fieldRow(m_addressLabel, m_address);
    row->addSpacing(8);
    row->addWidget(m_buttons[ButtonLoad]);
    row->addStretch(1);
    addRow(g, row, 8);
    m_setupPortLabel = fieldLabel(tr("Setup Port"), 100);
    row = fieldRow(m_setupPortLabel, m_setupPort);
    row->addSpacing(8);
    row->addWidget(m_ssl);
    row->addStretch(1);
    m_videoPortLabel = fieldLabel(tr("Video Port"), 67);
    addField(row, m_videoPortLabel, m_videoPort);
    addRow(g, row, 8);
    m_onvifRow = fieldRowWidget(m_groups[0], 42, fieldLabel(tr("Onvif Service URI"), 100), m_onvifUri);
    g->addWidget(m_onvifRow);
}

// Protocol and streams.
void QManualRegisterDlg::layoutStreamGroup()
{
    QVBoxLayout *g = groupLayout(m_groups[1]);
    addRow(g, fieldRow(fieldLabel(tr("Protocol"), 100), m_protocol), 12);
    QHBoxLayout *row = fieldRow(fieldLabel(tr("High Stream"), 100), m_highStream);
    row->addSpacing(36);
    addField(row, fieldLabel(tr("Low Stream"), 88), m_lowStream);
    addRow(g, row, 8);
}

// Recorder settings.
bool QManualRegisterDlg::layoutRecorderGroup()
{
    QVBoxLayout *g = groupLayout(m_groups[2]);
    m_searchRow = fieldRowWidget(m_groups[2], 42, fieldLabel(tr("Search Port"), 100), m_searchPort);
    g->addWidget(m_searchRow);
    m_channelRow = fieldRowWidget(m_groups[2], 42, fieldLabel(tr("Channel"), 100), m_channel);
    g->addWidget(m_channelRow);
    m_useDvrnsRow = fieldRowWidget(m_groups[2], 40, fieldLabel(tr("Use DVRNS"), 100), m_useDvrns);
    g->addWidget(m_useDvrnsRow);
    m_dvrnsUserRow = fieldRowWidget(m_groups[2], 42, fieldLabel(tr("DVRNS User ID"), 100), m_dvrnsUser);
    g->addWidget(m_dvrnsUserRow);

    m_connectionBlock = new QWidget(m_groups[2]);
    m_connectionBlock->setFixedHeight(84);
    auto *block = new QVBoxLayout(m_connectionBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(0);
    QHBoxLayout *row = plainRow();
    QLabel *typeLabel = setupui::label(tr("Connection Type"), m_skin, GUI_SKIN::kFontConnectionCaption,
                                       GUI_SKIN::kTextSectionSelected, m_connectionBlock);
    typeLabel->setFixedWidth(100);
    row->addWidget(typeLabel);
    row->addSpacing(16);
    const QString radioNames[3] = {tr("Not Use"), tr("DVRNS"), tr("P2P")};
    // The radio box's index is the connection type: connectionType returns it as it is, so the
    // names must stay in the order of ConnectionNone, ConnectionDvrns and ConnectionP2p.
    for (int i = 0; i < 3; ++i) {
        m_radios[i] = createRadioBox(1, radioNames[i], m_connectionBlock);
        if (!m_radios[i])
            return false;
        if (i > 0)
            row->addSpacing(8);
        row->addWidget(m_radios[i]);
        // The three boxes share one slot, which finds out through sender() which of them was
        // chosen.
        connect(m_radios[i], &QIvoraToggleBox::sigSelectChange, this,
                &QManualRegisterDlg::sltSdkMidRadioSelected);
    }
    addRow(block, row, 8);
    m_idLabel = setupui::label(QString(), m_skin, GUI_SKIN::kFontConnectionCaption,
                               GUI_SKIN::kTextSectionSelected, m_connectionBlock);
    m_idLabel->setFixedWidth(100);
    block->addLayout(fieldRow(m_idLabel, m_idEdit));
    g->addWidget(m_connectionBlock);
    // This runs the slot at once, so it has to wait until the three boxes, m_idLabel and m_idEdit
    // exist; the slot uses them without a null test.
    selectConnectionType(ConnectionNone);
    return true;
}

// Login.
void QManualRegisterDlg::layoutLoginGroup()
{
    QVBoxLayout *g = groupLayout(m_groups[3]);
    addRow(g, fieldRow(fieldLabel(tr("Login ID"), 100), m_loginId), 8);
    addRow(g, fieldRow(fieldLabel(tr("Password"), 100), m_password), 8);
}

// Buttons.
void QManualRegisterDlg::layoutButtonGroup()
{
    QVBoxLayout *g = groupLayout(m_groups[4]);
    QHBoxLayout *row = plainRow();
    row->setContentsMargins(0, 1, 0, 0);
    row->addWidget(m_buttons[ButtonTest]);
    row->addStretch(1);
    row->addWidget(m_buttons[ButtonOk]);
    row->addSpacing(8);
    row->addWidget(m_buttons[ButtonCancel]);
    addRow(g, row, 8);
}

// Replaces the list and selects the given count. After a load or in modify mode the list holds
// just the device's own count, which applyForm then writes back unchanged.
void QManualRegisterDlg::fillChannels(const QList<int> &counts, int selected)
{
    m_channel->clear();
    // The first entry is the fallback for a count that is not in the list. For {1, 4, 8, 16, 32} a
    // selected 4 gives index 1, while 64 would stay at index 0.
    int index = 0;
    for (int i = 0; i < counts.size(); ++i) {
        m_channel->addItem(QIvoraComboboxItem::Text, QString::number(counts.at(i)), counts.at(i), counts.at(i));
        if (counts.at(i) == selected)
            index = i;
    }
    m_channel->setCurrentIndex(index);
}

// Texts count from 1 and values from 0, so "Stream1" stores 0, and position and value are the same
// number. More than four streams are cut to four; a count of 0 leaves both lists empty, which
// applyForm allows for. Nothing is selected here, so callers set the index afterwards.
void QManualRegisterDlg::fillStreams(int count)
{
    m_highStream->clear();
    m_lowStream->clear();
    for (int i = 0; i < qMin(count, 4); ++i) {
        const QString text = QStringLiteral("Stream%1").arg(i + 1);
        m_highStream->addItem(QIvoraComboboxItem::Text, text, i, i);
        m_lowStream->addItem(QIvoraComboboxItem::Text, text, i, i);
    }
}

// Nothing is selected when the device's family has no entry in the list, as with an NRS recorder.
// The family last laid out then answers.
int QManualRegisterDlg::currentFamily() const
{
    const QIvoraComboboxItem *item = m_family ? m_family->currentItemData() : nullptr;
    return item ? item->value : m_layoutFamily;
}

// With no box checked, or with boxes not yet created, the answer is ConnectionNone.
int QManualRegisterDlg::connectionType() const
{
    for (int i = 0; i < 3; ++i)
        if (m_radios[i] && m_radios[i]->isChecked())
            return i;
    return ConnectionNone;
}

// Gives the top edges of the groups below the first one. isVisibleTo(this) asks whether a group
// would show along with the dialog, so the stream and recorder groups are judged correctly before
// the dialog itself is on screen.
QList<int> QManualRegisterDlg::separatorRows() const
{
    QList<int> rows;
    for (int i = 1; i < 5; ++i)
        if (m_groups[i] && (i > 2 || m_groups[i]->isVisibleTo(this)))
            rows << m_groups[i]->y();
    return rows;
}

// Choosing the family that is already laid out must change nothing: arrangeForm would refill the
// channel list and, for a new device, put the default ports over those already typed.
void QManualRegisterDlg::slotDeviceTypeChanged()
{
    const QIvoraComboboxItem *item = m_family ? m_family->currentItemData() : nullptr;
    if (!item || item->value == m_layoutFamily)
        return;
    arrangeForm(item->value);
}

// Shows the rows that belong to a family and sets its channel list, group height and default
// ports. Values from a record have to be set after this call, because it replaces the channel list
// and the protocol selection.
void QManualRegisterDlg::arrangeForm(int family)
{
    // Stored before any widget changes, so that currentFamily can answer for a family without a
    // list entry and a repeated change signal is ignored.
    m_layoutFamily = family;
    const bool recorderGroup = family == FamilyRecorder || family == FamilyNrs || family == FamilyRecorderA
                               || family == FamilyRecorderB || family == FamilyRecorderC;
    const bool camera = family == FamilyIpCamera || family == FamilyOnvifCamera;
    const bool nvrCamera = family == FamilyNvrCamera;

    m_groups[1]->setVisible(camera);
    m_groups[2]->setVisible(recorderGroup);
    m_groups[3]->setVisible(!nvrCamera);
    m_onvifRow->setVisible(family == FamilyOnvifCamera);
    m_searchRow->setVisible(family == FamilyRecorderA || family == FamilyRecorderC);
    m_useDvrnsRow->setVisible(family == FamilyRecorder);
    m_dvrnsUserRow->setVisible(family == FamilyRecorder);
    m_connectionBlock->setVisible(family == FamilyRecorderB);
    // The list holds labels, edits and a check box; naming the element type gives them the common
    // QWidget pointer that the compiler would not deduce.
    for (QWidget *w : std::initializer_list<QWidget *>{m_addressLabel, m_address, m_setupPortLabel, m_setupPort,
                                                        m_videoPortLabel, m_videoPort, m_ssl})
        w->setVisible(!nvrCamera);

    if (!nvrCamera) {
        const bool load = family != FamilyRecorderA && family != FamilyRecorderC;
        m_buttons[ButtonLoad]->setVisible(load);
        // This compares by the order of the enumerators, so the place a new family takes in the
        // enum decides whether it gets the test button.
        m_buttons[ButtonTest]->setVisible(family <= FamilyNrs);
        // Position 1 is HTTP. Cameras may switch to TCP; for the other families the box is locked,
        // but applyForm still stores its value.
        m_protocol->setCurrentIndex(1);
        m_protocol->setEnabled(camera);
        // A plain recorder's address can be typed only while DVRNS is unticked; the other families
        // reached here get an enabled field. Type B has radio boxes instead of the tick box, so
        // its address field is left as it is.
        if (family != FamilyRecorderB)
            m_address->setEnabled(family != FamilyRecorder || !m_useDvrns->isChecked());
    } else {
        m_buttons[ButtonTest]->setVisible(false);
    }

    // A null entry means that this family leaves the port field as it stands.
    struct Defaults {
        const char *setup, *video, *search;
    };
    Defaults defaults{nullptr, nullptr, nullptr};
    // The recorder group has a fixed height per family, so a change to the rows shown above needs
    // a matching height here.
    switch (family) {
    case FamilyRecorder:
        m_groups[2]->setFixedHeight(124);
        fillChannels({1, 4, 8, 16, 32}, 4);
        defaults = {"80", "9350", nullptr};
        break;
    case FamilyIpCamera:
    case FamilyOnvifCamera:
        defaults = {"80", "554", nullptr};
        break;
    case FamilyNrs:
        m_groups[2]->setFixedHeight(50);
        fillChannels({1, 4, 16, 32}, 1);
        defaults = {"80", "9350", nullptr};
        break;
    case FamilyRecorderA:
        m_groups[2]->setFixedHeight(92);
        fillChannels({1, 4, 8, 16, 32}, 1);
        defaults = {"12088", "8016", "8016"};
        break;
    case FamilyRecorderB:
        m_groups[2]->setFixedHeight(124);
        fillChannels({1, 4, 8, 16, 32, 64}, 1);
        defaults = {"9350", "9350", nullptr};
        break;
    case FamilyRecorderC:
        m_groups[2]->setFixedHeight(92);
        fillChannels({1, 4, 8, 16, 32}, 1);
        defaults = {"80", "8000", "8000"};
        break;
    default:
        break;
    }
    // A stored device keeps its own ports; the defaults are for new devices.
    if (!m_modify) {
        if (defaults.setup)
            m_setupPort->setText(QLatin1String(defaults.setup));
        if (defaults.video)
            m_videoPort->setText(QLatin1String(defaults.video));
        if (defaults.search)
            m_searchPort->setText(QLatin1String(defaults.search));
    }
    // Rows have appeared or gone, so the dialog takes its new preferred size.
    adjustSize();
    update();
}

// State 0 is unticked. With DVRNS on, the address comes from the lookup and is not typed.
void QManualRegisterDlg::slotDvrnsStateChanged(int state)
{
    m_address->setEnabled(state == 0);
}

// Keeps the three boxes exclusive by hand and fits the ID row to the choice. It depends on
// sender(): a plain call finds no box and returns without effect, which is why
// selectConnectionType emits the signal.
void QManualRegisterDlg::sltSdkMidRadioSelected(bool bSelected)
{
    auto *from = qobject_cast<QIvoraRadioBox *>(sender());
    int type = -1;
    for (int i = 0; i < 3; ++i)
        if (m_radios[i] == from)
            type = i;
    if (type < 0)
        return;
    for (int i = 0; i < 3; ++i)
        if (i != type)
            m_radios[i]->setChecked(false);
    switch (type) {
    case ConnectionNone:
        // The hidden field keeps its text, but that does no harm to the record: for ConnectionNone
        // applyForm stores empty IDs whatever the field holds.
        m_idLabel->clear();
        m_idEdit->setEnabled(false);
        m_idEdit->hide();
        break;
    case ConnectionDvrns:
        m_idLabel->setText(tr("DVRNS ID"));
        m_idEdit->setEnabled(true);
        m_idEdit->show();
        break;
    case ConnectionP2p:
        m_idLabel->setText(tr("PEER ID"));
        m_idEdit->setEnabled(true);
        m_idEdit->show();
        break;
    }
    from->setChecked(bSelected);
}

// Emitting the box's own signal makes the box the sender, so a choice made by code takes the same
// path as a click. A type outside 0 to 2 is ignored.
void QManualRegisterDlg::selectConnectionType(int type)
{
    if (type >= 0 && type < 3 && m_radios[type])
        emit m_radios[type]->sigSelectChange(true);
}

// Picks the form that edits a stored device type. Several codes share one form: 8 and 23 both open
// as an NVR camera, 18 and 25 both as Recorder Type B.
int QManualRegisterDlg::familyOfDeviceType(int deviceType)
{
    switch (deviceType) {
    case 2:
        return FamilyIpCamera;
    case 3:
        return FamilyOnvifCamera;
    case 4:
        return FamilyNrs;
    case 5:
    case 8:
    case 12:
    case 14:
    case 16:
    case 23:
        return FamilyNvrCamera;
    case 6:
        return FamilyRecorder;
    case 11:
        return FamilyRecorderA;
    case 13:
        return FamilyRecorderC;
    case 15:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 24:
    case 25:
        return FamilyRecorderB;
    default:
        return FamilyIpCamera;
    }
}

// Prepares m_record, the dialog's own object, and fills the form from it, so edits do not go into
// the record that was passed. The result is 1 on success and also when the form was not built; a
// missing record in modify mode gives -1.
int QManualRegisterDlg::setDeviceInfo(TySpDeviceInfo record)
{
    if (m_modify && !record)
        return -1;
    if (!m_record) {
        m_record = TySpDeviceInfo(new DEVICE_INFO);
        if (!m_record)
            return -2;
    }
    if (!m_family)
        return 1;
    // For a new device the argument is not read: the record stays empty until applyForm or a load
    // fills it.
    if (!m_modify) {
        m_family->setCurrentIndex(0);
        return 1;
    }
    m_record->CopyFrom(*record);
    const TySpDeviceInfo &r = m_record;
    const int family = familyOfDeviceType(r->GetDeviceType());
    // The family has to be chosen first, since laying it out resets the protocol and the channel
    // list that are set from the record below.
    m_family->setCurrentValue(family);
    // A family the list does not hold (an NRS record) is laid out unselected.
    if (!m_family->currentItemData() && family != m_layoutFamily)
        arrangeForm(family);
    m_address->setText(r->GetAddress());
    m_ssl->setChecked(r->IsSslEnable());
    // Just a click made after this point may count as consent to a new certificate.
    m_sslClicked = false;
    m_setupPort->setText(QString::number(r->GetWebserverPort()));
    m_videoPort->setText(QString::number(r->GetStreamPort()));
    m_searchPort->setText(QString::number(r->GetSearchPort()));
    m_onvifUri->setText(r->GetOnvifUrl());
    m_loginId->setText(r->GetID());
    m_password->setText(r->GetPassword());
    m_protocol->setCurrentValue(r->GetProtocolType());
    // Filling clears both lists, so it has to come before the two selections.
    fillStreams(r->GetStreamCount());
    m_highStream->setCurrentIndex(r->GetHighStream());
    m_lowStream->setCurrentIndex(r->GetLowStream());
    // DVRNS is looked at first, so a record with both flags set is shown as DVRNS. The box is
    // chosen before the text is set, as that choice enables the field.
    if (family == FamilyRecorderB) {
        if (r->IsEnableDvrns()) {
            selectConnectionType(ConnectionDvrns);
            m_idEdit->setText(r->GetDvrnsID());
        } else if (r->IsEnableP2p()) {
            selectConnectionType(ConnectionP2p);
            m_idEdit->setText(r->GetP2pPeerID());
        } else {
            selectConnectionType(ConnectionNone);
            m_idEdit->clear();
        }
    } else {
        m_useDvrns->setChecked(r->IsEnableDvrns());
        m_dvrnsUser->setText(r->GetDvrnsID());
    }
    // An existing device keeps its channel count: there is no loading, and the list holds that one
    // number and is locked.
    m_buttons[ButtonLoad]->hide();
    const int channels = r->GetDeviceMaxChannel();
    fillChannels({channels}, channels);
    m_channel->setEnabled(false);
    m_name->setText(r->GetDeviceName(true));
    return 1;
}

// Copies the form into m_record. Checks and lookups read the record and not the widgets, so this
// has to run before them. It does not test for missing input; onOk and loadDeviceInfo do that
// first.
void QManualRegisterDlg::applyForm()
{
    if (!m_record || !m_name)
        return;
    DEVICE_INFO &r = *m_record;
    r.SetDeviceName(m_name->text());

    QString address = m_address->text();
    // Blanks are removed inside the text as well as at its ends.
    address.remove(QRegularExpression(QStringLiteral("\\s")));
    // Only a URL with a host part is cut to its host; "10.0.0.1" or
    // "host:8080" have none and stay as typed.
    const QUrl url(address, QUrl::TolerantMode);
    // A URL typed with port 8080 and a path leaves its host alone: the port is dropped here and
    // does not reach the port field.
    if (url.isValid() && !url.host().isEmpty())
        address = url.host(QUrl::FullyDecoded);
    r.SetAddress(address);

    const bool ssl = m_ssl->isChecked();
    r.SetSslEnable(ssl);
    // Ticking the box again is how the operator trusts a device's new certificate.
    if (ssl && m_sslClicked) {
        r.SetCertificatePin(QString());
        if (m_liveDevices)
            m_liveDevices->forgetDeviceCertificatePin(r.GetUniqueKey());
    }
    // The typed port goes to the scheme in use and the other scheme keeps its own. With SSL ticked
    // and 443 typed, the HTTPS port becomes 443 and the HTTP port is untouched. The web server and
    // setup ports follow the typed value either way.
    const int setupPort = portNumber(m_setupPort->text());
    if (ssl)
        r.SetHttpsPort(setupPort);
    else
        r.SetHttpPort(setupPort);
    r.SetWebserverPort(setupPort);
    r.SetSetupPort(setupPort);
    r.SetRtspPort(portNumber(m_videoPort->text()));
    r.SetStreamPort(r.GetRtspPort());
    r.SetOnvifUrl(m_onvifUri->text());

    const int family = currentFamily();
    // With nothing selected the count is 0.
    const int channels = m_channel->currentItemData() ? m_channel->currentItemData()->value : 0;
    // A model name already present, for instance one reported by the device, is kept.
    auto defaultName = [&r](const QString &name) {
        if (r.GetModelName().isEmpty())
            r.SetModelName(name);
    };
    // With the model type set the registration's defaults pass the record by:
    // the catalogue ids that pick the device's plug-in come from here.
    auto catalogued = [&r](int type, const QString &modelType, int pdiModel, int pdiProtocol) {
        // registerDevice skips its own table once the model type is set, so the numbers passed
        // here have to agree with that table: 9 and 4 for ONVIF, 10 and 5 for IDIS, 12 and 7 for
        // X4.
        r.SetDeviceType(type);
        r.SetModelType(modelType);
        r.SetPdiModelID(pdiModel);
        r.SetPdiProtocolID(pdiProtocol);
        r.SetManufactureID(1);
    };
    // Families that set just the device type leave the model type as it was, and an empty one is
    // filled in by registerDevice. An NVR camera keeps its stored device type.
    switch (family) {
    case FamilyRecorder:
        r.SetDeviceType(kTypeNvr);
        defaultName(QStringLiteral("Recorder"));
        break;
    case FamilyIpCamera:
        r.SetDeviceType(kTypeZelkorCamera);
        defaultName(QStringLiteral("IP Camera"));
        break;
    case FamilyOnvifCamera:
        catalogued(kTypeOnvifCamera, QStringLiteral("ONVIF"), 9, 4);
        defaultName(QStringLiteral("ONVIF Camera"));
        break;
    case FamilyNrs:
        r.SetDeviceType(kTypeZelkorNvr);
        defaultName(QStringLiteral("Recorder"));
        break;
    case FamilyRecorderA:
        catalogued(kTypeIdis, QStringLiteral("IDIS"), 10, 5);
        r.SetSearchPort(portNumber(m_searchPort->text()));
        defaultName(QStringLiteral("Recorder Type A"));
        break;
    case FamilyRecorderB:
        r.SetDeviceType(channels == 1 ? kTypeSdkCamera : kTypeSdkNvr);
        defaultName(brandMajorCode() == kBrandWithoutRecorderA ? QStringLiteral("BRASK")
                                                               : QStringLiteral("Recorder"));
        break;
    case FamilyRecorderC:
        catalogued(kTypeX4, QStringLiteral("X4"), 12, 7);
        r.SetSearchPort(portNumber(m_searchPort->text()));
        defaultName(QStringLiteral("Recorder Type C"));
        break;
    default:
        break;
    }

    r.SetID(m_loginId->text());
    r.SetPassword(m_password->text());

    // Both flags and both IDs are written each time, so a change from DVRNS to P2P leaves nothing
    // of the old choice in the record.
    if (family == FamilyRecorderB) {
        const int type = connectionType();
        r.SetEnableDvrns(type == ConnectionDvrns);
        r.SetDvrnsID(type == ConnectionDvrns ? m_idEdit->text() : QString());
        r.SetEnableP2p(type == ConnectionP2p);
        r.SetP2pPeerID(type == ConnectionP2p ? m_idEdit->text() : QString());
    } else {
        r.SetEnableDvrns(m_useDvrns->isChecked());
        r.SetDvrnsID(m_dvrnsUser->text());
    }

    // The stream lists count only once the record has streams. Otherwise high 0 and low 2 are
    // stored, which fits the three entries, 0 to 2, that registerDevice adds to a camera without
    // any.
    if (r.GetStreamCount() > 0) {
        const QIvoraComboboxItem *high = m_highStream->currentItemData();
        const QIvoraComboboxItem *low = m_lowStream->currentItemData();
        r.SetHighStream(high ? high->value : 0);
        r.SetLowStream(low ? low->value : 0);
    } else {
        r.SetHighStream(0);
        r.SetLowStream(2);
    }
    if (const QIvoraComboboxItem *protocol = m_protocol->currentItemData())
        r.SetProtocolType(protocol->value);
    r.SetDeviceMaxChannel(channels);
}

// The notice is made once and reused. Creation may yield null, in which case the work goes on
// without it.
void QManualRegisterDlg::showWaitNotice()
{
    if (!m_waitNotice)
        m_waitNotice = createLoadingDialog(tr("Please wait."), this);
    if (m_waitNotice) {
        m_waitNotice->show();
        // Lets the notice be drawn before the caller starts its work.
        QCoreApplication::processEvents();
    }
}

// The notice is hidden and not deleted, so calling this twice, as loadDeviceInfo can, does no
// harm.
void QManualRegisterDlg::closeWaitNotice()
{
    if (m_waitNotice)
        m_waitNotice->hide();
}

// Missing input keeps the dialog open with a message. Once the input is complete, the device is
// registered or modified even if the check failed, and the dialog closes; an ONVIF camera reported
// as unsupported is the exception.
void QManualRegisterDlg::onOk()
{
    if (!m_name || !m_record)
        return;
    showWaitNotice();
    const int family = currentFamily();
    QString message;
    // The first problem found is the one shown. A plain recorder needs an address or, with DVRNS
    // ticked, a DVRNS user; a Type B device needs whatever its connection type uses.
    if (m_name->text().isEmpty()) {
        message = tr("Please enter Device name.");
    } else if (family == FamilyRecorder) {
        if (m_address->text().isEmpty() && !m_useDvrns->isChecked())
            message = tr("Please enter IP address name.");
        else if (m_useDvrns->isChecked() && m_dvrnsUser->text().isEmpty())
            message = tr("Please enter DVRNS User ID.");
    } else if (family == FamilyRecorderB) {
        const int type = connectionType();
        if (type == ConnectionDvrns && m_idEdit->text().isEmpty())
            message = tr("Please enter DVRNS User ID.");
        else if (type == ConnectionP2p && m_idEdit->text().isEmpty())
            message = tr("Please enter P2P Peer ID.");
        else if (type == ConnectionNone && m_address->text().isEmpty())
            message = tr("Please enter IP address name.");
    }
    int status = kStatusOk;
    if (message.isEmpty()) {
        applyForm();
        if (m_modify) {
            status = modifyDevice();
        } else {
            // This result means that the operator has already been told and that no signal went
            // out. The dialog stays open so that the input can be changed. In other cases the
            // check's outcome is in m_registeredStatus, because the return value is then 0.
            if (registerDevice() == kStatusNotSupported) {
                closeWaitNotice();
                return;
            }
            status = m_registeredStatus;
        }
    }
    closeWaitNotice();
    if (!message.isEmpty()) {
        ORVALITEV2::seams::messageBox(this, 4, QString(), message, 2);
        return;
    }
    // The device is taken all the same; the operator learns that it did not answer.
    if (status != kStatusOk)
        ORVALITEV2::seams::messageBox(this, 3, QString(), statusText(status), 2);
    close();
}

// Completes the record for a new device: a fresh UUID, matching ports, catalogue ids, then child
// records or streams, and last the check and the signal. It uses m_record without a test, so the
// caller has to make sure that it exists.
int QManualRegisterDlg::registerDevice()
{
    DEVICE_INFO &r = *m_record;
    r.SetUuid(QUuid::createUuid().toString());
    r.SetStreamPort(r.GetRtspPort());
    const int web = r.IsSslEnable() ? r.GetHttpsPort() : r.GetHttpPort();
    r.SetWebserverPort(web);
    r.SetSetupPort(web);

    // A model type already set by applyForm's catalogue entries or by a load is kept along with
    // its ids; this table serves the records that have none.
    if (r.GetModelType().isEmpty()) {
        struct Model {
            const char *type;
            int modelId, protocolId;
        };
        // These starting values are those of an IP camera, so its case below only has to set the
        // channel count.
        Model model{"SModel3", 6, 1};
        switch (r.GetDeviceType()) {
        case kTypeZelkorCamera:
            r.SetDeviceMaxChannel(1);
            break;
        case kTypeZelkorNvr:
            model = {"SNModel", 7, 2};
            break;
        case kTypeNvr:
            model = {"SNModel2", 8, 3};
            break;
        case kTypeOnvifCamera:
            model = {"ONVIF", 9, 4};
            break;
        case kTypeIdis:
            model = {"IDIS", 10, 5};
            r.SetModelName(QStringLiteral("Recorder Type A"));
            break;
        case kTypeSdkNvr:
        case kTypeSdkCamera:
            model = {"SModel3", 11, 6};
            break;
        case kTypeX4:
            model = {"X4", 12, 7};
            r.SetModelName(QStringLiteral("Recorder Type C"));
            break;
        // An unknown type is registered as an IP camera with one channel, using the starting
        // values.
        default:
            r.SetDeviceType(kTypeZelkorCamera);
            r.SetDeviceMaxChannel(1);
            break;
        }
        r.SetModelType(QLatin1String(model.type));
        r.SetPdiModelID(model.modelId);
        r.SetPdiProtocolID(model.protocolId);
        r.SetManufactureID(1);
    }

    if (DEVICE_INFO::IsRecorderType(r.GetDeviceType())) {
        // SDK recorders are exempt from the limit, since the Type B list offers 64 channels. Any
        // other recorder with 64 is cut to 32 before its channel records are made.
        if (r.GetDeviceType() != kTypeSdkNvr && r.GetDeviceMaxChannel() > kMaxRecorderChannels)
            r.SetDeviceMaxChannel(kMaxRecorderChannels);
        addChildRecords(m_record);
    } else {
        // A camera that was never loaded has no streams, so it gets three, numbered 0 to 2. They
        // have to be in place before the stream XML is made from the record.
        if (r.GetStreamCount() == 0) {
            for (quint8 i = 0; i < 3; ++i) {
                DEVICE_STREAM_ENTRY entry;
                entry.streamId = i;
                entry.channelId = i;
                r.AddStream(entry);
            }
        }
        r.SetStreamUrlXml(MakeChannelStreamXml(r));
    }

    const int status = checkConnection(m_record);
    // Only an ONVIF camera is turned away. Any other failed check, such as no answer or a refused
    // login, still leads to the signal, which carries the status.
    if (status == kStatusNotSupported && r.GetDeviceType() == kTypeOnvifCamera) {
        ORVALITEV2::seams::messageBox(this, 3, QString(), tr("The model does not support."), 2);
        return kStatusNotSupported;
    }
    // The return value just tells onOk whether to go on, so the real status travels in this
    // member.
    m_registeredStatus = status;
    emit signalDeviceRegister(m_record, status);
    return 0;
}

// Unlike registerDevice, this keeps the UUID, the model ids and the existing child records. The
// children take over the new access data whatever the check says. The caller has to have tested
// m_record.
int QManualRegisterDlg::modifyDevice()
{
    DEVICE_INFO &r = *m_record;
    r.SetStreamPort(r.GetRtspPort());
    const int web = r.IsSslEnable() ? r.GetHttpsPort() : r.GetHttpPort();
    r.SetWebserverPort(web);
    r.SetSetupPort(web);
    const int status = checkConnection(m_record);
    updateChildRecords(m_record);
    emit signalDeviceModify(m_record, status);
    return status;
}

void QManualRegisterDlg::addChildRecords(const TySpDeviceInfo &record)
{
    if (!record)
        return;
    // Loading and then registering both come through here; without the clearing, the channel
    // records would be added twice.
    record->ClearChildren();
    addChannelRecords(record);
}

// Brings the access data of the channel records in line with their recorder: address, ports, SSL,
// protocol, login, MAC address and firmware. A child's own UUID, name and channel are left alone,
// so it remains the same device.
void QManualRegisterDlg::updateChildRecords(const TySpDeviceInfo &record)
{
    if (!record)
        return;
    const DEVICE_INFO &p = *record;
    for (const TySpDeviceInfo &child : p.GetChildren()) {
        child->SetAddress(p.GetAddress());
        child->SetHttpPort(p.GetHttpPort());
        child->SetHttpsPort(p.GetHttpsPort());
        child->SetWebserverPort(p.GetWebserverPort());
        child->SetSearchPort(p.GetSearchPort());
        child->SetSetupPort(p.GetSetupPort());
        child->SetRtspPort(p.GetRtspPort());
        child->SetStreamPort(p.GetStreamPort());
        child->SetSslEnable(p.IsSslEnable());
        child->SetProtocolType(p.GetProtocolType());
        child->SetID(p.GetID());
        child->SetPassword(p.GetPassword());
        child->SetMacAddress(p.GetMacAddress());
        child->SetFirmware(p.GetFirmware());
        child->SetParentUuid(p.GetUuid());
    }
}

// Gives the texts for onOk and testConnection; loadDeviceInfo words its failures itself.
QString QManualRegisterDlg::statusText(int status)
{
    switch (status) {
    case kStatusOk:
        return tr("Successfully Connected");
    case kStatusUnreachable:
        return tr("The connection failed.");
    case kStatusLoginRefused:
        return tr("Invalid User ID or Password.");
    case kStatusNotSupported:
        return tr("The model does not support.");
    case kStatusDvrnsFailed:
        return QStringLiteral("%1(%2)").arg(tr("The connection failed."), tr("DVRNS"));
    case kStatusCertificateChanged:
        return tr("The device's HTTPS certificate has changed and is refused. Tick SSL again to trust it.");
    // kStatusOther ends here, as does any code from the device search that has no case above.
    default:
        return tr("The login failed.(unknown error)");
    }
}

QString QManualRegisterDlg::loginPage(const QString &modelType)
{
    return deviceprobe::probePath(modelType);
}

// The result is a reply state of dvrns, such as ReplyIncomplete, and not one of the status values
// above.
int QManualRegisterDlg::parseDvrnsReply(const QByteArray &reply, QString &address)
{
    return dvrns::parseReply(reply, address);
}

// The query is taken from the record before the worker starts. On failure the caller's address is
// left as it was.
int QManualRegisterDlg::lookupDvrnsAddress(TySpDeviceInfo record, QString &address)
{
    if (!record)
        return kStatusDvrnsFailed;
    const DvrnsQuery query = dvrnsQuery(*record);
    QString found;
    const int status = waitOnWorker([&query, &found] { return askDvrns(query, found); });
    if (status == kStatusOk)
        address = found;
    return status;
}

// Chooses the kind of check by device type: none for IDIS, X4 and SDK types, the device search for
// ONVIF, and a page request for the rest. The record has to be up to date, so applyForm runs
// before this.
int QManualRegisterDlg::checkConnection(TySpDeviceInfo record)
{
    if (!record)
        return kStatusUnreachable;
    const int type = record->GetDeviceType();
    // Here kStatusOk means that no check was made, not that the device answered.
    if (type == kTypeIdis || type == kTypeX4 || type == kTypeX4Other || DEVICE_INFO::IsSdkType(type))
        return kStatusOk;
    if (type == kTypeOnvifCamera)
        return checkOnvifConnection(record);
    if (record->GetAddress().isEmpty())
        return kStatusUnreachable;

    QString modelType = record->GetModelType();
    // A connection test comes before registerDevice has filled in the model type, so a typical new
    // camera or recorder arrives with an empty one. The page is then chosen by the device type.
    if (modelType.isEmpty()) {
        const int own = m_record ? m_record->GetDeviceType() : 0;
        modelType = own == kTypeZelkorNvr ? QStringLiteral("SNModel")
                    : own == kTypeNvr     ? QStringLiteral("SNModel2")
                                          : QStringLiteral("SModel3");
    }
    const QString page = loginPage(modelType);
    if (page.isEmpty())
        qCDebug(lcSetupRegistration) << "invalid model type" << record->GetModelName() << record->GetAddress();

    // Everything the check reads is taken here, on the GUI thread; the
    // worker touches neither the record nor the form.
    const bool recorder = m_record && DEVICE_INFO::IsRecorderType(m_record->GetDeviceType());
    const bool viaDvrns = recorder && record->IsEnableDvrns();
    const bool viaP2p = recorder && record->IsEnableP2p();
    const DvrnsQuery query = viaDvrns ? dvrnsQuery(*record) : DvrnsQuery();
    // This is a local copy: an address found through DVRNS goes into it and leaves the record
    // unchanged.
    _CONNECTION_INFO_T connection = deviceprobe::webConnection(*record);
    // Capturing locals by reference works because waitOnWorker returns only after the work has
    // ended. The DVRNS lookup goes first, since it supplies the address for the page request; a
    // P2P device is accepted without one.
    return waitOnWorker([&] {
        if (viaDvrns && askDvrns(query, connection.address) != kStatusOk)
            return kStatusDvrnsFailed;
        if (viaP2p)
            return kStatusOk;
        return webCheck(connection, page);
    });
}

QManualRegisterDlg::DvrnsQuery QManualRegisterDlg::dvrnsQuery(const DEVICE_INFO &record)
{
    DvrnsQuery query;
    query.request = dvrns::buildRequest(record.GetDvrnsID());
    query.host = CPDIManage::GetDdnsServer();
    query.port = dvrns::serverSetting().port;
    return query;
}

// Asks the DVRNS server for a device's address with blocking waits, so it is meant for the worker.
// The address is written on success alone; each failure, from the connection to the reply, ends as
// kStatusDvrnsFailed.
int QManualRegisterDlg::askDvrns(const DvrnsQuery &query, QString &address)
{
    QTcpSocket socket;
    socket.connectToHost(query.host, query.port);
    bool connected = false;
    for (int wait = 0; wait < kDvrnsConnectWaits && !connected; ++wait) {
        connected = socket.waitForConnected(kCheckTimeoutMs);
        // A refused or unresolved connection does not come back by waiting.
        if (!connected && socket.state() == QAbstractSocket::UnconnectedState)
            break;
    }
    if (!connected) {
        qCDebug(lcSetupRegistration) << "DVRNS server not reached:" << socket.errorString();
        socket.abort();
        return kStatusDvrnsFailed;
    }
    socket.write(query.request);

    // The reply may come in several segments: read until its stated length
    // has arrived, the packet is refused or the one reply wait ends.
    QByteArray reply;
    QString found;
    int state = dvrns::ReplyIncomplete;
    QElapsedTimer timer;
    timer.start();
    while (state == dvrns::ReplyIncomplete) {
        // The segments share one time budget: if the first arrives after 1200 ms, 1800 ms are left
        // for the rest. Bytes already received are read even when the time has run out.
        const qint64 left = kCheckTimeoutMs - timer.elapsed();
        if (socket.bytesAvailable() == 0 && (left <= 0 || !socket.waitForReadyRead(int(left))))
            break;
        // The parser gets the whole reply so far, not just the new segment, and the read is
        // limited to what is still missing from one packet.
        reply += socket.read(qint64(dvrns::kPacketSize) - reply.size());
        state = dvrns::parseReply(reply, found);
    }
    // ReplyAddress is the one success. A refused packet and a reply still incomplete when the wait
    // ended both fail here.
    if (state != dvrns::ReplyAddress) {
        socket.abort();
        return kStatusDvrnsFailed;
    }
    socket.disconnectFromHost();
    address = found;
    return kStatusOk;
}

// Turns one page request into a status: 200 is success, 401 a refused login, and any other code,
// such as 404, kStatusOther. The connection is passed by value, and the request is given a pointer
// to that copy, which outlives it.
int QManualRegisterDlg::webCheck(_CONNECTION_INFO_T connection, const QString &page)
{
    QHttpRequest request(nullptr, connection.ssl ? QHttpRequest::OptionHttps : 0, nullptr, kCheckTimeoutMs, 0);
    request.SetReplyOptions(&connection);
    request.SetTimeout(kCheckTimeoutMs);
    int httpStatus = 0;
    QString reason;
    // With no usable answer, a certificate error tells a refused certificate from a device that
    // could not be reached.
    if (!request.Get(page) || !request.GetStatusCode(httpStatus, reason))
        return request.GetCertificateError().isEmpty() ? kStatusUnreachable : kStatusCertificateChanged;
    if (httpStatus == 200)
        return kStatusOk;
    return httpStatus == 401 ? kStatusLoginRefused : kStatusOther;
}

// Runs blocking work on its own thread and returns its result, while a local event loop lets the
// window draw and react. The work has ended by the time this returns, so it may refer to the
// caller's locals. m_busy is a plain flag, so a second call must not start while one waits;
// slotClickedMenuButton sees to that.
int QManualRegisterDlg::waitOnWorker(const std::function<int()> &work)
{
    // A call from a thread other than the dialog's may block, so the work runs in place.
    if (QThread::currentThread() != thread())
        return work();
    // A close asked while the work runs waits for its end: the caller goes
    // on with this dialog afterwards.
    m_busy = true;
    int result = kStatusUnreachable;
    QEventLoop loop;
    std::unique_ptr<QThread> worker(QThread::create([&result, &work] { result = work(); }));
    // Connected before the start, so that work which ends at once still stops the loop: the signal
    // comes from the other thread, is queued, and is delivered when the loop runs.
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // The work's own waits bound it (at most eleven connection waits and
    // one reply wait of kCheckTimeoutMs each, then one page request).
    loop.exec();
    // finished is emitted shortly before the thread has really ended, and a QThread must not be
    // destroyed while it runs. The join also makes the worker's write to result visible here.
    worker->wait();
    m_busy = false;
    if (m_closeWhenIdle) {
        m_closeWhenIdle = false;
        // Queued, so that the close comes from the event loop and not inside this call, whose
        // caller still uses the dialog.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
    return result;
}

// Ignoring the event during a wait keeps WA_DeleteOnClose from deleting the dialog under the call
// that waits. The request is remembered, and waitOnWorker repeats it when the work is done.
void QManualRegisterDlg::closeEvent(QCloseEvent *event)
{
    if (m_busy) {
        m_closeWhenIdle = true;
        event->ignore();
        return;
    }
    SetupDialogFrame::closeEvent(event);
}

// Asks the device for its information just to learn the status; the information itself is freed at
// once. The channel argument 1 is the one loadDeviceInfo uses for ONVIF too.
int QManualRegisterDlg::checkOnvifConnection(TySpDeviceInfo record)
{
    if (!record || record->GetAddress().isEmpty() || !devSearch)
        return kStatusUnreachable;
    _CONNECTION_INFO_T connection = deviceprobe::webConnection(*record);
    connection.macAddress = record->GetMacAddress();
    // The device's answer is waited for on a worker: the window keeps drawing.
    DevSearch *search = devSearch;
    return waitOnWorker([search, &connection] {
        _RT_DEVICEINFO status = RT_DEVICEINFO_FAILED;
        std::unique_ptr<QDeviceInfo> info(search->GetDeviceInfo(&connection, 1, kCheckTimeoutMs, status));
        return int(status);
    });
}

// Testing writes the form into m_record but sends no signal. Without a record the result is shown
// as a failed connection.
void QManualRegisterDlg::testConnection()
{
    showWaitNotice();
    int status = kStatusUnreachable;
    if (m_record) {
        applyForm();
        status = checkConnection(m_record);
    }
    closeWaitNotice();
    ORVALITEV2::seams::messageBox(this, status == kStatusOk ? 1 : 3, QString(), statusText(status), 2);
}

// The list is read anew on each call, from the set folder or else from the program's own. When it
// fails, the callers leave the record as it is.
bool QManualRegisterDlg::loadCatalog()
{
    const QString dir = m_modelListFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_modelListFolder;
    return m_catalog.Load(dir + QStringLiteral("/ModelList.xml"));
}

// Works out the model type from a device's report, in this order: the catalogue entry for the
// model name, the type name for a device of the vendor family or of type ONVIF, and last the
// "model_type" parameter. There "PNVR" gives SNModel2, "N1" and "N2" give SNModel, and anything
// else SModel3. The family and catalogue ids then follow from that type.
bool QManualRegisterDlg::applyReportedModel(DEVICE_INFO &record, const QDeviceInfo &info)
{
    QString modelType;
    if (const MODEL_CAMERA_ENTRY *entry = m_catalog.FindModel(info.getModelName()))
        modelType = entry->modelType;
    else if (info.getModelVendor() == DEVICE_VENDOR_FAMILY)
        modelType = info.getModelTypeName();
    else if (info.getModelTypeName() == QLatin1String("ONVIF"))
        modelType = info.getModelTypeName();
    else {
        const QString param = info.getParamValueToString(QStringLiteral("model_type"));
        modelType = param == QLatin1String("PNVR")                                ? QStringLiteral("SNModel2")
                    : param == QLatin1String("N1") || param == QLatin1String("N2") ? QStringLiteral("SNModel")
                                                                                   : QStringLiteral("SModel3");
    }
    // This is written before the family is known, so a false result can leave a changed model type
    // behind. applyDiscoveredInfo therefore tries the report on a copy first.
    record.SetModelType(modelType);
    if (!applyModelFamily(record, modelType)) {
        // A model type without a known family is taken as an IP camera if the device has a single
        // channel; with more channels the report is refused.
        if (info.getMaxChannel() != 1)
            return false;
        record.SetDeviceType(kTypeZelkorCamera);
        record.SetPdiModelID(6);
        record.SetPdiProtocolID(1);
    }
    // Comes last because an SDK device's type and ids replace whatever was chosen above.
    if (info.getModelVendor() == DEVICE_VENDOR_SDK) {
        record.SetDeviceType(sdkDeviceType(info.getModelType()));
        record.SetPdiModelID(11);
        record.SetPdiProtocolID(6);
    }
    return true;
}

// Settles the device type before applyDiscoveredInfo runs. If the operator chose ONVIF, that
// choice stands whatever the report says, and applyDiscoveredInfo then leaves the type alone.
void QManualRegisterDlg::presetFamilyFromDiscovery(QDeviceInfo *info, bool onvif)
{
    if (!info || !m_record || !loadCatalog())
        return;
    DEVICE_INFO &r = *m_record;
    if (onvif) {
        r.SetModelType(QStringLiteral("ONVIF"));
        r.SetDeviceType(kTypeOnvifCamera);
        r.SetPdiModelID(9);
        r.SetPdiProtocolID(4);
    } else if (!applyReportedModel(r, *info)) {
        return;
    }
    r.SetManufactureID(1);
}

// Takes a device's report into the record. copyReportedFields may replace values the operator
// chose, so these are saved first and put back afterwards.
void QManualRegisterDlg::applyDiscoveredInfo(TySpDeviceInfo record, QDeviceInfo *info)
{
    if (!record || !info || !loadCatalog())
        return;
    DEVICE_INFO &r = *record;
    // What the operator chose stays: identity, address, protocol and the
    // DVRNS and P2P settings.
    const QString uuid = r.GetUuid();
    const QString address = r.GetAddress();
    const int protocol = r.GetProtocolType();
    const bool dvrns = r.IsEnableDvrns();
    const QString dvrnsId = r.GetDvrnsID();
    const bool p2p = r.IsEnableP2p();
    const QString peerId = r.GetP2pPeerID();
    // An ONVIF preset is not undone by a report that names no family.
    if (r.GetDeviceType() != kTypeOnvifCamera) {
        DEVICE_INFO probe;
        probe.CopyFrom(r);
        if (applyReportedModel(probe, *info)) {
            r.SetModelType(probe.GetModelType());
            r.SetDeviceType(probe.GetDeviceType());
            r.SetPdiModelID(probe.GetPdiModelID());
            r.SetPdiProtocolID(probe.GetPdiProtocolID());
        }
    }
    copyReportedFields(r, *info);
    r.SetUuid(uuid);
    r.SetAddress(address);
    r.SetProtocolType(protocol);
    r.SetEnableDvrns(dvrns);
    r.SetDvrnsID(dvrnsId);
    r.SetEnableP2p(p2p);
    r.SetP2pPeerID(peerId);
    // The MAC address as text is preferred; the numeric form is formatted only when the text is
    // empty.
    r.SetMacAddress(!info->getMacName().isEmpty() ? info->getMacName() : formatMacAddress(info->getMacAdress()));
    r.SetStreamUrlXml(QString());
    r.SetDeviceMaxChannel(info->getMaxChannel());
    // Built after the address has been restored, so it uses the operator's address; the scheme
    // follows the record's SSL flag.
    r.SetOnvifUrl((r.IsSslEnable() ? QStringLiteral("https://%1/onvif/device_service")
                                   : QStringLiteral("http://%1/onvif/device_service"))
                      .arg(r.GetAddress()));
    // Done last, so that the channel records or streams are added to a record that is otherwise
    // complete.
    if (DEVICE_INFO::IsRecorderType(r.GetDeviceType()))
        addChildRecords(record);
    else
        addReportedStreams(record, *info);
}

// Queries the device and fills both the record and the form from its answer. The order is: form to
// record, DVRNS lookup if needed, query on the worker, report to record, record to form. A failed
// query leaves the form as typed.
void QManualRegisterDlg::loadDeviceInfo()
{
    if (!m_name || !m_record)
        return;
    showWaitNotice();
    QString message;
    const int family = currentFamily();
    // A device can be found by its address or through DVRNS, which Type B selects by radio box and
    // the others by tick box. A P2P choice alone is not enough to load.
    const bool named = !m_address->text().isEmpty()
                       || (family == FamilyRecorderB ? connectionType() == ConnectionDvrns : m_useDvrns->isChecked());
    if (!named) {
        message = tr("Please enter the address");
    } else {
        applyForm();
        DEVICE_INFO &r = *m_record;
        QString dvrnsAddress;
        if (r.IsEnableDvrns() && lookupDvrnsAddress(m_record, dvrnsAddress) != kStatusOk) {
            closeWaitNotice();
            ORVALITEV2::seams::messageBox(this, 2, QString(), tr("Connect Failed."), 2);
            return;
        }
        _CONNECTION_INFO_T connection = deviceprobe::webConnection(r);
        // The address found goes into the connection data first; the record and the form get it
        // only after a successful load, further down.
        if (!dvrnsAddress.isEmpty())
            connection.address = dvrnsAddress;
        const int type = r.GetDeviceType();
        // The device search takes 1 for ONVIF, 2 for SDK types and 0 for the rest.
        const quint16 channel = type == kTypeOnvifCamera ? 1 : DEVICE_INFO::IsSdkType(type) ? 2 : 0;
        // This starting value holds if there is no device search to ask; the general message below
        // is then shown.
        _RT_DEVICEINFO status = _RT_DEVICEINFO(kStatusOther);
        std::unique_ptr<QDeviceInfo> info;
        if (DevSearch *search = devSearch) {
            // Waited for on a worker, as the connection check is.
            waitOnWorker([search, &connection, channel, &status, &info] {
                info.reset(search->GetDeviceInfo(&connection, channel, kLoadTimeoutMs, status));
                return int(status);
            });
        }
        // A good status without any information also counts as a failure and gets the general
        // message.
        if (int(status) != kStatusOk || !info) {
            switch (int(status)) {
            case kStatusLoginRefused:
                message = tr("Invalid User ID or Password.");
                break;
            case kStatusUnreachable:
                message = tr("Connect Failed.");
                break;
            case kStatusNotSupported:
                message = tr("The model does not support.");
                break;
            default:
                message = tr("Failed to obtain device information. Please check the connection information.");
                break;
            }
        } else {
            // The preset must come first: applyDiscoveredInfo looks at the device type to decide
            // whether the report may still change it.
            presetFamilyFromDiscovery(info.get(), type == kTypeOnvifCamera);
            applyDiscoveredInfo(m_record, info.get());

            const int loaded = r.GetDeviceType();
            // The types 17 to 22, 24 and 25 open as Type B together with 15. Type 23 is left out
            // of the range, as it is an NVR camera in familyOfDeviceType.
            int loadFamily = FamilyIpCamera;
            if (loaded == kTypeOnvifCamera)
                loadFamily = FamilyOnvifCamera;
            else if (loaded == kTypeZelkorNvr)
                loadFamily = FamilyNrs;
            else if (loaded == kTypeNvr)
                loadFamily = FamilyRecorder;
            else if (loaded == kTypeSdkNvr || (loaded >= kTypeSdkCamera && loaded <= 22) || loaded == 24
                     || loaded == 25)
                loadFamily = FamilyRecorderB;
            m_family->setCurrentValue(loadFamily);
            if (!m_family->currentItemData() && loadFamily != m_layoutFamily)
                arrangeForm(loadFamily);
            const bool camera = loaded == kTypeZelkorCamera || loaded == kTypeOnvifCamera;
            const int streams = camera ? r.GetStreamCount() : 0;
            int channels = 1;
            if (camera || DEVICE_INFO::IsSdkType(loaded)) {
                // Cameras and SDK devices keep the reported count; the two recorder types are cut
                // to the limit, so 64 becomes 32 in the record as well. Anything else counts as
                // one channel.
                channels = r.GetDeviceMaxChannel();
            } else if (loaded == kTypeZelkorNvr || loaded == kTypeNvr) {
                channels = qMin(r.GetDeviceMaxChannel(), kMaxRecorderChannels);
                r.SetDeviceMaxChannel(channels);
            }

            m_onvifUri->setText(r.GetOnvifUrl());
            m_ssl->setChecked(r.IsSslEnable());

            const bool ssl = r.IsSslEnable();
            const int devicePort = ssl ? r.GetHttpsPort() : r.GetHttpPort();
            const int typedVideo = portNumber(m_videoPort->text());
            const int typedSetup = portNumber(m_setupPort->text());
            // One differing port is enough to ask: with 554 and 80 in the form and 554 and 8080
            // from the device, the question appears. The notice is hidden first to make way for
            // it. Either answer leaves form and record with the same ports.
            if (typedVideo != r.GetStreamPort() || typedSetup != devicePort) {
                closeWaitNotice();
                const QString question = tr("Different input port and the device port. Do you want to change?")
                                         + QStringLiteral("(%1, %2)").arg(r.GetStreamPort()).arg(r.GetWebserverPort());
                if (ORVALITEV2::seams::messageBox(this, 2, QString(), question, 1) == 1) {
                    m_videoPort->setText(QString::number(r.GetStreamPort()));
                    m_setupPort->setText(QString::number(devicePort));
                } else {
                    // The form's ports win, so each field that mirrors them is written: RTSP along
                    // with the stream port, and the port of the scheme in use along with the web
                    // server and setup ports.
                    r.SetStreamPort(typedVideo);
                    r.SetRtspPort(typedVideo);
                    r.SetWebserverPort(typedSetup);
                    r.SetSetupPort(typedSetup);
                    if (ssl)
                        r.SetHttpsPort(typedSetup);
                    else
                        r.SetHttpPort(typedSetup);
                }
            }
            m_name->setText(r.GetDeviceName(true));

            fillStreams(streams);
            if (streams > 0) {
                m_highStream->setCurrentIndex(r.GetHighStream());
                // A low stream past the end moves to the last one: a stored 2 on a device with two
                // streams becomes 1, in the list and in the record.
                if (r.GetLowStream() < streams) {
                    m_lowStream->setCurrentIndex(r.GetLowStream());
                } else {
                    m_lowStream->setCurrentIndex(streams - 1);
                    r.SetLowStream(streams - 1);
                }
            }
            fillChannels({channels}, channels);
            // family is the one chosen before the load. The address that DVRNS gave, and that the
            // device just answered on, replaces the typed one in both form and record.
            if (family != FamilyRecorderB && m_useDvrns->isChecked()) {
                m_address->setText(connection.address);
                r.SetAddress(connection.address);
            }
        }
    }
    closeWaitNotice();
    if (message.isEmpty())
        ORVALITEV2::seams::messageBox(this, 1, QString(), tr("Successfully Loaded"), 2);
    else
        ORVALITEV2::seams::messageBox(this, 2, QString(), message, 2);
}

// Receives the id that buildButtons gave the button. During a wait a click on Cancel is dropped
// too, whereas closing the window is put off by closeEvent until the work has ended.
void QManualRegisterDlg::slotClickedMenuButton(int id)
{
    // One check at a time: the GUI thread runs events while one waits.
    if (m_busy)
        return;
    switch (id) {
    case ButtonTest:
        testConnection();
        break;
    case ButtonLoad:
        loadDeviceInfo();
        break;
    case ButtonOk:
        onOk();
        break;
    case ButtonCancel:
        closeWindow();
        break;
    default:
        break;
    }
}
