/*
 * Lists devices and runs Smart Discovery from the header button. A newly reported device gets a
 * disabled row without a key and an entry in m_foundDevices; once identified it is registered with
 * the hub and its row gets a key. A registered device reported at another address is checked on a
 * pool thread and moved if its MAC address is confirmed. When the engine finishes, a dialog asks
 * for logins to devices still without a type, and slotEasyInstallExFinished cleans up. The trees
 * share the running flag, the animation and the pool; m_foundLock guards the found list.
 */
#include "vkdevicetreeview.h"

#include "treeslog.h"
#include "vkstandarditem.h"

#include <config/hubinterfaces.h>
#include <database/activelogdatabase.h>
#include <devsearch/qdeviceinfo.h>
#include <session/pdimanage.h>
#include <session/pdimanageregistry.h>
#include <setup/discovery/easyinstall.h>
#include <setup/discovery/easyinstalllogin.h>
#include <skin/skinentry.h>
#include <widgets/animateimage.h>
#include <widgets/ivorabutton.h>
#include <widgets/loaddingdlg.h>
#include <widgets/panelseams.h>
#include <widgets/vktoolboxheader.h>
#include <widgets/vktreeitemmodel.h>
#include <widgets/widgetfactory.h>

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDebug>
#include <QThreadPool>

#include <memory>

namespace UI {

namespace {
// Set while Smart Discovery runs; one discovery serves every main panel.
QAtomicInt g_easyInstallRunning(0);
constexpr int kChannelLoginFamily = 2;
constexpr int kConnectionFailed = 102;
constexpr int kLoginRefused = 103;
constexpr int kStateConnectionFailed = 3;
constexpr int kStateLoginRefused = 2;
// The longest the destructor waits for address checks, derived from the engine's own bound for one
// check so that the two change together.
constexpr int kAddressCheckBoundMs = QEasyInstall::kCheckBoundMs * 2;
const char kDefaultLoginId[] = "admin";

QAnimateImage *g_animation = nullptr;
// The animation goes with the last tree: its thread makes pixmaps, which
// must end before the application does.
int g_trees = 0;

// The address checks of moved devices, for every tree.
QThreadPool *addressCheckPool()
{
    // Goes with the application, which waits for its threads.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool(QCoreApplication::instance());
        // At most two checks run at once; further ones wait in the pool's queue.
        p->setMaxThreadCount(2);
        return p;
    }();
    return pool;
}

// Tells a device that is merely seen again from one that has moved. A difference in any of the
// three values counts as a move; the HTTP port is not compared.
bool SameConnection(const TySpDeviceInfo &registered, const TySpDeviceInfo &reported)
{
    return registered->GetAddress() == reported->GetAddress()
           && registered->GetStreamPort() == reported->GetStreamPort()
           && registered->GetWebserverPort() == reported->GetWebserverPort();
}

QString ChannelName(const QStringList &names, int index)
{
    // The list may be shorter than the number of channels or have blanks in it. The fallback
    // counts from 1 with two digits: index 0 gives "Cam 01" and index 11 gives "Cam 12".
    if (index < names.size() && !names.at(index).isEmpty())
        return names.at(index);
    return QStringLiteral("Cam %1").arg(index + 1, 2, 10, QLatin1Char('0'));
}

} // namespace

VkDeviceTreeView::VkDeviceTreeView(QWidget *parent, OvContainer *container, bool takesDiscovery,
                                   IHubDevices *devices, IHubUsers *users, IHubPreferences *preferences)
    : VkDeviceRowTreeView(parent, container, OvContainer::kDeviceTree, QStringLiteral("VkDeviceTreeView"),
                          tr("Devices"), devices, users, preferences),
      m_takesDiscovery(takesDiscovery)
{
    ++g_trees;
    if (QEasyInstall *discovery = engine()) {
        // Queued, so the slot runs from the event loop of this tree's thread and may touch rows
        // even if the engine emits from another thread. The start and stop signals below use the
        // default connection, which calls the slot at once when emitted in this thread.
        connect(discovery, &QEasyInstall::signalDiscoveryDevice, this, &VkDeviceTreeView::slotDiscoveryDevice,
                Qt::QueuedConnection);
        connect(discovery, &QEasyInstall::signalGetDeviceInfo, this, &VkDeviceTreeView::slotGetDeviceInfo,
                Qt::QueuedConnection);
        connect(discovery, &QEasyInstall::signalFinishDiscovery, this, &VkDeviceTreeView::slotFinishDiscovery,
                Qt::QueuedConnection);
        connect(discovery, &QEasyInstall::signalDiscoveryDeviceFailedReason, this,
                &VkDeviceTreeView::slotDiscoveryDeviceFaildReason, Qt::QueuedConnection);
        connect(discovery, &QEasyInstall::signalEasyInstallStop, this, &VkDeviceTreeView::slotEasyInstallStop);
        connect(discovery, &QEasyInstall::signalEasyInstallStart, this, &VkDeviceTreeView::slotEasyInstallStart);
    }
}

VkDeviceTreeView::~VkDeviceTreeView()
{
    // A check's answer is posted to this tree: none may be under way.
    addressCheckPool()->waitForDone(kAddressCheckBoundMs);
    // The dialog is created without a parent, so nothing else deletes it along with the tree.
    if (m_loginDialog)
        delete m_loginDialog.data();
    // Earlier trees leave the animation running for those that remain; the last one takes its row
    // out first and then deletes it.
    if (--g_trees == 0) {
        // No row may keep pointing at it.
        removeSmartDiscoveryRow();
        delete g_animation;
        g_animation = nullptr;
    }
}

QEasyInstall *VkDeviceTreeView::engine() const
{
    // Null without a container, so each caller tests the result before using the engine.
    return container() ? container()->easyInstall() : nullptr;
}

void VkDeviceTreeView::setToolBoxHeader(QVkToolBoxHeader *header)
{
    VkDeviceRowTreeView::setToolBoxHeader(header);
    m_discoveryButton = header ? header->findItem(QStringLiteral("Smart Discovery")) : nullptr;
    // The header can arrive while a run is already under way, perhaps started from another panel,
    // so the button has to catch up with the flag.
    if (isEasyInstallRunning())
        showButtonImage(GUI_SKIN::kButtonDiscoveryStop);
}

bool VkDeviceTreeView::isEasyInstallRunning()
{
    return g_easyInstallRunning.loadAcquire() != 0;
}

bool VkDeviceTreeView::waitForAddressChecks(int timeoutMs)
{
    return addressCheckPool()->waitForDone(timeoutMs);
}

QEasyInstallLogin *VkDeviceTreeView::loginDialog() const
{
    return m_loginDialog.data();
}

QAnimateImage *VkDeviceTreeView::discoveryAnimation()
{
    return g_animation;
}

bool VkDeviceTreeView::listsDevice(const TySpDeviceInfo &device) const
{
    const int type = device->GetDeviceType();
    return !DEVICE_INFO::IsChildType(type) && !DEVICE_INFO::IsDecoderType(type);
}

quint16 VkDeviceTreeView::initialIcon(const TySpDeviceInfo &device) const
{
    return DEVICE_INFO::IsRecorderType(device->GetDeviceType()) ? GUI_SKIN::kIconListRecorder
                                                                : GUI_SKIN::kIconListDevice;
}

void VkDeviceTreeView::showButtonImage(quint32 id)
{
    // Kept before the early return below, so the wanted picture is known even when there is no
    // button or skin to show it.
    m_buttonImage = id;
    auto *button = qobject_cast<QIvoraButton *>(m_discoveryButton);
    GUI_SKIN::CSkinEntry *skin = preferences()->getSkin();
    const GUI_SKIN::BUTTONIMG *record = skin && button ? skin->get_button_image(id) : nullptr;
    if (!record)
        return;
    button->setStatePixmaps(record->normal, record->hover, record->pressed, nullptr, record->disabled);
    button->update();
}

void VkDeviceTreeView::writeLog(int code) const
{
    if (Database::QActiveLogDatabase *log = preferences()->getActiveLogDatabase())
        log->addUserLog(code, users()->getLoginUserId(), QString(), QString());
}

// ---- the button and the run ------------------------------------------------------

void VkDeviceTreeView::slotHeaderButtonClicked(const QString &text)
{
    // Compared with the fixed English text, the same one findItem uses in setToolBoxHeader, and
    // not with a translation. The two must stay equal.
    if (text != QLatin1String("Smart Discovery"))
        return;
    // One button both starts and stops: during a run a click ends it and no login dialog opens.
    if (isEasyInstallRunning()) {
        stopEasyInstall();
        return;
    }
    std::unique_ptr<QEasyInstallLogin> dialog(new QEasyInstallLogin(nullptr, 0));
    connect(dialog.get(), &QEasyInstallLogin::signalStartEasyInstall, this, &VkDeviceTreeView::slotStartEasyInstall);
    dialog->setLoginID(QString::fromLatin1(kDefaultLoginId));
    dialog->setLoginPassword(DEVICE_INFO::DefaultPassword());
    ORVALITEV2::seams::runModal(dialog.get());
}

void VkDeviceTreeView::stopEasyInstall()
{
    // Cleared before the engine is stopped, so a finish signal that arrives afterwards finds the
    // flag at 0 and slotFinishDiscovery returns without opening its login dialog. The cleanup is
    // done directly by the call at the end instead.
    g_easyInstallRunning.storeRelease(0);
    showButtonImage(GUI_SKIN::kButtonDiscovery);
    if (QEasyInstall *discovery = engine())
        discovery->stopEasyInstall();
    slotEasyInstallExFinished(0);
}

void VkDeviceTreeView::slotStartEasyInstall(QString sId, QString sPW)
{
    QEasyInstall *discovery = engine();
    // An engine still at work is stopped before the flag is set. In the other order, a stop signal
    // delivered during that call would put the flag back to 0 at the start of the new run.
    if (discovery && discovery->isRunning())
        discovery->stopEasyInstall();
    g_easyInstallRunning.storeRelease(1);
    showButtonImage(GUI_SKIN::kButtonDiscoveryStop);
    addSmartDiscoveryRow();
    if (discovery) {
        discovery->setLogin(sId, sPW);
        discovery->startEasyInstall(false);
    }
    writeLog(kLogDiscoveryStart);
}

void VkDeviceTreeView::slotEasyInstallStart()
{
    // Follows the engine itself, so a tree whose button was not clicked also shows the stop
    // picture. No row is added here.
    g_easyInstallRunning.storeRelease(1);
    showButtonImage(GUI_SKIN::kButtonDiscoveryStop);
}

void VkDeviceTreeView::slotEasyInstallStop()
{
    g_easyInstallRunning.storeRelease(0);
    showButtonImage(GUI_SKIN::kButtonDiscovery);
}

// ---- rows ------------------------------------------------------------------------

QStandardItem *VkDeviceTreeView::smartDiscoveryRow() const
{
    QVkTreeItemModel *model = itemModel();
    // Searched from the bottom, since the row is appended at the end and insertDeviceRow keeps it
    // there. Without a model the index starts at -1 and the loop does not run.
    for (int row = model ? model->rowCount() - 1 : -1; row >= 0; --row) {
        QStandardItem *item = model->item(row);
        if (item && item->data(TreeRole::Animation).isValid())
            return item;
    }
    return nullptr;
}

void VkDeviceTreeView::addSmartDiscoveryRow()
{
    QVkTreeItemModel *model = itemModel();
    if (!model)
        return;
    if (!g_animation) {
        // One for the process: every main panel's tree shows the same row.
        g_animation = new QAnimateImage;
        QList<QPixmap *> frames;
        if (GUI_SKIN::CSkinEntry *skin = preferences()->getSkin()) {
            for (quint32 id = GUI_SKIN::kPixmapLoadingFirst; id <= GUI_SKIN::kPixmapLoadingLast; ++id) {
                // Ids the skin has no image for are skipped, so there may be fewer frames than ids
                // in the range, or none without a skin.
                if (const GUI_SKIN::PIXIMG *image = skin->get_pixmap_image(id))
                    frames << image->pixmap;
            }
        }
        g_animation->setFrames(frames);
    }
    // Started before the test for an existing row, so an animation that was stopped runs again
    // even when its row is still there.
    g_animation->start();
    if (smartDiscoveryRow())
        return;
    auto *item = new QVkStandardItem(tr("Smart Discovery"));
    item->setDragEnabled(false);
    item->setDropEnabled(false);
    item->setEditable(false);
    item->setSelectable(false);
    item->setToolTip(tr("Loading~"));
    // This value also marks the row: smartDiscoveryRow finds it by this role and firstRowWithMac
    // skips rows that have it, so no device row may set it.
    item->setData(QVariant::fromValue(static_cast<QObject *>(g_animation)), TreeRole::Animation);
    model->appendRow(item);
    if (proxyModel())
        scrollTo(proxyModel()->mapFromSource(item->index()));
}

void VkDeviceTreeView::removeSmartDiscoveryRow()
{
    QVkTreeItemModel *model = itemModel();
    if (!model)
        return;
    // removeRow deletes the item, so the search starts afresh on each pass until no such row is
    // left. The animation is stopped only afterwards.
    while (QStandardItem *item = smartDiscoveryRow())
        model->removeRow(item->row());
    if (g_animation)
        g_animation->stop();
}

void VkDeviceTreeView::insertDeviceRow(const TySpDeviceInfo &device)
{
    QVkTreeItemModel *model = itemModel();
    if (!model || !device)
        return;
    auto *item = new QVkStandardItem(treeSkinIcon(preferences()->getSkin(), GUI_SKIN::kIconListDeviceWarning),
                                     device->GetDeviceName(true));
    item->setHub(devices(), preferences());
    item->setDragEnabled(true);
    item->setDropEnabled(false);
    item->setEditable(false);
    // The row of a device that is found but not registered starts disabled and with the warning
    // icon. registerFoundDevice later replaces the icon and adds the key.
    item->setEnabled(false);
    item->setData(int(Qt::AlignVCenter), Qt::TextAlignmentRole);
    item->setData(ItemKind::Device, TreeRole::Kind);
    // Not registered: no key, and the pointer is only ever compared.
    item->setData(QVariant::fromValue(LPDEVICE_INFO(device.data())), TreeRole::Object);
    // Keeps the Smart Discovery row last. With five rows, that one at index 4, the device goes in
    // at 4 and pushes it to 5; without it the device is simply appended.
    const int row = smartDiscoveryRow() ? model->rowCount() - 1 : model->rowCount();
    model->insertRow(row, item);
    if (DEVICE_INFO::IsRecorderType(device->GetDeviceType())) {
        qCDebug(lcTrees) << "NVR Cam";
        for (const TySpDeviceInfo &channel : device->GetChildren()) {
            if (channel)
                appendDeviceRow(item, channel, ItemKind::Channel);
        }
    }
}

QList<TySpDeviceInfo> VkDeviceTreeView::foundDevices() const
{
    // Returns a copy of the list, so the caller can walk it after the lock is released. The
    // pointers in it still lead to the same records.
    QReadLocker locker(&m_foundLock);
    return m_foundDevices;
}

TySpDeviceInfo VkDeviceTreeView::foundByMac(const QString &mac) const
{
    QReadLocker locker(&m_foundLock);
    for (const TySpDeviceInfo &device : m_foundDevices) {
        if (device->GetMacAddress() == mac)
            return device;
    }
    return {};
}

TySpDeviceInfo VkDeviceTreeView::rowRecord(const QStandardItem *item) const
{
    if (!item)
        return {};
    // A key means the hub knows the device, so the record is looked up there. Without one, the
    // stored pointer is compared with the found list and not followed, so a row whose record has
    // left the list gives an empty result.
    if (!item->data(TreeRole::Key).toString().isEmpty())
        return registeredRecord(item);
    const auto object = item->data(TreeRole::Object).value<LPDEVICE_INFO>();
    if (!object)
        return {};
    QReadLocker locker(&m_foundLock);
    for (const TySpDeviceInfo &device : m_foundDevices) {
        if (device.data() == object)
            return device;
    }
    return {};
}

QStandardItem *VkDeviceTreeView::firstRowWithMac(QStandardItem *parent, const QString &mac) const
{
    // Goes depth first and tests a row before its children, so a recorder is returned ahead of a
    // channel with the same MAC address. A null parent ends the search at once.
    for (int row = 0; parent && row < parent->rowCount(); ++row) {
        QStandardItem *item = parent->child(row);
        if (!item || item->data(TreeRole::Animation).isValid())
            continue;
        const TySpDeviceInfo record = rowRecord(item);
        if (record && record->GetMacAddress() == mac)
            return item;
        if (QStandardItem *below = firstRowWithMac(item, mac))
            return below;
    }
    return nullptr;
}

// ---- what the engine reports -------------------------------------------------------

void VkDeviceTreeView::slotDiscoveryDevice(TySpDeviceInfo spDeviceInfo)
{
    if (!m_takesDiscovery || !spDeviceInfo || !itemModel())
        return;
    const TySpDeviceInfo registered = devices()->getDeviceInfoByMac(spDeviceInfo->GetMacAddress());
    // A registered device at its known address and ports is no news and leaves no trace. One that
    // differs goes into the found list but gets no new row, as it is already registered.
    if (registered && SameConnection(registered, spDeviceInfo))
        return;
    // No better name is known yet, so the row shows the model name.
    spDeviceInfo->SetDeviceName(spDeviceInfo->GetModelName());
    {
        QWriteLocker locker(&m_foundLock);
        // Quiet runs report a moved device again and again: one entry each.
        for (int i = m_foundDevices.size() - 1; i >= 0; --i) {
            if (m_foundDevices.at(i)->GetMacAddress() == spDeviceInfo->GetMacAddress() && registered)
                m_foundDevices.removeAt(i);
        }
        m_foundDevices.append(spDeviceInfo);
    }
    if (!registered) {
        itemModel()->incrementCount();
        insertDeviceRow(spDeviceInfo);
    }
    QVkTreeItemModel *model = itemModel();
    if (model->rowCount() > 0 && proxyModel())
        scrollTo(proxyModel()->mapFromSource(model->item(model->rowCount() - 1)->index()));
}

void VkDeviceTreeView::slotGetDeviceInfo(TySpDeviceInfo spDeviceInfo)
{
    if (!m_takesDiscovery || !spDeviceInfo || !itemModel())
        return;
    const QString mac = spDeviceInfo->GetMacAddress();
    const TySpDeviceInfo registered = devices()->getDeviceInfoByMac(mac);
    if (registered && SameConnection(registered, spDeviceInfo))
        return;
    // A device without a row in this tree is ignored, whether it is new or has moved.
    QStandardItem *row = firstRowWithMac(itemModel()->invisibleRootItem(), mac);
    if (!row)
        return;
    // Still here although registered means the address or a port differs. Nothing is changed until
    // the check in checkMovedDevice has confirmed the device.
    if (registered) {
        checkMovedDevice(registered, spDeviceInfo);
        return;
    }
    const TySpDeviceInfo shown = rowRecord(row);
    const QString zeroConf = spDeviceInfo->GetZeroConfAddress();
    // A report that names a zero-configuration address must match the one on the row's record,
    // otherwise it is dropped. A report without such an address passes.
    if (!zeroConf.isEmpty() && (!shown || shown->GetZeroConfAddress() != zeroConf))
        return;
    // The record held in the found list is the one that gets registered, filled from the report,
    // since it is the one the row's pointer is compared with.
    const TySpDeviceInfo found = foundByMac(mac);
    if (!found)
        return;
    registerFoundDevice(row, found, spDeviceInfo);
}

void VkDeviceTreeView::registerFoundDevice(QStandardItem *row, const TySpDeviceInfo &found,
                                           const TySpDeviceInfo &reported)
{
    IHubDevices *hub = devices();
    row->setIcon(treeSkinIcon(preferences()->getSkin(), initialIcon(reported)));
    found->CopyFrom(*reported);
    // Set after CopyFrom, so the model name stands whatever name the copy brought along.
    found->SetDeviceName(found->GetModelName());
    // On refusal the row stays without a key, so rowRecord goes on looking it up in the found list
    // and no session is started.
    if (!hub->addDevice(found, true, true)) {
        qCWarning(lcTrees) << "[VkDeviceTreeView::slotGetDeviceInfo] could not register" << found->GetModelName();
        return;
    }
    CPDIManageRegistry *registry = hub->getPDIManageRegistry();
    // The session is looked up after addDevice has accepted the device. A missing registry or
    // session only skips the camera names and the connection; the device remains registered.
    CPDIManage *session = registry ? registry->Find(found->GetManageID()) : nullptr;
    QStringList names;
    if (session && DEVICE_INFO::IsRecorderType(found->GetDeviceType()))
        session->ReadCameraNames(found, names);
    const QList<TySpDeviceInfo> channels = found->GetChildren();
    for (int i = 0; i < channels.size(); ++i) {
        const TySpDeviceInfo &channel = channels.at(i);
        if (!channel)
            continue;
        // The channels take their index, UUID and session id from the parent, so the parent has to
        // be added to the hub before them.
        channel->SetParentDeviceIndex(found->GetDeviceIndex());
        channel->SetParentUuid(found->GetUuid());
        channel->SetManageID(found->GetManageID());
        // Here i is the position in the whole list, with null channels counted, so a skipped
        // channel does not shift the names of those after it.
        channel->SetDeviceName(ChannelName(names, i));
        if (hub->addDevice(channel, true, false))
            appendDeviceRow(row, channel, ItemKind::Channel);
    }
    row->setData(QVariant::fromValue(LPDEVICE_INFO(found.data())), TreeRole::Object);
    // From here on rowRecord finds the device through the hub and the cleanup after a run leaves
    // the row alone.
    row->setData(found->GetUuid(), TreeRole::Key);
    if (auto *item = dynamic_cast<QVkStandardItem *>(row))
        connect(found.data(), SIGNAL(signalUpdate()), item, SLOT(slotUpdate()), Qt::QueuedConnection);
    // Comes last, so an update raised by connecting finds the row already keyed and listening.
    if (session)
        session->Connect(found->GetAddress(), found->GetStreamPort(), found->GetWebserverPort(), found->GetID(),
                         found->GetPassword(), -1, true);
}

void VkDeviceTreeView::checkMovedDevice(const TySpDeviceInfo &registered, const TySpDeviceInfo &reported)
{
    QEasyInstall *discovery = engine();
    if (!discovery)
        return;
    // A LAN host that merely claims a known MAC address gets no stored
    // login: the record moves only when its own login, at the new address,
    // shows that MAC address.
    _CONNECTION_INFO_T connection;
    connection.address = reported->GetAddress();
    connection.zeroConfAddress = reported->GetZeroConfAddress();
    // The HTTP port is used when it is above 0, otherwise the web server port: with 0 and 8080 the
    // check goes to 8080.
    connection.port = quint16(reported->GetHttpPort() > 0 ? reported->GetHttpPort() : reported->GetWebserverPort());
    connection.loginId = registered->GetID();
    connection.password = registered->GetPassword();
    connection.macAddress = registered->GetMacAddress();
    connection.ssl = reported->IsSslEnable();
    // A negative family becomes 0 first; cast directly, -1 would turn into 255.
    const quint8 family = quint8(qMax(0, reported->GetDiscoveryFamily()));
    const QString modelType = reported->GetModelType();
    const QString mac = registered->GetMacAddress();
    const QString address = reported->GetAddress();
    const int streamPort = reported->GetStreamPort();
    const int webPort = reported->GetWebserverPort();
    QPointer<VkDeviceTreeView> self(this);
    // The check may block, so it runs on the pool. The values it needs are read from the records
    // beforehand and captured as copies; mutable is needed because checkDevice takes a non-const
    // pointer to the connection.
    addressCheckPool()->start([=]() mutable {
        QDeviceInfo *info = nullptr;
        int code = 0;
        const bool ok = discovery->checkDevice(&connection, family, &info, &code, modelType);
        std::unique_ptr<QDeviceInfo> owned(info);
        // All three must hold: the login succeeded, the device returned its details, and its MAC
        // address equals the registered one once that is normalized.
        const bool sameMac = ok && owned && owned->getMacName() == NormalizeMacText(mac);
        // The tree waits for this pool before it goes, so it is still there.
        QMetaObject::invokeMethod(
            self.data(),
            [self, mac, address, streamPort, webPort, sameMac] {
                if (!self)
                    return;
                if (sameMac)
                    self->moveDevice(mac, address, streamPort, webPort);
                // Sent for either outcome and after the move, so on success a listener already
                // finds the new address in the record.
                emit self->signalAddressChecked(mac, sameMac);
            },
            Qt::QueuedConnection);
    });
}

void VkDeviceTreeView::moveDevice(const QString &mac, const QString &address, int streamPort, int webPort)
{
    IHubDevices *hub = devices();
    // Looked up again by MAC address, because the device may have been removed while the check was
    // running.
    const TySpDeviceInfo record = hub->getDeviceInfoByMac(mac);
    if (!record)
        return;
    const auto moveOne = [&](const TySpDeviceInfo &device) {
        device->SetAddress(address);
        device->SetStreamPort(streamPort);
        device->SetWebserverPort(webPort);
    };
    // The channels hold their own copy of the connection values, so each of them is changed
    // together with the parent before the hub is told.
    moveOne(record);
    for (const TySpDeviceInfo &channel : record->GetChildren()) {
        if (channel)
            moveOne(channel);
    }
    hub->modifyDevice(record, true);
    CPDIManageRegistry *registry = hub->getPDIManageRegistry();
    // An existing session gets the new address and ports as well, with the login unchanged.
    if (CPDIManage *session = registry ? registry->Find(record->GetManageID()) : nullptr)
        session->SetConnectionInfo(address, streamPort, webPort, record->GetID(), record->GetPassword());
}

void VkDeviceTreeView::slotDiscoveryDeviceFaildReason(QString sMAC, QString sIP, int nRet)
{
    Q_UNUSED(sIP);
    // The reason is kept on the found record; a MAC address that is not in the found list is
    // ignored.
    if (const TySpDeviceInfo found = foundByMac(sMAC))
        found->SetDiscoveryFailure(nRet);
}

void VkDeviceTreeView::slotFinishDiscovery()
{
    // A finish that arrives after the run was stopped is ignored, because the cleanup has already
    // been done by then.
    if (!isEasyInstallRunning())
        return;
    g_easyInstallRunning.storeRelease(0);
    showButtonImage(GUI_SKIN::kButtonDiscovery);
    QList<TySpDeviceInfo> unidentified;
    {
        QReadLocker locker(&m_foundLock);
        for (const TySpDeviceInfo &device : qAsConst(m_foundDevices)) {
            // Type 0 marks a device that was reported but not identified. Without any, the run is
            // cleaned up at once; otherwise the cleanup waits until the login dialog is finished.
            if (device->GetDeviceType() == 0)
                unidentified << device;
        }
    }
    if (unidentified.isEmpty()) {
        slotEasyInstallExFinished(0);
        return;
    }
    if (m_loginDialog)
        delete m_loginDialog.data();
    auto *dialog = new QEasyInstallLogin(nullptr, 1);
    m_loginDialog = dialog;
    dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowStaysOnTopHint);
    connect(dialog, &QDialog::finished, this, &VkDeviceTreeView::slotEasyInstallExFinished, Qt::QueuedConnection);
    connect(dialog, &QEasyInstallLogin::signalTryDeviceLogin, this, &VkDeviceTreeView::slotTryDeviceLogin,
            Qt::QueuedConnection);
    dialog->setDeviceList(unidentified);
    dialog->setLoginID(QString::fromLatin1(kDefaultLoginId));
    dialog->setLoginPassword(DEVICE_INFO::DefaultPassword());
    dialog->setModal(true);
    // show() returns at once, unlike the modal run in slotHeaderButtonClicked, so the dialog must
    // outlive this function; m_loginDialog keeps track of it.
    dialog->show();
}

void VkDeviceTreeView::slotTryDeviceLogin(TySpDeviceInfo spDeviceInfo, QString sId, QString sPW)
{
    QEasyInstall *discovery = engine();
    if (!spDeviceInfo || !discovery)
        return;
    QEasyInstallLogin *dialog = m_loginDialog;
    // checkDevice is called directly in this slot and holds it up until it returns, so the notice
    // is shown first.
    std::unique_ptr<QLoaddingDlg> wait(createLoadingDialog(tr("Please wait."), dialog));
    if (wait) {
        wait->setModal(true);
        wait->show();
        wait->raise();
    }

    _CONNECTION_INFO_T connection;
    connection.address = spDeviceInfo->GetAddress();
    // The port depends on the family: 2 logs in on the stream port, the others on the setup port.
    connection.port = quint16(spDeviceInfo->GetDiscoveryFamily() == kChannelLoginFamily ? spDeviceInfo->GetStreamPort()
                                                                                        : spDeviceInfo->GetSetupPort());
    connection.loginId = sId;
    connection.password = sPW;
    connection.macAddress = spDeviceInfo->GetMacAddress();
    connection.ssl = spDeviceInfo->IsSslEnable();
    connection.zeroConfAddress = spDeviceInfo->GetZeroConfAddress();
    const quint8 family = quint8(qMax(0, spDeviceInfo->GetDiscoveryFamily()));
    const QString modelType = spDeviceInfo->GetModelType();

    QDeviceInfo *info = nullptr;
    int code = 0;
    bool ok = false;
    bool atZeroConf = false;
    if (!connection.zeroConfAddress.isEmpty()) {
        // A copy, so that connection keeps the ordinary address for the second attempt below.
        _CONNECTION_INFO_T second = connection;
        second.address = connection.zeroConfAddress;
        ok = discovery->checkDevice(&second, family, &info, &code, modelType);
        atZeroConf = ok;
    }
    // Reached when there is no zero-configuration address or the attempt there failed. It
    // overwrites code, so the failure recorded next is that of the last attempt.
    if (!ok)
        ok = discovery->checkDevice(&connection, family, &info, &code, modelType);
    spDeviceInfo->SetDiscoveryFailure(code);

    if (ok && info) {
        // The address that answered becomes the device's address, both in the details and in the
        // record, before the details are passed on.
        if (atZeroConf) {
            info->setIpAddress(connection.zeroConfAddress);
            spDeviceInfo->SetAddress(connection.zeroConfAddress);
        }
        // The shared pointer takes over info, so it is not deleted on this path; the failure path
        // deletes it itself.
        discovery->makeDeviceInfo(TySpQDeviceInfo(info));
        if (dialog) {
            dialog->setNoticeText(QString());
            dialog->removeDevice(spDeviceInfo);
        }
    } else {
        delete info;
        // Code 102 sets status 3 and code 103 sets status 2; with another code the status stays as
        // it was.
        if (code == kConnectionFailed)
            spDeviceInfo->SetConnectStatus(kStateConnectionFailed);
        else if (code == kLoginRefused)
            spDeviceInfo->SetConnectStatus(kStateLoginRefused);
        if (dialog)
            dialog->showFailReason(code);
    }
    if (dialog) {
        dialog->setButtonsEnabled(true);
        dialog->updatePrevNext();
    }
    if (wait)
        wait->close();
}

void VkDeviceTreeView::slotEasyInstallExFinished(int nResult)
{
    Q_UNUSED(nResult);
    removeSmartDiscoveryRow();
    g_easyInstallRunning.storeRelease(0);
    showButtonImage(GUI_SKIN::kButtonDiscovery);
    if (QVkTreeItemModel *model = itemModel()) {
        // Rows of devices that were never identified have no key.
        for (int row = model->rowCount() - 1; row >= 0; --row) {
            QStandardItem *item = model->item(row);
            if (item && item->data(TreeRole::Kind).toInt() == ItemKind::Device
                && item->data(TreeRole::Key).toString().isEmpty()) {
                const TySpDeviceInfo record = rowRecord(item);
                // A row with a type but no key survives this pass. Once the list is cleared below
                // its record can no longer be found, so a later pass removes it.
                if (!record || record->GetDeviceType() == 0)
                    model->removeRow(row);
            }
        }
    }
    {
        // The list is emptied only after the loop, because rowRecord searches it. The lock is
        // taken only here, as rowRecord takes the same lock for reading.
        QWriteLocker locker(&m_foundLock);
        m_foundDevices.clear();
    }
    // Rows were removed without lowering the count raised in slotDiscoveryDevice, so it is set
    // afresh from the rows that remain.
    if (QVkTreeItemModel *model = itemModel())
        model->setCount(model->rowCount());
    writeLog(kLogDiscoveryStop);
    // Deletion is left to the event loop, so a dialog still handling an event can finish with it
    // first.
    if (m_loginDialog)
        m_loginDialog->deleteLater();
    if (QEasyInstall *discovery = engine())
        discovery->stopEasyInstall();
}

} // namespace UI
