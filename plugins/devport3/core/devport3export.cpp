/*
 * Serves the host's requests for clip downloads from one DVR and passes the frames that come back
 * to the stream handlers. Requests arrive as XML and become calls on the session owned by m_ui;
 * m_session is a shared handle to it for state, mask and callback. Open channels are bits of the
 * session's delivery mask: the open and close requests edit it, and Start hands it to the DVR.
 * Start and Stop agree on the running export through m_started under m_runMutex. Frames travel the
 * other way, from the session's callback through OnFrame to OnIdisFrameLoaded.
 */
#include "devport3export.h"

#include "devport3log.h"

#include <common/serialization.h>
#include <devport3/pwt/pwtprotocol.h>
#include <pdi/pdiparams.h>

#include <QDate>
#include <QDebug>
#include <QTime>

#include <cstring>

namespace devport3 {

namespace {

constexpr int kNotifyStreamOpened = 3;
constexpr int kNotifyStreamClosed = 4;
constexpr int kNotifyExportStarted = 70;
constexpr int kNotifyExportEnded = 71;
constexpr int kExportStream = 2;
constexpr uint32_t kAudioPrefix = 4;

// Uses the same bit order as the delivery mask, where bit i stands for channel i: channels 0 and 3
// give 9.
uint32_t ChannelMask(const QList<int> &channels)
{
    uint32_t mask = 0;
    for (int c : channels)
        mask |= pwt::ChannelBit(c);
    return mask;
}

// Seconds since 1970 as this computer's wall clock shows them, counted as
// UTC, so that audio carries the same kind of time as video.
qint64 LocalWallSeconds(qint64 utc)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(utc, Qt::LocalTime);
    // Relabelling the local date and time as UTC adds the zone offset: on a computer at UTC+9, 0
    // becomes 32400.
    return QDateTime(local.date(), local.time(), Qt::UTC).toSecsSinceEpoch();
}

} // namespace

CPDIExport::CPDIExport() : m_ui(std::make_unique<CPwtExportUIThread>())
{
    m_session = m_ui->GetCmdManager();
    // The callback carries its owner as a void pointer, so the cast here and the one in OnFrame
    // must name the same base. With several bases, their addresses inside the object may differ.
    m_session->SetCallback(&CPDIExport::OnFrame, static_cast<IPwtExportOwner *>(this));
    Attach();
}

CPDIExport::~CPDIExport()
{
    // Does nothing when Uninitialize has already withdrawn the object. It has to run here, while
    // m_session and m_ui still exist for Withdraw to use.
    Detach();
    m_session.reset();
    m_ui.reset();
}

void CPDIExport::Withdraw()
{
    // Waits for a stop the DVR's close is running; no frame comes after it.
    m_session->SetCallback(nullptr, nullptr);
    m_ui->Disconnect();
}

bool CPDIExport::Connect(const QString &xml)
{
    CPDIExportConnParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return false;
    return m_ui->Connect(param.GetAddress(), param.GetPort(), param.GetUser(), param.GetPassword(),
                         param.GetOemCode(), param.IsStream1());
}

void CPDIExport::Disconnect()
{
    m_ui->Disconnect();
}

bool CPDIExport::IsConnected()
{
    // Only the logged-in state counts; a session in another state is reported as not connected.
    return m_session->GetState() == CPwtConnection::kLoggedIn;
}

// Opening a channel only adds its bit to the delivery mask. The data type must not be 0, and its
// lowest bit selects video: type 3 on channel 2 adds 4 to the mask and sends code 3, while type 2
// returns true with the mask unchanged.
bool CPDIExport::OpenStream(const QString &xml)
{
    CPDIExportStreamParam param;
    if (!CXmlSerializer::FromText(xml, param) || param.GetStreamDataType() == 0)
        return false;
    const uint32_t bit = pwt::ChannelBit(param.GetChannel());
    if ((param.GetStreamDataType() & 1) && bit) {
        m_session->SetDeliveryMask(m_session->GetDeliveryMask() | bit);
        NotifyStreamParam(GetHandle(), kNotifyStreamOpened, param.GetChannel(), param.GetStreamDataType());
    }
    return true;
}

void CPDIExport::CloseStream(const QString &xml)
{
    CPDIExportStreamParam param;
    if (!CXmlSerializer::FromText(xml, param) || param.GetStreamDataType() != -1)
        return;
    const uint32_t bit = pwt::ChannelBit(param.GetChannel());
    if (!bit)
        return;
    // The bit goes out of the mask before the DVR is asked, so the session filters the channel's
    // frames from then on: closing channel 0 of mask 5 leaves 4. If the request fails, only the
    // notification is left out.
    const uint32_t mask = m_session->GetDeliveryMask() & ~bit;
    m_session->SetDeliveryMask(mask);
    if (!m_ui->CloseStream(mask)) {
        qCDebug(lcDevport3, "Stream Mode Change Fail.\n");
        return;
    }
    NotifyStreamParam(GetHandle(), kNotifyStreamClosed, param.GetChannel(), -1);
}

void CPDIExport::CloseStreamAll(const QString &xml)
{
    qCDebug(lcDevport3).noquote() << "CloseStreamAll =" << xml;
    CPDIExportStreamParam param;
    if (!CXmlSerializer::FromText(xml, param) || param.GetStreamDataType() != -1)
        return;
    // Remembers the open channels before the mask is cleared, since each of them gets its own code
    // 4 below: a mask of 5 notifies channels 0 and 2.
    const uint32_t was = m_session->GetDeliveryMask();
    m_session->SetDeliveryMask(0);
    if (!m_ui->CloseStream(0)) {
        qCDebug(lcDevport3, "Stream Mode Change Fail.\n");
        return;
    }
    for (int i = 0; i < 32; ++i) {
        if (was & (1u << i))
            NotifyStreamParam(GetHandle(), kNotifyStreamClosed, i, -1);
    }
}

bool CPDIExport::IsStreamOpened(const QString &xml)
{
    CPDIExportStreamParam param;
    if (!CXmlSerializer::FromText(xml, param) || !(param.GetStreamDataType() & 1))
        return false;
    // The zero test covers a channel without a bit, as in OpenStream and CloseStream.
    const uint32_t bit = pwt::ChannelBit(param.GetChannel());
    return bit && (m_session->GetDeliveryMask() & bit);
}

bool CPDIExport::Start(const QString &xml)
{
    CPDIExportInfoParam param;
    if (!ReadWhenConnected(xml, param))
        return false;
    // Held from the test of m_started until code 70 is out. A second Start on another thread waits
    // here and then finds the export running.
    std::lock_guard<std::recursive_mutex> run(m_runMutex);
    if (m_started.load())
        return false;
    m_startTime = param.GetStartTime();
    m_endTime = param.GetEndTime();
    const uint32_t mask = m_session->GetDeliveryMask();
    if (!m_ui->Start(pwt::ToDateTime(m_startTime), pwt::ToDateTime(m_endTime), param.IsUseStartDst(), param.IsUseEndDst(), mask,
                     uint32_t(param.GetOverlapID())))
        return false;
    // The DVR sends the range once the channels are chosen and may close at
    // its end at once: the export counts as started before that request.
    m_started.store(true);
    // With the whole mask this call closes nothing; it sends the DVR the choice of channels. On
    // failure m_started is taken back, or later starts would be refused.
    if (!m_ui->CloseStream(mask)) {
        m_started.store(false);
        qCDebug(lcDevport3, "Stream Mode Change Fail.\n");
        return false;
    }
    NotifyCode(GetHandle(), kNotifyExportStarted, 0, 0);
    return true;
}

// Called by the host and, through StopExport, by the session. Whoever comes second finds m_started
// false and returns, so one start gets at most one code 71.
void CPDIExport::Stop()
{
    std::lock_guard<std::recursive_mutex> run(m_runMutex);
    if (!IsConnected() || !m_started.load())
        return;
    m_ui->Stop();
    // Cleared before the notification, so a handler that calls Stop again from inside code 71
    // returns at once.
    m_started.store(false);
    NotifyCode(GetHandle(), kNotifyExportEnded, 0, 0);
}

long long CPDIExport::CalcDataSize(const QString &xml)
{
    CPDIExportCalcSizeParam param;
    if (!ReadWhenConnected(xml, param))
        return 0;
    // The size is asked for the channels named in the request; the open ones are only logged.
    const uint32_t mask = ChannelMask(param.GetChannels());
    qCDebug(lcDevport3).noquote() << "Select OverlapID :" << param.GetOverlappedID();
    qCDebug(lcDevport3).noquote() << "Mask Channel =" << mask << m_session->GetDeliveryMask();
    const pwt::DateTime start = pwt::ToDateTime(param.GetStartTime());
    const pwt::DateTime end = pwt::ToDateTime(param.GetEndTime());
    // Cleared so that words of an earlier query cannot pass for this answer. OverlapBlock hands
    // this same block to the session.
    std::memset(m_overlap, 0, sizeof m_overlap);
    if (!m_ui->QueryOverlap(start))
        return 0;
    const uint32_t sections = pwt::U32(m_overlap, 0);
    // When the first word is not zero, the second names the section to measure; otherwise the
    // request's own id is used. A block beginning 2, 7 measures section 7.
    const uint32_t section = sections != 0 ? pwt::U32(m_overlap, 4) : uint32_t(param.GetOverlapID());
    if (!m_ui->CalcDataSize(start, end, param.IsUseStartDst(), param.IsUseEndDst(), mask, section))
        return 0;
    return CPwtExportCmdManager::DataSize(m_session->GetSizeHigh(), m_session->GetSizeLow());
}

long long CPDIExport::CalcExportDataSize(const QString &)
{
    // The export object measures with CalcDataSize; this query has no answer.
    return 0;
}

void CPDIExport::SetP2PInfo(int value, const QString &a, const QString &b, const QString &c)
{
    // Kept for the host only: the session always goes to Connect's address.
    m_p2pEnabled = value != 0;
    m_p2pText[0] = a;
    m_p2pText[1] = b;
    m_p2pText[2] = c;
}

void CPDIExport::NotifyMessage(_PDINOTIFYMSG *msg)
{
    NotifyMesasge(GetHandle(), msg);
}

void CPDIExport::OnFrame(_PWTFRAMEDATA *frame, void *owner)
{
    if (frame && owner)
        static_cast<CPDIExport *>(static_cast<IPwtExportOwner *>(owner))->OnIdisFrameLoaded(*frame);
}

// Builds a stream record on the stack around the frame. The payload is not copied and the media
// header is destroyed on return, so a handler that needs either later must take a copy during the
// call.
void CPDIExport::OnIdisFrameLoaded(const _PWTFRAMEDATA &frame)
{
    const uint32_t kind = pwt::U32(frame.header, 8);
    _PDISTREAMDATA data;
    data.streamId = kExportStream;
    if (kind == pwt::kKindVideo) {
        if (!frame.payload || !pwt::ValidChannel(pwt::U32(frame.video, 20)))
            return;
        const uint8_t *v = frame.video;
        data.mediaType = 1;
        data.channel = int32_t(pwt::U32(v, 20));
        data.data = const_cast<unsigned char *>(frame.payload);
        data.dataLength = int32_t(pwt::U32(v, 0));
        data.captureTime = pwt::VideoDeviceSeconds(v);
        // Divided by 1000 to give milliseconds: 250000 becomes 250.
        data.captureMs = uint16_t(pwt::U32(v, 52) / 1000);
        const uint32_t dst = pwt::U32(v, 56);
        data.captureDst = uint16_t(dst);
        // Kept for the audio frames, which take their daylight-saving flag from the last video
        // frame. Audio that comes before any video is marked 0.
        m_dst.store(dst == 1);
        auto video = std::make_unique<_PDIDATAVIDEO>();
        video->width = int32_t(pwt::U32(v, 24));
        video->height = int32_t(pwt::U32(v, 28));
        // An unknown codec byte or frame type is logged and leaves the field at its default; the
        // frame is still delivered.
        switch (v[63]) {
        case 0x40: video->codec = 3; break;
        case 0x41: video->codec = 4; break;
        default: qCDebug(lcDevport3, "[CPDIExport::OnIdisFrameLoaded] INFO - Unknown Decoder Type\n"); break;
        }
        switch (pwt::U32(v, 4)) {
        case 0: video->frameType = 1; break;
        case 1: video->frameType = 2; break;
        default: qCDebug(lcDevport3, "[CPDIExport::OnIdisFrameLoaded] INFO - Unknown Frame Type\n"); break;
        }
        data.mediaHeader = video.get();
        // An exception from a handler must not travel up into the session's I/O thread.
        try {
            NotifyStream(GetHandle(), &data);
        } catch (...) {
            qCDebug(lcDevport3, "[CPDIExport::OnIdisFrameLoaded] ERROR - Occur exception in callback.\n");
        }
        return;
    }
    if (kind != pwt::kKindAudio && kind != pwt::kKindAudio2)
        return;
    const uint8_t *a = frame.audio;
    const uint32_t length = pwt::U32(a, 0);
    // The samples follow a 4-byte header: a shorter payload has none.
    if (length < kAudioPrefix || !frame.payload || !pwt::ValidChannel(pwt::U32(a, 4)))
        return;
    data.mediaType = 2;
    data.channel = int32_t(pwt::U32(a, 4));
    data.data = const_cast<unsigned char *>(frame.payload) + kAudioPrefix;
    // Pointer and length move together: a length of 164 gives 160 bytes from payload + 4, and a
    // length of exactly 4 gives an empty record.
    data.dataLength = int32_t(length - kAudioPrefix);
    data.captureTime = LocalWallSeconds(qint64(pwt::U32(a, 8)));
    data.captureMs = uint16_t(pwt::U32(a, 12) / 1000);
    data.captureDst = m_dst.load() ? 1 : 0;
    auto audio = std::make_unique<_PDIDATAAUDIO>();
    audio->codec = kind == pwt::kKindAudio2 ? 2 : 0;
    audio->channels = data.channel;
    // Both rates are fixed here, not read from the frame.
    audio->rate = 8000;
    audio->clockRate = 8000;
    data.mediaHeader = audio.get();
    try {
        NotifyStream(GetHandle(), &data);
    } catch (...) {
    }
}

} // namespace devport3
