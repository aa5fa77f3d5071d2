/*
 * Runs the page where devices are searched for, registered, grouped and deleted. Buttons and the
 * tree's popup menu lead to the same operations, and the dialogs they open report back through the
 * register and modify slots. The device tree is the working copy: setConfig fills it from the
 * configuration, and leaving the page or applying compares the two and writes the differences
 * back. A status poller works on the same tree, and the shared device search reports to this page,
 * so both must be detached before the page and its trees go.
 */
#include "qdeviceregistergroupdlg.h"

#include "qfwupgradedlg.h"
#include "qpollingcamerastatus.h"

#include <config/globalconfig.h>
#include <session/pdimanage.h>
#include <setup/discovery/qdiscoverydlg.h>
#include <setup/framework/setupcontext.h>
#include <setup/registration/qmanualregisterdlg.h>
#include <setup/trees/qgrouptreeview.h>
#include <setup/trees/qsetupdevicetreelistmodel.h>
#include <setup/trees/qsetupdevicetreeview.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/colormessagebox.h>
#include <widgets/iquickview.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivorasearch.h>
#include <widgets/loaddingdlg.h>
#include <widgets/ovcontainer.h>
#include <widgets/panelseams.h>
#include <widgets/widgetfactory.h>

#include <QBoxLayout>
#include <QFontMetrics>
#include <QHash>
#include <QLineEdit>
#include <QPainter>
#include <QSignalMapper>

namespace {

// One button of the bar. With image set it is a square icon button and text is null; otherwise
// text holds the untranslated label.
struct ButtonSpec {
    int id;
    bool image;
    quint32 skinImage;
    const char *text;
};

// The labels are only marked for translation here, since a static table is filled before any
// translator is installed; initMenuButtons translates them with tr(). The marked context must
// match the class name or the lookup fails.
const ButtonSpec kButtons[] = {
    {QDeviceRegisterGroupDlg::kAddGroup, true, GUI_SKIN::kButtonSetupAdd, nullptr},
    {QDeviceRegisterGroupDlg::kModifyGroup, true, GUI_SKIN::kButtonSetupModify, nullptr},
    {QDeviceRegisterGroupDlg::kDeleteGroup, true, GUI_SKIN::kButtonSetupDelete, nullptr},
    {QDeviceRegisterGroupDlg::kDeviceSearch, false, GUI_SKIN::kButtonSetupSearch,
     QT_TRANSLATE_NOOP("QDeviceRegisterGroupDlg", "Device Search")},
    {QDeviceRegisterGroupDlg::kAddDevice, false, GUI_SKIN::kButtonSetupAdd,
     QT_TRANSLATE_NOOP("QDeviceRegisterGroupDlg", "Add Device")},
    {QDeviceRegisterGroupDlg::kModifyDevice, false, GUI_SKIN::kButtonSetupModify,
     QT_TRANSLATE_NOOP("QDeviceRegisterGroupDlg", "Device Modify")},
    {QDeviceRegisterGroupDlg::kDeleteDevice, false, GUI_SKIN::kButtonSetupDelete,
     QT_TRANSLATE_NOOP("QDeviceRegisterGroupDlg", "Delete")},
};

constexpr int kButtonHeight = 34;
constexpr int kTextButtonFont = GUI_SKIN::kFontSmall;

// Pads to at least two digits: 7 gives "07", 12 gives "12" and 100 stays "100".
QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

QDeviceRegisterGroupDlg::QDeviceRegisterGroupDlg(QWidget *parent, Qt::WindowFlags flags) : QMenuDialog(parent, flags)
{
    // The order matters: initUI creates the tree that the poller is given, and the signal is
    // connected before the thread starts so that no early report is lost.
    initUI();
    m_poller = new QPollingCameraStatus(this);
    connect(m_poller, &QPollingCameraStatus::signalCheckDevice, this, &QDeviceRegisterGroupDlg::slotCheckDevice);
    m_poller->setTreeView(m_deviceTree);
    m_poller->start();
}

QDeviceRegisterGroupDlg::~QDeviceRegisterGroupDlg()
{
    // The poller goes first because it works on the device tree deleted further down. It is told
    // to stop and then waited for, since a QThread must not be destroyed while it runs.
    if (m_poller) {
        m_poller->setStop(true);
        m_poller->wait();
        delete m_poller;
        m_poller = nullptr;
    }
    // No report may reach a page that is gone, and no search runs for it.
    if (m_devSearch) {
        if (m_devSearch->IsStartSearch())
            m_devSearch->StopSearch();
        m_devSearch->SetDeviceCallback(nullptr);
    }
    // Drops the page's references to its open quick views. The guarded dialog pointers below are
    // null if the dialogs are already gone, and deleting null does nothing.
    m_quickViews.clear();
    delete m_loadingDialog.data();
    delete m_upgradeDialog.data();
    delete m_mapper;
    m_mapper = nullptr;
    delete m_deviceTree;
    m_deviceTree = nullptr;
    delete m_groupTree;
    m_groupTree = nullptr;
    m_search = nullptr;
    m_groupDeviceMap.clear();
}

void QDeviceRegisterGroupDlg::initUI()
{
    // Types carried by queued signals must be known to Qt's meta-type system; without registration
    // such a delivery is dropped at run time with a warning.
    DevSearch::RegisterMetaTypes();
    qRegisterMetaType<TySpDeviceInfo>("TySpDeviceInfo");
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground, false);
    // Closing the page deletes it, so whoever holds a pointer to it must not use it after the
    // close.
    setAttribute(Qt::WA_DeleteOnClose, true);
    // A failed step leaves the page without a layout and without the All Group; the lines below
    // need the search box and both trees.
    if (!initWidgets())
        return;

    layOutRegisterPage(ownedWidgetBar(kDeleteDevice, kDeleteGroup, m_search), m_groupTree, m_deviceTree, 2, 1);
    connect(m_search, &QIvoraSearch::sigTextChanged, m_deviceTree, &QSetupDeviceTreeView::slotKeyboardSearch);
    addAllGroup();
}

bool QDeviceRegisterGroupDlg::initWidgets()
{
    m_mapper = new QSignalMapper(this);
    if (!m_devSearch)
        m_devSearch = DevSearchsingleton<DevSearch>::getInstance();
    if (!m_devSearch)
        return false;
    // The search object is shared, so a search still running for another user is stopped before
    // this page installs itself as the receiver of the results.
    if (m_devSearch->IsStartSearch())
        m_devSearch->StopSearch();
    m_devSearch->SetDeviceCallback(this);
    // A click travels from the button through the mapper, which turns it into the button's id, to
    // the clicked signal and on to slotClickedMenuButton.
    connect(m_mapper, &QSignalMapper::mappedInt, this, &QDeviceRegisterGroupDlg::clicked);
    connect(this, &QDeviceRegisterGroupDlg::clicked, this, &QDeviceRegisterGroupDlg::slotClickedMenuButton);
    // The steps stop at the first failure, so the trees exist only if the search box and all the
    // buttons could be made.
    return initSearchWidget() && initMenuButtons() && initTreeViews();
}

bool QDeviceRegisterGroupDlg::initSearchWidget()
{
    m_search = createSearchWidget(1, tr("Search"), this);
    if (!m_search)
        return false;
    m_search->setFixedSize(340, kButtonHeight);
    connect(m_search, &QIvoraSearch::sigBtnClicked, this, &QDeviceRegisterGroupDlg::slotSearchEditButton);
    return true;
}

bool QDeviceRegisterGroupDlg::initMenuButtons()
{
    if (!m_skin)
        return false;
    // Falls back to the default font when the skin has none. The same font is used for measuring
    // and for the buttons, so the computed widths fit the labels.
    QFont font;
    if (QFont *f = m_skin->get_font(kTextButtonFont))
        font = *f;
    const QFontMetrics metrics(font);
    for (const ButtonSpec &spec : kButtons) {
        QIvoraButton *button = nullptr;
        if (spec.image) {
            if (!m_skin->get_text_button_info(GUI_SKIN::kTextButtonEdit))
                return false;
            button = createButton(4, kButtonHeight, kButtonHeight, QString(), spec.skinImage, kImageButton, this);
        } else {
            const QString text = tr(spec.text);
            const int textWidth = metrics.horizontalAdvance(text);
            // Short labels share a minimum width and longer ones get 20 pixels of room: a text of
            // 90 pixels gives 118, one of 130 gives 150.
            const int width = textWidth <= 104 ? 118 : textWidth + 20;
            button = createButton(4, width, kButtonHeight, text, spec.skinImage, kImageButton, this);
            if (button)
                button->setFont(font);
        }
        if (!button)
            return false;
        connect(button, &QAbstractButton::clicked, m_mapper, QOverload<>::of(&QSignalMapper::map));
        m_mapper->setMapping(button, spec.id);
        addOwnedWidget(button, spec.id);
        // These two are remembered because slotCurrentGroupChanged disables them while the All
        // Group is selected.
        if (spec.id == kModifyGroup)
            m_modifyGroupButton = button;
        else if (spec.id == kDeleteGroup)
            m_deleteGroupButton = button;
    }
    return true;
}

bool QDeviceRegisterGroupDlg::initTreeViews()
{
    OvContainer *owner = m_context ? m_context->owner : nullptr;
    m_groupTree = new QGroupTreeView(this, owner, 33, false, false);
    m_groupTree->setFixedWidth(304);
    connect(m_groupTree, &QGroupTreeView::signalCurrentChanged, this,
            &QDeviceRegisterGroupDlg::slotCurrentGroupChanged);
    m_deviceTree = new QSetupDeviceTreeView(this, 0, owner);
    connect(m_deviceTree, &QSetupDeviceTreeView::signalPopupMenu, this, &QDeviceRegisterGroupDlg::slotPopupMenu);
    return true;
}

// Moves the result callback from the old search object to the new one. The old one is detached
// first so that it no longer reports here; null just detaches, and passing the current object
// changes nothing.
void QDeviceRegisterGroupDlg::setDevSearch(DevSearch *search)
{
    if (search == m_devSearch)
        return;
    if (m_devSearch)
        m_devSearch->SetDeviceCallback(nullptr);
    m_devSearch = search;
    if (m_devSearch)
        m_devSearch->SetDeviceCallback(this);
}

DevSearch *QDeviceRegisterGroupDlg::devSearch() const
{
    return m_devSearch;
}

// Returns null for an id without a widget; slotClickedMenuButton relies on this to ignore such
// ids.
QWidget *QDeviceRegisterGroupDlg::menuButton(int id) const
{
    for (const OwnedWidget *owned : m_ownedWidgets)
        if (owned->id == id)
            return owned->widget;
    return nullptr;
}

void QDeviceRegisterGroupDlg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_backgroundColor);
}

// --- page operations -------------------------------------------------------

int QDeviceRegisterGroupDlg::setConfig(QGlobalConfig *config)
{
    // Tested before beginLoad, so that every beginLoad is matched by the endLoad at the end.
    if (!config)
        return -1;
    m_config = config;
    if (m_deviceTree)
        m_deviceTree->beginLoad();
    const QList<TySpDeviceInfo> devices = config->getDeviceList(true);
    // Devices go in first and their streams and channels in a second pass, so a channel finds its
    // recorder in the tree whatever the order of the list. The add functions reject types that do
    // not fit, so both passes can run over the whole list.
    for (const TySpDeviceInfo &d : devices)
        addDeviceItem(d, 0, false);
    for (const TySpDeviceInfo &d : devices) {
        const TySpDeviceInfo parent = config->getDeviceInfo(d->GetParentUuid());
        addStreamItems(d, false);
        if (parent)
            addChannelItem(parent, d, false);
    }
    for (const TySpDeviceGroupInfo &g : config->getDeviceGroupList(true)) {
        const TySpDeviceGroupInfo parent = config->getDeviceGroupInfoByIndex(int(g->parent_device_group_index));
        addGroupItem(parent, g);
        // The add calls below take no group key, so the group's model has to be made current
        // before its members are added.
        if (m_deviceTree)
            m_deviceTree->setCurrentModel(g->group_key);
        for (const TySpDeviceInfo &m : qAsConst(g->devices)) {
            if (!m)
                continue;
            addDeviceItem(m, 0, false);
            // A recorder contributes its channels and any other device its streams, matching the
            // types that addChannelItem and addStreamItems accept.
            if (DEVICE_INFO::IsRecorderType(m->GetDeviceType())) {
                const QList<TySpDeviceInfo> children = m->GetChildren();
                for (const TySpDeviceInfo &c : children)
                    addChannelItem(m, c, false);
            } else {
                addStreamItems(m, false);
            }
            // Records the membership on the device as well, so that the device knows its groups
            // and not only the group its devices.
            m->AddGroup(g->group_key, g);
        }
    }
    // The loop leaves the last group's model current, so the All Group is selected again before
    // loading ends.
    selectGroup(m_allGroupKey);
    // The All Group may have been current already: the tree shows its model all the same.
    if (m_deviceTree && m_deviceTree->getModel() != m_deviceTree->getMainModel())
        m_deviceTree->setCurrentModel(m_allGroupKey);
    if (m_deviceTree)
        m_deviceTree->endLoad();
    return 0;
}

int QDeviceRegisterGroupDlg::applyChanges(QGlobalConfig *config, int)
{
    if (!config)
        return 0;
    return applyDeviceChanges(config) + applyGroupChanges(config);
}

void QDeviceRegisterGroupDlg::setActive(bool active)
{
    // Leaving the page applies its changes to the configuration received in setConfig; becoming
    // active does nothing. The configuration is told to update only if something really changed.
    if (!m_config || active)
        return;
    const int changed = applyDeviceChanges(m_config) + applyGroupChanges(m_config);
    if (changed > 0)
        m_config->update(1);
}

// Brings the configuration in line with the tree and returns the number of changes. With A, B and
// C stored and an edited copy of B, the same C and a new D shown, A is deleted, B modified and D
// added, which gives 3.
int QDeviceRegisterGroupDlg::applyDeviceChanges(QGlobalConfig *config)
{
    QList<TySpDeviceInfo> shown;
    // A failed read of the tree must end here: taken as an empty list, it would make every stored
    // device look deleted.
    if (!config || !m_deviceTree || !m_deviceTree->getDeviceList(shown))
        return 0;
    const QList<TySpDeviceInfo> stored = config->getDeviceList(true);
    // The stored list is fetched before any change, so the deletions below do not disturb the loop
    // that makes them.
    QHash<QString, TySpDeviceInfo> shownByKey;
    for (const TySpDeviceInfo &t : qAsConst(shown))
        if (!t->GetUuid().isEmpty())
            shownByKey.insert(t->GetUuid(), t);
    QHash<QString, TySpDeviceInfo> storedByKey;
    int count = 0;
    for (const TySpDeviceInfo &c : stored) {
        // A record without an identifier cannot be matched, so it is neither deleted nor, in the
        // loop below, added or modified.
        if (c->GetUuid().isEmpty())
            continue;
        storedByKey.insert(c->GetUuid(), c);
        if (!shownByKey.contains(c->GetUuid())) {
            config->deleteDevice(c, false);
            ++count;
        }
    }
    for (const TySpDeviceInfo &t : qAsConst(shown)) {
        if (t->GetUuid().isEmpty())
            continue;
        const TySpDeviceInfo c = storedByKey.value(t->GetUuid());
        if (c) {
            // The tree mostly holds the stored records themselves.
            if (t != c && !QGlobalConfig::isEqualDevice(t, c)) {
                config->modifyDevice(t, false);
                ++count;
            }
        } else if (t->IsPendingAdd()) {
            // registerDevice has already put this record into the configuration, so it is only
            // counted as a change; clearing the mark keeps the next apply from counting it again.
            t->SetPendingAdd(false);
            ++count;
        } else {
            config->addDevice(t, false, false);
            ++count;
        }
    }
    return count;
}

// --- lists for the dialogs -------------------------------------------------

QStringList QDeviceRegisterGroupDlg::getDeviceAddressList() const
{
    QStringList addresses;
    QList<TySpDeviceInfo> devices;
    // The result is not tested: if the tree yields nothing, the list simply stays empty.
    if (m_deviceTree)
        m_deviceTree->getDeviceList(devices);
    for (const TySpDeviceInfo &d : qAsConst(devices))
        if (d)
            addresses << d->GetAddress();
    return addresses;
}

QStringList QDeviceRegisterGroupDlg::getMacAddressList(const QString &key) const
{
    QStringList macs;
    QList<TySpDeviceInfo> devices;
    if (m_deviceTree)
        m_deviceTree->getDeviceList(devices);
    for (const TySpDeviceInfo &d : qAsConst(devices)) {
        // Channels are left out, since only whole devices are compared with what a search finds.
        // The key names the device being edited, whose own MAC must not count as already taken.
        if (!d || DEVICE_INFO::IsChildType(d->GetDeviceType()))
            continue;
        if (!key.isEmpty() && d->GetUuid() == key)
            continue;
        // A device that reports no MAC must not mark every such device registered.
        const QString mac = d->GetMacAddress();
        if (mac.isEmpty() || mac == QLatin1String("-"))
            continue;
        macs << mac;
    }
    return macs;
}

// --- tree operations -------------------------------------------------------

int QDeviceRegisterGroupDlg::shownStatus(int code)
{
    // Maps a result code to the tree's three states: 0 stays 0, 103 becomes 2, and any other code,
    // such as 5, becomes 1.
    if (code == 0)
        return 0;
    return code == 103 ? 2 : 1;
}

bool QDeviceRegisterGroupDlg::addDeviceItem(const TySpDeviceInfo &device, int status, bool currentOnly)
{
    // Channels are refused here because they belong under a recorder and go through
    // addChannelItem.
    if (!m_deviceTree || !m_groupTree || !device || DEVICE_INFO::IsChildType(device->GetDeviceType()))
        return false;
    // Unless currentOnly is set, the device goes into the main model as well as the current one,
    // so that it also appears among all devices.
    if (!currentOnly)
        m_deviceTree->addMainDevice(device, shownStatus(status));
    m_deviceTree->addDevice(device, shownStatus(status));
    return true;
}

bool QDeviceRegisterGroupDlg::addChannelItem(const TySpDeviceInfo &recorder, const TySpDeviceInfo &channel,
                                             bool currentOnly)
{
    // Only a channel with a known recorder is accepted, which lets setConfig offer every device
    // and its possible parent without sorting them first.
    if (!m_deviceTree || !recorder || !channel || !DEVICE_INFO::IsChildType(channel->GetDeviceType()))
        return false;
    m_deviceTree->addDeviceItem(recorder, channel);
    if (!currentOnly)
        m_deviceTree->addMainDeviceItem(recorder, channel);
    return true;
}

bool QDeviceRegisterGroupDlg::addStreamItems(const TySpDeviceInfo &device, bool currentOnly)
{
    if (!m_deviceTree || !device || DEVICE_INFO::IsRecorderType(device->GetDeviceType()))
        return false;
    // A stream that cannot be read is skipped without ending the loop, and a device with no
    // streams still counts as success.
    for (int i = 0; i < device->GetStreamCount(); ++i) {
        DEVICE_STREAM_ENTRY entry;
        if (!device->GetStream(i, entry))
            continue;
        m_deviceTree->addStream(device, entry);
        if (!currentOnly)
            m_deviceTree->addMainStream(device, entry);
    }
    return true;
}

bool QDeviceRegisterGroupDlg::isExistDevice(const TySpDeviceInfo &device) const
{
    return m_deviceTree && device && m_deviceTree->isExistDevice(device);
}

bool QDeviceRegisterGroupDlg::updateDeviceItem(const TySpDeviceInfo &device)
{
    return m_deviceTree && device && m_deviceTree->updateDeviceAll(device);
}

bool QDeviceRegisterGroupDlg::setDeviceStatus(const TySpDeviceInfo &device, int code)
{
    return m_deviceTree && device && m_deviceTree->setDeviceStatusAll(device, shownStatus(code));
}

bool QDeviceRegisterGroupDlg::showDevice(const TySpDeviceInfo &device, int status)
{
    if (!m_deviceTree || !device)
        return false;
    // A device already in the tree is refreshed in place, which avoids a duplicate row. Its
    // streams and channels are not added again on this path.
    if (isExistDevice(device)) {
        updateDeviceItem(device);
        setDeviceStatus(device, status);
        return true;
    }
    addDeviceItem(device, status, false);
    addStreamItems(device, false);
    for (const TySpDeviceInfo &c : device->GetChildren())
        addChannelItem(device, c, false);
    return true;
}

// --- registration ----------------------------------------------------------

void QDeviceRegisterGroupDlg::slotDeviceRegister(TySpDeviceInfo pDeviceInfo, int status)
{
    registerDevice(pDeviceInfo, status, true);
}

// Unlike a device found by the search, one entered by hand keeps the name it came with; a found
// one is named after its model.
void QDeviceRegisterGroupDlg::slotDeviceMenualRegister(TySpDeviceInfo pDeviceInfo, int status)
{
    registerDevice(pDeviceInfo, status, false);
}

void QDeviceRegisterGroupDlg::registerDevice(const TySpDeviceInfo &d, int status, bool found)
{
    if (!m_deviceTree || !d)
        return;
    SetupContext *context = SetupContext::instance();
    // The mark tells applyDeviceChanges that the record is already in the configuration. The
    // temporary index must be set before the loop below, because each channel copies it as its
    // parent index.
    d->SetPendingAdd(true);
    d->SetDeviceIndex(context->nextTemporaryId());
    if (found)
        d->SetDeviceName(d->GetModelName());
    if (m_config)
        m_config->addDevice(d, false, false);

    QStringList names;
    if (DEVICE_INFO::IsRecorderType(d->GetDeviceType())) {
        // The recorder is asked for its camera names; if that fails, any partial result is dropped
        // and the channels get default names.
        CPDIManage session(-1, d->GetDeviceType(), d->GetUuid(), int(d->GetPdiModelID()), m_config, false);
        if (!session.ReadCameraNames(d, names))
            names.clear();
    }
    const int channels = d->GetDeviceMaxChannel();
    const bool decoder = DEVICE_INFO::IsDecoderType(d->GetDeviceType());
    int monitor = 1;
    const QList<TySpDeviceInfo> children = d->GetChildren();
    // Channels are numbered by position, so a null entry leaves a gap in the names. For a decoder
    // with 4 channels and 6 children the first four follow the camera rule, by default "Cam 01" to
    // "Cam 04", and the last two become "Monitor 01" and "Monitor 02".
    for (int i = 0; i < children.size(); ++i) {
        const TySpDeviceInfo &c = children.at(i);
        if (!c)
            continue;
        c->SetPendingAdd(true);
        c->SetDeviceIndex(context->nextTemporaryId());
        c->SetParentDeviceIndex(d->GetDeviceIndex());
        // Identifier, model and protocol come from the parent, which ties the channel to it;
        // setConfig later finds the recorder through this identifier.
        c->SetParentUuid(d->GetUuid());
        c->SetPdiModelID(d->GetPdiModelID());
        c->SetPdiProtocolID(d->GetPdiProtocolID());
        if (decoder && i >= channels)
            c->SetDeviceName(tr("Monitor %1").arg(twoDigits(monitor++)));
        else if (i < names.size() && !names.at(i).isEmpty())
            c->SetDeviceName(names.at(i));
        else
            c->SetDeviceName(tr("Cam %1").arg(twoDigits(i + 1)));
        if (m_config)
            m_config->addDevice(c, false, false);
    }
    // Comes last, so that the rows are built from the final names and indices.
    showDevice(d, status);
}

void QDeviceRegisterGroupDlg::slotDeviceModify(TySpDeviceInfo pDeviceInfo, int status)
{
    if (!m_deviceTree || !pDeviceInfo)
        return;
    // Only the tree is updated here; the configuration is compared with it when changes are
    // applied.
    updateDeviceItem(pDeviceInfo);
    setDeviceStatus(pDeviceInfo, status);
}

// --- buttons and menu ------------------------------------------------------

void QDeviceRegisterGroupDlg::slotClickedMenuButton(int id)
{
    if (!menuButton(id))
        return;
    switch (id) {
    case kAddGroup:
        addGroup();
        break;
    case kModifyGroup:
        modifyGroup();
        break;
    case kDeleteGroup:
        deleteGroup();
        break;
    case kDeviceSearch:
        openDiscovery();
        break;
    case kAddDevice:
    // Both ids open the same dialog, and openManualRegister tells adding from modifying by the id.
    case kModifyDevice:
        openManualRegister(id);
        break;
    case kDeleteDevice:
        deleteDevices();
        break;
    default:
        break;
    }
}

void QDeviceRegisterGroupDlg::slotSearchEditButton()
{
    if (m_search && m_search->lineEdit())
        (void)m_search->lineEdit()->text();
}

// Modify and delete run the same code as the buttons, so rules such as the single selection or the
// confirmation hold for both ways in.
void QDeviceRegisterGroupDlg::slotPopupMenu(int menuType)
{
    switch (menuType) {
    case QSetupDeviceTreeView::kMenuModifyDevice:
        openManualRegister(kModifyDevice);
        break;
    case QSetupDeviceTreeView::kMenuDeleteDevice:
        deleteDevices();
        break;
    case QSetupDeviceTreeView::kMenuCheckDevice:
        checkDevices();
        break;
    case QSetupDeviceTreeView::kMenuQuickView:
        openQuickView();
        break;
    case QSetupDeviceTreeView::kMenuFwUpgrade:
        upgradeFirmware();
        break;
    case QSetupDeviceTreeView::kMenuOpenWebPage:
        openDeviceWebPage();
        break;
    case QSetupDeviceTreeView::kMenuReset:
        resetDevices();
        break;
    case QSetupDeviceTreeView::kMenuRestart:
        restartDevices();
        break;
    case QSetupDeviceTreeView::kMenuDefault:
        defaultDevices();
        break;
    default:
        break;
    }
}

void QDeviceRegisterGroupDlg::slotCurrentGroupChanged(QString strGroupId)
{
    if (m_groupTree) {
        for (const TySpDeviceGroupInfo &g : m_groupTree->getGroupList(false)) {
            if (g->group_key != strGroupId)
                continue;
            // The All Group is recognised by its translated name and may be neither modified nor
            // deleted, so both buttons are disabled for it.
            const bool all = g->device_group_name == tr("All Group");
            if (m_modifyGroupButton)
                m_modifyGroupButton->setEnabled(!all);
            if (m_deleteGroupButton)
                m_deleteGroupButton->setEnabled(!all);
        }
    }
    if (m_deviceTree)
        m_deviceTree->setCurrentModel(strGroupId);
}

void QDeviceRegisterGroupDlg::setWindowActive(bool active)
{
    if (m_context && m_context->callback)
        m_context->callback->setWindowActive(active);
}

QDiscoveryDlg *QDeviceRegisterGroupDlg::makeDiscoveryDialog()
{
    // Goes through setDevSearch and not a plain assignment, so that this page also becomes the
    // receiver of the results it passes to the dialog.
    if (!m_devSearch)
        setDevSearch(DevSearchsingleton<DevSearch>::getInstance());
    auto *dialog = new QDiscoveryDlg(this);
    dialog->setOwnerDialog(this);
    const QStringList macs = getMacAddressList();
    if (!macs.isEmpty())
        dialog->setRegisteredMacs(macs);
    dialog->setDevSearch(m_devSearch);
    connect(dialog, &QDiscoveryDlg::signalDeviceRegister, this, &QDeviceRegisterGroupDlg::slotDeviceRegister);
    // Queued, so a result is handled from the dialog's own event loop and not inside the search
    // object's callback.
    connect(this, &QDeviceRegisterGroupDlg::signalDiscovery, dialog, &QDiscoveryDlg::slotDiscovery,
            Qt::QueuedConnection);
    return dialog;
}

void QDeviceRegisterGroupDlg::openDiscovery()
{
    // The guarded pointer turns null if the dialog deletes itself while it runs, which makes the
    // delete at the end harmless.
    QPointer<QDiscoveryDlg> dialog = makeDiscoveryDialog();
    setWindowActive(false);
    ORVALITEV2::seams::runModal(dialog);
    setWindowActive(true);
    // Deleted on close; one that was not closed goes now.
    delete dialog.data();
}

QManualRegisterDlg *QDeviceRegisterGroupDlg::makeManualRegisterDialog(bool modify)
{
    if (!m_deviceTree)
        return nullptr;
    // The dialog handles one device, so with more than one row checked none is opened, for adding
    // as well as for modifying.
    if (m_deviceTree->getCheckedDevices(false, true).size() > 1)
        return nullptr;
    TySpDeviceInfo device;
    if (modify) {
        device = m_deviceTree->getCurrentDevice();
        if (!device)
            return nullptr;
    }
    auto *dialog = new QManualRegisterDlg(this, Qt::WindowFlags(), modify);
    dialog->setLiveDevices(m_liveDevices);
    dialog->setOwner(this);
    // While modifying, the device's own MAC is left out of the list; otherwise its unchanged
    // address would count as registered already. When adding, the key is empty and nothing is left
    // out.
    const QStringList macs = getMacAddressList(device ? device->GetUuid() : QString());
    if (!macs.isEmpty())
        dialog->setRegisteredMacs(macs);
    dialog->devSearch = m_devSearch;
    dialog->setDeviceInfo(device);
    connect(dialog, &QManualRegisterDlg::signalDeviceRegister, this,
            &QDeviceRegisterGroupDlg::slotDeviceMenualRegister);
    connect(dialog, &QManualRegisterDlg::signalDeviceModify, this, &QDeviceRegisterGroupDlg::slotDeviceModify);
    return dialog;
}

void QDeviceRegisterGroupDlg::openManualRegister(int id)
{
    // Null means that nothing suitable is selected or too much is checked, and the request is then
    // ignored.
    QManualRegisterDlg *dialog = makeManualRegisterDialog(id != kAddDevice);
    if (!dialog)
        return;
    setWindowActive(false);
    dialog->setModal(true);
    // show() returns at once, so the result arrives later through the connected signals and not
    // from this call.
    dialog->show();
    const QRect g = geometry();
    // geometry() is relative to the parent, so its top left corner is subtracted before mapping
    // from page coordinates. A page at 100,50 of size 800 by 600 gives the local centre 399,299;
    // half the dialog's size is then taken off.
    const QPoint centre = mapToGlobal(QPoint((g.left() + g.right()) / 2, (g.top() + g.bottom()) / 2) - g.topLeft());
    dialog->move(centre.x() - dialog->width() / 2, centre.y() - dialog->height() / 2);
    setWindowActive(true);
}

void QDeviceRegisterGroupDlg::deleteDevices()
{
    if (!m_deviceTree || !m_groupTree)
        return;
    QList<TySpDeviceInfo> devices;
    const QModelIndexList rows = m_deviceTree->getCheckedDevices(false, true);
    // The devices are collected before anything is removed, because removing rows would invalidate
    // the indexes. Channels are skipped, as they go with their recorder.
    for (int i = rows.size() - 1; i >= 0; --i) {
        const TySpDeviceInfo d = m_deviceTree->getDevice(rows.at(i));
        if (d && !DEVICE_INFO::IsChildType(d->GetDeviceType()))
            devices << d;
    }
    if (devices.isEmpty())
        return;
    if (!ORVALITEV2::seams::messageBox(this, QColorMessageBox::KindWarning, QString(),
                                       tr("Are you sure to delete the selected devices."), QColorMessageBox::YesNo))
        return;
    const TySpDeviceGroupInfo group = m_groupTree->getSelectedGroups();
    // Without a selected group the shown model decides.
    const bool everywhere =
        group ? group->flag : m_deviceTree->getModel() && m_deviceTree->getModel() == m_deviceTree->getMainModel();
    for (const TySpDeviceInfo &d : qAsConst(devices)) {
        if (everywhere)
            m_deviceTree->removeDeviceAll(d);
        else
            m_deviceTree->removeDevice(d);
    }
}

void QDeviceRegisterGroupDlg::openQuickView()
{
    if (!m_deviceTree)
        return;
    const TySpDeviceInfo device = m_deviceTree->getCurrentDevice();
    // Only a video channel can be viewed, and the owner is needed to create the view; otherwise
    // the request is ignored.
    if (!device || !DEVICE_INFO::IsVideoChannelType(device->GetDeviceType()))
        return;
    OvContainer *owner = m_context ? m_context->owner : nullptr;
    if (!owner)
        return;
    const QSharedPointer<IQuickView> view = owner->createQuickView(device, true, ORVALITEV2::seams::now());
    if (!view || !view->widget())
        return;
    QWidget *w = view->widget();
    w->setWindowFlags(w->windowFlags() | Qt::Dialog | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint
                      | Qt::CustomizeWindowHint);
    // Lives until it is closed, or until the page goes.
    m_quickViews << view;
    connect(
        view.data(), &IQuickView::signalClosed, this,
        [this, raw = view.data()] {
            // The raw pointer is used only for comparison. Capturing the shared pointer would have
            // the view's own connection keep it alive. The queued delivery lets the view finish
            // emitting before the page's reference, possibly the last, is dropped.
            for (int i = 0; i < m_quickViews.size(); ++i)
                if (m_quickViews.at(i).data() == raw) {
                    m_quickViews.removeAt(i);
                    return;
                }
        },
        Qt::QueuedConnection);
    w->show();
}

void QDeviceRegisterGroupDlg::OnNotify(quint32, quint32) {}

void QDeviceRegisterGroupDlg::OnDeviceInfo(const DEVICE_INFO_T *info)
{
    // Passes a search result on as a signal, which the open discovery dialog receives; without
    // such a dialog the signal has no receiver and the result is dropped.
    if (info)
        emit signalDiscovery(*info);
}
