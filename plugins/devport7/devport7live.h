// Devport7's live object over one live session of the DVR client library.
// Host calls hand requests to the library and return; log-in, losses,
// frames and events come back on the library's worker threads through the
// three callbacks, which reach the object by their user pointer.
#pragma once

#include "qelcontext.h"

#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/channelstatusthrottle.h>
#include <pdiplugin/pdiobjects.h>

#include <qel.h>

#include <QDateTime>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace devport7 {

class CPDILive : public CPDILiveCamera, public CCameraHandlerManager {
public:
    // The current time; the channel-status interval and the delivery times
    // read it, tests move it.
    typedef std::function<QDateTime()> Clock;
    static constexpr int kChannels = 32;
    static constexpr int kNames = 64;

    explicit CPDILive(Clock clock = Clock());
    ~CPDILive() override;

    // 1 handed to the library (or already connected), -1 a text that does
    // not parse, 0 without a session. Connect gives the host a truth value.
    int ConnectResult(const QString &xml);
    bool Connect(const QString &xml) override { return ConnectResult(xml) > 0; }
    void Disconnect() override;
    bool IsConnected() override;
    bool OpenStream(const QString &xml) override;
    void CloseStream(const QString &xml) override;
    void CloseStreamAll(const QString &xml) override;
    bool IsStreamOpened(const QString &xml) override;
    int GetChannelStatus(const QString &request, QString *reply) override;
    const char16_t *GetStreamName(int channel) override;
    // The last argument is not read.
    int SetChannel(int channel, int on, int second, int flag) override;

    // The library's callbacks; user is the object.
    static int OnLiveSessionEvent(void *user, int event, int64_t value);
    static int OnLiveFrame(void *user, int channel, const qel_time_stamp *stamp, const qel_picture *picture,
                           const qel_frame_info *info, const qel_audio *audio);
    static int OnLiveEvent(void *user, const qel_time_stamp *stamp, int kind, int index, const char *text);

    qel_session Session() const { return m_session; }
    std::uint32_t FirstMask() const { return m_first.load(); }
    std::uint32_t SecondMask() const { return m_second.load(); }
    std::uint32_t OpenMask() const { return m_open.load(); }
    int ChannelCount() const { return m_count.load(); }

private:
    int SessionEvent(int event, int64_t value);
    int Frame(int channel, const qel_time_stamp *stamp, const qel_frame_info *info);
    int Event(int kind, int index, const char *text);
    void SendEvent(int kind, int index, int channel);
    QDateTime Now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }
    void Show();

    Clock m_clock;
    std::shared_ptr<QELHandleContext> m_context;
    qel_session m_session = nullptr;
    QString m_address;
    int m_port = 0;
    std::atomic<int> m_count{0};
    std::atomic<std::uint32_t> m_first{0};
    std::atomic<std::uint32_t> m_second{0};
    std::atomic<std::uint32_t> m_open{0};
    // Per channel: 0 before the first report, 1 video present, 2 lost.
    std::array<std::atomic<int>, kChannels> m_videoStatus;
    std::array<std::atomic<bool>, kChannels> m_reported;
    std::array<std::atomic<int>, kChannels> m_value5;
    // Host threads only.
    CChannelStatusThrottle m_statusThrottle;
    std::array<QString, kNames> m_names;
    QString m_product;
};

} // namespace devport7
