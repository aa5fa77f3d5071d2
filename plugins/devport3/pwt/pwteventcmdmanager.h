// The event session: one more PWT connection to the DVR that carries only
// its event-status and event-text records, each handed as it stands to the
// owner's event callback.
#pragma once

#include "pwtconnection.h"

#include <QDateTime>

#include <atomic>
#include <memory>
#include <mutex>

namespace devport3 {

// What the event callback gets: the received record's header and, for an
// event text, its payload inside the receive buffer (valid only during the
// call; an event status leaves the pointer as it was).
struct _PWTEVENTRECORD {
    uint8_t header[76];
    const uint8_t *payload;
};

typedef void (*PwtEventCallback)(_PWTEVENTRECORD *record, void *owner);

class CPwtEventCmdManager : public CPwtConnection {
public:
    static constexpr uint32_t kSessionCode = 127;
    static constexpr uint32_t kEventStatus = 35;
    static constexpr uint32_t kEventText = 82;
    static constexpr uint32_t kEventStart = 81;
    static constexpr int kSettleMs = 500;

    static std::shared_ptr<CPwtEventCmdManager> Create();
    ~CPwtEventCmdManager() override;

    // SetOwner(nullptr, nullptr) withdraws the owner: no call reaches it
    // once this returns.
    void SetOwner(PwtEventCallback callback, IPwtEventOwner *owner);
    // Always true; the login follows on the pool.
    bool Connect(const QString &address, uint32_t port, const QByteArray &user, const QByteArray &password,
                 uint32_t oemCode);
    // Sends request 35 only when the flag changes; true when unchanged.
    bool SetEventChannel(uint32_t flag);
    uint32_t GetEventChannel() const;
    bool RequestEventCtrlCmd(uint32_t flag);
    // The later of the last status and the last text time; invalid before
    // the first accepted login.
    QDateTime GetLastReceiveTime() const;

protected:
    int64_t HandleRecord(uint8_t *record, size_t available, uint32_t kind) override;
    void OnLoggedIn(const uint8_t *reply, const pwt::LoginReply &parsed) override;
    void OnLoginSettled() override;
    void OnDropped() override;
    void ClearPendingFlags() override;

private:
    CPwtEventCmdManager();
    int64_t OnEventStatus(const uint8_t *record);
    int64_t OnEventText(const uint8_t *record, size_t available);
    void Deliver();

    // Guarded by the receive lock.
    PwtEventCallback m_callback = nullptr;
    IPwtEventOwner *m_eventOwner = nullptr;
    _PWTEVENTRECORD m_record{};

    // Set by every login, request 35 and disconnect; cleared by the first
    // status with a set bit, which is not delivered either.
    std::atomic<bool> m_initialStatus{true};

    mutable std::mutex m_flagMutex;
    uint32_t m_eventChannel = 0;

    mutable std::mutex m_timeMutex;
    qint64 m_lastStatusMs = 0;
    qint64 m_lastTextMs = 0;
};

} // namespace devport3
