// The rows of the event lists. The device event manager's thread hands each
// event in (slotNewDeviceEvent); a worker thread of the model passes the
// pending events to the GUI thread as one batch once a second, where each
// becomes a row of six cells at the top. The list keeps about 500 rows.
#pragma once

#include "vkeventlistview.h"

#include <devices/deviceinfo.h>
#include <session/deviceeventmanager.h>
#include <widgets/vktableviewitemmodel.h>

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace GUI_SKIN {
class CSkinEntry;
}

namespace UI {

class VkEventListView;

class VkEventTableItemModel : public QVkTableViewItemModel
{
    Q_OBJECT

public:
    enum Column { ColumnDevice, ColumnAddress, ColumnEvent, ColumnEventOut, ColumnTarget, ColumnTime };
    static constexpr int kColumnCount = 6;
    static constexpr int kRowCap = 500;
    static constexpr int kBatchIntervalMs = 1000;
    // Role 257 of the DEVICE cell (the record) and of the TIME cell (the time).
    static constexpr int kObjectRole = 257;
    static constexpr int kRightMarginRole = 260;

    // view: the list whose date-time format the rows use, and the QObject
    // parent (the shared list hands its model to the container).
    VkEventTableItemModel(VkEventListView *view, const EventListHub &hub);
    ~VkEventTableItemModel() override;

    // Drops the pending events and removes every row; waits until the
    // worker has paused.
    void clearEvents();
    // One row at the top; GUI thread.
    void addEventRow(TySpDeviceInfo device, int type, QDateTime time, QStringList policyKeys,
                     int value);
    static QString eventOutText(int code);
    // The event text and skin icon id (0 for none) of an event type.
    static QString eventText(int type, int deviceType, int value, quint16 *iconId);

    // For tests: the time between hand-overs; wakes the worker.
    void setBatchIntervalMs(int ms);
    int pendingCount();

signals:
    void signalAddItems(QList<NOTIFY_DEVICE_EVENT> lstEvents);

public slots:
    // Any thread.
    void slotNewDeviceEvent(NOTIFY_DEVICE_EVENT NotifyEvent);
    void slotAddItems(const QList<NOTIFY_DEVICE_EVENT> &lstEvents);

private:
    void workerLoop();
    QString timeFormat() const;

    QPointer<VkEventListView> m_view;
    const EventListHub m_hub;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    QMutex m_queueLock;
    QList<NOTIFY_DEVICE_EVENT> m_pending;
    std::atomic<bool> m_pauseRequest{false};
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_intervalMs{kBatchIntervalMs};
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    bool m_intervalChanged = false;
    std::thread m_worker;
    QMutex m_rowLock;
};

} // namespace UI
