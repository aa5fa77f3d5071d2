// The live session: one PWT connection carrying one stream's video and audio
// of the chosen channels, and the live control commands (status, device
// information, logs, camera configuration, PTZ, two-way and microphone
// audio).
#pragma once

#include "pwtconnection.h"

#include <pdi/pdirecords.h>

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <atomic>
#include <mutex>
#include <vector>

namespace devport3 {

// The channel status as the owner reads it, under its status mutex.
struct PwtChannelStatusBlock {
    uint32_t count = 0;
    // 0: count entries of 88 bytes in entries; 1: the extended block
    // holds count (at most 32) entries of 144 bytes after its 8-byte head.
    uint32_t form = 0;
    std::vector<uint8_t> entries;
    QString version;
    uint32_t extendedValue = 0;
    std::vector<uint8_t> extended;  // 4616 bytes once an extended reply came
};

// One of the two DVR logs: entries of 108 bytes as received.
struct PwtLogBlock {
    uint32_t received = 0;
    std::vector<uint8_t> entries;
    uint32_t total = 0;
};

class CPwtLiveCmdManager : public CPwtConnection {
public:
    static constexpr size_t kStatusEntry = 88;
    static constexpr size_t kExtendedBlock = 4616;
    static constexpr size_t kExtendedEntry = 144;
    static constexpr uint32_t kMaxExtendedEntries = 32;
    static constexpr uint32_t kMaxStatusEntries = 1024;
    static constexpr size_t kLogEntry = 108;
    static constexpr size_t kMicRecord = 240;

    static std::shared_ptr<CPwtLiveCmdManager> Create();
    ~CPwtLiveCmdManager() override;

    // Once after construction; SetOwner(nullptr, nullptr) withdraws the
    // owner: no callback reaches it after the call returns. The frame
    // callback gets owner (an IPwtLiveOwner pointer) as its void pointer.
    void SetOwner(PwtFrameCallback callback, IPwtLiveOwner *owner);
    // Whether the UI thread takes this session as its active one: only the
    // active session resumes its streams after a login.
    void SetActive(bool active) { m_active.store(active); }

    int RequestStreams(uint32_t channelMask);
    int EnableAudioTwoWay(bool on);
    int RequestCameraConfig(int channel);
    int RequestChannelStatus();
    int RequestDeviceInfo();
    int RequestSystemLogCount(uint32_t filter, const pwt::DateTime &start, const pwt::DateTime &end, int count);
    int RequestSystemLog(uint32_t filter, int firstIndex, const pwt::DateTime &start, const pwt::DateTime &end,
                         int count);
    int RequestEventLogCount(uint32_t filter2, uint32_t filter, const pwt::DateTime &start,
                             const pwt::DateTime &end, int count);
    int RequestEventLog(uint32_t filter2, uint32_t filter, int firstIndex, const pwt::DateTime &start,
                        const pwt::DateTime &end, int count);
    int RequestVCAMeta(uint32_t channelMask);
    int DoPanTilt(const _PDIPTZPANTILT &request);
    int GotoPreset(const _PDIPTZPRESET &request);
    int SetPreset(const _PDIPTZPRESET &request);
    int RunPtzTour(const _PDIPTZTOUR &request);
    int SendMicData(const uint8_t *data, size_t length);

    // Capability flags of the last device-information reply.
    bool HasConfigText() const { return m_configText.load(); }
    bool HasLogSearch() const { return m_logSearch.load(); }
    bool HasAutoFocus() const { return m_autoFocus.load(); }
    int GetExtendedStatus() const { return m_extendedStatus.load(); }
    bool HasVcaStatus() const { return m_vcaStatus.load(); }
    bool HasScrambledKeyFrames() const { return m_scrambledKeyFrames.load(); }

    // The status lock: the owner's mutex, or the session's own while no
    // owner is set. Hold it while reading ChannelStatusLocked().
    QMutex &StatusMutex();
    const PwtChannelStatusBlock &ChannelStatusLocked() const { return m_status; }
    // A copy taken under the status lock.
    PwtChannelStatusBlock GetChannelStatusBlock();
    QString GetVersion();

    // Read after WaitReply returned true.
    PwtLogBlock GetSystemLog() const;
    PwtLogBlock GetEventLog() const;
    bool IsFisheye() const;
    QString GetLensText() const;

    bool IsAudioTwoWay() const { return m_audioTwoWay.load(); }
    uint32_t GetStreamState() const { return m_streamState.load(); }
    void SetStreamState(uint32_t mask) { m_streamState.store(mask); }

protected:
    int64_t HandleRecord(uint8_t *record, size_t available, uint32_t kind) override;
    void OnLoggedIn(const uint8_t *reply, const pwt::LoginReply &parsed) override;
    void OnDropped() override;
    void ClearPendingFlags() override;

private:
    struct LogState {
        PwtLogBlock block;
        bool countMode = false;
        bool reuse = false;
        int wanted = 30;
    };

    CPwtLiveCmdManager();
    bool Ready() const { return GetState() == kLoggedIn; }
    int Send(std::vector<uint8_t> record);
    int64_t OnVideo(uint8_t *record, size_t available);
    int64_t OnAudio(uint8_t *record, size_t available, uint32_t kind);
    int64_t OnControl(uint8_t *record, size_t available);
    int64_t OnChannelStatus(const uint8_t *record, size_t available);
    int64_t OnExtendedStatus(const uint8_t *record, size_t available);
    int64_t OnDeviceInfo(const uint8_t *record, size_t available);
    int64_t OnLog(const uint8_t *record, size_t available, LogState &log, const char *countText);
    int64_t OnCameraConfig(const uint8_t *record, size_t available);
    int64_t OnDeviceMessage(const uint8_t *record, size_t available);
    int LogCount(uint32_t command, LogState &log, uint32_t filter2, uint32_t filter, const pwt::DateTime &start,
                 const pwt::DateTime &end, int count);
    int LogList(uint32_t command, LogState &log, uint32_t filter2, uint32_t filter, int firstIndex,
                const pwt::DateTime &start, const pwt::DateTime &end, int count);
    // A log count (firstIndex 0) or listing request: filter2 only for the
    // event log.
    int SendLogRequest(uint32_t command, uint32_t filter2, uint32_t filter, int firstIndex,
                       const pwt::DateTime &start, const pwt::DateTime &end, int count);
    int SendPreset(const _PDIPTZPRESET &request, uint32_t code);

    // Guarded by the receive lock.
    PwtFrameCallback m_callback = nullptr;
    IPwtLiveOwner *m_liveOwner = nullptr;
    _PWTFRAMEDATA m_frame{};

    std::atomic<bool> m_active{true};
    std::atomic<bool> m_configText{false};
    std::atomic<bool> m_logSearch{false};
    std::atomic<bool> m_autoFocus{false};
    std::atomic<int> m_extendedStatus{0};
    std::atomic<bool> m_vcaStatus{false};
    std::atomic<bool> m_scrambledKeyFrames{false};
    std::atomic<bool> m_audioTwoWay{false};
    std::atomic<uint32_t> m_streamState{0};

    QMutex m_ownStatusMutex;
    std::atomic<QMutex *> m_statusMutex{&m_ownStatusMutex};
    PwtChannelStatusBlock m_status;  // under the status lock
    // Also held (inside the status lock) by the writers and by the copying
    // readers: Qt's futex-based QMutex is invisible to ThreadSanitizer.
    std::mutex m_statusCopyMutex;

    mutable std::mutex m_logMutex;  // the two logs and the camera configuration
    LogState m_systemLog;
    LogState m_eventLog;
    bool m_fisheye = false;
    QString m_lensText;
};

} // namespace devport3
