// The search object's connection, route settings, playback commands and
// the recorded frames and thumbnails it hands to the host.
#include "devport6search.h"

#include "devport6codecs.h"

#include <devport6/sdk/sdkdeviceregistry.h>
#include <devport6/sdk/sdklog.h>

#include <common/serialization.h>
#include <pdi/pdiparams.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace devport6 {

namespace {

constexpr std::uint32_t kRecordedFrame = 0x80001001;
constexpr std::uint32_t kThumbnail = 0x80002200;
// Start of the frame data, and so the smallest recorded-frame block ReadFrame accepts. The header
// fields it reads all lie below this offset, so one size check covers them. kThumbnailDataAt does
// the same for thumbnails.
constexpr std::size_t kFrameDataAt = 160;
constexpr std::size_t kThumbnailDataAt = 76;
// Overlap id DoPlayback uses in place of the FirstOverlapId lookup while m_laterSection is set.
constexpr int kLaterSectionId = 10000;

using devport6::BlockSize;
using devport6::I32;
using devport6::U32;

std::string Utf8(const QString &text) { return text.toUtf8().toStdString(); }

// Layouts 1 to 4 give false, the rest true. The unsigned cast folds both bounds into one test:
// layout 4 gives 3, layout 5 gives 4, and layout 0 wraps to a huge value and so also counts as
// second stream.
bool SecondStreamForLayout(int layout) { return unsigned(layout - 1) > 3u; }

} // namespace

// Relabels the clock reading as UTC without converting it: 14:00 in any zone becomes 14:00 UTC, so
// the seconds sent to the SDK carry the displayed time. An invalid time becomes second 0.
QDateTime Devport6AsUtc(const QDateTime &time)
{
    if (!time.isValid())
        return QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    return QDateTime(time.date(), time.time(), Qt::UTC);
}

// Starts the login, then polls for it in up to 1001 passes of at least 1 ms, ending early once the
// session is logged in. Callers must not hold m_connectionLock, because host events may run in
// here and call back into the search object.
bool Devport6AwaitLogin(SdkDevice &session, const std::string &user, const std::string &password, int oemCode)
{
    session.Login(user, password, oemCode);
    const QCoreApplication *app = QCoreApplication::instance();
    const bool mainThread = app && QThread::currentThread() == app->thread();
    for (int pass = 0; pass <= 1000 && !session.IsLoggedIn(); ++pass) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Only the application's main thread pumps events; on another thread, or without an
        // application object, the loop just sleeps.
        if (mainThread)
            QCoreApplication::processEvents();
    }
    return session.IsLoggedIn();
}

CPDISearch::CPDISearch() { qCDebug(lcDevport6Sdk, "Create CPDISearch - Devport6"); }

CPDISearch::~CPDISearch()
{
    QWriteLocker lock(&m_connectionLock);
    // No handler starts after its slot is cleared.
    m_slot.Release([](SdkDevice &device) { device.SetSearchHandlers(nullptr, nullptr, nullptr); });
}

// Scales a wait down by m_waitDivisor, which must not be 0, but never below 10 ms: with a divisor
// of 4, 100 becomes 25 and 20 becomes 10.
int CPDISearch::Wait(int ms) const { return std::max(10, ms / m_waitDivisor); }

bool CPDISearch::Connect(const QString &xml)
{
    CPDISearchConnParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return false;
    const std::string user = Utf8(param.GetUser()), password = Utf8(param.GetPassword());
    std::shared_ptr<SdkDevice> device;
    {
        // Only the lookup and creation: the login wait below lets the host's
        // events run, and they may call back into this object.
        QWriteLocker lock(&m_connectionLock);
        device = m_slot.Open(m_route, SdkDevice::OwnerSearch, param.GetAddress(), param.GetStreamPort(), user,
                             password, "CPDISearch", [this](SdkDevice &created) {
                                 // The object pointer must be a CPDISearch pointer, since OnFrame
                                 // casts the void pointer straight back to that type.
                                 created.SetSearchHandlers(&CPDISearch::OnFrame, &CPDISearch::OnTimeline, this,
                                                           this, GetHandle());
                             });
    }
    if (!device)
        return false;
    // The local shared pointer keeps the device alive through the wait, even if a host event
    // changes the slot meanwhile. A login that does not finish returns false but leaves the slot
    // as it is.
    return Devport6AwaitLogin(*device, user, password, param.GetOemCode());
}

// Ends the device's session without releasing the slot, and clears m_laterSection so that the next
// play looks its overlap id up again.
void CPDISearch::Disconnect()
{
    if (const auto device = Device())
        device->Disconnect();
    m_laterSection = false;
}

bool CPDISearch::IsConnected()
{
    // This waits while Connect looks up or creates the device, but not during its login wait, so a
    // false answer can also mean that a login is still running.
    QReadLocker lock(&m_connectionLock);
    const auto device = Device();
    return device && device->IsLoggedIn();
}

// Any value but 0 goes through the relay here.
void CPDISearch::SetP2PInfo(int on, const QString &peerId, const QString &suffix, const QString &address)
{
    // Connect passes m_route to the slot when it opens the device, so the route has to be set
    // before that call.
    m_route.SetP2P(on != 0 ? 1 : 0, peerId, suffix, address);
}

// Registers a channel for playback; DoPlayback is what starts it. Type 0 is refused, as is a call
// before the slot has a handle.
bool CPDISearch::OpenStream(const QString &xml)
{
    CPDISearchStreamParam param;
    if (!CXmlSerializer::FromText(xml, param) || param.GetStreamDataType() == 0 || m_slot.Handle() < 0)
        return false;
    // Only types with the lowest bit set reach the device: 1 and 3 register the channel, while 2
    // reports success with no registration and no notification.
    if (!(param.GetStreamDataType() & 1))
        return true;
    {
        QWriteLocker lock(&m_connectionLock);
        const auto device = Device();
        if (!device)
            return false;
        device->SetPlaybackChannel(param.GetChannel(), m_secondStream.load() ? 1 : 0);
    }
    // Sent after the write lock is released, so a host handler that calls back into a locking
    // method such as IsConnected does not block on it.
    NotifyStreamParam(GetHandle(), 3, param.GetChannel(), param.GetStreamDataType());
    return true;
}

// Acts only on stream type -1; other types are ignored without a notification.
void CPDISearch::CloseStream(const QString &xml)
{
    CPDISearchStreamParam param;
    if (!CXmlSerializer::FromText(xml, param) || m_slot.Handle() < 0 || param.GetStreamDataType() != -1)
        return;
    {
        QWriteLocker lock(&m_connectionLock);
        const auto device = Device();
        if (!device)
            return;
        device->RemovePlaybackChannel(param.GetChannel());
        device->PlayChannels();
    }
    NotifyStreamParam(GetHandle(), 4, param.GetChannel(), -1);
}

void CPDISearch::CloseStreamAll(const QString &xml)
{
    CPDISearchStreamParam param;
    if (!CXmlSerializer::FromText(xml, param) || m_slot.Handle() < 0 || param.GetStreamDataType() != -1)
        return;
    std::vector<int> channels;
    {
        QWriteLocker lock(&m_connectionLock);
        const auto device = Device();
        if (!device)
            return;
        // Taken before the list is cleared, because each channel that was open still needs its own
        // close notification below.
        channels = device->GetPlaybackChannels();
        device->ClearPlaybackChannels();
        device->PlayStop();
    }
    for (int channel : channels)
        NotifyStreamParam(GetHandle(), 4, channel, -1);
}

// Replaces the whole playback list, so an empty list leaves no channel selected. The channels all
// get the stream last chosen by DoPlayback or SetViewLayout.
void CPDISearch::SetChannelChange(const std::list<int> &channels)
{
    const auto device = Device();
    if (!device)
        return;
    device->ClearPlaybackChannels();
    for (int channel : channels)
        device->SetPlaybackChannel(channel, m_secondStream.load() ? 1 : 0);
}

// Returns 1 even when there is no device and nothing was enabled; SetChannelDisable does likewise.
int CPDISearch::SetChannelEnable(int channel)
{
    if (const auto device = Device())
        device->SetPlaybackChannel(channel, m_secondStream.load() ? 1 : 0);
    return 1;
}

int CPDISearch::SetChannelDisable(int channel)
{
    if (const auto device = Device())
        device->RemovePlaybackChannel(channel);
    return 1;
}

bool CPDISearch::SetViewLayout(int layout)
{
    // The layout picks the stream only under quality 2. Otherwise it is just stored, for a later
    // DoPlayback whose quality leaves the choice to the layout.
    if (m_streamQuality.load() != 2) {
        m_viewLayout = layout;
        return true;
    }
    if (layout == m_viewLayout.load())
        return true;
    m_viewLayout = layout;
    const bool second = SecondStreamForLayout(layout);
    // Going from layout 1 to 4 stays on the first stream and ends here. Going from 4 to 9 switches
    // to the second, so the channels are set again and the host gets code 60.
    if (second == m_secondStream.load())
        return true;
    {
        QWriteLocker lock(&m_connectionLock);
        m_secondStream = second;
        qCDebug(lcDevport6Sdk) << "is Second Stream : " << second;
        if (const auto device = Device()) {
            for (int channel : device->GetPlaybackChannels())
                device->SetPlaybackChannel(channel, second ? 1 : 0);
        }
    }
    NotifyCode(GetHandle(), 60, 0, 0);
    return true;
}

// Settles the stream choice and sets it on the selected channels first, then runs the command, so
// a play starts with the right stream. This happens for every playback type, including stop and
// types the switch does not know.
void CPDISearch::DoPlayback(const QString &xml)
{
    CPDISearchPlaybackParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return;
    const auto device = Device();
    if (!device)
        return;
    qCDebug(lcDevport6Sdk) << "DoPlayback Time : " << param.GetPlaybackTime();
    const QDateTime time = Devport6AsUtc(param.GetPlaybackTime());
    const std::int32_t seconds = std::int32_t(time.toSecsSinceEpoch());

    const int quality = param.GetStreamQuality();
    m_streamQuality = quality;
    // Quality 0 forces the first stream and 1 the second; other values leave it to the stored
    // layout.
    const bool second = quality == 0 ? false : quality == 1 ? true : SecondStreamForLayout(m_viewLayout.load());
    m_secondStream = second;
    qCDebug(lcDevport6Sdk) << "is Second Stream : " << second;
    for (int channel : device->GetPlaybackChannels())
        device->SetPlaybackChannel(channel, second ? 1 : 0);

    const int type = param.GetPlaybackType();
    // Looked up only for the commands that pass it on; for the others it stays -1 and unused.
    int overlap = -1;
    if (type == PDI_PLAYBACK_FORWARD_PLAY || type == PDI_PLAYBACK_BACKWARD_PLAY || type == PDI_PLAYBACK_SEEK)
        overlap = m_laterSection.load() ? kLaterSectionId : FirstOverlapId(*device, time);

    const QString at = time.toString(Qt::ISODate);
    switch (type) {
    case PDI_PLAYBACK_STOP:
        qCDebug(lcDevport6Sdk, "---------- PDI_PLAYBACK_STOP ----------");
        device->PlayStop();
        break;
    case PDI_PLAYBACK_FORWARD_PLAY:
    case PDI_PLAYBACK_BACKWARD_PLAY: {
        const bool backward = type == PDI_PLAYBACK_BACKWARD_PLAY;
        qCDebug(lcDevport6Sdk) << (backward ? "---------- PDI_PLAYBACK_BACKWARD_PLAY ---------- "
                                            : "---------- PDI_PLAYBACK_FORWARD_PLAY ---------- ")
                               << at;
        // Speeds past the int range truncate to no level, as a level outside 2..5 does.
        const float speed = param.GetSpeed();
        // Converting an out-of-range float to int is undefined in C++, hence the bounds. NaN fails
        // both comparisons and gives 0; a speed of 2.9 gives level 2.
        const int level = speed > -1000.0f && speed < 1000.0f ? int(speed) : 0;
        const std::pair<int, int> rate = device->GetPlaybackRate(level);
        device->PlayStop();
        // The rate pair goes in reversed, second before first; keep that order when changing the
        // arguments.
        device->PlayStart(seconds, 0, overlap, overlap, 0, backward, std::uint8_t(rate.second), std::uint8_t(rate.first),
                          false);
        break;
    }
    case PDI_PLAYBACK_NEXT_STEP:
        qCDebug(lcDevport6Sdk, "---------- PDI_PLAYBACK_NEXT_STEP ----------");
        device->PlayStep(false);
        break;
    case PDI_PLAYBACK_PREVIOUS_STEP:
        qCDebug(lcDevport6Sdk, "---------- PDI_PLAYBACK_PREVIOUS_STEP ----------");
        device->PlayStep(true);
        break;
    case PDI_PLAYBACK_SEEK_FIRST:
        qCDebug(lcDevport6Sdk, "---------- PDI_PLAYBACK_SEEK_FIRST ----------");
        device->PlayFirst();
        break;
    case PDI_PLAYBACK_SEEK_LAST:
        qCDebug(lcDevport6Sdk, "---------- PDI_PLAYBACK_SEEK_LAST ----------");
        device->PlayLast();
        break;
    case PDI_PLAYBACK_SEEK:
        qCDebug(lcDevport6Sdk, "---------- PDI_PLAYBACK_SEEK ----------");
        // A seek with the stop flag asks for a preview picture at that time instead of moving the
        // playback there.
        if (param.IsStop()) {
            qCDebug(lcDevport6Sdk, "need get preview thumbnail!");
            device->PlaySeekPreview(seconds, overlap);
        } else {
            device->PlaySeek(seconds, 0, overlap, overlap);
        }
        break;
    default:
        break;
    }
}

// The result covers only the request; pictures arrive later through OnFrame as kThumbnail blocks.
// Unlike DoPlayback, this looks the overlap id up even while m_laterSection is set. The fourth
// argument is ignored.
bool CPDISearch::GetThumbnail(int channel, const QDateTime &time, int interval, int, int count)
{
    const auto device = Device();
    if (!device)
        return false;
    const QDateTime at = Devport6AsUtc(time);
    const int overlap = FirstOverlapId(*device, at);
    return device->RequestThumbnails(channel, std::int32_t(at.toSecsSinceEpoch()), overlap, interval, count);
}

void CPDISearch::OnFrame(const unsigned char *payload, void *object)
{
    if (payload && object)
        static_cast<CPDISearch *>(object)->DeliverFrame(payload);
}

// The data handed to the host points into the SDK's payload and the header into this stack frame,
// so a handler must copy whatever it keeps after returning.
void CPDISearch::DeliverFrame(const unsigned char *p)
{
    _PDISTREAMDATA data;
    // Descriptors on this stack frame: released once the handlers returned.
    _PDIDATAVIDEO video;
    _PDIDATAAUDIO audio;
    if (!ReadFrame(p, data, video, audio))
        return;
    // Thumbnails are dropped while Bound() is false; recorded video and audio are passed on
    // regardless.
    if (data.mediaType == 32 && !Bound())
        return;
    // An exception from a host handler stops here, so it cannot unwind into the SDK thread that
    // made the call.
    try {
        NotifyStream(GetHandle(), &data);
    } catch (...) {
    }
}

// Fills the descriptors from one SDK block without copying the data. False means the block is to
// be dropped: an unknown code, a kind other than 1 or 2, or a size that does not fit.
bool CPDISearch::ReadFrame(const unsigned char *p, _PDISTREAMDATA &data, _PDIDATAVIDEO &video, _PDIDATAAUDIO &audio)
{
    const std::size_t size = BlockSize(p);
    const std::uint32_t code = U32(p, 0);
    data.streamId = 2;
    if (code == kRecordedFrame) {
        if (size < kFrameDataAt)
            return false;
        const int kind = I32(p, 72);
        if (kind != 1 && kind != 2)
            return false;
        // The length is the device's word: a packet that does not hold it is dropped.
        const std::int32_t length = I32(p, 140);
        // The subtraction cannot wrap, since smaller blocks were refused above. In a block of 1000
        // bytes, a length of 840 passes and 841 is dropped.
        if (length < 0 || std::size_t(length) > size - kFrameDataAt)
            return false;
        data.mediaType = kind;
        data.channel = I32(p, 64);
        data.data = const_cast<unsigned char *>(p + kFrameDataAt);
        data.dataLength = length;
        data.captureTime = data.localTime = U32(p, 40);
        // The division scales the field down to the 16-bit milliseconds: 250000 becomes 250.
        data.captureMs = data.localMs = std::uint16_t(U32(p, 44) / 1000);
        if (kind == 1) {
            video.codec = Devport6VideoCodec(I32(p, 84));
            video.width = I32(p, 76);
            video.height = I32(p, 80);
            video.frameType = p[88] == 1 ? 1 : 2;
            data.mediaHeader = &video;
        } else {
            // A codec that maps to 0 leaves the descriptor's initial value in place.
            if (const int codec = Devport6AudioCodec(I32(p, 84)))
                audio.codec = codec;
            audio.channels = I32(p, 64);
            audio.rate = I32(p, 80);
            audio.clockRate = I32(p, 76);
            data.mediaHeader = &audio;
        }
        return true;
    }
    if (code == kThumbnail) {
        if (size < kThumbnailDataAt)
            return false;
        const std::int32_t length = I32(p, 52);
        if (length < 0 || std::size_t(length) > size - kThumbnailDataAt)
            return false;
        data.mediaType = 32;
        data.channel = I32(p, 48);
        data.data = const_cast<unsigned char *>(p + kThumbnailDataAt);
        data.dataLength = length;
        // Thumbnails carry whole seconds only; the millisecond fields are not written here.
        data.captureTime = data.localTime = U32(p, 56);
        video.codec = Devport6VideoCodec(I32(p, 68));
        video.width = I32(p, 60);
        video.height = I32(p, 64);
        // Values other than 0 and 1 keep the descriptor's initial frame type, whereas a recorded
        // frame turns everything but 1 into 2.
        if (p[72] == 0)
            video.frameType = 2;
        else if (p[72] == 1)
            video.frameType = 1;
        data.mediaHeader = &video;
        return true;
    }
    return false;
}

} // namespace devport6
