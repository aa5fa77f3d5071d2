/*
 * Turns requests about recorded video into calls on a plug-in's search exports. The playback
 * commands meet in DoPlayback, which joins their arguments with settings remembered in the object;
 * record status queries meet in SendRecordStatus, and event queries start from EventParam. The
 * stored overlap id is copied into playback, event and size requests as they are built, so it must
 * be set first. The calls at the end pass plain arguments without a guard.
 */
#include "pdisearchadapter.h"

#include <QtDebug>
#include <session/pdihost/pdihostlog.h>

bool CPDISearchAdapter::Connect(const QString &address, int port, int streamPort, int searchPort,
                                const QString &user, const QString &password,
                                const QString &modelParam, int oemCode, bool isAsync,
                                int asyncWaitTime)
{
    CPDISearchConnParam param;
    param.Set(address, port, streamPort, user, password, isAsync, modelParam, QString(),
              AsyncWait(asyncWaitTime));
    // Searching has a port of its own here, separate from the main and stream ports.
    param.SetSearchPort(searchPort);
    param.SetOemCode(oemCode);
    return GuardParam<PDIX_PDISEARCH_Connect>("Connect", param);
}

bool CPDISearchAdapter::OpenStream(int streamDataType, int channel, const QDateTime &startTime,
                                   const QString &protocol)
{
    CPDISearchStreamParam param;
    // The start time goes out in the form Seconds32 gives it, whereas the playback commands below
    // pass the full QDateTime.
    param.Set(streamDataType, channel, Seconds32(startTime), protocol);
    return GuardParam<PDIX_PDISEARCH_OpenStream>("OpenStream", param);
}

bool CPDISearchAdapter::OpenStreamEx(int streamDataType, std::list<int> channels,
                                     const QDateTime &startTime)
{
    CPDISearchStreamParam param;
    param.SetStreamDataType(streamDataType);
    param.SetPlaybackTime(Seconds32(startTime));
    // The channels are not part of the parameter object; they follow it as a pointer to this
    // function's own copy of the list. No protocol is set either, so the parameter's default
    // applies, unlike in OpenStream.
    return GuardParam<PDIX_PDISEARCH_OpenStreamEx>("OpenStream", param, &channels);
}

// --- playback -------------------------------------------------------------------

void CPDISearchAdapter::DoPlayback(int type, float speed, const QDateTime &time, bool resume)
{
    // Collects one command from two sources: type, speed, time and resume come from the caller,
    // the rest from the object. Nothing is reset afterwards. So after Seek(t, true), a following
    // PlayForward still sends Stop as true, until another Seek changes it; UseTime from
    // StopPlayback lasts in the same way.
    CPDISearchPlaybackParam param;
    param.Set(type, time, speed);
    param.SetUseTime(m_useTime);
    param.SetStop(m_stop);
    param.SetResume(resume);
    param.SetOverlapID(m_overlapId);
    param.SetStreamQuality(m_streamQuality);
    GuardParamVoid<PDIX_PDISEARCH_DoPlayback>("DoPlayback", param);
}

void CPDISearchAdapter::StopPlayback(const QDateTime &time, bool useTime)
{
    // Stored before the call because DoPlayback reads the member, not an argument.
    m_useTime = useTime;
    // Speed is 0 here as in the step and seek commands below; of these wrappers, the two play
    // commands alone take a speed from the caller.
    DoPlayback(PDI_PLAYBACK_STOP, 0, time);
}

void CPDISearchAdapter::PlayForward(float speed, bool resume)
{
    // Playing takes no time argument: the position sent is the stored m_resumeTime, which
    // therefore has to be up to date before the call.
    DoPlayback(PDI_PLAYBACK_FORWARD_PLAY, speed, m_resumeTime, resume);
}

void CPDISearchAdapter::PlayBackward(float speed)
{
    // Backward play sends the same stored time but fixes resume at false, so callers cannot ask
    // for it in this direction.
    DoPlayback(PDI_PLAYBACK_BACKWARD_PLAY, speed, m_resumeTime, false);
}

void CPDISearchAdapter::StepForward(const QDateTime &time)
{
    DoPlayback(PDI_PLAYBACK_NEXT_STEP, 0, time);
}

void CPDISearchAdapter::StepBackward(const QDateTime &time)
{
    DoPlayback(PDI_PLAYBACK_PREVIOUS_STEP, 0, time);
}

void CPDISearchAdapter::SeekFirst()
{
    // The command itself names the position, so an invalid, empty QDateTime is sent as the time.
    // SeekLast does the same.
    DoPlayback(PDI_PLAYBACK_SEEK_FIRST, 0, QDateTime());
}

void CPDISearchAdapter::SeekLast()
{
    DoPlayback(PDI_PLAYBACK_SEEK_LAST, 0, QDateTime());
}

void CPDISearchAdapter::Seek(const QDateTime &time, bool isStop)
{
    // Has to precede DoPlayback, which copies m_stop into the command.
    m_stop = isStop;
    DoPlayback(PDI_PLAYBACK_SEEK, 0, time);
}

// --- record status and overlapped sections ---------------------------------------

bool CPDISearchAdapter::SendRecordStatus(const CPDISearchRecStatusParam &param,
                                         CPDISearchRecStatusParam *answer)
{
    return GuardReply<PDIX_PDISEARCH_GetRecordStatus>("GetRecordStatus", param, [&](const QString &reply) {
        // Without an answer object the reply text is ignored and accepted as it is; with one,
        // success depends on the text parsing. The null test must stay first, since the second
        // half dereferences the pointer.
        return !answer || CXmlSerializer::FromText(reply, *answer) == 1;
    });
}

bool CPDISearchAdapter::GetRecordStatus(int unit, int channel, const QDateTime &time,
                                        CPDISearchRecStatusParam &status)
{
    // The request is built apart from status, so the caller's object is touched just by the
    // parsing of the reply.
    CPDISearchRecStatusParam param;
    param.SetStatusUnit(unit);
    param.SetChannel(channel);
    param.SetRequestTime(time);
    param.SetOverlapID(m_overlapId);
    return SendRecordStatus(param, &status);
}

bool CPDISearchAdapter::RequestRecordStatus(int unit, const QDateTime &time, int range)
{
    qCDebug(lcPdiHost, "[CPDISearchAdapter::RequestRecordStatus] %s", qUtf8Printable(time.toString(Qt::ISODate)));
    CPDISearchRecStatusParam param;
    param.SetStatusUnit(unit);
    param.SetChannel(0);
    param.SetRequestTime(time);
    param.SetRange(range);
    // Passing null means the reply's content is dropped: true says that the request went through,
    // not that a status is at hand. Unlike GetRecordStatus, this request sets channel 0 and a
    // range, and no overlap id.
    return SendRecordStatus(param, nullptr);
}

bool CPDISearchAdapter::RequestRecordStatusAll()
{
    CPDISearchRecStatusParam param;
    param.SetStatusUnit(6);
    param.SetChannel(0);
    // Sends overlap id 0 in place of the stored one, and sets no time.
    param.SetOverlapID(0);
    return SendRecordStatus(param, nullptr);
}

bool CPDISearchAdapter::GetOverlappedInfo(const QDateTime &time, CPDISearchOverlappedInfoParam &info,
                                          bool dst)
{
    CPDISearchOverlappedInfoParam param;
    param.SetPlaybackTime(time);
    param.SetDst(dst);
    return GuardReply<PDIX_PDISEARCH_GetOverlappedInfo>("GetOverlappedInfo", param, [&](const QString &reply) {
        // The reply goes into the caller's info and not back into the request, and a parse result
        // other than 1 makes the call fail.
        return CXmlSerializer::FromText(reply, info) == 1;
    });
}

bool CPDISearchAdapter::SelectOverlappedSection(const QDateTime &time, int overlappedId)
{
    CPDISearchOverlappedInfoParam param;
    param.SetPlaybackTime(time);
    // The parameter takes a list of ids, so the single choice is wrapped: id 3 is sent as a list
    // holding just 3.
    param.SetOverlappedIDs({overlappedId});
    return GuardParam<PDIX_PDISEARCH_SelectOverlappedSection>("SelectOverlappedSection", param);
}

qint64 CPDISearchAdapter::CalcExportDataSize(const QList<int> &channels, const QDateTime &start,
                                             const QDateTime &end, bool useStartDst, bool useEndDst,
                                             int overlappedId, bool includeViewer, int,
                                             bool stream1)
{
    // Fills the same size request as the export adapter, but sends it to the search family's own
    // export. The unnamed int argument is accepted and ignored.
    CPDIExportCalcSizeParam param;
    param.SetChannels(channels);
    param.SetStartTime(start);
    param.SetEndTime(end);
    param.SetUseStartDst(useStartDst);
    param.SetUseEndDst(useEndDst);
    param.SetOverlappedID(overlappedId);
    param.SetIncludeViewer(includeViewer);
    param.SetStream1(stream1);
    param.SetOverlapID(m_overlapId);
    // An estimate sends method 0, while the export adapter's Start sends 1 or 2.
    param.SetMethod(0);
    return GuardParam<PDIX_PDISEARCH_CalcExportDataSize, qint64>("CalcExportDataSize", param);
}

// --- event lists -------------------------------------------------------------------

CPDISearchEventParam CPDISearchAdapter::EventParam(const QList<int> &channels,
                                                   const QList<int> *eventTypes,
                                                   const QDateTime &start, const QDateTime &end,
                                                   bool useStartDst, bool useEndDst) const
{
    // Builds the part that the event queries share, and returns it by value so that a caller can
    // add index range, filter or limit to its own copy.
    CPDISearchEventParam param;
    param.SetChannels(channels);
    // Null means that no event types are set, which is how the two position queries call this. An
    // empty list is different: it is set as given.
    if (eventTypes)
        param.SetEventTypes(*eventTypes);
    param.SetStartTime(start);
    param.SetEndTime(end);
    param.SetUseStartDst(useStartDst);
    param.SetUseEndDst(useEndDst);
    param.SetOverlapID(m_overlapId);
    return param;
}

bool CPDISearchAdapter::GetEventCount(const QList<int> &channels, const QList<int> &eventTypes, int,
                                      const QDateTime &start, const QDateTime &end,
                                      bool useStartDst, bool useEndDst, int *count)
{
    // The count pointer is passed along as an extra argument beside the request. The unnamed int
    // in the signature has no effect.
    return GuardParam<PDIX_PDISEARCH_GetEventCount>("GetEventCount",
                      EventParam(channels, &eventTypes, start, end, useStartDst, useEndDst), count);
}

bool CPDISearchAdapter::GetEvents(const QList<int> &channels, const QList<int> &eventTypes, int,
                                  const QDateTime &start, const QDateTime &end, bool useStartDst,
                                  bool useEndDst, int startIndex, int endIndex, QString *result)
{
    CPDISearchEventParam param = EventParam(channels, &eventTypes, start, end, useStartDst, useEndDst);
    // Both indexes go out as given; their order and range are not checked here.
    param.SetStartIndex(startIndex);
    param.SetEndIndex(endIndex);
    return GuardParam<PDIX_PDISEARCH_GetEvents>("GetEvents", param, result);
}

bool CPDISearchAdapter::GetPosEventCount(const QList<int> &channels, const QDateTime &start,
                                         const QDateTime &end, bool useStartDst, bool useEndDst,
                                         const QString &filter, int maxLimits, int *count)
{
    CPDISearchEventParam param = EventParam(channels, nullptr, start, end, useStartDst, useEndDst);
    // Position events are selected by filter text and a limit instead of event types. GetPosEvents
    // sets the same two values, so pass equal arguments to both when a count is to match the list.
    param.SetFilter(filter);
    param.SetMaxLimits(maxLimits);
    return GuardParam<PDIX_PDISEARCH_GetPosEventCount>("GetPosEventCount", param, count);
}

bool CPDISearchAdapter::GetPosEvents(const QList<int> &channels, const QDateTime &start,
                                     const QDateTime &end, bool useStartDst, bool useEndDst,
                                     int startIndex, int endIndex, const QString &filter,
                                     int maxLimits, QString *result)
{
    CPDISearchEventParam param = EventParam(channels, nullptr, start, end, useStartDst, useEndDst);
    param.SetStartIndex(startIndex);
    param.SetEndIndex(endIndex);
    param.SetFilter(filter);
    param.SetMaxLimits(maxLimits);
    return GuardParam<PDIX_PDISEARCH_GetPosEvents>("GetPosEvents", param, result);
}

bool CPDISearchAdapter::GetVAEventCount(const QList<int> &channels, const QList<int> &eventTypes, int,
                                        const QDateTime &start, const QDateTime &end,
                                        bool useStartDst, bool useEndDst, int *count)
{
    // The request is built exactly as in GetEventCount; the export chosen is what makes this the
    // VA count.
    return GuardParam<PDIX_PDISEARCH_GetVAEventCount>("GetEventCount",
                      EventParam(channels, &eventTypes, start, end, useStartDst, useEndDst), count);
}

bool CPDISearchAdapter::GetVAEvents(const QList<int> &channels, const QList<int> &eventTypes, int,
                                    const QDateTime &start, const QDateTime &end, bool useStartDst,
                                    bool useEndDst, int startIndex, int endIndex, QString *result)
{
    CPDISearchEventParam param = EventParam(channels, &eventTypes, start, end, useStartDst, useEndDst);
    param.SetStartIndex(startIndex);
    param.SetEndIndex(endIndex);
    // Differs from GetEvents just in the export called, so a change to how one builds its request
    // probably belongs in both.
    return GuardParam<PDIX_PDISEARCH_GetVAEvents>("GetEvents", param, result);
}

// --- unguarded pass-through calls -----------------------------------------------------

bool CPDISearchAdapter::GetThumbnail(int channel, const QDateTime &time, int a, int b, int c)
{
    // The time is passed as a QDateTime object and not as text, so plug-in and host must use
    // compatible Qt builds.
    return CallFlag<PDIX_PDISEARCH_GetThumbnail>(channel, time, a, b, c);
}

bool CPDISearchAdapter::SetViewLayout(int layout)
{
    return CallFlag<PDIX_PDISEARCH_SetViewLayout>(layout);
}

bool CPDISearchAdapter::SetStreamType(int type)
{
    // Remembered before the plug-in is asked and kept whatever it answers, since DoPlayback sends
    // this value as the stream quality of later commands.
    m_streamQuality = type;
    return CallFlag<PDIX_PDISEARCH_SetStreamType>(type);
}

void CPDISearchAdapter::SetChannelChange(std::list<int> channels)
{
    // The plug-in takes over its own list, moved from the parameter. Without the export the change
    // is dropped and the caller is not told.
    if (auto fn = Export<PDIX_PDISEARCH_SetChannelChange>())
        fn(GetHandle(), std::move(channels));
}

int CPDISearchAdapter::SetChannelEnable(int channel)
{
    auto fn = Export<PDIX_PDISEARCH_SetChannelEnable>();
    // As in SetChannelDisable, 0 can be the plug-in's own answer or mean that the export is
    // missing.
    return fn ? fn(GetHandle(), channel) : 0;
}

int CPDISearchAdapter::SetChannelDisable(int channel)
{
    auto fn = Export<PDIX_PDISEARCH_SetChannelDisable>();
    return fn ? fn(GetHandle(), channel) : 0;
}

void CPDISearchAdapter::SetADUPLoginInfo(const QString &user, const QString &password)
{
    // User and password are passed directly as two strings, not packed into a parameter object,
    // and a missing export goes unreported.
    if (auto fn = Export<PDIX_PDISEARCH_SetADUPLoginInfo>())
        fn(GetHandle(), user, password);
}
