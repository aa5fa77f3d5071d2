// The export session: one PWT connection that downloads the recorded video
// and audio of a time range and a set of channels for a clip export. It
// answers overlap and size queries, starts the transfer and selects the
// channels; the recorder then sends the frames and ends the connection,
// which reaches the owner as its export stop.
#pragma once

#include "pwtconnection.h"

#include <pdi/pdirecords.h>

#include <condition_variable>

namespace devport3 {

class CPwtExportCmdManager : public CPwtConnection {
public:
    enum Command : uint32_t {
        kSelectChannels = 0,
        kOverlapInfo = 48,
        kDataSize = 62,
        kStartExport = 63,
        kDeviceInfo = 72,
    };
    static constexpr size_t kOverlapReply = 204;
    static constexpr size_t kSizeReply = 84;
    static constexpr int kNotifyDataSize = 73;

    // What the caller waits for; each wait ends on its own answer only.
    enum Wait { kWaitLogin, kWaitOverlap, kWaitSize, kWaitCount };

    static std::shared_ptr<CPwtExportCmdManager> Create();
    ~CPwtExportCmdManager() override;

    // Once after construction; SetCallback(nullptr, nullptr) withdraws the
    // user. The frame callback gets user (an IPwtExportOwner pointer) as its
    // void pointer.
    void SetCallback(PwtFrameCallback callback, IPwtExportOwner *user);

    // Session code 127, or 100 for the first stream; read by Connect.
    void SetSessionCode(uint32_t code) { m_sessionCode.store(code); }
    uint32_t GetSessionCode() const { return m_sessionCode.load(); }
    // True when started, or already logged in or connecting (the login wait
    // is then answered at once); bad arguments return false in state 1.
    bool Connect(const QString &address, uint32_t port, const QString &user, const QString &password);
    void Disconnect();

    // False, sending nothing, unless logged in. The overlap and size queries
    // arm their own wait before they send.
    bool SelectChannels(uint32_t mask);
    bool RequestOverlapInfo(const pwt::DateTime &start);
    bool RequestDataSize(const pwt::DateTime &start, const pwt::DateTime &end, bool useStartDst, bool useEndDst,
                         uint32_t mask, uint32_t overlapId);
    bool StartExport(const pwt::DateTime &start, const pwt::DateTime &end, bool useStartDst, bool useEndDst,
                     uint32_t mask, uint32_t overlapId);
    bool RequestDeviceInfo();

    // Waits (seconds, on the wait seam's scale) for the answer of one wait;
    // true when it came and was not a refusal. A drop or Disconnect ends
    // every wait with false.
    bool WaitAnswer(Wait wait, int seconds);

    // Bit n: frames of channel n reach the callback.
    void SetDeliveryMask(uint32_t mask) { m_deliveryMask.store(mask); }
    uint32_t GetDeliveryMask() const { return m_deliveryMask.load(); }
    // The parts of the last size reply, and the size they make.
    uint32_t GetSizeHigh() const { return m_sizeHigh.load(); }
    uint32_t GetSizeLow() const { return m_sizeLow.load(); }
    static int64_t DataSize(uint32_t high, uint32_t low) { return int64_t(high) * (int64_t(1) << 30) + int32_t(low); }
    uint32_t GetRecorderChannels() const { return m_recorderChannels.load(); }
    bool HasEncryptedMedia() const { return m_encryptedMedia.load(); }
    // This computer's reading of the recorder's local date of the last video
    // record, less its UTC stamp, in seconds.
    int64_t GetClockOffset() const { return m_clockOffset.load(); }

protected:
    int64_t HandleRecord(uint8_t *record, size_t available, uint32_t kind) override;
    void OnLoggedIn(const uint8_t *reply, const pwt::LoginReply &parsed) override;
    void OnConnectWhileActive(int state) override;
    void OnDropped() override;
    void ClearPendingFlags() override;
    bool OnEndOfStream() override;

private:
    enum Answer { kPending, kAnswered, kRefused };

    CPwtExportCmdManager();
    bool Ready() const { return GetState() == kLoggedIn; }
    bool Send(std::vector<uint8_t> record);
    std::vector<uint8_t> RangeRequest(uint32_t command, const pwt::DateTime &start, const pwt::DateTime &end,
                                      bool useStartDst, bool useEndDst, uint32_t mask, uint32_t overlapId) const;
    void Arm(Wait wait);
    void Answer(Wait wait, int answer);
    int64_t OnVideo(uint8_t *record, size_t available);
    int64_t OnMedia(uint8_t *record, size_t available);
    int64_t OnControl(uint8_t *record, size_t available);
    int64_t OnDeviceInfo(const uint8_t *record, size_t available);

    std::atomic<uint32_t> m_sizeHigh{0};
    std::atomic<uint32_t> m_sizeLow{0};
    std::atomic<uint32_t> m_deliveryMask{0};
    std::atomic<uint32_t> m_sessionCode{127};
    std::atomic<uint32_t> m_recorderChannels{0};
    std::atomic<bool> m_encryptedMedia{false};
    std::atomic<int64_t> m_clockOffset{0};

    // Guarded by the receive lock (written also under the user lock).
    PwtFrameCallback m_callback = nullptr;
    IPwtExportOwner *m_user = nullptr;
    _PWTFRAMEDATA m_frame{};
    int64_t m_size = 0;  // the payload of code 73, valid during the call

    // Held while the export stop runs, so that a withdrawal waits for it;
    // taken before the receive lock.
    std::mutex m_userMutex;

    std::mutex m_waitMutex;
    std::condition_variable m_waitCv;
    int m_answers[kWaitCount] = {kPending, kPending, kPending};
};

} // namespace devport3
