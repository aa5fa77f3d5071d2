/*
 * Runs one device's export: it logs a session in, asks for the size of a time range, starts and
 * stops the backup transfer and passes the transferred frames to the host. Size and start share
 * the same steps, an optional overlap query followed by a size query, each sent with a key whose
 * reply is awaited. Both store the channel list first, because the size and start requests read it
 * from the member. Frames and the end of the transfer come back through static handlers that carry
 * the object, so stopping can be called by the host or by the SDK.
 */
#include "devport6export.h"

#include "devport6codecs.h"
#include "devport6search.h"

#include <devport6/sdk/sdkdeviceregistry.h>
#include <devport6/sdk/sdklog.h>

#include <common/serialization.h>
#include <pdi/pdiparams.h>
#include <pdi/pdirecordmaps.h>

#include <algorithm>
#include <cstring>

namespace devport6 {

namespace {

// Sent as the section index of a range end whose DST flag is set, in place of the overlap index.
constexpr int kDstSectionId = 10000;

using devport6::I32;
using devport6::U32;

std::string Utf8(const QString &text) { return text.toUtf8().toStdString(); }
std::int32_t Seconds(const QDateTime &time) { return std::int32_t(time.toSecsSinceEpoch()); }

// Passes the export's stream on; the second function has nothing to do.
void IgnorePacket(const unsigned char *, void *) {}

} // namespace

CPDIExport::CPDIExport() { qCDebug(lcDevport6Sdk, "Create CPDIExport - Devport6"); }

// The handlers carry this object as their argument, so they are cleared before its members go.
CPDIExport::~CPDIExport()
{
    m_slot.Release([](SdkDevice &session) { session.SetExportHandlers(nullptr, nullptr, nullptr); });
}

bool CPDIExport::Connect(const QString &xml)
{
    CPDIExportConnParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return false;
    const std::string user = Utf8(param.GetUser()), password = Utf8(param.GetPassword());
    // Frames go to OnStreamPacket and the end of the transfer to OnTransferDone, both with this as
    // their object.
    const auto session = m_slot.Open(m_route, SdkDevice::OwnerExport, param.GetAddress(), param.GetPort(), user,
                                     password, "CPDIExport", [this](SdkDevice &created) {
                                         created.SetExportHandlers(&CPDIExport::OnStreamPacket, &IgnorePacket,
                                                                   this, this, GetHandle(),
                                                                   &CPDIExport::OnTransferDone);
                                     });
    if (!session)
        return false;
    return Devport6AwaitLogin(*session, user, password, param.GetOemCode());
}

void CPDIExport::Disconnect()
{
    if (const auto session = Session())
        session->Disconnect();
}

bool CPDIExport::IsConnected()
{
    const auto session = Session();
    return session && session->IsLoggedIn();
}

bool CPDIExport::OpenStream(const QString &xml)
{
    CPDIExportStreamParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return false;
    // The data flow starts with Start; nothing goes to the device here.
    NotifyStreamParam(GetHandle(), 3, param.GetChannel(), param.GetStreamDataType());
    return true;
}

// Only reports the close, with code 4. It leaves m_started and the session alone, so a running
// transfer goes on until Stop.
void CPDIExport::CloseStream(const QString &xml)
{
    CPDIExportStreamParam param;
    if (CXmlSerializer::FromText(xml, param))
        NotifyStreamParam(GetHandle(), 4, param.GetChannel(), param.GetStreamDataType());
}

void CPDIExport::CloseStreamAll(const QString &xml)
{
    CPDIExportStreamParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return;
    // The list is taken out before the first notification, so a handler that calls back into this
    // object finds no channels left to report again.
    const std::vector<int> channels = std::move(m_exportChannels);
    m_exportChannels.clear();
    for (int channel : channels)
        NotifyStreamParam(GetHandle(), 4, channel, param.GetStreamDataType());
}

// Asks the device for the overlap ids at the start time and gives the first one. The answer is -1
// when either end uses its DST flag, the request is refused, no reply comes in time or the reply
// holds no id.
int CPDIExport::OverlapIndex(SdkDevice &session, const CPDIExportInfoParam &param) const
{
    if (param.IsUseStartDst() || param.IsUseEndDst())
        return -1;
    int key = 0;
    if (!session.RequestOverlapInfo(std::uint32_t(Seconds(Devport6AsUtc(param.GetStartTime()))), &key, true))
        return -1;
    // A divisor of 100 makes this 30 ms; 1000 would make it 3 ms and is raised to 10.
    if (!session.WaitReply(key, std::max(10, 3000 / m_waitDivisor))) {
        // After a timeout nobody will take this reply, so its key is withdrawn.
        session.RemovePendingReply(key);
        return -1;
    }
    const std::vector<int> ids = CPDISearch::ReadOverlapIds(session.TakeReply(key));
    return ids.empty() ? -1 : ids.front();
}

bool CPDIExport::AskSize(SdkDevice &session, const CPDIExportInfoParam &param, int overlap,
                         std::vector<SdkReplyBuffer> *replies)
{
    const std::int32_t start = Seconds(Devport6AsUtc(param.GetStartTime()));
    const std::int32_t end = Seconds(Devport6AsUtc(param.GetEndTime()));
    // Each end is chosen on its own. With only the start's flag set, startIndex is 10000 and
    // endIndex is -1, because OverlapIndex gives -1 as soon as one flag is set.
    const int startIndex = param.IsUseStartDst() ? kDstSectionId : overlap;
    const int endIndex = param.IsUseEndDst() ? kDstSectionId : overlap;
    int key = 0;
    if (!session.RequestBackupSize(!param.IsStream1(), start, end, startIndex, endIndex, m_exportChannels, &key, true))
        return false;
    if (!session.WaitReply(key, std::max(10, 30000 / m_waitDivisor))) {
        session.RemovePendingReply(key);
        return false;
    }
    *replies = session.TakeReply(key);
    return true;
}

long long CPDIExport::CalcDataSize(const QString &xml)
{
    CPDIExportCalcSizeParam param;
    if (!ReadWhenConnected(xml, param))
        return 0;
    const auto session = Session();
    if (!session)
        return 0;
    // Reset first, so a refused or timed-out request reports 0 and not the size of an earlier
    // range.
    m_exportSize = 0;
    const QList<int> listed = param.GetChannels();
    m_exportChannels.assign(listed.begin(), listed.end());
    std::vector<SdkReplyBuffer> replies;
    if (AskSize(*session, param, OverlapIndex(*session, param), &replies))
        m_exportSize = CPDISearch::ReadSizeMiB(replies) << 20;
    // The host receives the address of the member, not a copy: the next calculation overwrites the
    // value, and it goes with this object.
    NotifyCode(GetHandle(), PDI_NOTIFY_CLIP_SIZE, reinterpret_cast<intptr_t>(&m_exportSize), 0);
    return (long long)m_exportSize;
}

bool CPDIExport::Start(const QString &xml)
{
    CPDIExportInfoParam param;
    if (!ReadWhenConnected(xml, param) || m_started.load())
        return false;
    const auto session = Session();
    if (!session)
        return false;
    m_startTime = Devport6AsUtc(param.GetStartTime());
    m_endTime = Devport6AsUtc(param.GetEndTime());
    const int overlap = OverlapIndex(*session, param);
    const QList<int> listed = param.GetChannels();
    m_exportChannels.assign(listed.begin(), listed.end());
    qCDebug(lcDevport6Sdk) << "CPDIExport::Start" << m_startTime << m_endTime;
    std::vector<SdkReplyBuffer> replies;
    // The size itself is not used here; an answer to the query is the condition for asking for the
    // transfer.
    if (!AskSize(*session, param, overlap, &replies) || replies.empty())
        return false;
    // Held until the return, so a Stop on another thread waits until m_started is settled and
    // notify 70 has been sent.
    std::lock_guard<std::recursive_mutex> lock(m_runLock);
    // Started before the request goes out: its end may come back at once.
    m_started = true;
    // A refused request takes the flag back, and the host gets no notify 70.
    m_started = session->StartBackup(!param.IsStream1(), Seconds(m_startTime), Seconds(m_endTime),
                                     param.IsUseStartDst() ? kDstSectionId : overlap,
                                     param.IsUseEndDst() ? kDstSectionId : overlap, m_exportChannels);
    if (m_started.load())
        NotifyCode(GetHandle(), 70, 0, 0);
    return m_started.load();
}

void CPDIExport::Stop()
{
    // Also the dispatcher's, on an SDK thread: the session without the registry.
    const auto session = Bound();
    if (!session || !session->IsLoggedIn())
        return;
    std::lock_guard<std::recursive_mutex> lock(m_runLock);
    // Tested under the lock: when the host's stop and the end of the transfer meet, the second
    // finds the flag cleared and sends no further notify 71.
    if (!m_started.load())
        return;
    // A refused stop leaves m_started set, so a later call can try again.
    if (session->StopBackup()) {
        m_started = false;
        NotifyCode(GetHandle(), 71, 0, 0);
    }
}

void CPDIExport::OnTransferDone(void *object)
{
    if (object)
        static_cast<CPDIExport *>(object)->Stop();
}

void CPDIExport::OnStreamPacket(const unsigned char *payload, void *object)
{
    if (payload && object)
        static_cast<CPDIExport *>(object)->DeliverPacket(payload);
}

void CPDIExport::DeliverPacket(const unsigned char *p)
{
    devport6::DeliverStreamPacket(*this, GetHandle(), p, [p](_PDISTREAMDATA &data) {
        data.streamId = 2;
        // The exported file keeps the device's frame time in both.
        data.captureTime = data.localTime = U32(p, 40);
        // The packet's value is divided down to milliseconds: 250000 becomes 250.
        data.captureMs = data.localMs = std::uint16_t(U32(p, 44) / 1000);
        data.captureDst = I32(p, 52) != 0 ? 1 : 0;
    });
}

} // namespace devport6
