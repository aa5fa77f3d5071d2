/*
 * Adapts the plug-in interface of a live session to one CLiveManager, which does the connecting,
 * streaming, PTZ and audio work. Requests arrive as XML text, are parsed into parameter objects
 * and passed on; text that doesn't parse is refused before the manager is reached. The object
 * itself keeps the mask of opened data types, the choice between stream 0 and stream 1, and the
 * audio and event switches. Opening and closing streams is reported back through
 * NotifyStreamParam.
 */
#include "devport1objects.h"

#include "corelog.h"

#include <common/serialization.h>
#include <pdi/pdiparams.h>
#include <pdi/pdistatustypes.h>
#include <pdiplugin/pdidecoder.h>

#include <QDateTime>

namespace devport1 {

CPDILive::CPDILive(Clock clock) : m_clock(std::move(clock))
{
    // An empty clock falls back to wall time in milliseconds. The throttle is restarted from the
    // same clock that GetChannelStatus later passes to it, so a supplied clock governs both.
    if (!m_clock)
        m_clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    m_statusThrottle.Restart(m_clock());
    m_manager = std::make_unique<CLiveManager>(static_cast<ILiveManagerOwner *>(this));
}

CPDILive::~CPDILive()
{
    // The manager's teardown waits for its I/O threads to leave; only then
    // may the registry go.
    m_manager.reset();
}

bool CPDILive::Connect(const QString &xml)
{
    CPDILiveConnParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return false;
    return m_manager && m_manager->Connect(param.GetAddress(), param.GetPort(), param.GetWebport(),
                                           param.GetUser(), param.GetPassword(), param.GetPtzType());
}

void CPDILive::Disconnect()
{
    if (m_manager)
        m_manager->Disconnect();
}

bool CPDILive::IsConnected()
{
    return m_manager && m_manager->IsConnected();
}

bool CPDILive::OpenStream(const QString &xml)
{
    CPDILiveStreamParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return false;
    // The mask accumulates over calls, and the notification below reports the whole of it: with 4
    // already set, opening type 1 reports 5.
    m_openedTypes |= quint64(qint64(param.GetStreamDataType()));
    if (param.GetChannel() >= m_maxChannels)
        return false;
    // Bit 0 of the type is what opens the RTSP streams; other types only update the mask and
    // notify.
    if (param.GetStreamDataType() & 1) {
        if (!m_manager)
            return false;
        // RtspOpenParams gets bare pointers into these byte arrays, so they must stay alive until
        // OpenStreamAt returns.
        const QByteArray user = m_manager->User().toUtf8();
        const QByteArray password = m_manager->Password().toUtf8();
        for (int i = 0; i < CLiveManager::kStreams; ++i) {
            // Stream 0 takes the first URL and the other the second, each appended to the
            // manager's base URL.
            const QByteArray address =
                (m_manager->GetStreamUrl() + (i == 0 ? param.GetURL1() : param.GetURL2())).toUtf8();
            RtspOpenParams open;
            open.address = address.constData();
            open.port = quint16(param.GetPort());
            open.user = user.constData();
            open.password = password.constData();
            // The comparison is exact and case-sensitive; any text other than "HTTP" selects mode
            // 1.
            open.mode = param.GetProtocol() == QLatin1String("HTTP") ? 2 : 1;
            if (!m_manager->OpenStreamAt(i, open))
                return false;
        }
    }
    NotifyStreamParam(GetHandle(), 3, param.GetChannel(), int(quint32(m_openedTypes.load())));
    return true;
}

void CPDILive::CloseStream(const QString &xml)
{
    CPDILiveStreamParam param;
    if (!CXmlSerializer::FromText(xml, param) || param.GetStreamDataType() == 0
        || param.GetChannel() >= m_maxChannels)
        return;
    if ((param.GetStreamDataType() & 1) && m_manager) {
        m_manager->CloseStream(0);
        m_manager->CloseStream(1);
    }
    // The mask goes back to 4 whichever type was closed, while the notification carries the type
    // that was asked for.
    m_openedTypes = 4;
    NotifyStreamParam(GetHandle(), 4, param.GetChannel(), param.GetStreamDataType());
}

void CPDILive::CloseStreamAll(const QString &)
{
    if (m_manager) {
        m_manager->CloseStream(0);
        m_manager->CloseStream(1);
    }
    m_openedTypes = 4;
    // The device's one channel is channel 0.
    NotifyStreamParam(GetHandle(), 4, 0, 4);
}

bool CPDILive::IsStreamOpened(const QString &xml)
{
    CPDILiveStreamParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return false;
    const int type = param.GetStreamDataType();
    const int channel = param.GetChannel();
    // Only types with bit 0 can count as open: type 6 gives false even while the streams run.
    if (type == 0 || !(type & 1) || !m_manager || channel < 0 || channel >= m_maxChannels)
        return false;
    // The channel's video comes from the stream chosen for it, main or sub.
    return m_manager->IsStreamOpenedAt(m_manager->CurrentStream());
}

int CPDILive::GetChannelStatus(const QString &request, QString *reply)
{
    // The throttle is asked before anything else; a call it holds back returns 0 and leaves *reply
    // as it was.
    if (!m_statusThrottle.Pass(m_clock()))
        return 0;
    CPDIChannelStatusParam param;
    if (!reply || !m_manager || !CXmlSerializer::FromText(request, param))
        return 0;
    const DeviceCheckInfo info = m_manager->GetChannelStatus();
    // The items are added to the parsed request itself, which then becomes the reply, all of them
    // under channel 0.
    auto add = [&param](int type, const QString &value) { param.AddStatusItem(0, type, value); };
    add(PDI_STATUS_CONNECTION, QStringLiteral("1"));
    add(PDI_STATUS_RECORDING1, info.recording);
    add(PDI_STATUS_FRAME_RATE, info.videoFps);
    add(PDI_STATUS_BIT_RATE, info.videoBitrate);
    add(PDI_STATUS_CODEC, info.videoCodec);
    add(PDI_STATUS_RESOLUTION, info.videoResolution);
    add(PDI_STATUS_FIRMWARE, info.firmware);
    add(PDI_STATUS_FISHEYE, info.fisheye ? QStringLiteral("1") : QStringLiteral("0"));
    add(PDI_STATUS_LENS_MODEL, info.fisheyeLensModel);
    add(PDI_STATUS_LENS_CODE, QString::number(info.fisheyeLensModelCode));
    add(PDI_STATUS_VA_SUPPORT, QString::number(info.analyticsKind));
    add(PDI_STATUS_VA_OPTIONS, info.analyticsOption);
    *reply = CXmlSerializer::ToText(param);
    // The result is the length in QString characters, not in encoded bytes.
    return reply->size();
}

int CPDILive::Ptz(_PDIPTZBASE *ptz)
{
    return m_manager && m_manager->DoPtzAction(ptz) ? 1 : 0;
}

int CPDILive::OnManualTrigger(_PDITRIGGERBASE *trigger)
{
    return m_manager && m_manager->SendManualTrigger(trigger) ? 1 : 0;
}

bool CPDILive::EnableAudioTwoWay(int on)
{
    // SetMicData checks this flag, so microphone data is dropped with a result of 0 until two-way
    // audio has been switched on.
    m_audioTwoWay = on != 0;
    return m_manager && m_manager->EnableAudioTwoWay(m_streamType, m_audioTwoWay);
}

int CPDILive::SetMicData(const unsigned char *data, int length)
{
    if (!m_audioTwoWay || !m_manager)
        return 0;
    return m_manager->SendMicData(m_streamType, data, length);
}

void CPDILive::SetEventChannel(int on)
{
    m_eventChannel = on;
    if (m_manager)
        m_manager->EnableEventChannel(on != 0);
}

bool CPDILive::SetStreamType(int type)
{
    // Type 2 means automatic: the stream follows the layout, 1 for large and 0 otherwise. Any
    // other value is fixed and stays through later layout changes.
    if (type == 2) {
        m_autoStreamType = true;
        m_streamType = m_largeLayout ? 1 : 0;
    } else {
        m_autoStreamType = false;
        m_streamType = type;
    }
    if (m_manager)
        m_manager->SelectStream(m_streamType);
    return true;
}

void CPDILive::SetViewLayout(bool large)
{
    // The layout is remembered even while a fixed type is set, so a later switch to automatic
    // starts from the current one.
    m_largeLayout = large;
    if (m_autoStreamType)
        m_streamType = large ? 1 : 0;
    if (m_manager)
        m_manager->SelectStream(m_streamType);
}

// Which of the two streams plays: the chosen one resumes and the other
// pauses; an inactive view pauses both. The result is that of the last pause.
int CPDILive::SetChannel(int, int active, int large, int)
{
    if (!m_manager)
        return 0;
    // Only the low byte of active and large counts, so a value of 256 reads as off.
    const bool on = (active & 0xff) != 0;
    int stream;
    // Automatic mode goes by the large argument of this call, not by the stored layout, and leaves
    // m_streamType unchanged. A fixed type other than 0 or 1 is returned as it is, with no stream
    // touched.
    if (m_autoStreamType)
        stream = (large & 0xff) != 0 ? 1 : 0;
    else if (m_streamType == 0 || m_streamType == 1)
        stream = m_streamType;
    else
        return m_streamType;
    const int other = 1 - stream;
    if (on) {
        m_manager->ResumeStreamAt(stream);
        return m_manager->PauseStreamAt(other) ? 1 : 0;
    }
    if (m_autoStreamType) {
        m_manager->PauseStreamAt(0);
        return m_manager->PauseStreamAt(1) ? 1 : 0;
    }
    // The chosen stream is paused last so that the result is its own; with stream 1 fixed, stream
    // 0 goes first.
    m_manager->PauseStreamAt(other);
    return m_manager->PauseStreamAt(stream) ? 1 : 0;
}

// The channel list is ignored: the pause goes to the manager as a whole, and Resume works the same
// way.
void CPDILive::Pause(const std::list<int> &)
{
    if (m_manager)
        m_manager->PauseStream();
}

void CPDILive::Resume(const std::list<int> &)
{
    if (m_manager)
        m_manager->ResumeStream();
}

// The kind selects among the four listed classes; a new object class has to be added to this list
// to be created here.
CPDIObjectBase *CreateDevport1Object(unsigned int kind)
{
    return CreatePdiObject<CPDILive, CPDISearch, CPDIExport, CPDISetup>(kind);
}

} // namespace devport1
