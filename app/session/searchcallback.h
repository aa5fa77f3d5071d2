// What a session tells the owner of its search side: the live, decoder and
// quick-view panels and the playback control manager implement it and hand
// it to ConnectSearch. The session calls it on the plug-in's threads; only
// the channel-count pair answers anything.
#pragma once

#include <cstdint>

class CPDIManage;

class PDISearchMessageCallback
{
public:
    // A still picture of the search side (format code 8, 13, 28 or 174).
    virtual void OnSearchImage(CPDIManage *session, const unsigned char *data, int length, int value1,
                               int value2, int format) = 0;
    virtual void OnSearchConnected(CPDIManage *session) = 0;
    virtual void OnSearchDisconnected(CPDIManage *session) = 0;
    // The recorded period: four pointers into the notification's payload.
    virtual void OnRecordInfo(CPDIManage *session, const void *now, const void *first, const void *last,
                              const void *extra) = 0;
    // The record maps of notifications 57, 58 and 59 (valid during the call).
    virtual void OnMinuteMap(CPDIManage *session, const void *payload) = 0;
    virtual void OnHalfHourMap(CPDIManage *session, const void *payload) = 0;
    virtual void OnDayMap(CPDIManage *session, const void *payload) = 0;
    // Notification 73: its first two values.
    virtual void OnClipSize(CPDIManage *session, int value1, int value2) = 0;
    // Notification 9.
    virtual void OnSearchNotice(CPDIManage *session) = 0;
    // True when the owner gives the playback's channel count itself.
    virtual bool HasChannelCount() = 0;
    virtual int GetChannelCount() = 0;

protected:
    ~PDISearchMessageCallback() = default;
};
