// Online, recording and stream state of one registered device or channel, as
// the sessions read it from the device.
#pragma once

#include "deviceinfo.h"

#include <mutex>
#include <atomic>

class _DEVSTATUS
{
public:
    _DEVSTATUS() = default;
    virtual ~_DEVSTATUS() = default;
    _DEVSTATUS(const _DEVSTATUS &) = delete;
    _DEVSTATUS &operator=(const _DEVSTATUS &) = delete;

    TySpDeviceInfo GetDevice() const { return Locked(&_DEVSTATUS::m_device); }
    // Set once by whoever registers the status.
    void SetDevice(const TySpDeviceInfo &device) { SetLocked(&_DEVSTATUS::m_device, device); }

    int GetFrameRate() const { return m_frameRate; }
    void SetFrameRate(int v) { m_frameRate = v; }
    int GetBitrate() const { return m_bitrate; }
    void SetBitrate(int v) { m_bitrate = v; }
    bool GetFlagA() const { return m_recordFlag1; }
    void SetRecordFlag1(bool v) { m_recordFlag1 = v; }
    bool GetFlagB() const { return m_recordFlag2; }
    void SetRecordFlag2(bool v) { m_recordFlag2 = v; }
    bool GetFlagC() const { return m_online; }
    void SetOnline(bool v) { m_online = v; }
    bool IsRecording() const { return m_recordFlag1 || m_recordFlag2; }

    QString GetCodec() const { return Locked(&_DEVSTATUS::m_codec); }
    void SetCodec(const QString &codec) { SetLocked(&_DEVSTATUS::m_codec, codec); }
    QString GetResolution() const { return Locked(&_DEVSTATUS::m_resolution); }
    void SetResolution(const QString &resolution) { SetLocked(&_DEVSTATUS::m_resolution, resolution); }

    // Values the status reply writes and nothing reads.
    void SetSizeA(int v) { m_sizeA = v; }
    void SetSizeB(int v) { m_sizeB = v; }
    void SetExtraText(const QString &text) { SetLocked(&_DEVSTATUS::m_extraText, text); }
    void SetPtzFlag(bool v) { m_ptzFlag = v; }
    void SetStatusFlag(bool v) { m_statusFlag = v; }

private:
    // A field that m_mutex guards, read or written under it.
    template <typename T> T Locked(T _DEVSTATUS::*field) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return this->*field;
    }
    template <typename T> void SetLocked(T _DEVSTATUS::*field, const T &value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        this->*field = value;
    }

    mutable std::mutex m_mutex;  // guards the texts and the device pointer
    TySpDeviceInfo m_device;
    std::atomic<int> m_frameRate{0};
    std::atomic<int> m_bitrate{0};
    std::atomic<bool> m_recordFlag1{false};
    std::atomic<bool> m_recordFlag2{false};
    std::atomic<bool> m_online{false};
    QString m_codec;
    QString m_resolution = QStringLiteral("-");
    std::atomic<int> m_sizeA{0};
    std::atomic<int> m_sizeB{0};
    QString m_extraText;
    std::atomic<bool> m_ptzFlag{true};
    std::atomic<bool> m_statusFlag{true};
};

typedef QSharedPointer<_DEVSTATUS> TySpDevStatus;

// A time stamp of 64-bit seconds and 16-bit milliseconds.
struct DEVSTATUS_TIME {
    qint64 seconds = 0;
    quint16 milliseconds = 0;
};

// The stamp of a time in milliseconds since the epoch.
DEVSTATUS_TIME StatusTimeOfMs(qint64 ms);

// (to - from) >= ms, in 32-bit signed arithmetic on the low 32 bits of the seconds.
bool ElapsedAtLeast(const DEVSTATUS_TIME &from, const DEVSTATUS_TIME &to, int milliseconds);
