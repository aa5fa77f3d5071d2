// The exports of every plug-in. Each looks its handle up in the plug-in's
// instance table as the family it belongs to and forwards to one operation
// of the family base; a handle that is 0, closed, unknown or of another
// family finds nothing and the export returns its failure value. Nothing is
// thrown across the interface.

#include "camerahandlermanager.h"
#include "pdidecoder.h"
#include "pdiplugin.h"

#include <pdi/pdiexports.h>

PDI_DECLARE_ALL_EXPORTS()

namespace {

CPDIInstances &Instances()
{
    // Built on the first call that needs it and then shared by every export of the plug-in. The
    // language makes this first construction thread-safe, and if it throws, the next call tries
    // again.
    static CPDIInstances instances(PDIPluginDefinition().factory, PDIPluginDefinition().start,
                                   PDIPluginDefinition().end, PDIPluginDefinition().steps);
    return instances;
}

template <class T>
std::shared_ptr<T> Obj(PDIHANDLE h)
{
    // The caller gets shared ownership, not a bare pointer, so the object cannot be destroyed
    // while the result is held.
    return Instances().FindAs<T>(h);
}

// Runs f with the object, or gives fail without one (or when f throws).
template <class T, class R, class F>
R With(PDIHANDLE h, R fail, F f)
{
    // R is deduced from fail, and the operation's result is converted to it. That is why callers
    // write 0LL for sizes, 0u for unsigned results and a typed null for pointers.
    try {
        // Holding o through the call keeps the object alive even if another thread closes the
        // handle meanwhile.
        if (auto o = Obj<T>(h))
            return f(*o);
    } catch (...) {
    }
    // Reached both without an object and after an exception, so the host cannot tell the two
    // apart, nor from an operation that itself returns this value.
    return fail;
}

template <class T, class F>
void Do(PDIHANDLE h, F f)
{
    // There is no result to carry a failure, so a missing object and an exception both pass
    // silently.
    try {
        if (auto o = Obj<T>(h))
            f(*o);
    } catch (...) {
    }
}

// The registry exports: kind 0 notify handlers, kind 1 stream handlers
// (the setup family takes kind 0 only); decoder and encoder objects have
// no registry and ignore them.
void Register(PDIHANDLE h, int kind, void *callback, void *user, bool streams)
{
    Do<CCameraHandlerManager>(h, [&](CCameraHandlerManager &r) {
        // A kind other than these two is dropped without a sign to the host, and so is a stream
        // handler when streams is false.
        if (kind == PDI_HANDLER_NOTIFY)
            r.RegisterNotifyHandler(PDIToNotifyHandler(callback), user);
        else if (kind == PDI_HANDLER_STREAM && streams)
            r.RegisterStreamHandler(PDIToStreamHandler(callback), user);
    });
}

void Unregister(PDIHANDLE h, int kind, void *callback, void *user, bool streams)
{
    // The callback goes through the same conversion as in Register, so the registry sees the same
    // handler value and user pointer.
    Do<CCameraHandlerManager>(h, [&](CCameraHandlerManager &r) {
        if (kind == PDI_HANDLER_NOTIFY)
            r.UnregisterNotifyHandler(PDIToNotifyHandler(callback), user);
        else if (kind == PDI_HANDLER_STREAM && streams)
            r.UnregisterStreamHandler(PDIToStreamHandler(callback), user);
    });
}

void UnregisterAll(PDIHANDLE h, int kind, bool streams)
{
    Do<CCameraHandlerManager>(h, [&](CCameraHandlerManager &r) {
        // Only the list of the given kind is cleared; removing both takes two calls, one per kind.
        if (kind == PDI_HANDLER_NOTIFY)
            r.UnregisterAllNotifyHandlers();
        else if (kind == PDI_HANDLER_STREAM && streams)
            r.UnregisterAllStreamHandlers();
    });
}

// The exports that answered true for every handle before their families
// had operations keep that answer for a handle without an object.

// The host's optional text arguments; a null one reads as empty.
QString Text(const QString *text)
{
    // Returned by value, so the operation never sees the host's pointer.
    return text ? *text : QString();
}

} // namespace

// Base

PDIHANDLE PDICreate(unsigned int type)
{
    // Works on the table itself and has no object yet, so With cannot be used and the exception
    // guard is written out.
    try {
        return Instances().Create(type);
    } catch (...) {
        // 0 is never a valid handle, so it can serve as the failure value.
        return 0;
    }
}

int PDIClose(PDIHANDLE *handle)
{
    try {
        // Takes the address of the host's handle variable rather than its value, unlike the other
        // exports that work on an object.
        return Instances().Close(handle);
    } catch (...) {
        return 0;
    }
}

void PDIFreeStrMemory(char **str)
{
    // No plug-in hands out strings of its own allocation; the pointer is
    // only cleared.
    if (str)
        *str = nullptr;
}

int PDIGetProtocolID()
{
    // Needs no handle and does not touch the instance table, so it can be asked before any object
    // is created.
    return PDIPluginDefinition().protocolId;
}

// Live

void PDILIVE_RegisterHandler(PDIHANDLE h, int kind, void *callback, void *user)
{
    // Passing true lets this family register stream handlers as well as notify handlers.
    Register(h, kind, callback, user, true);
}

void PDILIVE_UnregisterHandler(PDIHANDLE h, int kind, void *callback, void *user)
{
    // The last argument must match the one used for registering, or stream handlers could be added
    // but not removed.
    Unregister(h, kind, callback, user, true);
}

void PDILIVE_UnregisterAllHandlers(PDIHANDLE h, int kind)
{
    UnregisterAll(h, kind, true);
}

int PDILIVE_Connect(PDIHANDLE h, const QString &conn)
{
    // The operation's bool becomes 1 or 0 because this export returns int; the search and export
    // families return bool directly.
    return With<CPDILiveCamera>(h, 0, [&](CPDILiveCamera &o) { return o.Connect(conn) ? 1 : 0; });
}

void PDILIVE_Disconnect(PDIHANDLE h)
{
    Do<CPDILiveCamera>(h, [](CPDILiveCamera &o) { o.Disconnect(); });
}

bool PDILIVE_IsConnected(PDIHANDLE h)
{
    // False means either no connection or no such live object.
    return With<CPDILiveCamera>(h, false, [](CPDILiveCamera &o) { return o.IsConnected(); });
}

int PDILIVE_OpenStream(PDIHANDLE h, const QString &stream)
{
    // As with Connect, 1 is success and 0 covers both a refused stream and an unusable handle.
    return With<CPDILiveCamera>(h, 0, [&](CPDILiveCamera &o) { return o.OpenStream(stream) ? 1 : 0; });
}

void PDILIVE_CloseStream(PDIHANDLE h, const QString &stream)
{
    Do<CPDILiveCamera>(h, [&](CPDILiveCamera &o) { o.CloseStream(stream); });
}

void PDILIVE_CloseStreamAll(PDIHANDLE h, const QString &stream)
{
    Do<CPDILiveCamera>(h, [&](CPDILiveCamera &o) { o.CloseStreamAll(stream); });
}

bool PDILIVE_IsStreamOpened(PDIHANDLE h, const QString &stream)
{
    // Asks about the stream that the text describes, not about the object as a whole.
    return With<CPDILiveCamera>(h, false, [&](CPDILiveCamera &o) { return o.IsStreamOpened(stream); });
}

int PDILIVE_DoPTZAction(PDIHANDLE h, _PDIPTZBASE *ptz)
{
    // The operation's number is passed on unchanged, not reduced to 1 or 0.
    return With<CPDILiveCamera>(h, 0, [&](CPDILiveCamera &o) { return o.DoPTZAction(ptz); });
}

void PDILIVE_DoPTZActions(PDIHANDLE h, _PDIPTZLIST *list)
{
    // Unlike the single action above, the list gives the host no result at all.
    Do<CPDILiveCamera>(h, [&](CPDILiveCamera &o) { o.DoPTZActions(list); });
}

int PDILIVE_SetPTZAction(PDIHANDLE h, _PDIPTZBASE *ptz)
{
    return With<CPDILiveCamera>(h, 0, [&](CPDILiveCamera &o) { return o.SetPTZAction(ptz); });
}

void PDILIVE_ToggleRelay(PDIHANDLE h, const QString &relay)
{
    // The host gets no confirmation, as neither the operation's outcome nor a bad handle is
    // reported.
    Do<CPDILiveCamera>(h, [&](CPDILiveCamera &o) { o.ToggleRelay(relay); });
}

int PDILIVE_GetChannelStatus(PDIHANDLE h, const QString &request, QString *reply)
{
    // Without an object the reply is not written, so the host should look at it only after a
    // nonzero result.
    return With<CPDILiveCamera>(h, 0, [&](CPDILiveCamera &o) { return o.GetChannelStatus(request, reply); });
}

void PDILIVE_ToggleManualRecording(PDIHANDLE h, int on)
{
    Do<CPDILiveCamera>(h, [&](CPDILiveCamera &o) { o.ToggleManualRecording(on); });
}

bool PDILIVE_DoManualTrigger(PDIHANDLE h, _PDITRIGGERBASE *trigger)
{
    // The trigger record is passed by pointer and stays the host's for the length of the call.
    return With<CPDILiveCamera>(h, false, [&](CPDILiveCamera &o) { return o.DoManualTrigger(trigger); });
}

bool PDILIVE_EnableAudioTwoWay(PDIHANDLE h, int on)
{
    return With<CPDILiveCamera>(h, false, [&](CPDILiveCamera &o) { return o.EnableAudioTwoWay(on); });
}

int PDILIVE_SetMicData(PDIHANDLE h, const unsigned char *data, int length)
{
    // Here 0 is also the answer for a bad handle, so it does not by itself show that the object
    // refused the data.
    return With<CPDILiveCamera>(h, 0, [&](CPDILiveCamera &o) { return o.SetMicData(data, length); });
}

void PDILIVE_SetEventChannel(PDIHANDLE h, int value)
{
    Do<CPDILiveCamera>(h, [&](CPDILiveCamera &o) { o.SetEventChannel(value); });
}

bool PDILIVE_SetStreamType(PDIHANDLE h, int type)
{
    return With<CPDILiveCamera>(h, false, [&](CPDILiveCamera &o) { return o.SetStreamType(type); });
}

void PDILIVE_SetViewLayout(PDIHANDLE h, bool large)
{
    Do<CPDILiveCamera>(h, [&](CPDILiveCamera &o) { o.SetViewLayout(large); });
}

void PDILIVE_Pause(PDIHANDLE h, std::list<int> channels)
{
    // The list arrived by value, so the lambda's reference is to this call's own copy, which lasts
    // until Pause returns. Passing it this way needs host and plug-in built with the same standard
    // library layout.
    Do<CPDILiveCamera>(h, [&](CPDILiveCamera &o) { o.Pause(channels); });
}

void PDILIVE_Resume(PDIHANDLE h, std::list<int> channels)
{
    // Same lifetime as in Pause: the operation works on the copy made for this call.
    Do<CPDILiveCamera>(h, [&](CPDILiveCamera &o) { o.Resume(channels); });
}

int PDILIVE_SetChannel(PDIHANDLE h, int a, int b, int c, int d)
{
    // All four values are plain ints, so a swapped order would compile unnoticed; keep it as
    // declared.
    return With<CPDILiveCamera>(h, 0, [&](CPDILiveCamera &o) { return o.SetChannel(a, b, c, d); });
}

void PDILIVE_RemoveChannel(PDIHANDLE h, int channel)
{
    Do<CPDILiveCamera>(h, [&](CPDILiveCamera &o) { o.RemoveChannel(channel); });
}

void PDILIVE_RemoveAllChannel(PDIHANDLE h)
{
    Do<CPDILiveCamera>(h, [](CPDILiveCamera &o) { o.RemoveAllChannel(); });
}

const char16_t *PDILIVE_GetStreamName(PDIHANDLE h, int channel)
{
    // The cast gives With a const char16_t pointer as its result type. A bare nullptr would make R
    // the null pointer type, which the operation's result cannot convert to.
    return With<CPDILiveCamera>(h, static_cast<const char16_t *>(nullptr),
                                [&](CPDILiveCamera &o) { return o.GetStreamName(channel); });
}

int PDILIVE_GetCameraConfig(PDIHANDLE h, int channel, bool *flag, QString *text, int)
{
    // Both outputs are required, and this is checked before the handle is looked up. The unnamed
    // last argument is accepted and ignored.
    if (!flag || !text)
        return 0;
    return With<CPDILiveCamera>(h, 0, [&](CPDILiveCamera &o) { return o.GetCameraConfig(channel, flag, text); });
}

int PDILIVE_GetEventLogCount(PDIHANDLE h, int filter2, int filter, QDateTime from, QDateTime to, int count)
{
    // filter2 stands before filter in the export and in the operation alike; both are ints, so the
    // compiler would not catch an exchange.
    return With<CPDILiveCamera>(h, 0, [&](CPDILiveCamera &o) {
        return o.GetEventLogCount(filter2, filter, from, to, count);
    });
}

bool PDILIVE_GetEventLog(PDIHANDLE h, int filter2, int filter, int first, QDateTime from, QDateTime to, int count,
                         QString *text)
{
    // Checked here so the operation can rely on a place to write the log text.
    if (!text)
        return false;
    return With<CPDILiveCamera>(h, false, [&](CPDILiveCamera &o) {
        // The third value is first, which the count export above does not have; otherwise the
        // order is the same.
        return o.GetEventLog(filter2, filter, first, from, to, count, text);
    });
}

int PDILIVE_GetSystemLogCount(PDIHANDLE h, int filter, QDateTime from, QDateTime to, int count)
{
    // System logs take a single filter, where the event log calls take two.
    return With<CPDILiveCamera>(h, 0, [&](CPDILiveCamera &o) { return o.GetSystemLogCount(filter, from, to, count); });
}

bool PDILIVE_GetSystemLog(PDIHANDLE h, int filter, int first, QDateTime from, QDateTime to, int count, QString *text)
{
    // The same rule as for the event log: no output text, no lookup, and false.
    if (!text)
        return false;
    return With<CPDILiveCamera>(h, false, [&](CPDILiveCamera &o) {
        return o.GetSystemLog(filter, first, from, to, count, text);
    });
}

int PDILIVE_RequestVCAMeta(PDIHANDLE h, int a, int b)
{
    // Both numbers go on unchanged, and so does the int answer.
    return With<CPDILiveCamera>(h, 0, [&](CPDILiveCamera &o) { return o.RequestVCAMeta(a, b); });
}

int PDILIVE_GetVCADayInfo(PDIHANDLE h)
{
    // Nothing but the handle goes in and only an int comes back, so 0 may also mean that the
    // handle found no live object.
    return With<CPDILiveCamera>(h, 0, [](CPDILiveCamera &o) { return o.GetVCADayInfo(); });
}

int PDILIVE_GetVCAMonInfo(PDIHANDLE h)
{
    return With<CPDILiveCamera>(h, 0, [](CPDILiveCamera &o) { return o.GetVCAMonInfo(); });
}

bool PDILIVE_IsSupportDdvrls(PDIHANDLE h)
{
    return With<CPDILiveCamera>(h, false, [](CPDILiveCamera &o) { return o.IsSupportDdvrls(); });
}

void PDILIVE_SetSupportDdvrls(PDIHANDLE h, bool on, QString *s1, QString *s2, QString *s3)
{
    // Each text may be null on its own: with only s2 null the operation gets s1, an empty text and
    // s3.
    Do<CPDILiveCamera>(h, [&](CPDILiveCamera &o) { o.SetSupportDdvrls(on, Text(s1), Text(s2), Text(s3)); });
}

void PDILIVE_GetDdvrlsAddress(PDIHANDLE h, QString *out)
{
    // The export has no return value, so a null output just ends the call.
    if (!out)
        return;
    Do<CPDILiveCamera>(h, [&](CPDILiveCamera &o) { o.GetDdvrlsAddress(out); });
}

bool PDILIVE_IsEnableP2P(PDIHANDLE h)
{
    return With<CPDILiveCamera>(h, false, [](CPDILiveCamera &o) { return o.IsEnableP2P(); });
}

void PDILIVE_SetP2PInfo(PDIHANDLE h, int value, QString *s1, QString *s2, QString *s3)
{
    // The three texts follow the same null rule as in SetSupportDdvrls, while the value goes on as
    // it is.
    Do<CPDILiveCamera>(h, [&](CPDILiveCamera &o) { o.SetP2PInfo(value, Text(s1), Text(s2), Text(s3)); });
}

bool PDILIVE_SetDivisionControl(PDIHANDLE h, int a, int b, int c, int d, int e, int f, void *p)
{
    // The f captured here is the export's int argument, not a callable as in With.
    return With<CPDILiveCamera>(h, false, [&](CPDILiveCamera &o) { return o.SetDivisionControl(a, b, c, d, e, f, p); });
}

bool PDILIVE_SetChannelConfig(PDIHANDLE h, int a, void *p, int b, int c, int d)
{
    // The pointer sits second, between the ints, in both signatures.
    return With<CPDILiveCamera>(h, false, [&](CPDILiveCamera &o) { return o.SetChannelConfig(a, p, b, c, d); });
}

bool PDILIVE_GetPath(PDIHANDLE h, std::string *out, void *p)
{
    // The string is filled by the plug-in and read by the host, so both sides must agree on the
    // layout of std::string.
    return With<CPDILiveCamera>(h, false, [&](CPDILiveCamera &o) { return o.GetPath(out, p); });
}

bool PDILIVE_GetSatelliteState(PDIHANDLE h, void *p)
{
    return With<CPDILiveCamera>(h, false, [&](CPDILiveCamera &o) { return o.GetSatelliteState(p); });
}

bool PDILIVE_GetAlarmCount(PDIHANDLE h, void *p, void *q)
{
    // Two untyped outputs of the same type: exchanging p and q would compile without complaint.
    return With<CPDILiveCamera>(h, false, [&](CPDILiveCamera &o) { return o.GetAlarmCount(p, q); });
}

// Search

void PDISEARCH_RegisterHandler(PDIHANDLE h, int kind, void *callback, void *user)
{
    // Search objects deliver streams too, so both handler kinds are let through.
    Register(h, kind, callback, user, true);
}

void PDISEARCH_UnregisterHandler(PDIHANDLE h, int kind, void *callback, void *user)
{
    Unregister(h, kind, callback, user, true);
}

void PDISEARCH_UnregisterAllHandlers(PDIHANDLE h, int kind)
{
    UnregisterAll(h, kind, true);
}

bool PDISEARCH_Connect(PDIHANDLE h, const QString &conn)
{
    // Looks for a search object only; a live handle passed here finds nothing and gives false.
    return With<CPDISearchCamera>(h, false, [&](CPDISearchCamera &o) { return o.Connect(conn); });
}

void PDISEARCH_Disconnect(PDIHANDLE h)
{
    Do<CPDISearchCamera>(h, [](CPDISearchCamera &o) { o.Disconnect(); });
}

bool PDISEARCH_IsConnected(PDIHANDLE h)
{
    return With<CPDISearchCamera>(h, false, [](CPDISearchCamera &o) { return o.IsConnected(); });
}

bool PDISEARCH_OpenStream(PDIHANDLE h, const QString &stream)
{
    // The operation's bool is returned directly, without the 1 or 0 step of the live export.
    return With<CPDISearchCamera>(h, false, [&](CPDISearchCamera &o) { return o.OpenStream(stream); });
}

void PDISEARCH_CloseStream(PDIHANDLE h, const QString &stream)
{
    Do<CPDISearchCamera>(h, [&](CPDISearchCamera &o) { o.CloseStream(stream); });
}

void PDISEARCH_CloseStreamAll(PDIHANDLE h, const QString &stream)
{
    Do<CPDISearchCamera>(h, [&](CPDISearchCamera &o) { o.CloseStreamAll(stream); });
}

bool PDISEARCH_IsStreamOpened(PDIHANDLE h, const QString &stream)
{
    return With<CPDISearchCamera>(h, false, [&](CPDISearchCamera &o) { return o.IsStreamOpened(stream); });
}

int PDISEARCH_GetRecordStatus(PDIHANDLE h, QString request, QString *reply)
{
    // R is int because fail is 0, and the operation's answer is reduced to 1 or 0.
    return With<CPDISearchCamera>(h, 0, [&](CPDISearchCamera &o) {
        return o.GetRecordStatus(request, reply) ? 1 : 0;
    });
}

void PDISEARCH_DoPlayback(PDIHANDLE h, QString playback)
{
    // The playback text is this call's own copy, captured by reference because the operation runs
    // before the export returns.
    Do<CPDISearchCamera>(h, [&](CPDISearchCamera &o) { o.DoPlayback(playback); });
}

int PDISEARCH_GetOverlappedInfo(PDIHANDLE h, QString request, QString *reply)
{
    // Unlike GetRecordStatus above, the operation's int is kept as it is and may be more than a
    // yes or no.
    return With<CPDISearchCamera>(h, 0, [&](CPDISearchCamera &o) {
        return o.GetOverlappedInfo(request, reply);
    });
}

bool PDISEARCH_SelectOverlappedSection(PDIHANDLE h, QString request)
{
    return With<CPDISearchCamera>(h, false, [&](CPDISearchCamera &o) {
        return o.SelectOverlappedSection(request);
    });
}

int PDISEARCH_QueryEventCount(PDIHANDLE h, QString filter)
{
    // The count itself is the result, so 0 stands for no events as well as for a handle without an
    // object.
    return With<CPDISearchCamera>(h, 0, [&](CPDISearchCamera &o) { return o.QueryEventCount(filter); });
}

bool PDISEARCH_QueryEvents(PDIHANDLE h, QString filter, QString *result)
{
    // False leaves open whether the query failed or never ran; in the second case result is
    // untouched.
    return With<CPDISearchCamera>(h, false, [&](CPDISearchCamera &o) {
        return o.QueryEvents(filter, result);
    });
}

long long PDISEARCH_CalcExportDataSize(PDIHANDLE h, QString calc)
{
    // 0LL makes the result type 64 bits wide. With a plain 0 it would be int, and a size above
    // 2147483647 would not survive.
    return With<CPDISearchCamera>(h, 0LL, [&](CPDISearchCamera &o) { return o.CalcExportDataSize(calc); });
}

bool PDISEARCH_GetEventCount(PDIHANDLE h, QString filter, int *count)
{
    // The count comes out through the pointer and the result only tells success, so zero events
    // and a failed call can be told apart, which QueryEventCount cannot do.
    return With<CPDISearchCamera>(h, false, [&](CPDISearchCamera &o) { return o.GetEventCount(filter, count); });
}

bool PDISEARCH_GetEvents(PDIHANDLE h, QString filter, QString *result)
{
    return With<CPDISearchCamera>(h, false, [&](CPDISearchCamera &o) { return o.GetEvents(filter, result); });
}

bool PDISEARCH_GetPosEventCount(PDIHANDLE h, QString filter, int *count)
{
    // The fallback is true, so a handle without an object or an exception also reads as success.
    // count may then be unwritten; a host should set it before the call.
    return With<CPDISearchCamera>(h, true, [&](CPDISearchCamera &o) { return o.GetPosEventCount(filter, count); });
}

bool PDISEARCH_GetPosEvents(PDIHANDLE h, QString filter, QString *result)
{
    // As with the position count, true does not prove that result was filled.
    return With<CPDISearchCamera>(h, true, [&](CPDISearchCamera &o) { return o.GetPosEvents(filter, result); });
}

bool PDISEARCH_GetThumbnail(PDIHANDLE h, int channel, QDateTime time, int a, int b, int c)
{
    // False can come only from the operation itself, since a missing object and an exception both
    // give true.
    return With<CPDISearchCamera>(h, true, [&](CPDISearchCamera &o) { return o.GetThumbnail(channel, time, a, b, c); });
}

bool PDISEARCH_GetVAEventCount(PDIHANDLE h, QString filter, int *count)
{
    // Back to false as the fallback, unlike the position event exports above.
    return With<CPDISearchCamera>(h, false, [&](CPDISearchCamera &o) { return o.GetVAEventCount(filter, count); });
}

bool PDISEARCH_GetVAEvents(PDIHANDLE h, QString filter, QString *result)
{
    return With<CPDISearchCamera>(h, false, [&](CPDISearchCamera &o) { return o.GetVAEvents(filter, result); });
}

bool PDISEARCH_OpenStreamEx(PDIHANDLE h, const QString &stream, std::list<int> *channels)
{
    // The channel list goes by pointer here, not by value as in the pause and channel change
    // exports.
    return With<CPDISearchCamera>(h, false, [&](CPDISearchCamera &o) { return o.OpenStreamEx(stream, channels); });
}

bool PDISEARCH_SetViewLayout(PDIHANDLE h, int layout)
{
    // The layout is an int in this family; the live export takes a bool and returns nothing.
    return With<CPDISearchCamera>(h, false, [&](CPDISearchCamera &o) { return o.SetViewLayout(layout); });
}

bool PDISEARCH_SetStreamType(PDIHANDLE h, int type)
{
    return With<CPDISearchCamera>(h, false, [&](CPDISearchCamera &o) { return o.SetStreamType(type); });
}

bool PDISEARCH_IsSupportDdvrls(PDIHANDLE h)
{
    return With<CPDISearchCamera>(h, false, [](CPDISearchCamera &o) { return o.IsSupportDdvrls(); });
}

void PDISEARCH_SetSupportDdvrls(PDIHANDLE h, bool on, QString *s1, QString *s2, QString *s3)
{
    // Null texts become empty ones before the operation runs, as in the live family.
    Do<CPDISearchCamera>(h, [&](CPDISearchCamera &o) { o.SetSupportDdvrls(on, Text(s1), Text(s2), Text(s3)); });
}

bool PDISEARCH_GetDdvrlsAddress(PDIHANDLE h, QString *out)
{
    // This family can report the missing output as false, where the live export just returns.
    if (!out)
        return false;
    return With<CPDISearchCamera>(h, false, [&](CPDISearchCamera &o) { return o.GetDdvrlsAddress(out); });
}

bool PDISEARCH_IsEnableP2P(PDIHANDLE h)
{
    return With<CPDISearchCamera>(h, false, [](CPDISearchCamera &o) { return o.IsEnableP2P(); });
}

void PDISEARCH_SetP2PInfo(PDIHANDLE h, int value, QString *s1, QString *s2, QString *s3)
{
    Do<CPDISearchCamera>(h, [&](CPDISearchCamera &o) { o.SetP2PInfo(value, Text(s1), Text(s2), Text(s3)); });
}

void PDISEARCH_SetChannelChange(PDIHANDLE h, std::list<int> channels)
{
    // The channels are a copy owned by this call, so the host may change its own list right after
    // it returns.
    Do<CPDISearchCamera>(h, [&](CPDISearchCamera &o) { o.SetChannelChange(channels); });
}

int PDISEARCH_SetChannelEnable(PDIHANDLE h, int channel)
{
    // Enabling and disabling are two separate operations with an int answer each; 0 also stands
    // for a bad handle.
    return With<CPDISearchCamera>(h, 0, [&](CPDISearchCamera &o) { return o.SetChannelEnable(channel); });
}

int PDISEARCH_SetChannelDisable(PDIHANDLE h, int channel)
{
    return With<CPDISearchCamera>(h, 0, [&](CPDISearchCamera &o) { return o.SetChannelDisable(channel); });
}

void PDISEARCH_SetADUPLoginInfo(PDIHANDLE h, QString user, QString password)
{
    // Both texts are handed to the object together, and the host gets no word on whether they were
    // taken.
    Do<CPDISearchCamera>(h, [&](CPDISearchCamera &o) { o.SetADUPLoginInfo(user, password); });
}

// Export

void PDIEXPORT_RegisterHandler(PDIHANDLE h, int kind, void *callback, void *user)
{
    // Export objects accept both handler kinds, like the live and search ones.
    Register(h, kind, callback, user, true);
}

void PDIEXPORT_UnregisterHandler(PDIHANDLE h, int kind, void *callback, void *user)
{
    Unregister(h, kind, callback, user, true);
}

void PDIEXPORT_UnregisterAllHandlers(PDIHANDLE h, int kind)
{
    UnregisterAll(h, kind, true);
}

bool PDIEXPORT_Connect(PDIHANDLE h, const QString &conn)
{
    // Only an export object answers; the connection of a live or search object is not shared
    // through this call.
    return With<CPDIExportCamera>(h, false, [&](CPDIExportCamera &o) { return o.Connect(conn); });
}

void PDIEXPORT_Disconnect(PDIHANDLE h)
{
    Do<CPDIExportCamera>(h, [](CPDIExportCamera &o) { o.Disconnect(); });
}

bool PDIEXPORT_IsConnected(PDIHANDLE h)
{
    return With<CPDIExportCamera>(h, false, [](CPDIExportCamera &o) { return o.IsConnected(); });
}

bool PDIEXPORT_OpenStream(PDIHANDLE h, const QString &stream)
{
    return With<CPDIExportCamera>(h, false, [&](CPDIExportCamera &o) { return o.OpenStream(stream); });
}

void PDIEXPORT_CloseStream(PDIHANDLE h, const QString &stream)
{
    Do<CPDIExportCamera>(h, [&](CPDIExportCamera &o) { o.CloseStream(stream); });
}

void PDIEXPORT_CloseStreamAll(PDIHANDLE h, const QString &stream)
{
    Do<CPDIExportCamera>(h, [&](CPDIExportCamera &o) { o.CloseStreamAll(stream); });
}

bool PDIEXPORT_IsStreamOpened(PDIHANDLE h, const QString &stream)
{
    return With<CPDIExportCamera>(h, false, [&](CPDIExportCamera &o) { return o.IsStreamOpened(stream); });
}

bool PDIEXPORT_Start(PDIHANDLE h, QString info)
{
    // The description is a copy made for this call. True is the operation's own answer, and
    // IsStarted can be asked afterwards.
    return With<CPDIExportCamera>(h, false, [&](CPDIExportCamera &o) { return o.Start(info); });
}

void PDIEXPORT_Stop(PDIHANDLE h)
{
    // Stop has no result, so a host that needs to know the state has to ask IsStarted.
    Do<CPDIExportCamera>(h, [](CPDIExportCamera &o) { o.Stop(); });
}

bool PDIEXPORT_IsStarted(PDIHANDLE h)
{
    return With<CPDIExportCamera>(h, false, [](CPDIExportCamera &o) { return o.IsStarted(); });
}

long long PDIEXPORT_CalcDataSize(PDIHANDLE h, QString calc)
{
    // The 64-bit fallback keeps large sizes whole, as in the search family.
    return With<CPDIExportCamera>(h, 0LL, [&](CPDIExportCamera &o) { return o.CalcDataSize(calc); });
}

long long PDIEXPORT_CalcExportDataSize(PDIHANDLE h, QString calc)
{
    // A separate operation from CalcDataSize with the same text argument; neither falls back to
    // the other.
    return With<CPDIExportCamera>(h, 0LL, [&](CPDIExportCamera &o) { return o.CalcExportDataSize(calc); });
}

bool PDIEXPORT_OpenStreamEx(PDIHANDLE h, const QString &stream, std::list<int> *channels)
{
    // With no object, false is returned and the channel list is left as the host passed it.
    return With<CPDIExportCamera>(h, false, [&](CPDIExportCamera &o) { return o.OpenStreamEx(stream, channels); });
}

bool PDIEXPORT_IsSupportDdvrls(PDIHANDLE h)
{
    return With<CPDIExportCamera>(h, false, [](CPDIExportCamera &o) { return o.IsSupportDdvrls(); });
}

void PDIEXPORT_SetSupportDdvrls(PDIHANDLE h, bool on, QString *s1, QString *s2, QString *s3)
{
    Do<CPDIExportCamera>(h, [&](CPDIExportCamera &o) { o.SetSupportDdvrls(on, Text(s1), Text(s2), Text(s3)); });
}

bool PDIEXPORT_GetDdvrlsAddress(PDIHANDLE h, QString *out)
{
    // A null output is refused before the lookup, so the operation is never asked to write to it.
    if (!out)
        return false;
    return With<CPDIExportCamera>(h, false, [&](CPDIExportCamera &o) { return o.GetDdvrlsAddress(out); });
}

bool PDIEXPORT_IsEnableP2P(PDIHANDLE h)
{
    return With<CPDIExportCamera>(h, false, [](CPDIExportCamera &o) { return o.IsEnableP2P(); });
}

void PDIEXPORT_SetP2PInfo(PDIHANDLE h, int value, QString *s1, QString *s2, QString *s3)
{
    // Each null text is replaced on its own, so the operation receives three texts in every case.
    Do<CPDIExportCamera>(h, [&](CPDIExportCamera &o) { o.SetP2PInfo(value, Text(s1), Text(s2), Text(s3)); });
}

// Setup

void PDISETUP_RegisterHandler(PDIHANDLE h, int kind, void *callback, void *user)
{
    // False here is what keeps stream handlers out of setup objects; a request of that kind is
    // dropped silently.
    Register(h, kind, callback, user, false);
}

void PDISETUP_UnregisterHandler(PDIHANDLE h, int kind, void *callback, void *user)
{
    // Matches the registering side: only notify handlers can be removed, as no stream handler
    // could be added.
    Unregister(h, kind, callback, user, false);
}

void PDISETUP_UnregisterAllHandlers(PDIHANDLE h, int kind)
{
    // Asking to clear the stream kind does nothing here.
    UnregisterAll(h, kind, false);
}

bool PDISETUP_Connect(PDIHANDLE h, const QString &conn)
{
    // Unlike Connect2 below, a bad handle gives false.
    return With<CPDISetupBase>(h, false, [&](CPDISetupBase &o) { return o.Connect(conn); });
}

void PDISETUP_Disconnect(PDIHANDLE h)
{
    Do<CPDISetupBase>(h, [](CPDISetupBase &o) { o.Disconnect(); });
}

bool PDISETUP_IsConnected(PDIHANDLE h)
{
    return With<CPDISetupBase>(h, false, [](CPDISetupBase &o) { return o.IsConnected(); });
}

bool PDISETUP_ShowSetup(PDIHANDLE h)
{
    // Takes no connection text, so it works with whatever state the object already holds.
    return With<CPDISetupBase>(h, false, [](CPDISetupBase &o) { return o.ShowSetup(); });
}

bool PDISETUP_OpenSetup(PDIHANDLE h, const QString &conn)
{
    // Falls back to true, so only the operation itself can report false. A true result does not
    // show that a setup object exists.
    return With<CPDISetupBase>(h, true, [&](CPDISetupBase &o) { return o.OpenSetup(conn); });
}

bool PDISETUP_UpgradeFirmware2(PDIHANDLE h, QObject *, int, QString *path)
{
    // The path is read through the pointer, so it must not be null. The unnamed object and int
    // arguments are ignored.
    if (!path)
        return false;
    return With<CPDISetupBase>(h, false, [&](CPDISetupBase &o) { return o.UpgradeFirmware(*path); });
}

bool PDISETUP_Connect2(PDIHANDLE h, const QString &address, int port, const QString &user, const QString &password)
{
    // The same fallback as OpenSetup: a closed handle gives true, whereas Connect on that handle
    // gives false.
    return With<CPDISetupBase>(h, true, [&](CPDISetupBase &o) { return o.Connect2(address, port, user, password); });
}

bool PDISETUP_UpgradeFirmware(PDIHANDLE h)
{
    // Runs the variant that takes no file path, and answers true for a handle without an object,
    // the reverse of UpgradeFirmware2.
    return With<CPDISetupBase>(h, true, [](CPDISetupBase &o) { return o.UpgradeFirmwareNoFile(); });
}

// Decoder

void PDIDECODER_SetCSPType(PDIHANDLE h, int type)
{
    Do<CPDIDecoderBase>(h, [&](CPDIDecoderBase &o) { o.SetCSPType(type); });
}

int PDIDECODER_GetCSPType(PDIHANDLE h)
{
    // 0 marks a missing decoder; a new one reports 4 until another type is set.
    return With<CPDIDecoderBase>(h, 0, [](CPDIDecoderBase &o) { return o.GetCSPType(); });
}

void PDIDECODER_EnableFilter(PDIHANDLE h, QString filters)
{
    Do<CPDIDecoderBase>(h, [&](CPDIDecoderBase &o) { o.EnableFilter(filters); });
}

void PDIDECODER_SetVideoFilterOption(PDIHANDLE h, const char *option)
{
    Do<CPDIDecoderBase>(h, [&](CPDIDecoderBase &o) {
        // Null and empty options both clear the stored one. Otherwise the bytes are copied up to
        // the first zero byte, so the host may free its buffer after the call.
        o.SetVideoFilterOption(option && option[0] ? QByteArray(option) : QByteArray());
    });
}

bool PDIDECODER_Decode(PDIHANDLE h, _PDISTREAMDATA *in, _PDIDECODEDATA *out)
{
    // False covers a bad handle, an unloaded library, an unusable record and a failed decode
    // alike.
    return With<CPDIDecoderBase>(h, false, [&](CPDIDecoderBase &o) { return o.Decode(in, out); });
}

bool PDIDECODER_Process(PDIHANDLE h, _PDISTREAMDATA *in)
{
    return With<CPDIDecoderBase>(h, false, [&](CPDIDecoderBase &o) { return o.Process(in); });
}

CDecoderInterface *PDIDECODER_GetDecoderInterface(PDIHANDLE h)
{
    // Valid while the object lives (until PDIClose).
    auto o = Obj<CPDIDecoderBase>(h);
    // o is released on return, so this bare pointer does not keep the decoder alive. The cast
    // selects the decoder's second base class, whose address can differ from the object's own.
    return o ? static_cast<CDecoderInterface *>(o.get()) : nullptr;
}

int PDIDECODER_AddCallbackFunction(PDIHANDLE h, unsigned int id, void *callback, void *user)
{
    return With<CPDIDecoderBase>(h, 0, [&](CPDIDecoderBase &o) {
        // The callback and user pointer go to the library unchanged, so both must stay valid for
        // as long as it may call back.
        return o.AddCallbackFunction(id, callback, user);
    });
}

int PDIDECODER_UpdateCallbackFunction(PDIHANDLE h, unsigned int id, void *callback, void *user)
{
    return With<CPDIDecoderBase>(h, 0, [&](CPDIDecoderBase &o) {
        return o.UpdateCallbackFunction(id, callback, user);
    });
}

unsigned int PDIDECODER_RemoveCallbackFunction(PDIHANDLE h, unsigned int id, CDizezarUda *surface,
                                               unsigned int view, bool all)
{
    return With<CPDIDecoderBase>(h, 0u, [&](CPDIDecoderBase &o) {
        // The 0u fallback makes the result unsigned, as the operation and the export declare it.
        return o.RemoveCallbackFunction(id, surface, view, all);
    });
}

void PDIDECODER_RemoveCallbackFunctionAll(PDIHANDLE h, bool flag)
{
    // The operation returns an int, which is dropped because this export has no result.
    Do<CPDIDecoderBase>(h, [&](CPDIDecoderBase &o) { o.RemoveCallbackFunctionAll(flag); });
}

int PDIDECODER_SetFisheyeControl(PDIHANDLE h, const void *control)
{
    // control must point to at least six ints; null is answered with 0 by the decoder.
    return With<CPDIDecoderBase>(h, 0, [&](CPDIDecoderBase &o) { return o.SetFisheyeControl(control); });
}

bool PDIDECODER_GetFIsheyePositionFromPoint(PDIHANDLE h, int *point, void *a, void *b)
{
    return With<CPDIDecoderBase>(h, false, [&](CPDIDecoderBase &o) {
        return o.GetFisheyePositionFromPoint(point, a, b);
    });
}

void PDIDECODER_EnableHW(PDIHANDLE h, bool on)
{
    // The decoder's int answer is dropped, so a host that needs the outcome has to ask
    // IsEnabledHW.
    Do<CPDIDecoderBase>(h, [&](CPDIDecoderBase &o) { o.EnableHW(on ? 1 : 0); });
}

bool PDIDECODER_IsEnabledHW(PDIHANDLE h)
{
    // Any nonzero answer of the decoder counts as enabled.
    return With<CPDIDecoderBase>(h, false, [](CPDIDecoderBase &o) { return o.IsEnabledHW() != 0; });
}

int PDIDECODER_GetImage(PDIHANDLE h, void *a, int b, int c, int d, int e)
{
    return With<CPDIDecoderBase>(h, 0, [&](CPDIDecoderBase &o) {
        // The untyped buffer is read as bytes, and b is passed on as its size, so the two must
        // belong together.
        return o.GetImage(static_cast<uint8_t *>(a), b, c, d, e);
    });
}

// Encoder

bool PDIENCODER_OpenAudio(PDIHANDLE h, int audioType, int sampleRate, int bitRate)
{
    return With<CPDIEncoderBase>(h, false, [&](CPDIEncoderBase &o) {
        return o.OpenAudio(audioType, sampleRate, bitRate);
    });
}

int PDIENCODER_GetAudioType(PDIHANDLE h)
{
    // -1 is used both here and in the encoder itself, so a bad handle and a missing library look
    // the same to the host.
    return With<CPDIEncoderBase>(h, -1, [](CPDIEncoderBase &o) { return o.GetAudioType(); });
}

bool PDIENCODER_EncodeAudio(PDIHANDLE h, const unsigned char *data, int length, unsigned char **out,
                            int *outLength)
{
    return With<CPDIEncoderBase>(h, false, [&](CPDIEncoderBase &o) {
        // On false, neither out nor outLength should be read, since the encoder may not have been
        // called.
        return o.EncodeAudio(data, length, out, outLength);
    });
}

void PDIENCODER_CloseAudio(PDIHANDLE h)
{
    Do<CPDIEncoderBase>(h, [](CPDIEncoderBase &o) { o.CloseAudio(); });
}

bool PDIENCODER_IsOpenedAudio(PDIHANDLE h)
{
    // False can also mean that the handle belongs to no encoder.
    return With<CPDIEncoderBase>(h, false, [](CPDIEncoderBase &o) { return o.IsOpenedAudio(); });
}

int PDIENCODER_GetAudioBitRate(PDIHANDLE h)
{
    // The fallback matches the encoder's own 0 for a library that is not loaded.
    return With<CPDIEncoderBase>(h, 0, [](CPDIEncoderBase &o) { return o.GetAudioBitRate(); });
}

int PDIENCODER_GetAudioSampleRate(PDIHANDLE h)
{
    return With<CPDIEncoderBase>(h, 0, [](CPDIEncoderBase &o) { return o.GetAudioSampleRate(); });
}
