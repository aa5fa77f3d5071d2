/*
 * Drives one live session: host calls set the log-in and the channel masks, and the library
 * answers through three static callbacks that cast the user pointer back and go on to
 * SessionEvent, Frame and Event. Those turn what arrives into host notifications and keep
 * per-channel state, which GetChannelStatus later puts into its reply. That state is atomic
 * because library threads write it while host threads read it. The callbacks are set in the
 * constructor, before ConnectResult can start the session.
 */
#include "devport7live.h"

#include <common/serialization.h>
#include <pdi/pdiparams.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace devport7 {

CPDILive::CPDILive(Clock clock)
    : m_clock(std::move(clock))
{
    // Before C++20 a default-constructed std::atomic holds no defined value, so the arrays are
    // filled before a callback can read them.
    for (int i = 0; i < kChannels; ++i) {
        m_videoStatus[i] = 0;
        m_reported[i] = false;
        m_value5[i] = 0;
    }
    m_context = GetQELHandleContext();
    m_session = qel_live_new(0, 0);
    if (!m_session)
        return;
    qel_set_cb(m_session, &CPDILive::OnLiveSessionEvent, this);
    qel_live_set_av_cb(m_session, &CPDILive::OnLiveFrame, this);
    qel_live_set_event_cb(m_session, &CPDILive::OnLiveEvent, this);
}

CPDILive::~CPDILive()
{
    if (!m_session)
        return;
    // Stopping comes before deletion: the callbacks hold a bare pointer to this object and must
    // not run once it is gone.
    qel_live_stop(m_session);
    qel_live_delete(m_session);
}

int CPDILive::ConnectResult(const QString &xml)
{
    if (!m_session)
        return 0;
    // While connected, a repeated call returns before the text is parsed, so it changes neither
    // address nor log-in.
    if (IsConnected())
        return 1;
    CPDILiveConnParam param;
    if (!devport7::Parse(xml, param))
        return -1;
    m_port = param.GetPort();
    m_address = param.GetAddress();
    const QByteArray address = m_address.toUtf8();
    const QByteArray user = param.GetUser().toUtf8();
    const QByteArray password = param.GetPassword().toUtf8();
    qel_set_login(m_session, address.constData(), m_port, user.constData(), password.constData(),
                  devport7::kConnectTimeout);
    qel_live_show_ex(m_session, 0, 0, 0);
    // The host decodes: frames come as the DVR sent them.
    qel_live_set_dec_mode(m_session, 1);
    qel_live_start(m_session);
    qel_live_check_sd_info(m_session);
    return 1;
}

void CPDILive::Disconnect()
{
    if (m_session)
        qel_live_stop(m_session);
}

bool CPDILive::IsConnected()
{
    return m_session && qel_connected(m_session) > 0;
}

bool CPDILive::OpenStream(const QString &xml)
{
    CPDILiveStreamParam param;
    return devport7::Parse(xml, param);
}

void CPDILive::Show()
{
    m_open = m_first.load() | m_second.load();
    if (m_session)
        qel_live_show_ex(m_session, m_first.load(), m_second.load(), 0);
}

void CPDILive::CloseStream(const QString &xml)
{
    CPDILiveStreamParam param;
    // A request that names a particular stream type is ignored; -1 closes the channel in both
    // masks.
    if (!devport7::Parse(xml, param) || param.GetStreamDataType() != -1 || !m_session)
        return;
    // The remainder keeps the shift below 32, where it is defined; channel 33 shares bit 1 with
    // channel 1.
    const std::uint32_t bit = 1u << (unsigned(param.GetChannel()) % 32);
    m_first &= ~bit;
    m_second &= ~bit;
    Show();
    NotifyStreamParam(GetHandle(), 4, param.GetChannel(), -1);
}

void CPDILive::CloseStreamAll(const QString &xml)
{
    qCDebug(lcDevport7).noquote() << "CloseStreamAll =" << xml;
    CPDILiveStreamParam param;
    devport7::Parse(xml, param);
}

bool CPDILive::IsStreamOpened(const QString &xml)
{
    CPDILiveStreamParam param;
    if (!devport7::Parse(xml, param))
        return false;
    // Odd types ask about the channel's bit, and -1 passes because its lowest bit is set; even
    // types get false.
    const int type = param.GetStreamDataType();
    if (type == 0 || !(type & 1))
        return false;
    return (m_open.load() & (1u << (unsigned(param.GetChannel()) % 32))) != 0;
}

int CPDILive::SetChannel(int channel, int on, int second, int)
{
    if (!m_session)
        return -1;
    const std::uint32_t bit = 1u << (unsigned(channel) % 32);
    // A channel sits in at most one mask. Switching channel 3 on with second set puts 8 into
    // m_second and takes it out of m_first; switching it off clears it from both.
    std::atomic<std::uint32_t> &set = second ? m_second : m_first;
    std::atomic<std::uint32_t> &other = second ? m_first : m_second;
    if (on)
        set |= bit;
    else
        set &= ~bit;
    other &= ~bit;
    m_open = m_first.load() | m_second.load();
    return qel_live_show_ex(m_session, m_first.load(), m_second.load(), 0);
}

int CPDILive::GetChannelStatus(const QString &request, QString *reply)
{
    const QDateTime now = Now();
    if (!m_statusThrottle.Pass(now.toMSecsSinceEpoch()))
        return 0;
    CPDIChannelStatusParam param;
    if (!devport7::Parse(request, param))
        return 0;
    // The table holds the first 32 channels; none past them is reported.
    const int count = std::min(param.GetMaxChannel(), int(kChannels));
    for (int i = 0; i < count; ++i) {
        param.AddPlainStatus(i, QString::number(m_videoStatus[i].load()), QString::number(m_value5[i].load()),
                             m_product);
    }
    if (!reply)
        return 0;
    *reply = CXmlSerializer::ToText(param);
    return reply->size();
}

const char16_t *CPDILive::GetStreamName(int channel)
{
    // As unsigned, a negative channel becomes a huge number, so one comparison refuses both ends
    // of the range.
    if (unsigned(channel) >= unsigned(kNames))
        return StreamNameText();
    return StreamNameText(m_names[channel]);
}

int CPDILive::OnLiveSessionEvent(void *user, int event, int64_t value)
{
    return static_cast<CPDILive *>(user)->SessionEvent(event, value);
}

int CPDILive::OnLiveFrame(void *user, int channel, const qel_time_stamp *stamp, const qel_picture *,
                          const qel_frame_info *info, const qel_audio *)
{
    return static_cast<CPDILive *>(user)->Frame(channel, stamp, info);
}

int CPDILive::OnLiveEvent(void *user, const qel_time_stamp *, int kind, int index, const char *text)
{
    return static_cast<CPDILive *>(user)->Event(kind, index, text);
}

int CPDILive::SessionEvent(int event, int64_t value)
{
    switch (event) {
    case QEL_EV_CONNECT:
        // The camera count is stored before the host hears of the log-in, so its handler can
        // already read ChannelCount.
        if (value == 0) {
            m_count = qel_num_cam(m_session);
            NotifyCode(GetHandle(), 1, 0, 0);
        }
        break;
    case QEL_EV_WORKER_END:
        NotifyStreamParam(GetHandle(), 2, -1, 0);
        break;
    case 0x70030:
    case 0x70033:
        // 0x70033 logs its reason whatever the value, 0x70030 only for a value other than 0.
        // Asking for 999 characters leaves the last byte of the zeroed buffer as terminator.
        if (event == 0x70033 || value != 0) {
            char text[1000] = {};
            qel_get_reason(m_session, text, 999);
            qCDebug(lcDevport7) << text;
        }
        break;
    default: break;
    }
    return 0;
}

int CPDILive::Frame(int channel, const qel_time_stamp *stamp, const qel_frame_info *info)
{
    _PDIDATAVIDEO video;
    _PDISTREAMDATA data;
    const int framed = devport7::VideoFrame(m_session, channel, info, 1, data, video);
    if (framed <= 0)
        return framed;
    // Arrival time by the clock, split into seconds and milliseconds: 1700000000123 gives
    // 1700000000 and 123. The DVR's own stamp goes into the local fields.
    const qint64 now = Now().toMSecsSinceEpoch();
    data.captureTime = now / 1000;
    data.captureMs = std::uint16_t(now % 1000);
    if (stamp) {
        data.localTime = devport7::WallSeconds(*stamp);
        data.localMs = std::uint16_t(stamp->millisecond);
    }
    NotifyStream(GetHandle(), &data);
    return 0;
}

void CPDILive::SendEvent(int kind, int index, int channel)
{
    _PDIEVENTDATA data;
    data.eventType = kind;
    data.value = 3000;
    data.subKind = index;
    data.channel = channel;
    data.eventTime = std::int32_t(Now().toTime_t());
    // The host gets the address of a local, valid only until NotifyCode returns.
    NotifyCode(GetHandle(), 50, reinterpret_cast<intptr_t>(&data), 0);
}

int CPDILive::Event(int kind, int index, const char *text)
{
    // Missing text counts as 0, and so does text that does not begin with a number.
    const int number = text ? std::atoi(text) : 0;
    const int count = qel_num_cam(m_session);
    const bool inCount = index >= 0 && index < count;
    switch (kind) {
    case 1:
    case 8:
    case 2:
        if (number == 0)
            return 0;
        if (!inCount)
            return -1;
        if (kind == 2)
            SendEvent(2, -1, index);
        else
            SendEvent(6, index, index);
        return 0;
    case 4: {
        // The library may count more cameras than the arrays have slots, so both bounds are
        // checked.
        if (!inCount || index >= kChannels)
            return -1;
        // Text "1" gives status 2 and "0" gives 1. A first report of 2 stays silent; a later one
        // sends event 3, even if the status was 2 already.
        const int status = number != 0 ? 2 : 1;
        m_videoStatus[index] = status;
        // The first report of a channel only sets its state.
        if (status == 2 && m_reported[index].load())
            SendEvent(3, -1, index);
        m_reported[index] = true;
        return 0;
    }
    case 5:
        if (!inCount || index >= kChannels)
            return -1;
        m_value5[index] = number;
        return 0;
    case 3:
    case 6:
    case 7:
    case 10: return 0;
    default: return -1;
    }
}

} // namespace devport7
