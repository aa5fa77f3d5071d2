/*
 * Runs a plug-in's export of recordings: connecting, opening streams, starting and stopping, and
 * estimating the size beforehand. Requests are packed into parameter objects, and the calls go
 * through the base class's guard helpers under an operation name. The overlap id and the stream1
 * flag are held in the object and copied into a request as it is built, so they have to be set
 * before the call that should carry them.
 */
#include "pdiexportadapter.h"

#include <QtDebug>
#include <session/pdihost/pdihostlog.h>

bool CPDIExportAdapter::Connect(const QString &address, int port, int streamPort, const QString &user,
                                const QString &password, const QString &modelParam, int oemCode,
                                bool isAsync, int asyncWaitTime)
{
    CPDIExportConnParam param;
    param.Set(address, port, streamPort, user, password, isAsync, modelParam, QString(),
              AsyncWait(asyncWaitTime));
    // The export connection has no search port of its own, so the main port is sent in both
    // places. With port 8000, the search port is 8000 too.
    param.SetSearchPort(port);
    param.SetOemCode(oemCode);
    param.SetStream1(m_stream1);
    return GuardParam<PDIX_PDIEXPORT_Connect>("Connect", param);
}

QString CPDIExportAdapter::StreamText(int streamDataType, int channel, const QDateTime &startTime) const
{
    CPDIExportStreamParam param;
    param.SetStreamDataType(streamDataType);
    param.SetChannel(channel);
    param.SetPlaybackTime(Seconds32(startTime));
    return CXmlSerializer::ToText(param);
}

bool CPDIExportAdapter::OpenStream(int streamDataType, int channel, const QDateTime &startTime)
{
    // The lookup comes first, so no text is built for a plug-in that cannot open streams.
    auto fn = Export<PDIX_PDIEXPORT_OpenStream>();
    if (!fn)
        return false;
    const QString text = StreamText(streamDataType, channel, startTime);
    return Guard("OpenStream", false, [&] { return fn(GetHandle(), text); });
}

bool CPDIExportAdapter::OpenStreamEx(int streamDataType, std::list<int> channels,
                                     const QDateTime &startTime)
{
    auto fn = Export<PDIX_PDIEXPORT_OpenStreamEx>();
    if (!fn)
        return false;
    // The text carries channel -1 because the real channels travel separately, in the list passed
    // by pointer.
    const QString text = StreamText(streamDataType, -1, startTime);
    // The pointer refers to this function's own copy of the list: changes made by the plug-in do
    // not reach the caller, and the list is gone once the function returns.
    return Guard("OpenStream", false, [&] { return fn(GetHandle(), text, &channels); });
}

// Fills the part that Start and both size calculations have in common, so an estimate and the
// export it is for describe the same range in the same way.
void CPDIExportAdapter::FillRange(CPDIExportInfoParam &param, const QList<int> &channels,
                                  const QDateTime &start, const QDateTime &end, bool useStartDst,
                                  bool useEndDst, int overlappedId, bool includeViewer) const
{
    param.SetStartTime(start);
    param.SetEndTime(end);
    // Two similar ids go out: OverlappedID is the caller's argument, while OverlapID below is the
    // one stored in the object. Swapping them would still compile.
    param.SetOverlappedID(overlappedId);
    param.SetIncludeViewer(includeViewer);
    param.SetOverlapID(m_overlapId);
    param.SetUseStartDst(useStartDst);
    param.SetUseEndDst(useEndDst);
    param.SetChannels(channels);
}

bool CPDIExportAdapter::Start(const QString &filePath, const QDateTime &start, const QDateTime &end,
                              bool useStartDst, bool useEndDst, int overlappedId,
                              const QString &password, bool includeViewer, const QList<int> &channels)
{
    qCDebug(lcPdiHost, "[CPDIExportAdapter::Start] %s - %s", qUtf8Printable(start.toString(Qt::ISODate)),
            qUtf8Printable(end.toString(Qt::ISODate)));
    CPDIExportInfoParam param;
    FillRange(param, channels, start, end, useStartDst, useEndDst, overlappedId, includeViewer);
    // The path decides the method: an empty one gives 1, and a path such as "a.avi" gives 2.
    param.SetMethod(filePath.isEmpty() ? 1 : 2);
    param.SetPassword(password);
    param.SetFilePath(filePath);
    param.SetStream1(m_stream1);
    return GuardParam<PDIX_PDIEXPORT_Start>("Start", param);
}

void CPDIExportAdapter::Stop()
{
    if (auto fn = Export<PDIX_PDIEXPORT_Stop>())
        GuardVoid("Stop", [&] { fn(GetHandle()); });
}

bool CPDIExportAdapter::IsStarted()
{
    auto fn = Export<PDIX_PDIEXPORT_IsStarted>();
    // Without the export the test stops at fn, and the export counts as not started.
    return fn && Guard("IsStarted", false, [&] { return fn(GetHandle()); });
}

qint64 CPDIExportAdapter::CalcDataSize(const QList<int> &channels, const QDateTime &start,
                                       const QDateTime &end, bool useStartDst, bool useEndDst,
                                       int overlappedId, bool includeViewer)
{
    CPDIExportCalcSizeParam param;
    FillRange(param, channels, start, end, useStartDst, useEndDst, overlappedId, includeViewer);
    // This estimate fixes the flag at false whatever SetStream1 was given; CalcExportDataSize
    // takes it from its caller instead.
    param.SetStream1(false);
    return GuardParam<PDIX_PDIEXPORT_CalcDataSize, qint64>("CalcDataSize", param);
}

qint64 CPDIExportAdapter::CalcExportDataSize(const QList<int> &channels, const QDateTime &start,
                                             const QDateTime &end, bool useStartDst, bool useEndDst,
                                             int overlappedId, bool includeViewer, bool stream1)
{
    CPDIExportCalcSizeParam param;
    FillRange(param, channels, start, end, useStartDst, useEndDst, overlappedId, includeViewer);
    param.SetStream1(stream1);
    return GuardParam<PDIX_PDIEXPORT_CalcExportDataSize, qint64>("CalcExportDataSize", param);
}

