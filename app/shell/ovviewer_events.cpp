// The main window's reactions to device events: sounds, one popup per
// device and kind, the quick view, PTZ presets and triggers, the event marks
// of the display panels, and the emergency recordings with their errors.
#include "ovviewer.h"

#include "mainpanel.h"
#include "tabwidget.h"

#include <config/globalconfig.h>
#include <database/activelogdatabase.h>
#include <media/erecordermanager.h>
#include <panels/disppanel.h>
#include <panels/ptzactionrequest.h>
#include <panels/quickviewdlg.h>
#include <session/eventaudiooutput.h>
#include <session/hubsessionservices.h>
#include <session/pdimanageregistry.h>
#include <session/pdirecmanage.h>
#include <session/reconnectmanager.h>
#include <widgets/colormessagebox.h>
#include <widgets/signalvalues.h>

#include <QGuiApplication>
#include <QMutexLocker>
#include <QScreen>
#include <QStorageInfo>
#include <shell/shelllog.h>

namespace {

// Pairs a popup kind with its source text. The text is only marked for translation here;
// showEventPopup passes it through tr() when the box is built, so it follows the language in force
// at that time.
struct PopupText {
    int kind;
    const char *message;
};
// The flame text is its own: it once repeated the disk error's.
constexpr PopupText kPopupTexts[] = {
    {Ovviewer::PopupNetworkLoss, QT_TRANSLATE_NOOP("Ovviewer", "Networkloss - Device : %1(%2)")},
    {Ovviewer::PopupVideoLoss, QT_TRANSLATE_NOOP("Ovviewer", "Videoloss - Device : %1(%2)")},
    {Ovviewer::PopupHddError, QT_TRANSLATE_NOOP("Ovviewer", "HDD Error - Device : %1(%2)")},
    {Ovviewer::PopupTamper, QT_TRANSLATE_NOOP("Ovviewer", "Tampering - Device : %1(%2)")},
    {Ovviewer::PopupFlame, QT_TRANSLATE_NOOP("Ovviewer", "Flame Detect - Device : %1(%2)")},
};

constexpr int kPopupMessageKind = 3;
constexpr int kRecordStreamKind = 7;
constexpr int kLogEmergencyRecordStop = 9;
constexpr int kPtzGoPreset = 14;
constexpr int kPtzEventSpeed = 8;

// Holds the free space query in a function static, built on first use, and hands it out by
// reference so that setFreeSpaceQuery can replace it for later recordings.
std::function<qint64(const QString &)> &freeSpaceQuery()
{
    // For a folder on no valid volume QStorageInfo reports -1 bytes, which startEmergencyRecord's
    // <= test treats as too little space.
    static std::function<qint64(const QString &)> query = [](const QString &folder) {
        return QStorageInfo(folder).bytesAvailable();
    };
    return query;
}

// The recording's channel name: the device's, after its recorder's and "_"
// for a channel.
QString recordChannelName(const QString &key)
{
    // An unknown key gives an empty name. A channel "Door" under a recorder "Lobby" gives
    // "Lobby_Door"; if the recorder is not found, the channel keeps its own name alone.
    QGlobalConfig *hub = QGlobalConfig::instance();
    const TySpDeviceInfo device = hub->getDeviceInfo(key);
    if (!device)
        return QString();
    QString name = device->GetDeviceName(true);
    if (DEVICE_INFO::IsChildType(device->GetDeviceType())) {
        if (const TySpDeviceInfo parent = hub->getDeviceInfo(device->GetParentUuid()))
            name = parent->GetDeviceName(true) + QLatin1Char('_') + name;
    }
    return name;
}

} // namespace

void Ovviewer::setFreeSpaceQuery(std::function<qint64(const QString &)> query)
{
    // An empty function restores the default query, so freeSpaceQuery() can be called without
    // testing it first.
    freeSpaceQuery() = query ? std::move(query) : [](const QString &folder) {
        return QStorageInfo(folder).bytesAvailable();
    };
}

// Must be paired with disconnectEventManager: the connections are not marked unique, so a second
// call without it would run each slot twice per event.
void Ovviewer::connectEventManager()
{
    QDeviceEventManager *events = QDeviceEventManager::instance();
    // Queued, not blocking: the event thread must never wait for the GUI
    // thread, which may itself be waiting in purgeDeviceEvents for it.
    connect(events, &QDeviceEventManager::signalPlaySound, this, &Ovviewer::slotPlaySound,
            Qt::QueuedConnection);
    connect(events, &QDeviceEventManager::signalShowEventPopupWindow, this,
            &Ovviewer::slotShowEventPopupWindow, Qt::QueuedConnection);
    // Each device notice pops up its own kind of popup.
    static const UI::SignalValue<QDeviceEventManager, TySpDeviceInfo> kNoticePopups[] = {
        {&QDeviceEventManager::signalShowEventPopupDisconnectMessage, PopupNetworkLoss},
        {&QDeviceEventManager::signalShowEventPopupVideolossMessage, PopupVideoLoss},
        {&QDeviceEventManager::signalShowEventPopupHddErrorMessage, PopupHddError},
        {&QDeviceEventManager::signalShowEventPopupTamperErrorMessage, PopupTamper},
        {&QDeviceEventManager::signalShowEventPopupFlameDetectMessage, PopupFlame},
    };
    // The value beside each signal becomes the kind given to showEventPopup. A new kind needs a
    // row in this table, a text in kPopupTexts and a place in the PopupNetworkLoss to PopupFlame
    // range that indexes m_popupTables.
    UI::connectSignalValues(events, kNoticePopups, this,
                            [this](int kind, TySpDeviceInfo device) { showEventPopup(kind, device); });
    connect(events, &QDeviceEventManager::signalDoPTZ, this, &Ovviewer::slotDoPtz,
            Qt::QueuedConnection);
    connect(events, &QDeviceEventManager::signalDoManualTrigger, this,
            &Ovviewer::slotDoManualTrigger, Qt::QueuedConnection);
    connect(events, &QDeviceEventManager::signalViewEventChannel, this,
            &Ovviewer::slotViewEventChannel, Qt::QueuedConnection);
}

// Matches on sender and receiver alone, so connections added later are covered too. Calls already
// queued before this are still delivered afterwards.
void Ovviewer::disconnectEventManager()
{
    // Every one of them, the tamper popup's included.
    disconnect(QDeviceEventManager::instance(), nullptr, this, nullptr);
}

void Ovviewer::slotPlaySound(QString file)
{
    // The player deletes itself when the sound has played.
    auto *player = new QEventAudioOutput(m_audioDevice, file);
    player->open();
    player->play();
}

// Gives null for a kind out of range, for a device without an entry, and for one whose box has
// been closed, because slotEventMessageBox keeps that entry with a null box.
QColorEventNotiMessageBox *Ovviewer::openPopup(int kind, const QString &deviceKey) const
{
    if (kind < PopupNetworkLoss || kind > PopupFlame)
        return nullptr;
    // The kinds count from 1 and the tables from 0, hence kind - 1; the range check above keeps
    // the index inside the array.
    const PopupTable &table = m_popupTables[kind - 1];
    QReadLocker locker(&table.lock);
    return table.entries.value(deviceKey).box;
}

// Keeps at most one box per device and kind. An open box is raised again, a suppressed one stays
// away for kPopupSuppressSeconds, and otherwise a new box is built and entered in the table of its
// kind.
void Ovviewer::showEventPopup(int kind, const TySpDeviceInfo &device)
{
    if (!device || kind < PopupNetworkLoss || kind > PopupFlame)
        return;
    const QString key = device->GetUuid();
    PopupTable &table = m_popupTables[kind - 1];
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    {
        // The read lock ends with this block. The write lock further down is on the same
        // QReadWriteLock, and taking it while this thread still held the read lock would deadlock.
        QReadLocker locker(&table.lock);
        const PopupEntry entry = table.entries.value(key);
        if (entry.box) {
            entry.box->raise();
            entry.box->show();
            return;
        }
        // Only a box closed with its suppress choice set silences the next ones. The limit is
        // exclusive: an event kPopupSuppressSeconds - 1 after closing is dropped, one exactly
        // kPopupSuppressSeconds after it pops up again.
        if (entry.suppressed && entry.closedAt.secsTo(now) < kPopupSuppressSeconds)
            return;
    }
    QString message;
    for (const PopupText &text : kPopupTexts) {
        // The two-argument arg() fills both places in one pass, so a device name that itself
        // contains "%2" is not replaced by the address.
        if (text.kind == kind)
            message = tr(text.message).arg(device->GetDeviceName(true), device->GetAddress());
    }
    auto *box = new QColorEventNotiMessageBox(kPopupMessageKind, QString(), message, kind,
                                              QColorMessageBox::Done, this, skin());
    {
        // Overwrites the entry a closed box left behind, which also clears its old closing time
        // and suppression.
        QWriteLocker locker(&table.lock);
        table.entries.insert(key, PopupEntry{box, QDateTime(), false});
    }
    // Changing window flags hides a widget, so this has to come before show().
    box->setWindowFlags(box->windowFlags() | Qt::WindowStaysOnTopHint);
    // The box must outlive its closing: slotEventMessageBox runs later from the queue, reads the
    // kind and the result from it, and then deletes it itself.
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    connect(box, &QDialog::finished, this, &Ovviewer::slotEventMessageBox, Qt::QueuedConnection);
    box->show();
}

// Turns the entry of a closed box into a record of when it closed and whether the user suppressed
// it, which showEventPopup checks at the next event. It relies on sender(), so it has to be
// reached through a signal.
void Ovviewer::slotEventMessageBox(int)
{
    auto *box = qobject_cast<QColorEventNotiMessageBox *>(sender());
    if (!box)
        return;
    const int kind = box->notificationKind();
    if (kind >= PopupNetworkLoss && kind <= PopupFlame) {
        PopupTable &table = m_popupTables[kind - 1];
        const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
        QWriteLocker locker(&table.lock);
        // The entry is found by the box pointer within the table of its kind. If closeEventPopups
        // has already taken it out, nothing matches and no suppression is stored.
        for (auto it = table.entries.begin(); it != table.entries.end(); ++it) {
            if (it->box == box) {
                *it = PopupEntry{nullptr, now, box->resultValue().toBool()};
                break;
            }
        }
    }
    box->deleteLater();
}

// Removes only the entries with an open box. Those of closed boxes stay, so a running suppression
// outlasts this call.
void Ovviewer::closeEventPopups()
{
    QList<QColorEventNotiMessageBox *> boxes;
    for (PopupTable &table : m_popupTables) {
        QWriteLocker locker(&table.lock);
        // A box closed at logout is no "do not show again".
        for (auto it = table.entries.begin(); it != table.entries.end();) {
            if (it->box) {
                boxes << it->box;
                it = table.entries.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The boxes are closed after all table locks are released. Each is disconnected first, because
    // close() emits finished and slotEventMessageBox would otherwise be queued for a box about to
    // be deleted.
    for (QColorEventNotiMessageBox *box : boxes) {
        box->disconnect(this);
        box->close();
        box->deleteLater();
    }
}

// Opens the quick view for a device, provided none is open, the device has video, its session is
// connected and the user holds the live right. A view already open wins: the new event is dropped,
// not queued.
void Ovviewer::slotShowEventPopupWindow(TySpDeviceInfo device, int screen, int seconds)
{
    if (IsDoingSetupApply() || !device)
        return;
    if (m_quickViewOpen) {
        qCDebug(lcShell) << "current quickview playing~~ new event ignore~!!";
        return;
    }
    const QList<QScreen *> screens = QGuiApplication::screens();
    // An invalid screen number does not stop the popup; it only skips the move below, and the
    // window system places the dialog.
    const bool validScreen = screen >= 0 && screen < screens.size();

    // Types without a video channel (9 and 10) get no quick view.
    if (!DEVICE_INFO::IsVideoChannelType(device->GetDeviceType()))
        return;
    CPDIManageRegistry *registry = CPDIManageRegistry::Instance();
    const TySpPDIManage session = registry->FindShared(device->GetManageID());
    if (!session || !session->IsConnected())
        return;
    // A channel whose recorder is no longer known to the hub gets no quick view, even if its
    // session is still connected.
    if (DEVICE_INFO::IsChildType(device->GetDeviceType())
        && !QGlobalConfig::instance()->getDeviceInfo(device->GetParentUuid()))
        return;
    // The popup shows the camera live: only to a user who may watch it.
    if (!QGlobalConfig::instance()->loginUserMay(Rights::kLive, device))
        return;

    // slotCloseQuickView and releaseQuickView both reset the pointer, so a new event gets a dialog
    // built for its own device.
    if (!m_quickView) {
        m_quickView = new QuickViewDlg(device, this, true, QDateTime::currentDateTime(), registry,
                                       nullptr, Qt::WindowFlags());
        m_quickView->setAttribute(Qt::WA_DeleteOnClose, false);
        // Together with the two settings below, this keeps the keyboard focus where the user is
        // working although the dialog lies on top.
        m_quickView->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                    | Qt::WindowDoesNotAcceptFocus);
        m_quickView->setAttribute(Qt::WA_ShowWithoutActivating);
        m_quickView->setFocusPolicy(Qt::NoFocus);
        m_quickViewOpen = true;
        connect(m_quickView, &QuickViewDlg::signalClosed, this, &Ovviewer::slotCloseQuickView);
    }
    if (validScreen) {
        const QRect area = screens.at(screen)->geometry();
        // QRect::right() is left + width - 1, so a screen 1920 wide at 0 has its centre at (0 +
        // 1919) / 2 = 959; a dialog 640 wide then starts at 959 - 320 = 639.
        const QPoint centre((area.left() + area.right()) / 2, (area.top() + area.bottom()) / 2);
        m_quickView->move(centre.x() - m_quickView->width() / 2,
                          centre.y() - m_quickView->height() / 2);
    }
    m_quickView->showWithTimeout(seconds);
}

void Ovviewer::slotCloseQuickView()
{
    // While the save dialog is open the quick view stays, and with it m_quickViewOpen, so further
    // events keep being ignored.
    if (m_quickView && m_quickView->isSaveDialogOpen())
        return;
    // The dialog is still in the emission of signalClosed.
    if (m_quickView)
        m_quickView->deleteLater();
    m_quickView = nullptr;
    m_quickViewOpen = false;
}

// Deletes the dialog at once, unlike slotCloseQuickView, so it must not be called from a handler
// of the dialog's own signals. An open save dialog keeps it alive here too.
void Ovviewer::releaseQuickView()
{
    if (m_quickView && m_quickView->isSaveDialogOpen())
        return;
    delete m_quickView;
    m_quickView = nullptr;
    m_quickViewOpen = false;
}

void Ovviewer::slotDoManualTrigger(TySpDeviceInfo device, TySpEventPolicy policy)
{
    if (!device || !policy)
        return;
    // The policy counts triggers from 0 and the session from 1: a stored "2" fires trigger 3. An
    // absent or non-numeric entry reads as 0 and fires trigger 1.
    const int trigger = policy->eventout_map.value(QStringLiteral("TRIGGER")).toInt();
    const TySpPDIManage session = CPDIManageRegistry::Instance()->FindShared(device->GetManageID());
    if (session)
        session->DoManualTrigger(trigger + 1, device->GetDeviceChannel());
}

void Ovviewer::slotDoPtz(TySpDeviceInfo device, TySpEventPolicy policy)
{
    if (!device || !policy)
        return;
    // Counted from 0 like the trigger: a stored "4" asks for preset 5, and an absent entry for
    // preset 1.
    const int preset = policy->eventout_map.value(QStringLiteral("PTZ_PRESET")).toInt();
    const TySpPDIManage session = CPDIManageRegistry::Instance()->FindShared(device->GetManageID());
    if (!session)
        return;
    QByteArray request;
    const PtzActionRequestBuilder builder;
    // The builder fills request and reports whether it could; on failure no command is sent.
    if (builder.buildPtzActionRequest(device->GetUuid(), kPtzGoPreset, preset + 1, request,
                                      device->IsManualPtz(), kPtzEventSpeed, kPtzEventSpeed,
                                      quint32(device->GetDeviceChannel())))
        session->DoPTZCommand(QString::fromUtf8(request));
}

void Ovviewer::slotViewEventChannel(int kind, NOTIFY_DEVICE_EVENT event)
{
    for (ORVALITEV2::MainPanel *panel : getMainPanels()) {
        // Main panels without a display of this kind are passed over; in the others the event goes
        // to the display at the tab indexOfKind names.
        if (!panel || panel->countDisplaysOfKind(kind) < 1)
            continue;
        TabWidget *tabs = panel->tabWidget();
        const int index = tabs ? tabs->indexOfKind(kind) : -1;
        ORVALITEV2::DispPanel *display = index >= 0 ? tabs->dispPanelAt(index) : nullptr;
        if (!display)
            return;
        display->showDeviceEvent(event);
    }
}

// Checks the limits, finds or opens a recording session and registers it under the device's key;
// true means it was registered. Only the count and space refusals are signalled, and only with
// reportErrors and an existing window; the later failures just return false.
bool Ovviewer::startEmergencyRecord(TySpDeviceInfo device, bool reportErrors)
{
    if (!device)
        return false;
    ERecorderManager *recordings = ERecorderManager::Instance();
    QGlobalConfig *hub = QGlobalConfig::instance();
    const QString key = device->GetUuid();
    Ovviewer *window = hasInstance() ? instance() : nullptr;

    if (recordings->Count() >= kMaxEmergencyRecords) {
        qCWarning(lcShell) << "Emergency Record Failed - MAX Record Count" << device->GetDeviceName(true);
        if (reportErrors && window)
            emit window->signalERecordError(4, key, QString());
        return false;
    }
    const QString folder = hub->m_preference.record_path;
    // Exactly the minimum is still too little, because the comparison includes equality.
    if (freeSpaceQuery()(folder) <= kERecordMinimumFreeBytes) {
        qCWarning(lcShell) << "Emergency Record Failed - Not enough size" << device->GetDeviceName(true);
        if (reportErrors && window)
            emit window->signalERecordError(2, key, folder);
        return false;
    }

    CPDIManageRegistry *registry = CPDIManageRegistry::Instance();
    // The live session supplies the index, type, key and model for the recording session, so a
    // device without one cannot be recorded.
    const TySpPDIManage live = registry->FindShared(device->GetManageID());
    if (!live)
        return false;

    bool created = false;
    // Looks for a recording session already made for the same live session, so that several
    // channels of one recorder share a connection. If there is none, or it is of another class,
    // the cast yields null and a new one is made below.
    std::shared_ptr<CPDIRecManage> session =
        std::dynamic_pointer_cast<CPDIRecManage>(recordings->FindBySession(live->GetDeviceKey()));
    if (!session) {
        session = std::make_shared<CPDIRecManage>(live->GetIndex(), live->GetDeviceType(),
                                                  live->GetDeviceKey(), live->GetPDIModelID(),
                                                  registry->GetConfig());
        created = true;
        session->Connect(device->GetAddress(), device->GetStreamPort(), device->GetWebserverPort(),
                         device->GetID(), device->GetPassword(), -1, true);
    }
    // A preference of 1 selects stream type 0; any other value selects 1.
    const int streamType = hub->m_preference.record_stream == 1 ? 0 : 1;
    session->SetStreamType(streamType);
    // A stream that does not open records nothing: nothing is registered.
    if (!session->OpenRecordStream(key, kRecordStreamKind)) {
        // Only a session made in this call is disconnected. A reused one may still be carrying the
        // recordings of other channels.
        if (created)
            session->Disconnect();
        return false;
    }
    session->SetChannel(device->GetDeviceChannel(), 1, streamType, 1);
    return recordings->Add(key, session) > 0;
}

// Codes 1, 2 and 4 show a box, codes 3, 5 and 6 go to the active log, and any other code does
// neither. In each case the recording is then removed and its mark cleared.
void Ovviewer::slotERecordError(int code, QString key, QString detail)
{
    QGlobalConfig *hub = QGlobalConfig::instance();
    const QString user = hub->getLoginUserId();
    const QString channelName = recordChannelName(key);
    QString boxText;
    QString logText;
    switch (code) {
    case 1: boxText = tr("Failed to create recording file.[%1]").arg(detail); break;
    case 2:
        boxText = tr("Not enough space to record. You need free space of minimum 100Mbytes.[%1]").arg(detail);
        break;
    case 4: boxText = tr("Emergency record is supported up to 16 channels."); break;
    case 3: logText = tr("Abnormally device is disconnected.[%1]").arg(detail); break;
    case 5: logText = tr("The device is exited due to timeout."); break;
    case 6: logText = detail; break;
    default: break;
    }
    if (!boxText.isEmpty()) {
        // The test above is on the code and not on logText, so code 6 is logged even when its
        // detail is empty.
        QColorMessageBox::ask(kPopupMessageKind, boxText, QColorMessageBox::Done, this, skin());
    } else if (code == 3 || code == 5 || code == 6) {
        if (Database::QActiveLogDatabase *log = hub->getActiveLogDatabase())
            log->addDeviceLog(kLogEmergencyRecordStop, channelName, user, logText);
    }
    ERecorderManager::Instance()->Remove(key);
    setEmergencyRecordStateAll(key, false);
}

// Sets the recording mark for key on the displays of every main panel; without a main window there
// is nothing to mark.
void Ovviewer::setEmergencyRecordStateAll(const QString &key, bool on)
{
    if (!hasInstance())
        return;
    Ovviewer *window = instance();
    // Held over the whole loop, including the calls into the displays, so that m_mainPanels cannot
    // change under it.
    QMutexLocker locker(&window->m_panelMutex);
    for (ORVALITEV2::MainPanel *panel : qAsConst(window->m_mainPanels)) {
        TabWidget *tabs = panel ? panel->tabWidget() : nullptr;
        if (!tabs)
            continue;
        for (ORVALITEV2::DispPanel *display : tabs->getDispPanelList()) {
            // Kinds 0 to 3 are the live panels, the same range that currentLivePanel tests; the
            // other displays carry no recording mark.
            if (display && display->getPanelKind() >= 0 && display->getPanelKind() <= 3)
                display->setEmergencyRecordState(key, on);
        }
    }
}

void Ovviewer::reconnectDevices()
{
    // The hub's session services hold the one pass over the devices.
    if (hasInstance() && instance()->m_hubServices)
        instance()->m_hubServices->connectDeviceSessions();
}
