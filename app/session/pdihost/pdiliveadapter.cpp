/*
 * Turns live-view requests into calls on a plug-in's live exports and keeps no state between them.
 * Connection, stream, channel status and relay requests travel as parameter objects. PTZ commands
 * travel as small records built on the stack and passed by a base pointer, mostly through DoPTZ.
 * The calls after those hand plain arguments straight over; when the code there finds no export,
 * it returns 0, false or null, or does nothing.
 */
#include "pdiliveadapter.h"

bool CPDILiveAdapter::Connect(const QString &address, int port, int webport, const QString &user,
                              const QString &password, const QString &modelParam, int oemCode,
                              bool isAsync, int asyncWaitTime, const QString &ptzType)
{
    CPDILiveConnParam param;
    param.SetAddress(address);
    param.SetPort(port);
    param.SetWebport(webport);
    param.SetUser(user);
    param.SetPassword(password);
    param.SetAsync(isAsync);
    param.SetModelParam(modelParam);
    param.SetAsyncWaitTime(AsyncWait(asyncWaitTime));
    param.SetPtzType(ptzType);
    param.SetOemCode(oemCode);
    return GuardParam<PDIX_PDILIVE_Connect>("Connect", param);
}

bool CPDILiveAdapter::OpenStream(int streamDataType, int channel, const QString &url1,
                                 const QString &url2, const QString &protocol)
{
    CPDILiveStreamParam param;
    param.Set(streamDataType, channel);
    param.SetProtocol(protocol);
    // A URL is set just when the caller gave one, because setting an empty string would replace
    // the parameter's default.
    if (!url1.isEmpty())
        param.SetURL1(url1);
    if (!url2.isEmpty())
        param.SetURL2(url2);
    return GuardParam<PDIX_PDILIVE_OpenStream>("OpenStream", param);
}

bool CPDILiveAdapter::GetChannelStatus(int channelType, int maxChannel,
                                       const QList<int> *requestedChannels, int statusType,
                                       QList<CPDIChannelStatus> &items)
{
    // This object serves twice: it carries the request out and is then refilled from the reply,
    // from which the items are read.
    CPDIChannelStatusParam param;
    param.SetChannelType(channelType);
    param.SetMaxChannel(maxChannel);
    param.SetStatusType(statusType);
    // With a null pointer no channel list is set, and the parameter keeps its default.
    if (requestedChannels)
        param.SetReqChannels(*requestedChannels);
    return GuardReply<PDIX_PDILIVE_GetChannelStatus>("GetChannelStatus", param, [&](const QString &reply) {
        // Cleared before parsing, so a reply that cannot be read leaves an empty list and false
        // instead of items from an earlier call.
        items.clear();
        if (CXmlSerializer::FromText(reply, param) != 1)
            return false;
        items = param.GetStatusItems();
        return true;
    });
}

bool CPDILiveAdapter::GetChannelStatus(int channelType, int maxChannel, int statusType,
                                       QList<CPDIChannelStatus> &items)
{
    return GetChannelStatus(channelType, maxChannel, nullptr, statusType, items);
}

bool CPDILiveAdapter::DoPTZ(const char *operation, _PDIPTZBASE *record)
{
    auto fn = Export<PDIX_PDILIVE_DoPTZAction>();
    // The plug-in answers with a number, and any nonzero value counts as success. The operation
    // name goes to the guard, so callers sharing this function can still be told apart.
    return fn && Guard(operation, false, [&] { return fn(GetHandle(), record) != 0; });
}

bool CPDILiveAdapter::ControlPanTilt(int direction, int panSpeed, int tiltSpeed, int action1,
                                     int action2, int action3, int channel)
{
    _PDIPTZPANTILT rec;
    rec.channel = channel;
    rec.direction = direction;
    rec.action1 = action1;
    rec.action2 = action2;
    rec.action3 = action3;
    rec.panSpeed = panSpeed;
    rec.tiltSpeed = tiltSpeed;
    // The cast does not adjust the pointer, so the record types must begin with the layout of
    // _PDIPTZBASE. The record lives on this stack frame and is valid for the duration of the call.
    return DoPTZ("ControlPanTilt", reinterpret_cast<_PDIPTZBASE *>(&rec));
}

bool CPDILiveAdapter::MovePreset(int presetIndex, int channel)
{
    _PDIPTZPRESET rec;
    rec.channel = channel;
    // Action 1 moves to the preset; SetPreset sends the same record with action 2.
    rec.action = 1;
    rec.presetIndex = presetIndex;
    return DoPTZ("MovePreset", reinterpret_cast<_PDIPTZBASE *>(&rec));
}

bool CPDILiveAdapter::SetPreset(int presetIndex, int channel)
{
    // Storing a preset uses a different export from moving to one, so this cannot go through DoPTZ
    // and repeats its lookup, guard and nonzero test.
    auto fn = Export<PDIX_PDILIVE_SetPTZAction>();
    if (!fn)
        return false;
    _PDIPTZPRESET rec;
    rec.channel = channel;
    rec.action = 2;
    rec.presetIndex = presetIndex;
    return Guard("SetPreset", false,
                 [&] { return fn(GetHandle(), reinterpret_cast<_PDIPTZBASE *>(&rec)) != 0; });
}

bool CPDILiveAdapter::ToggleTour(int action, int tourNumber, bool on, int channel)
{
    _PDIPTZTOUR rec;
    rec.channel = channel;
    rec.action = action;
    rec.tourNumber = tourNumber;
    // The record holds the switch as a number, so true becomes 1 and false 0.
    rec.on = on ? 1 : 0;
    return DoPTZ("ToggleTour", reinterpret_cast<_PDIPTZBASE *>(&rec));
}

bool CPDILiveAdapter::DoAux(const char *operation, int action, int auxNumber, bool on, int channel)
{
    _PDIPTZAUX rec;
    rec.channel = channel;
    rec.action = action;
    rec.auxNumber = auxNumber;
    rec.on = on ? 1 : 0;
    return DoPTZ(operation, reinterpret_cast<_PDIPTZBASE *>(&rec));
}

bool CPDILiveAdapter::ToggleAux(int auxNumber, bool on, int channel)
{
    return DoAux("ToggleAux", 0, auxNumber, on, channel);
}

bool CPDILiveAdapter::ToogleWiper(bool on, int channel)
{
    // The wiper is picked by action 1 alone, so the auxiliary number is a fixed 0; ToggleLight
    // does the same with action 2.
    return DoAux("ToogleWiper", 1, 0, on, channel);
}

bool CPDILiveAdapter::ToggleLight(bool on, int channel)
{
    return DoAux("ToggleLight", 2, 0, on, channel);
}

void CPDILiveAdapter::ToggleRelay(int relay, bool on, int channel)
{
    CPDILiveRelayParam param;
    param.SetChannel(channel);
    param.SetRelay(relay);
    param.SetOn(on);
    // Nothing is returned, so unlike the other PTZ-style calls a relay that fails to switch is not
    // reported to the caller.
    GuardParamVoid<PDIX_PDILIVE_ToggleRelay>("ToggleRelay", param);
}

// Unguarded pass-through calls.

bool CPDILiveAdapter::DoManualTrigger(int triggerNumber, int value2)
{
    auto fn = Export<PDIX_PDILIVE_DoManualTrigger>();
    if (!fn)
        return false;
    _PDITRIGGERBASE rec;
    rec.triggerNumber = triggerNumber;
    rec.value2 = value2;
    // The record is passed by pointer to a local, and with no guard around the call an exception
    // from the plug-in would pass on to the caller.
    return fn(GetHandle(), &rec);
}

bool CPDILiveAdapter::EnableAudioTwoWay(bool on)
{
    return CallFlag<PDIX_PDILIVE_EnableAudioTwoWay>(on ? 1 : 0);
}

bool CPDILiveAdapter::SetMicData(const unsigned char *data, int length)
{
    return CallFlag<PDIX_PDILIVE_SetMicData>(data, length);
}

bool CPDILiveAdapter::SetViewLayout(int viewCount)
{
    // The argument is a "large" flag, true outside 1 to 4. So 4 views send false, while 5 views,
    // and also 0 or a negative count, send true.
    return CallIfPresent<PDIX_PDILIVE_SetViewLayout>(!(viewCount >= 1 && viewCount <= 4));
}

bool CPDILiveAdapter::SetStreamType(int type)
{
    return CallFlag<PDIX_PDILIVE_SetStreamType>(type);
}

bool CPDILiveAdapter::SetEventChannel(int value)
{
    return CallIfPresent<PDIX_PDILIVE_SetEventChannel>(value);
}

const char16_t *CPDILiveAdapter::GetStreamName(int channel)
{
    auto fn = Export<PDIX_PDILIVE_GetStreamName>();
    // Test for null before reading: that is the answer when the plug-in has no such export.
    return fn ? fn(GetHandle(), channel) : nullptr;
}

bool CPDILiveAdapter::SetChannel(int channel, int active, int large, int fourth)
{
    return CallFlag<PDIX_PDILIVE_SetChannel>(channel, active, large, fourth);
}

void CPDILiveAdapter::RemoveChannel(int channel)
{
    if (auto fn = Export<PDIX_PDILIVE_RemoveChannel>())
        fn(GetHandle(), channel);
}

void CPDILiveAdapter::RemoveAllChannel()
{
    if (auto fn = Export<PDIX_PDILIVE_RemoveAllChannel>())
        fn(GetHandle());
}

void CPDILiveAdapter::Pause(std::list<int> channels)
{
    // The list crosses into the plug-in by value as a C++ object, so host and plug-in must agree
    // on the standard library's layout and heap. The same holds for Resume. Moving it saves a
    // second copy, as the parameter is not used again.
    if (auto fn = Export<PDIX_PDILIVE_Pause>())
        fn(GetHandle(), std::move(channels));
}

void CPDILiveAdapter::Resume(std::list<int> channels)
{
    if (auto fn = Export<PDIX_PDILIVE_Resume>())
        fn(GetHandle(), std::move(channels));
}

int CPDILiveAdapter::GetCameraConfig(int channel, bool *flag, QString *text)
{
    auto fn = Export<PDIX_PDILIVE_GetCameraConfig>();
    // The last argument is fixed at 0 and is not offered to callers. With no export, flag and text
    // keep what the caller put there.
    return fn ? fn(GetHandle(), channel, flag, text, 0) : 0;
}

int CPDILiveAdapter::RequestVCAMeta(int a, int b)
{
    auto fn = Export<PDIX_PDILIVE_RequestVCAMeta>();
    return fn ? fn(GetHandle(), a, b) : 0;
}

bool CPDILiveAdapter::SetDivisionControl(int kind, int output, int a, int b, int c, int d,
                                         void *list)
{
    // The list is untyped from here on, as are the records, entries, state and counts in the calls
    // below. The compiler cannot catch a wrong type, so callers must match the types named in the
    // header exactly.
    return CallFlag<PDIX_PDILIVE_SetDivisionControl>(kind, output, a, b, c, d, list);
}

bool CPDILiveAdapter::SetChannelConfig(int a, void *records, int output, int c, int d)
{
    return CallFlag<PDIX_PDILIVE_SetChannelConfig>(a, records, output, c, d);
}

bool CPDILiveAdapter::GetPath(std::string *command, void *entries)
{
    return CallFlag<PDIX_PDILIVE_GetPath>(command, entries);
}

bool CPDILiveAdapter::GetSatelliteState(void *state)
{
    return CallFlag<PDIX_PDILIVE_GetSatelliteState>(state);
}

bool CPDILiveAdapter::GetAlarmCount(void *inputs, void *outputs)
{
    return CallFlag<PDIX_PDILIVE_GetAlarmCount>(inputs, outputs);
}
