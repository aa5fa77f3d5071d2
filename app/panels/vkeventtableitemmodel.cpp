/*
 * Collects device events and turns them into table rows, newest on top. slotNewDeviceEvent only
 * queues an event under m_queueLock; a worker thread takes the whole queue once per interval and
 * sends it by queued signal to slotAddItems, which builds the rows on the model's own thread.
 * m_pauseRequest asks the worker to pause and m_paused is its answer; clearEvents uses the pair
 * while it empties queue and rows. m_wakeMutex belongs to the worker's wait and is held when a
 * flag that ends the wait is changed from outside.
 */
#include "vkeventtableitemmodel.h"

#include "vkeventlistview.h"

#include <database/eventpolicy.h>
#include <skin/skinentry.h>

#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QLocale>
#include <QStandardItem>
#include <QThread>

namespace UI {

namespace {
// Keeps the record behind the DEVICE cell's raw pointer alive while the row
// lists it: a device removed in the setup would otherwise leave the row
// pointing at a deleted record.
constexpr int kKeepAliveRole = 261;
constexpr int kTimeMarginPixels = 16;
constexpr int kClearWaitStepMs = 10;
// clearEvents gives up waiting for the worker after this long; the clear
// itself is safe without it, as rows change on the GUI thread only.
constexpr int kClearWaitLimitMs = 3000;

struct EventKind {
    int type;
    const char *text;
    quint16 icon;
};
constexpr EventKind kEventKinds[] = {
    {2, "Motion", 39},        {3, "Video Loss", 43},    {5, "Networkloss", 40},
    {6, "Alarm %1", 37},      {7, "Trigger %1", 42},    {9, "Audio", 38},
    {11, "HDD Error", 44},    {15, "VA Motion", 39},    {16, "Line Detect", 39},
    {17, "Field Detect", 39}, {18, "Absent", 39},       {19, "Loitering", 39},
    {20, "Tamper", 41},       {21, "Human Detect", 39}, {22, "Intrusion", 39},
    {23, "Flame Detect", 45},
};
constexpr int kAlarmType = 6;

// Removes the trailing ", " of a joined list.
QString trimmedList(QString text)
{
    // Expects the separator that the joining loop leaves behind: "PTZ, Popup, " becomes "PTZ,
    // Popup".
    if (!text.isEmpty())
        text.chop(2);
    return text;
}

QStandardItem *cell(const QString &text, const QString &toolTip)
{
    auto *item = new QStandardItem(text);
    item->setToolTip(toolTip);
    item->setDragEnabled(true);
    item->setDropEnabled(true);
    item->setEditable(false);
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return item;
}
} // namespace

VkEventTableItemModel::VkEventTableItemModel(VkEventListView *view, const EventListHub &hub)
    : QVkTableViewItemModel(view), m_view(view), m_hub(hub)
{
    m_skin = m_hub.preferences->getSkin();
    // The worker emits this signal, so the connection is queued to run the slot on the model's
    // thread, where rows may be changed.
    connect(this, &VkEventTableItemModel::signalAddItems, this,
            &VkEventTableItemModel::slotAddItems, Qt::QueuedConnection);
    m_worker = std::thread([this] { workerLoop(); });
}

VkEventTableItemModel::~VkEventTableItemModel()
{
    {
        // Setting the flag under the worker's mutex prevents a lost wake-up: otherwise the worker
        // could test its condition, miss the notify and sleep out the whole interval.
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_stop.store(true);
    }
    m_wake.notify_all();
    // The worker uses this object's members, so it has to end before they are destroyed.
    if (m_worker.joinable())
        m_worker.join();
    QMutexLocker locker(&m_queueLock);
    m_pending.clear();
}

void VkEventTableItemModel::setBatchIntervalMs(int ms)
{
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_intervalMs.store(qMax(1, ms));
        m_intervalChanged = true;
    }
    m_wake.notify_all();
}

// Counts events the worker has not taken yet, not those already on their way to slotAddItems.
int VkEventTableItemModel::pendingCount()
{
    QMutexLocker locker(&m_queueLock);
    return m_pending.size();
}

void VkEventTableItemModel::workerLoop()
{
    while (!m_stop.load()) {
        {
            std::unique_lock<std::mutex> lock(m_wakeMutex);
            // False means the interval ran out, the normal moment for a hand-over. True means a
            // stop, a new interval, or a pause request that differs from m_paused. While the
            // worker is paused the two agree, so it goes back to sleep instead of spinning.
            const bool woken = m_wake.wait_for(lock, std::chrono::milliseconds(m_intervalMs.load()), [this] {
                return m_stop.load() || m_intervalChanged || m_pauseRequest.load() != m_paused.load();
            });
            if (woken && m_intervalChanged && !m_stop.load()) {
                // A new interval starts a new wait.
                m_intervalChanged = false;
                continue;
            }
        }
        if (m_pauseRequest.load()) {
            m_paused.store(true);
            continue;
        }
        // When a pause ends, the wait returns at once and control comes straight here, so events
        // queued meanwhile do not wait another interval.
        m_paused.store(false);
        QList<NOTIFY_DEVICE_EVENT> batch;
        {
            QMutexLocker locker(&m_queueLock);
            // The swap empties the queue in one short step, so slotNewDeviceEvent is hardly held
            // up.
            batch.swap(m_pending);
        }
        if (!batch.isEmpty())
            emit signalAddItems(batch);
    }
}

void VkEventTableItemModel::slotNewDeviceEvent(NOTIFY_DEVICE_EVENT NotifyEvent)
{
    if (m_stop.load())
        return;
    QMutexLocker locker(&m_queueLock);
    m_pending.append(NotifyEvent);
}

void VkEventTableItemModel::slotAddItems(const QList<NOTIFY_DEVICE_EVENT> &lstEvents)
{
    QPointer<VkEventListView> view = m_view;
    // Holding back updates gives one repaint for the batch instead of one for each row.
    if (view)
        view->setUpdatesEnabled(false);
    {
        // The lock's block ends before the loop because addEventRow takes m_rowLock itself. New
        // rows go in at the top, so the oldest are at the bottom: with 500 rows at the cap and 20
        // events, rows 480 to 499 are removed.
        QMutexLocker locker(&m_rowLock);
        const int rows = rowCount();
        const int n = lstEvents.size();
        // The n oldest rows make room, unless the batch is larger than the list.
        if (rows >= kRowCap && n <= rows)
            removeRows(rows - n, n);
    }
    for (const NOTIFY_DEVICE_EVENT &event : lstEvents) {
        if (m_pauseRequest.load())
            break;
        const TySpDeviceInfo device = m_hub.devices->getDeviceInfo(event.device);
        if (device)
            addEventRow(device, event.type, event.time, event.policyKeys, event.number);
    }
    if (view)
        view->setUpdatesEnabled(true);
}

// Type 7 with value 2 gives "Trigger 2". Type 6 with value 3 gives "Alarm 3", but plain "Alarm"
// for a system command or child device. A type outside the table gives "Unknown" and icon 0, which
// addEventRow treats as no icon. iconId may be null.
QString VkEventTableItemModel::eventText(int type, int deviceType, int value, quint16 *iconId)
{
    for (const EventKind &kind : kEventKinds) {
        if (kind.type != type)
            continue;
        if (iconId)
            *iconId = kind.icon;
        if (type == kAlarmType
            && (DEVICE_INFO::IsSystemCommandType(deviceType) || DEVICE_INFO::IsChildType(deviceType)))
            return QStringLiteral("Alarm");
        const QString text = QString::fromLatin1(kind.text);
        return text.contains(QLatin1String("%1")) ? text.arg(value, 0, 10, QLatin1Char(' ')) : text;
    }
    if (iconId)
        *iconId = 0;
    return QStringLiteral("Unknown");
}

QString VkEventTableItemModel::eventOutText(int code)
{
    // Filled once, in the language current at first use.
    static const QHash<int, QString> names = [] {
        QHash<int, QString> table;
        table.insert(0, QObject::tr("PTZ"));
        table.insert(1, QObject::tr("Popup"));
        table.insert(2, QObject::tr("Event Spot"));
        table.insert(3, QObject::tr("Trigger"));
        table.insert(4, QObject::tr("Sound"));
        table.insert(5, QObject::tr("Emergency Record"));
        table.insert(6, QObject::tr("NotificationPopUp"));
        return table;
    }();
    return names.value(code);
}

QString VkEventTableItemModel::timeFormat() const
{
    if (m_view)
        return m_view->dateTimeFormat();
    const PREFERENCE_STRUCT &preference = m_hub.preferences->preference();
    return VkEventListView::formatFor(preference.date_format, preference.time_format);
}

void VkEventTableItemModel::addEventRow(TySpDeviceInfo device, int type, QDateTime time,
                                        QStringList policyKeys, int value)
{
    if (!device)
        return;
    QMutexLocker locker(&m_rowLock);

    quint16 iconId = 0;
    const QString event = eventText(type, device->GetDeviceType(), value, &iconId);

    QString deviceText = device->GetDeviceName(true);
    // A child is listed with its parent, as in "Cam 1 (Recorder)"; if the hub does not know the
    // parent, the event gets no row.
    if (DEVICE_INFO::IsChildType(device->GetDeviceType())) {
        const TySpDeviceInfo parent = m_hub.devices->getDeviceInfoByIndex(int(device->GetParentDeviceIndex()));
        if (!parent)
            return;
        deviceText += QStringLiteral(" (%1)").arg(parent->GetDeviceName(true));
    }

    QString eventOut;
    QString target;
    // Each known policy adds one output text but any number of devices, so the two lists need not
    // match entry by entry. Codes 1 and 4 give "Popup, Sound" when untranslated.
    for (const QString &key : policyKeys) {
        const TySpEventPolicy policy = m_hub.policies->getEventPolicyInfo(key);
        if (!policy)
            continue;
        eventOut += eventOutText(policy->eventout_type) + QStringLiteral(", ");
        for (const TySpDeviceInfo &out : policy->eventout_devices) {
            if (out)
                target += out->GetDeviceName(true) + QStringLiteral(", ");
        }
    }
    eventOut = trimmedList(eventOut);
    target = trimmedList(target);

    const QString timeText = QLocale().toString(time.toLocalTime(), timeFormat());

    QList<QStandardItem *> row;
    QStandardItem *deviceCell = cell(deviceText, device->GetDeviceName(true));
    deviceCell->setData(QVariant::fromValue<LPDEVICE_INFO>(device.data()), kObjectRole);
    deviceCell->setData(QVariant::fromValue(device), kKeepAliveRole);
    row << deviceCell;
    row << cell(device->GetAddress(), device->GetAddress());
    QStandardItem *eventCell = cell(event, event);
    if (iconId && m_skin) {
        if (const GUI_SKIN::ICONIMG *icon = m_skin->get_icon_image(iconId)) {
            if (icon->icon)
                eventCell->setIcon(*icon->icon);
        }
    }
    row << eventCell;
    row << cell(eventOut, QObject::tr("event out"));
    row << cell(target, QObject::tr("target"));
    QStandardItem *timeCell = cell(timeText, timeText);
    timeCell->setData(kTimeMarginPixels, kRightMarginRole);
    // The time is kept as a date beside its local-time text; openQuickViews reads it back as the
    // playback start.
    timeCell->setData(time, kObjectRole);
    row << timeCell;
    // Inserting at row 0 is what lets slotAddItems trim from the bottom. Within a batch, the last
    // event ends up on top.
    insertRow(0, row);
}

// Pauses the worker, empties queue and rows, then lets the worker go on. It blocks the calling
// thread in 10 ms steps until the worker answers, the model stops or the limit passes.
void VkEventTableItemModel::clearEvents()
{
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_pauseRequest.store(true);
    }
    // Woken at once, the worker pauses before its next hand-over.
    m_wake.notify_all();
    QElapsedTimer waited;
    waited.start();
    while (!(m_pauseRequest.load() && m_paused.load()) && !m_stop.load()
           && waited.elapsed() < kClearWaitLimitMs)
        QThread::msleep(kClearWaitStepMs);
    {
        QMutexLocker locker(&m_queueLock);
        m_pending.clear();
    }
    {
        QMutexLocker locker(&m_rowLock);
        // Unlike clear(), removeRows leaves the header items in place.
        removeRows(0, rowCount());
    }
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_pauseRequest.store(false);
    }
    // The request now differs from m_paused, which wakes the worker; it resets m_paused itself.
    m_wake.notify_all();
}

} // namespace UI
