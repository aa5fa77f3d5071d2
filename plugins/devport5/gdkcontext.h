// The SDK instances of the process, the tables through which SDK callbacks
// find the object behind a channel id, and the listener interfaces through
// which search and export sessions report to their owner.
#pragma once

#include <g2clientgdk/g2clientgdk.h>
#include <pdi/pdirecords.h>

#include <QLoggingCategory>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace devport5 {

Q_DECLARE_LOGGING_CATEGORY(lcDevport5)

// Made by the first object that needs the SDK; every SDK call of its
// constructor runs once per process, and the instances stay started until
// the process ends (the destructor makes no SDK call).
class GDKHandleContext {
public:
    GDKHandleContext();
    virtual ~GDKHandleContext() = default;

    G2_HANDLE watch = nullptr;
    G2_HANDLE deviceInfoA = nullptr;
    G2_HANDLE deviceInfoB = nullptr;
    G2_HANDLE search = nullptr;
    G2_HANDLE searchG2 = nullptr;
};

// The process-wide context, made on first use; safe from several threads.
std::shared_ptr<GDKHandleContext> GetGDKHandleContext();

// The answer of a first-generation search or export callback that no object
// takes: 0 for the SDK's indexes 32 and 33, 1 for every other.
inline intptr_t UntakenSearchCallback(int index)
{
    return index == 32 || index == 33 ? 0 : 1;
}

// Where a callback reaches one object. The object clears it (under its
// mutex) before it goes, so a callback that found the gate either runs to
// its end first or finds it empty.
template <class T>
struct CGDKGate {
    explicit CGDKGate(T *o) : object(o) {}
    // Empties the gate; a callback that holds it ends first.
    void Close()
    {
        std::lock_guard<std::mutex> lock(mutex);
        object = nullptr;
    }
    std::mutex mutex;
    T *object;
};

// Channel id to object, per SDK family. The lock is held only while the
// table is searched or changed.
template <class T>
class CGDKChannelTable {
public:
    typedef std::shared_ptr<CGDKGate<T>> Gate;

    void Put(unsigned channel, const Gate &gate)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries[channel] = gate;
    }
    // Removes the entry when it is still gate's.
    void Remove(unsigned channel, const Gate &gate)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_entries.find(channel);
        if (it != m_entries.end() && it->second == gate)
            m_entries.erase(it);
    }
    // The object goes: its entry (when it has a channel) is removed and its
    // gate emptied.
    void Withdraw(int channel, const Gate &gate)
    {
        if (channel >= 0)
            Remove(unsigned(channel), gate);
        gate->Close();
    }
    Gate Find(unsigned channel) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_entries.find(channel);
        return it == m_entries.end() ? nullptr : it->second;
    }
    std::size_t Size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries.size();
    }

private:
    mutable std::mutex m_mutex;
    std::map<unsigned, Gate> m_entries;
};

// The object of a family (search or export) whose Connect waits for its
// device-information answer, and the family's callbacks that reach it. The
// answer carries nothing that tells two objects apart, so one object at a
// time waits (Serial); the slot is read and changed under Mutex, which
// destruction takes too. T befriends it for UseDevice and m_deviceInfoId.
template <class T>
struct CGDKInfoWaiter {
    static std::mutex &Serial()
    {
        static auto *m = new std::mutex;
        return *m;
    }
    static std::mutex &Mutex()
    {
        static auto *m = new std::mutex;
        return *m;
    }
    static T *&Current()
    {
        static T *current = nullptr;
        return current;
    }
    static void Set(T *object)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Current() = object;
    }
    // Clears the slot while it is still object's.
    static void Release(T *object)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        if (Current() == object)
            Current() = nullptr;
    }
    // The answer (a: the device record) and its two kinds of loss on a
    // device-information instance.
    static void Register(G2_HANDLE h)
    {
        g2_device_info_register_callback(h, 0, &OnInfo);
        g2_device_info_register_callback(h, 1, &OnInfoLost);
        g2_device_info_register_callback(h, 2, &OnInfoLost);
    }
    static intptr_t OnInfo(intptr_t, intptr_t, intptr_t a, intptr_t)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        if (Current() && a)
            Current()->UseDevice(*reinterpret_cast<const g2_device_record *>(a));
        return 1;
    }
    static intptr_t OnInfoLost(intptr_t, intptr_t, intptr_t, intptr_t)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        if (Current())
            Current()->m_deviceInfoId = -1;
        return 1;
    }
};

// A text into a fixed UTF-16 field of capacity units: cut to fit, ended by a 0.
void CopyText(uint16_t *field, std::size_t capacity, const QString &text);
// A zeroed connection record with the address and login words; the ports
// are the caller's.
std::unique_ptr<g2_connect_info> ConnectInfo(const QString &address, const QString &user, const QString &password);

class CPDILive;
class g2Search;
class g2Search_g2;

// The tables live as long as the process: SDK threads may still call back
// while static objects are destroyed at exit.
CGDKChannelTable<CPDILive> &LiveChannelTable();
CGDKChannelTable<g2Search> &SearchChannelTable();
CGDKChannelTable<g2Search_g2> &SearchG2ChannelTable();

// Reports of sessions over the search instance.
class lfg2_listener {
public:
    virtual ~lfg2_listener() = default;
    virtual void OnConnected() = 0;
    virtual void OnDisconnected() = 0;
    virtual void OnRecordRange(const g2_time &first, const g2_time &last) = 0;
    // The list operations take the records by swapping them out of records.
    virtual void OnMinuteRecords(std::list<g2_record_info> &records) = 0;
    virtual void OnReserved() {}
    virtual void OnDayRecords(std::list<g2_record_info> &records) = 0;
    // spot: where the frame lies; playing: whether play was asked for.
    virtual void OnPlaybackFrame(const g2_frame &frame, const g2_spot &spot, bool playing) = 0;
    virtual void OnCommandNotice(int code) = 0;
};

// Reports of sessions over the search_g2 instance.
class lfg2_g2_listener {
public:
    virtual ~lfg2_g2_listener() = default;
    virtual void OnConnected() = 0;
    virtual void OnDisconnected() = 0;
    virtual void OnMinuteRecords(std::list<g2_record_info> &records) = 0;
    virtual void OnHourRecords(std::list<g2_record_info> &records) = 0;
    // The day records give the recorded range: OnDayRecords stores them,
    // OnRecordRangeKnown follows once the session is ready.
    virtual void OnDayRecords(std::list<g2_record_info> &records) = 0;
    virtual void OnRecordRangeKnown() {}
    // spot: where the frame lies; playing: whether play was asked for.
    virtual void OnPlaybackFrame(const g2_frame &frame, const g2_spot &spot, bool playing) = 0;
    virtual void OnCommandNotice(int code) = 0;
};

// The video record of a frame for the host, stream 1 (live) or 2
// (playback), with video as its media header; the times are the caller's.
_PDISTREAMDATA VideoStreamData(int streamId, const g2_frame &frame, _PDIDATAVIDEO *video);

// Whether camera is in the camera list of channel ch of a g2 search
// instance; false without a channel (ch < 0).
bool G2CameraListed(G2_HANDLE h, int ch, int camera);

// Takes camera out of a set of cameras under the set's lock; a negative
// camera is all of them.
void EraseCamera(std::mutex &mutex, std::set<int> &cameras, int camera);

} // namespace devport5
