/*
 * Serves a device's live view over three sessions of the SDK: a control session for events,
 * status, PTZ, audio and setup, and two stream sessions, main and sub, for frames. Connect creates
 * and logs in the sessions, and the object keeps just their handles and looks each session up in
 * the registry when it is needed. Each stream session has its own set of live channels; the
 * channel methods edit these sets first and then call ChangeLiveStream. Frames and events arrive
 * through static handlers that carry the object. Queries to the device send a request with a key,
 * wait for the reply and then take it or withdraw the key.
 */
#include "devport6live.h"

#include "devport6codecs.h"

#include <devport6/sdk/sdkdeviceregistry.h>
#include <devport6/sdk/sdklog.h>

#include <common/serialization.h>
#include <pdi/decfileentry.h>
#include <pdi/decoderrecords.h>
#include <pdi/pdiparams.h>
#include <pdi/pdistatustypes.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace devport6 {

namespace {

constexpr std::uint32_t kLiveEventCode = 0x80005000;
// The last field DeliverEvent reads is the 4-byte channel at 48, so a block needs 52 bytes.
constexpr std::size_t kEventSize = 52;
constexpr std::size_t kStatusCountAt = 44;
constexpr std::size_t kStatusEntriesAt = 64;
// The highest field read in an entry is the 4-byte word at 212, so a whole entry covers every
// read.
constexpr std::size_t kStatusEntrySize = 228;
constexpr std::size_t kShellTextAt = 1120;
constexpr int kReplyWaitMs = 3000;

using devport6::BlockSize;
using devport6::I32;
using devport6::U32;

// An 8-bit text of at most `field` bytes, ending at its 0.
std::string FieldText(const unsigned char *b, std::size_t field)
{
    // The search stops at the field's end: without a 0 in it, all of the field is the text.
    const void *end = std::memchr(b, 0, field);
    return std::string(reinterpret_cast<const char *>(b), end ? static_cast<const unsigned char *>(end) - b : field);
}

QString Latin1(const std::string &text) { return QString::fromLatin1(text.data(), int(text.size())); }

// Unlike Devport6VideoCodec, which counts unlisted values as MPEG-4, this gives them as Unknown.
QString CodecName(int sdk)
{
    switch (sdk) {
    case 1: return QStringLiteral("H264");
    case 2: return QStringLiteral("H265");
    case 4: return QStringLiteral("MJPEG");
    case 8: return QStringLiteral("MPEG4");
    default: return QStringLiteral("Unknown");
    }
}

qint64 SystemNow() { return QDateTime::currentMSecsSinceEpoch(); }

} // namespace

// An empty clock means the system time. The status throttle, the video loss timing and the local
// frame times all use m_clock.
CPDILive::CPDILive(Clock clock) : m_clock(clock ? std::move(clock) : Clock(&SystemNow))
{
    qCDebug(lcDevport6Sdk, "Create CPDILive - Devport6");
    const qint64 now = m_clock();
    m_statusThrottle.Restart(now);
    for (int c = 0; c < kChannels; ++c) {
        // Counting from construction, a channel's first video loss is held back for its first four
        // seconds, see DeliverEvent.
        m_videoLossTime[c] = now;
        m_videoLossLatch[c] = 0;
    }
}

CPDILive::~CPDILive() { ReleaseSessions(); }

void CPDILive::ReleaseSessions()
{
    SdkDeviceRegistry *registry = SdkDeviceRegistry::Instance();
    for (int *handle : {&m_subStreamHandle, &m_mainStreamHandle, &m_controlHandle}) {
        if (*handle < 0)
            continue;
        // Clearing the slot waits for a handler that still runs; none starts after.
        if (const auto session = registry->FindSession(*handle))
            session->SetLiveHandlers(nullptr, nullptr, nullptr);
        // Removal comes after the clearing: a shared pointer held elsewhere may keep the session
        // alive, but by then it has no handler that leads to this object.
        registry->RemoveSession(*handle);
        *handle = -1;
    }
}

// Null for a negative handle or one the registry does not find. The shared pointer keeps the
// session alive while the caller works with it, so callers hold it in a local.
std::shared_ptr<SdkDevice> CPDILive::Session(int handle) const
{
    return handle < 0 ? nullptr : SdkDeviceRegistry::Instance()->FindSession(handle);
}

// Sends the login, then polls until the session is logged in or the wait runs out. sent receives
// what Login returned, while the result tells whether the login was completed.
bool CPDILive::LogIn(SdkDevice &session, const std::string &user, const std::string &password, int oemCode, bool *sent)
{
    *sent = session.Login(user, password, oemCode);
    const bool mainThread = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    int passes = 0;
    while (!session.IsLoggedIn()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Keeps the main thread's events moving during the wait. Other code may therefore run, and
        // call into this object, before LogIn returns.
        if (mainThread)
            QCoreApplication::processEvents();
        // Gives up on pass 1001, a little over a second at 1 ms each; the sleeps may take longer
        // than asked.
        if (++passes > 1000)
            break;
    }
    return session.IsLoggedIn();
}

bool CPDILive::Connect(const QString &xml)
{
    CPDILiveConnParam param;
    // The host reads any other result as a connection: a text that does not
    // parse is a plain failure.
    if (!CXmlSerializer::FromText(xml, param))
        return false;
    const std::string user = param.GetUser().toUtf8().toStdString();
    const std::string password = param.GetPassword().toUtf8().toStdString();

    std::shared_ptr<SdkDevice> control, main, sub;
    SdkDeviceRegistry *registry = SdkDeviceRegistry::Instance();
    // Sessions are created only while there is no control handle. A later Connect takes the
    // registered ones and logs in those that are not logged in.
    if (m_controlHandle < 0) {
        ReleaseSessions();  // stream sessions of an earlier, failed attempt
        _KeyToValues record(20, 1024);
        const int kind = m_route.FillRecord(record, param.GetAddress(), param.GetPort(), user, password);
        control = registry->CreateSession(SdkDevice::OwnerLive, record, kind);
        main = registry->CreateSession(SdkDevice::OwnerLive2, record, kind);
        sub = registry->CreateSession(SdkDevice::OwnerLive2, record, kind);
        // The profile belongs to the session, so a channel changes between main and sub stream by
        // moving from one session's set to the other's, as SetChannel and SetStreamType do.
        main->SetStreamProfile(0);
        sub->SetStreamProfile(1);
        m_controlHandle = control->GetDeviceHandle();
        m_mainStreamHandle = main->GetDeviceHandle();
        m_subStreamHandle = sub->GetDeviceHandle();
        // Events come through the control session and frames through the two stream sessions. The
        // handlers are set before the logins below, so nothing that follows a login finds them
        // missing.
        control->SetLiveHandlers(nullptr, &CPDILive::OnLiveEvent, this, this, GetHandle());
        main->SetLiveHandlers(&CPDILive::OnStreamPacket, nullptr, this, this, GetHandle());
        sub->SetLiveHandlers(&CPDILive::OnStreamPacket, nullptr, this, this, GetHandle());
        qCDebug(lcDevport6Sdk, "CreateDevice!!!!!! CPDILive : %d", m_controlHandle);
        // A session whose connect failed is not registered: only its handle is kept.
        if (m_controlHandle < 0)
            control.reset();
        if (m_mainStreamHandle < 0)
            main.reset();
        if (m_subStreamHandle < 0)
            sub.reset();
    } else {
        control = Session(m_controlHandle);
        main = Session(m_mainStreamHandle);
        sub = Session(m_subStreamHandle);
    }

    bool result = false;
    bool sent = false;
    if (control && !control->IsLoggedIn())
        result = LogIn(*control, user, password, param.GetOemCode(), &sent);
    for (SdkDevice *stream : {main.get(), sub.get()}) {
        if (!stream || stream->IsLoggedIn())
            continue;
        const bool loggedIn = LogIn(*stream, user, password, param.GetOemCode(), &sent);
        // For a stream session the result tells that its login was sent, even if LogIn's wait
        // ended without an answer. The live stream starts here only after a completed login;
        // OpenStream can start it later.
        result = sent;
        if (loggedIn)
            stream->StartLiveStream();
    }
    return result;
}

// The handles and handlers stay as they are, so a later Connect logs in again on the same
// sessions.
void CPDILive::Disconnect()
{
    for (int handle : {m_subStreamHandle, m_mainStreamHandle, m_controlHandle}) {
        if (const auto session = Session(handle))
            session->Disconnect();
    }
}

bool CPDILive::IsConnected()
{
    // All three sessions count: a stream session whose connect failed left a negative handle, is
    // found as null here and makes the answer false.
    const auto sub = Session(m_subStreamHandle), main = Session(m_mainStreamHandle), control = Control();
    return sub && main && control && sub->IsLoggedIn() && main->IsLoggedIn() && control->IsLoggedIn();
}

bool CPDILive::OpenStream(const QString &xml)
{
    CPDILiveStreamParam param;
    // The host drops a stream whose open gave 0: a parsed text opens.
    if (!CXmlSerializer::FromText(xml, param))
        return false;
    // Only bit 0 is tested: 1 and 3 start the streams, 2 does not, and -1 has every bit set and
    // starts them too. The channel is not used here; SetChannel puts channels into the live sets.
    if (param.GetStreamDataType() & 1) {
        for (int handle : {m_subStreamHandle, m_mainStreamHandle}) {
            const auto session = Session(handle);
            if (session && !session->IsLiveSocketUp())
                session->StartLiveStream();
        }
    }
    return true;
}

bool CPDILive::IsStreamOpened(const QString &xml)
{
    CPDILiveStreamParam param;
    if (!CXmlSerializer::FromText(xml, param) || !(param.GetStreamDataType() & 1))
        return false;
    // A channel counts as open when either session has it in its live set, whether or not frames
    // have come.
    for (int handle : {m_mainStreamHandle, m_subStreamHandle}) {
        const auto session = Session(handle);
        if (session && session->IsLiveChannel(param.GetChannel()))
            return true;
    }
    return false;
}

void CPDILive::CloseStream(const QString &xml)
{
    CPDILiveStreamParam param;
    // Only the value -1 closes. A request for one type, such as 1, changes nothing and reports
    // nothing.
    if (!CXmlSerializer::FromText(xml, param) || param.GetStreamDataType() != -1)
        return;
    for (int handle : {m_mainStreamHandle, m_subStreamHandle}) {
        if (const auto session = Session(handle)) {
            if (session->IsLiveChannel(param.GetChannel()))
                session->ClearLiveChannel(param.GetChannel());
            // Called after the set has been edited, and for both sessions, also for one that did
            // not have the channel.
            session->ChangeLiveStream(3);
        }
    }
    NotifyStreamParam(GetHandle(), 4, param.GetChannel(), -1);
}

void CPDILive::CloseStreamAll(const QString &xml)
{
    qCDebug(lcDevport6Sdk) << "CloseStreamAll =" << xml;
    CPDILiveStreamParam param;
    if (!CXmlSerializer::FromText(xml, param) || param.GetStreamDataType() != -1)
        return;
    for (int handle : {m_mainStreamHandle, m_subStreamHandle}) {
        const auto session = Session(handle);
        if (!session)
            continue;
        // Read before the set is cleared, because it names the channels to report with code 4
        // below.
        const std::vector<int> channels = session->GetLiveChannels();
        session->ClearLiveChannels();
        session->StopLiveStream();
        for (int channel : channels)
            NotifyStreamParam(GetHandle(), 4, channel, -1);
    }
}

bool CPDILive::ToggleRelay(const QString &)
{
    qCDebug(lcDevport6Sdk, "No ToggleRelay()");
    return false;
}

bool CPDILive::ToggleManualRecording(int) { return false; }

// The name has three sources. Without a control handle it is made up, so channel 0 gives "Video
// Stream 1"; otherwise it comes from the setup block or from the session's own names, as the
// device information decides. A handle whose session is no longer found gives StreamNameText's
// default.
const char16_t *CPDILive::GetStreamName(int channel)
{
    std::string name;
    if (m_controlHandle < 0) {
        name = "Video Stream " + std::to_string(channel + 1);
    } else {
        const auto control = Control();
        if (!control)
            return StreamNameText();
        const auto info = control->GetDeviceInfo();
        if ((info[164] & 0x80) && info[200] == 1) {
            const std::vector<unsigned char> setup = control->GetSetupBlock();
            // Channel 2 starts at 652 and needs a block of at least 948 bytes. The max keeps a
            // negative channel from turning into a huge offset before the test below turns it
            // away.
            const std::size_t at = 60 + 296 * std::size_t(std::max(channel, 0));
            // Channels whose entry would reach past the block (above 63) have no name.
            if (channel >= 0 && at + 296 <= setup.size())
                name = FieldText(setup.data() + at, 296);
        } else {
            // Asks for stream 1 while the sub stream is in use and for stream 0 otherwise.
            name = control->GetStreamName(channel, SubStreamInUse() ? 1 : 0);
        }
    }
    return StreamNameText(QString::fromLatin1(name.data(), int(name.size())));
}

// Both sessions are changed whatever the first one answers; the result is the sub session's.
bool CPDILive::ApplyChannelSets(SdkDevice &main, SdkDevice &sub)
{
    main.ChangeLiveStream(3);
    return sub.ChangeLiveStream(3);
}

// Afterwards the channel is in one live set at most: switching it on in one session takes it out
// of the other, and switching it off takes it out of both.
int CPDILive::SetChannel(int channel, int enable, int useSub, int apply)
{
    const auto main = Session(m_mainStreamHandle), sub = Session(m_subStreamHandle);
    if (!main || !sub)
        return 0;
    // Only the low byte of each flag counts: 256 is off, -1 is on.
    const bool on = std::uint8_t(enable) != 0, toSub = std::uint8_t(useSub) != 0;
    if (toSub) {
        if (on && !sub->IsLiveChannel(channel))
            sub->SetLiveChannel(channel);
        if (!on && sub->IsLiveChannel(channel))
            sub->ClearLiveChannel(channel);
        if (main->IsLiveChannel(channel))
            main->ClearLiveChannel(channel);
    } else if (on) {
        if (!main->IsLiveChannel(channel))
            main->SetLiveChannel(channel);
        if (sub->IsLiveChannel(channel))
            sub->ClearLiveChannel(channel);
    } else {
        if (main->IsLiveChannel(channel))
            main->ClearLiveChannel(channel);
        if (sub->IsLiveChannel(channel))
            sub->ClearLiveChannel(channel);
    }
    // Without apply only the sets change and the result is 0, so 0 alone does not mean a failure.
    // A caller can edit several channels this way and apply them with the last one.
    if (std::uint8_t(apply) != 0)
        return ApplyChannelSets(*main, *sub) ? 1 : 0;
    return 0;
}

// Takes the channel out of both sets and, unlike SetChannel, applies the change at once.
void CPDILive::RemoveChannel(int channel)
{
    const auto main = Session(m_mainStreamHandle), sub = Session(m_subStreamHandle);
    if (!main || !sub)
        return;
    if (sub->IsLiveChannel(channel))
        sub->ClearLiveChannel(channel);
    if (main->IsLiveChannel(channel))
        main->ClearLiveChannel(channel);
    ApplyChannelSets(*main, *sub);
}

void CPDILive::RemoveAllChannel()
{
    const auto main = Session(m_mainStreamHandle), sub = Session(m_subStreamHandle);
    if (!main || !sub)
        return;
    main->ClearLiveChannels();
    sub->ClearLiveChannels();
    ApplyChannelSets(*main, *sub);
}

// False only when the type is the one already set. Without both stream sessions the new type is
// still stored and the result is true, but no channel moves.
bool CPDILive::SetStreamType(int type)
{
    if (type == m_streamType)
        return false;
    m_streamType = type;
    const auto main = Session(m_mainStreamHandle), sub = Session(m_subStreamHandle);
    if (!main || !sub)
        return true;
    // Type 1 selects sub and type 0 main; any other follows the view layout, so type 2 selects sub
    // while m_viewLayout is 1 and main while it is 0.
    const bool toSub = type == 1 || (type != 0 && m_viewLayout == 1);
    SdkDevice &from = toSub ? *main : *sub;
    SdkDevice &to = toSub ? *sub : *main;
    // The channels join those the target already has. The source is cleared afterwards, because
    // its set is the record of what to move.
    for (int channel : from.GetLiveChannels())
        to.SetLiveChannel(channel);
    from.ClearLiveChannels();
    ApplyChannelSets(*main, *sub);
    return true;
}

// Moves no channel itself; SetStreamType reads the value the next time it is called with a
// different type.
void CPDILive::SetViewLayout(bool large) { m_viewLayout = large ? 1 : 0; }

void CPDILive::OnStreamPacket(const unsigned char *payload, void *object)
{
    if (payload && object)
        static_cast<CPDILive *>(object)->DeliverPacket(payload);
}

void CPDILive::DeliverPacket(const unsigned char *p)
{
    devport6::DeliverStreamPacket(*this, GetHandle(), p, [this, p](_PDISTREAMDATA &data) {
        data.streamId = 1;
        const qint64 now = m_clock();
        // The local time is this machine's clock at delivery: 1700000000123 becomes 1700000000
        // seconds and 123 ms.
        data.localTime = now / 1000;
        data.localMs = std::uint16_t(now % 1000);
        // The capture time is the packet's own, so it can differ from the local time by any offset
        // between the two clocks.
        data.captureTime = U32(p, 40);
        data.captureMs = std::uint16_t(U32(p, 44) / 1000);
    });
}

void CPDILive::OnLiveEvent(const unsigned char *payload, int, void *object)
{
    if (payload && object)
        static_cast<CPDILive *>(object)->DeliverEvent(payload);
}

// Turns one event block into host events. The bits are tested independently, so a block with 0x1
// and 0x2 both set sends two events.
void CPDILive::DeliverEvent(const unsigned char *p)
{
    // The size is tested first, so the reads at 36 to 48 stay inside the block.
    if (BlockSize(p) < kEventSize || U32(p, 0) != kLiveEventCode || I32(p, 40) != 0)
        return;
    const std::uint32_t bits = U32(p, 36);
    if (!bits)
        return;
    const int channel = I32(p, 48);
    const auto send = [&](int type, int index, int value) {
        // The record lives until NotifyCode returns; a handler must copy what it wants to keep.
        _PDIEVENTDATA event;
        event.eventType = type;
        event.value = 2000;
        event.subKind = index;
        event.channel = channel;
        event.vaData = value;
        NotifyCode(GetHandle(), 50, reinterpret_cast<intptr_t>(&event), 0);
    };
    if (bits & 0x1)
        send(2, -1, 0);
    if (bits & 0x2)
        send(6, 0, 0);
    // Channels outside the per-channel arrays report no video loss.
    if ((bits & 0x8) && channel >= 0 && channel < kChannels) {
        const qint64 now = m_clock();
        // The division drops the rest: 3999 ms gives 3 and sends nothing, 4000 ms gives 4 and
        // sends. The channel's latch must be clear as well.
        if (!m_videoLossLatch[channel] && (now - m_videoLossTime[channel]) / 1000 > 3) {
            m_videoLossTime[channel] = now;
            send(3, -1, I32(p, 44));
        }
        // Set whether or not the event went out. The channel then sends no further loss until
        // AddStatusEntries clears the latch from a status reply.
        m_videoLossLatch[channel] = 1;
    }
}

// Sends one status request, adds the answer's entries to the parsed request and writes it back as
// text. The result is the length of that text, or 0 when the throttle, the text, the control
// session or a null reply ends the call early.
int CPDILive::GetChannelStatus(const QString &request, QString *reply)
{
    // Asked before the request is parsed, so a call the throttle holds back sends nothing to the
    // device.
    if (!m_statusThrottle.Pass(m_clock()))
        return 0;
    CPDIChannelStatusParam param;
    const auto control = Control();
    if (!CXmlSerializer::FromText(request, param) || !control || !reply)
        return 0;
    int key = 0;
    std::vector<SdkReplyBuffer> buffers;
    if (control->RequestChannelStatus(0, &key, true)) {
        if (control->WaitReply(key, kReplyWaitMs))
            buffers = control->TakeReply(key);
        else
            control->RemovePendingReply(key);
    }
    // Also runs without buffers: after a refusal or a timeout the reply is the parsed request with
    // no entries added.
    AddStatusEntries(param, buffers);
    *reply = CXmlSerializer::ToText(param);
    return reply->size();
}

void CPDILive::AddStatusEntries(CPDIChannelStatusParam &param, const std::vector<SdkReplyBuffer> &buffers)
{
    for (const SdkReplyBuffer &buffer : buffers) {
        if (!buffer || buffer->size() < kStatusEntriesAt)
            continue;
        const unsigned char *b = buffer->data();
        // Only the entries the stored reply holds, whatever its count says.
        const std::size_t held = (buffer->size() - kStatusEntriesAt) / kStatusEntrySize;
        // A buffer of 620 bytes holds (620 - 64) / 228 = 2 whole entries, so a stated count of 16
        // is cut to 2.
        const std::size_t count = std::min<std::size_t>(U32(b, kStatusCountAt), held);
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned char *e = b + kStatusEntriesAt + i * kStatusEntrySize;
            const std::uint32_t state = U32(e, 212);
            const int number = I32(e, 0);
            // Either of the two bits clears the latch, so the channel's next video loss can be
            // reported. The number comes from the device and is checked before it indexes the
            // array.
            if ((state & 0xC000) && number >= 0 && number < kChannels)
                m_videoLossLatch[number] = 0;
            // Items are filed under the entry's position in its buffer, while the latch above uses
            // the number the entry carries.
            const auto add = [&](int type, const QString &value) { param.AddStatusItem(int(i), type, value); };
            // The first match wins: 0x9000 gives 1, 0x1000 gives 2, 0x4000 gives 3, and none of
            // the bits gives 1 again.
            const QString state1 = (state & 0x8000) ? QStringLiteral("1")
                                   : (state & 0x1000) ? QStringLiteral("2")
                                   : (state & 0x4000) ? QStringLiteral("3")
                                                      : QStringLiteral("1");
            add(PDI_STATUS_CONNECTION, state1);
            add(PDI_STATUS_SPARE_NUMBER, QString::number(I32(e, 4)));
            add(PDI_STATUS_RECORDING1, I32(e, 156) ? QStringLiteral("1") : QStringLiteral("0"));
            add(PDI_STATUS_SIZE_A, QString::number(I32(e, 160)));
            add(PDI_STATUS_SIZE_B, QString::number(I32(e, 164)));
            // The words at 160 and 164 are reported twice, here and under the two sizes above, so
            // a change to either offset concerns both places.
            add(PDI_STATUS_FRAME_RATE, QString::number(I32(e, 160)));
            add(PDI_STATUS_BIT_RATE, QString::number(I32(e, 164)));
            add(PDI_STATUS_CODEC, CodecName(I32(e, 180)));
            add(PDI_STATUS_RESOLUTION, QStringLiteral("%1x%2").arg(U32(e, 168)).arg(U32(e, 172)));
            // This text has the 84 bytes from 8 up to the next field at 92; it may fill them
            // without a 0.
            add(PDI_STATUS_SPARE_TEXT, Latin1(FieldText(e + 8, 92 - 8)));
            add(PDI_STATUS_FIRMWARE, Latin1(FieldText(e + 92, 156 - 92)));
            add(PDI_STATUS_PTZ, (e[200] || e[201] || e[202]) ? QStringLiteral("1") : QStringLiteral("0"));
            // Read as a signed byte, so 0xFF is reported as -1.
            add(PDI_STATUS_FISHEYE, QString::number(std::int8_t(e[204])));
            add(PDI_STATUS_LENS_CODE, QString::number(I32(e, 208)));
        }
    }
}

int CPDILive::OnPanTilt(_PDIPTZBASE *ptz)
{
    const auto control = Control();
    // The kind and the full size are checked before the cast, because a base record alone does not
    // hold the pan and tilt fields. OnPreset and OnTour keep the same order.
    if (!control || ptz->ptzKind != PDI_PTZ_PANTILT || !PDIHasFullRecord<_PDIPTZPANTILT>(ptz))
        return 0;
    return control->PtzPanTilt(*reinterpret_cast<_PDIPTZPANTILT *>(ptz)) ? 1 : 0;
}

int CPDILive::OnPreset(_PDIPTZBASE *ptz)
{
    const auto control = Control();
    if (!control || ptz->ptzKind != PDI_PTZ_PRESET || !PDIHasFullRecord<_PDIPTZPRESET>(ptz))
        return 0;
    return control->PtzPreset(*reinterpret_cast<_PDIPTZPRESET *>(ptz)) ? 1 : 0;
}

int CPDILive::OnPresetSetting(_PDIPTZBASE *ptz) { return OnPreset(ptz); }

int CPDILive::OnTour(_PDIPTZBASE *ptz)
{
    const auto control = Control();
    if (!control || ptz->ptzKind != PDI_PTZ_TOUR || !PDIHasFullRecord<_PDIPTZTOUR>(ptz))
        return 0;
    return control->PtzTour(*reinterpret_cast<_PDIPTZTOUR *>(ptz)) ? 1 : 0;
}

bool CPDILive::EnableAudioTwoWay(int on)
{
    const auto control = Control();
    return control && control->SetTwoWayAudio(on != 0);
}

int CPDILive::SetMicData(const unsigned char *data, int length)
{
    const auto control = Control();
    // A negative length is turned away before the cast, which would make -1 an enormous size.
    return control && data && length >= 0 && control->SendMicAudio(data, std::size_t(length)) ? 1 : 0;
}

void CPDILive::SetEventChannel(int value)
{
    // Without a control handle the value is dropped, so it has to be set after Connect.
    if (m_controlHandle >= 0)
        m_eventChannel = value;
}

bool CPDILive::GetAlarmCount(void *inputs, void *outputs)
{
    const auto control = Control();
    if (!control || !inputs || !outputs)
        return false;
    // Both pointers must lead to an int. They are written together, and a false result leaves them
    // as they were.
    const auto counts = control->GetChannelCounts();
    *static_cast<int *>(inputs) = I32(counts.data(), 8);
    *static_cast<int *>(outputs) = I32(counts.data(), 12);
    return true;
}

bool CPDILive::GetSatelliteState(void *state)
{
    const auto control = Control();
    if (!control || !state)
        return false;
    const std::vector<unsigned char> setup = control->GetSetupBlock();
    auto *out = static_cast<DECODER_STATE *>(state);
    std::memset(out->bytes, 0, sizeof out->bytes);
    // Copies the shorter of the two sizes. The zeroing above covers the rest, so a short or empty
    // setup block still gives a defined state and true.
    std::memcpy(out->bytes, setup.data(), std::min(setup.size(), sizeof out->bytes));
    return true;
}

// Reads listing lines whose fields are separated by tabs: the first field is the kind and the last
// is the name. The fields d, 4096 and logs give a directory named logs; fields in between are
// ignored.
void CPDILive::AddPathEntries(DEC_FILE_ENTRIES *entries, const std::vector<SdkReplyBuffer> &buffers)
{
    for (const SdkReplyBuffer &buffer : buffers) {
        // At least one byte of text must follow the header, which also keeps the subtraction below
        // from wrapping around.
        if (!buffer || buffer->size() <= kShellTextAt)
            continue;
        // The text ends at its 0 or at the end of the stored reply.
        const std::string text = FieldText(buffer->data() + kShellTextAt, buffer->size() - kShellTextAt);
        std::size_t from = 0;
        // The last line needs no newline: its end is then the text's size, and from moves one past
        // it, which ends the loop.
        while (from <= text.size()) {
            std::size_t end = text.find('\n', from);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(from, end - from);
            from = end + 1;
            if (line.empty())
                continue;
            const std::size_t tab = line.find('\t');
            const std::string first = line.substr(0, tab);
            DEC_FILE_ENTRY entry;
            // A line without a tab is used whole as the name; it is marked as a directory or file
            // only if it is exactly d or f.
            entry.name = QString::fromUtf8(line.substr(line.rfind('\t') == std::string::npos ? 0 : line.rfind('\t') + 1).c_str());
            entry.directory = first == "d";
            entry.file = first == "f";
            entries->append(entry);
        }
    }
}

bool CPDILive::GetPath(std::string *path, void *entries)
{
    const auto control = Control();
    if (!control || !path || !entries)
        return false;
    auto *out = static_cast<DEC_FILE_ENTRIES *>(entries);
    // Emptied before the request, so a failure does not leave the entries of an earlier path.
    out->clear();
    int key = 0;
    if (!control->SendShellCommand(*path, &key, true))
        return false;
    if (!control->WaitReply(key, kReplyWaitMs)) {
        control->RemovePendingReply(key);
        return false;
    }
    const std::vector<SdkReplyBuffer> buffers = control->TakeReply(key);
    // No buffers count as a failure, while true with an empty list means that a reply came but
    // held no entries.
    if (buffers.empty())
        return false;
    AddPathEntries(out, buffers);
    return true;
}

bool CPDILive::SetChannelConfig(int channel, void *records, int index, int value1, int value2)
{
    const auto control = Control();
    if (!control || !records)
        return false;
    const std::vector<unsigned char> setup = control->GetSetupBlock();
    // The two words of the index must lie inside the setup block.
    if (index < 0 || 19244 + 2 * std::size_t(index) + 2 > setup.size())
        return false;
    std::uint16_t first, second;
    // For index 3 the words lie at 19242 and 19250. The test above is on the higher one and so
    // covers both.
    std::memcpy(&first, setup.data() + 19236 + 2 * std::size_t(index), 2);
    std::memcpy(&second, setup.data() + 19244 + 2 * std::size_t(index), 2);
    // records must point to a vector of exactly this type; the void pointer leaves that to the
    // caller.
    const auto &configs = *static_cast<const std::vector<DECODER_CHANNEL_CONFIG> *>(records);
    // The session gets a byte copy, so the caller's records stay untouched. An empty vector is
    // sent with a count of 0.
    std::vector<unsigned char> copy(configs.size() * sizeof(DECODER_CHANNEL_CONFIG));
    if (!configs.empty())
        std::memcpy(copy.data(), configs.data(), copy.size());
    return control->SetChannelConfig(std::uint16_t(channel), copy.data(), int(configs.size()), first, second, value1,
                                     value2);
}

bool CPDILive::SetDivisionControl(int mode, int v1, int v2, int v3, int v4, int v5, void *list)
{
    const auto control = Control();
    if (!control)
        return false;
    // Modes outside the list are sent as 0: 4 stays 4, 3 becomes 0.
    const int kind = (mode == 1 || mode == 2 || mode == 4 || mode == 8 || mode == 16) ? mode : 0;
    // list must point to a vector of int; null stands for no values.
    const std::vector<std::int32_t> values =
        list ? std::vector<std::int32_t>(static_cast<const std::vector<int> *>(list)->begin(),
                                         static_cast<const std::vector<int> *>(list)->end())
             : std::vector<std::int32_t>();
    const bool accepted = control->SetDivisionControl(kind, v1, v2, v3, v4, v5, values);
    // Requested whether or not the change was accepted. GetStreamName, GetSatelliteState and
    // SetChannelConfig read from the setup block.
    control->RequestSetupBlock();
    return accepted;
}

} // namespace devport6
