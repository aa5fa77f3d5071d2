/*
 * Turns the framework's XML requests into calls on one CLiveManager, which holds the camera
 * connection and both RTSP streams. Connect must come before OpenStream, as the host, login and
 * ports used there are the ones it stored. m_openType gathers the requested data types as bits,
 * with value 1 for video. The stream to show follows either a fixed type or, in automatic mode,
 * the view layout.
 */
#include "devport4live.h"

#include "livemanager.h"

#include <common/serialization.h>
#include <pdi/pdistatustypes.h>

#include <QDateTime>

namespace devport4 {

CPDILive::CPDILive(const Devport4Timings &timings) : m_timings(timings)
{
    m_statusThrottle.Restart(Now());
    m_manager = std::make_shared<CLiveManager>(this, m_timings);
}

CPDILive::~CPDILive()
{
    // Released in the destructor body, so that the manager's threads, which call back into this
    // object, end while its other members still exist.
    m_manager.reset();
}

int64_t CPDILive::Now() const
{
    return m_timings.clock ? m_timings.clock() : QDateTime::currentMSecsSinceEpoch();
}

bool CPDILive::Connect(const QString &xml)
{
    CPDILiveConnParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return false;
    m_conn = param;
    return m_manager->Connect(param.GetAddress(), param.GetWebport(), param.GetUser(), param.GetPassword());
}

void CPDILive::Disconnect()
{
    m_manager->Disconnect();
}

bool CPDILive::IsConnected()
{
    return m_manager->IsConnected();
}

bool CPDILive::OpenStream(const QString &xml)
{
    CPDILiveStreamParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return false;
    // A refused request leaves the mask alone, so that it cannot start
    // video on a later audio-only open.
    const int openType = m_openType | param.GetStreamDataType();
    if (openType == 0 || param.GetChannel() < 0 || param.GetChannel() >= m_channelCount)
        return false;
    m_openType = openType;
    // The merged mask decides, not the request alone: starting from 4, a request of 1 gives 5 and
    // opens both streams, a request of 2 gives 6 and opens none.
    if (m_openType & 1) {
        const QByteArray host = m_manager->GetHost().toUtf8();
        const QByteArray login = m_manager->GetUser().toUtf8();
        const QByteArray password = m_manager->GetPassword().toUtf8();
        const bool http = param.GetProtocol() == QLatin1String("HTTP");
        // Both streams are opened whatever type is selected, so that SelectStream can switch
        // between them without a new connection.
        for (int index = 0; index < 2; ++index) {
            const QByteArray address = host + (index == 0 ? param.GetURL1() : param.GetURL2()).toUtf8();
            RtspConnectInfo info;
            info.address = address.constData();
            info.login = login.constData();
            info.password = password.constData();
            info.transport = http ? RtspConnectInfo::kHttpTunnel : RtspConnectInfo::kInterleaved;
            info.port = uint16_t(http ? m_conn.GetWebport() : m_conn.GetPort());
            if (!m_manager->OpenStream(index, info))
                return false;
        }
    }
    NotifyStreamParam(GetHandle(), 3, param.GetChannel(), m_openType);
    return true;
}

void CPDILive::CloseStream(const QString &xml)
{
    CPDILiveStreamParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return;
    if (param.GetStreamDataType() == 0 || param.GetChannel() >= m_channelCount)
        return;
    if (param.GetStreamDataType() & 1) {
        m_manager->CloseStream(0);
        m_manager->CloseStream(1);
    }
    // Back to the initial mask: without this, the video bit would linger and a later audio-only
    // open would start the streams again.
    m_openType = 4;
    NotifyStreamParam(GetHandle(), 4, param.GetChannel(), param.GetStreamDataType());
}

void CPDILive::CloseStreamAll(const QString &)
{
    m_manager->CloseStream(0);
    m_manager->CloseStream(1);
    m_openType = 4;
    NotifyStreamParam(GetHandle(), 4, 1, 4);
}

bool CPDILive::IsStreamOpened(const QString &xml)
{
    CPDILiveStreamParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return false;
    return (param.GetStreamDataType() & 1) && m_manager->IsStreamPlaying(0);
}

int CPDILive::GetChannelStatus(const QString &request, QString *reply)
{
    if (!m_statusThrottle.Pass(Now()))
        return 0;
    CPDIChannelStatusParam param;
    if (!reply || !CXmlSerializer::FromText(request, param))
        return 0;
    // One copy, so that the items below come from the same state even while the checker stores new
    // values.
    const LiveDeviceInfo info = m_manager->GetDeviceInfo();
    const struct {
        int type;
        QString value;
    } items[] = {
        {PDI_STATUS_CONNECTION, QStringLiteral("1")}, {PDI_STATUS_RECORDING1, info.slot[4]},
        {PDI_STATUS_FRAME_RATE, info.slot[2]},        {PDI_STATUS_BIT_RATE, info.slot[3]},
        {PDI_STATUS_CODEC, info.slot[0]},             {PDI_STATUS_RESOLUTION, info.slot[1]},
        {PDI_STATUS_FIRMWARE, info.slot[8]},
    };
    for (const auto &item : items)
        param.AddStatusItem(0, item.type, item.value);
    *reply = CXmlSerializer::ToText(param);
    return reply->size();
}

bool CPDILive::SetStreamType(int type)
{
    // Type 2 is the automatic mode: the large layout takes stream 1, the other takes 0. A
    // different type is used as given and holds until type 2 is set.
    if (type == 2) {
        m_autoStream = 1;
        m_streamType = m_viewLayout == 1 ? 1 : 0;
    } else {
        m_autoStream = 0;
        m_streamType = type;
    }
    m_manager->SelectStream(m_streamType);
    return true;
}

void CPDILive::SetViewLayout(bool large)
{
    // Kept in the fixed mode too, so that a later switch to automatic starts from the current
    // layout.
    m_viewLayout = large ? 1 : 0;
    if (m_autoStream) {
        m_streamType = m_viewLayout == 1 ? 1 : 0;
        m_manager->SelectStream(m_streamType);
    }
}

} // namespace devport4
