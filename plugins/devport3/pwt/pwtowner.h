// What a PWT session calls on the plug-in object that owns it. Every call
// comes on an I/O pool worker (or the thread of a Disconnect) while the
// session holds its receive lock, so an owner withdrawn with SetOwner(null)
// gets no call after that returns; an owner must not call the session's
// Disconnect from inside these calls.
#pragma once

#include <cstdint>

class QMutex;
class QString;
struct _PDINOTIFYMSG;

namespace devport3 {

class IPwtSessionOwner {
public:
    virtual ~IPwtSessionOwner() = default;
    // Code 1 (connected, with the login information) and code 2
    // (disconnected); the record lives for the call only.
    virtual void NotifyMessage(_PDINOTIFYMSG *msg) = 0;
};

class IPwtLiveOwner : public IPwtSessionOwner {
public:
    // Forget the per-channel live state; called right before code 2.
    virtual void ClearChannelStatusTables() = 0;
    // Held by the session while it stores a channel-status reply, and by
    // the owner while it reads one.
    virtual QMutex &StatusMutex() = 0;
};

// The event session's owner; its event callback gets the owner as an
// IPwtEventOwner pointer.
class IPwtEventOwner : public IPwtSessionOwner {
public:
    // Forget the per-channel event state; called right before code 2.
    virtual void ClearChannelStatusTables() = 0;
};

// What the DVR location client hands a looked-up address to (the live UI
// thread of the DVR); called on an I/O pool worker. An owner withdrawn
// with SetOwner(null) gets no call after that returns.
class IPwtDdvrlsOwner {
public:
    virtual ~IPwtDdvrlsOwner() = default;
    virtual void SetDdvrlsAddress(const QString &address) = 0;
};

// The export object that an export session delivers to: frames through the
// frame callback given with it, notifications (2 lost, 73 the data size),
// the overlap block filled by the overlap reply, and the export stop when
// the recorder ends the connection. The stop comes without the session's
// receive lock and may close the session; an owner withdrawn with
// SetCallback(null, null) gets no call after that returns.
class IPwtExportOwner : public IPwtSessionOwner {
public:
    static constexpr int kOverlapBlockSize = 128;
    virtual void StopExport() = 0;
    // kOverlapBlockSize bytes, written by the session on an I/O worker.
    virtual unsigned char *OverlapBlock() = 0;
};

// The search session's owner (the search object): its notifications, and
// the fields of it that the session reads and writes, all called while the
// session holds its receive lock (GetRecordingChoice on the thread of a
// playback request, the rest on I/O workers or the thread of a Disconnect).
class IPwtSearchOwner : public IPwtSessionOwner {
public:
    // Set once a stop or pause reply was reported with code 5; the owner
    // clears it when it wants the next one.
    virtual bool IsPauseReported() const = 0;
    virtual void SetPauseReported(bool reported) = 0;
    // Zero plays and previews the first recording, any other the second.
    virtual int GetRecordingChoice() const = 0;
    virtual void SetSyncPlayback(bool on) = 0;
    virtual void SetDstValid(bool valid) = 0;
    // Seconds since 1970 of the hour that repeats when daylight saving ends.
    virtual void SetDstWindow(int64_t start, int64_t end) = 0;
    // Forgets the date of the last record-information request.
    virtual void ClearRequestDate() = 0;
};

} // namespace devport3
