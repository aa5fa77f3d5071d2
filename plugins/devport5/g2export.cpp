/*
 * Runs export sessions on the recorder SDK for its two generations, g2Export and g2Export_g2. Each
 * session starts an SDK instance of its own; a callback goes through Thunk, Dispatch and Reach,
 * which finds the session's gate by the instance handle, to the session's Handle. A caller
 * connects, sets channels and then calls StartAt, which works only once callbacks have delivered
 * the months with recordings. Frames then go to the listener with m_running telling whether the
 * export is playing. m_mutex guards channels, months and the start spot, and waiting calls are
 * woken through Changed.
 */
#include "g2export.h"

#include "devport5records.h"

#include <common/lockedcopy.h>

#include <QDebug>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace devport5 {

namespace {

// Each export session has an instance of its own: its callbacks find it by
// the instance handle.
template <class S>
class InstanceTable {
public:
    // Shared, so a callback that has found its gate keeps it alive even if Remove erases the entry
    // meanwhile.
    typedef std::shared_ptr<CGDKGate<S>> Gate;
    void Put(G2_HANDLE h, const Gate &gate)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries[reinterpret_cast<intptr_t>(h)] = gate;
    }
    void Remove(G2_HANDLE h)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.erase(reinterpret_cast<intptr_t>(h));
    }
    Gate Find(intptr_t h)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_entries.find(h);
        return it == m_entries.end() ? nullptr : it->second;
    }

private:
    std::mutex m_mutex;
    std::map<intptr_t, Gate> m_entries;
};

template <class S>
InstanceTable<S> &Instances()
{
    // Created once for each session type and not deleted, so a callback that comes while the
    // program is ending still finds a valid table.
    static auto *table = new InstanceTable<S>;
    return *table;
}

// The callback's arguments do not include its index, so each index gets a function of its own with
// the number built in.
template <class S, int I>
intptr_t Thunk(intptr_t instance, intptr_t channel, intptr_t a, intptr_t b)
{
    return S::Dispatch(I, instance, channel, a, b);
}

// Expands to one registration per index: with 34 callbacks, Thunk 0 to Thunk 33 are registered in
// that order.
template <class S, std::size_t... I>
void RegisterAll(G2_HANDLE h, int (*reg)(G2_HANDLE, int, g2_callback), std::index_sequence<I...>)
{
    (reg(h, int(I), &Thunk<S, int(I)>), ...);
}

template <class S>
intptr_t Reach(int index, intptr_t instance, intptr_t a, intptr_t b, intptr_t (S::*handle)(int, intptr_t, intptr_t))
{
    const auto gate = Instances<S>().Find(instance);
    if (!gate)
        return UntakenSearchCallback(index);
    // Held while the handler runs, so a session's callbacks come one at a time. A handler must not
    // cause another callback of its session on the same thread and wait for it, as that one would
    // block here.
    std::lock_guard<std::mutex> lock(gate->mutex);
    // A gate without an object answers 1 and does not touch the session.
    return gate->object ? (gate->object->*handle)(index, a, b) : 1;
}

// The instance calls of one SDK generation, in the order an export session
// makes them.
struct SearchInstanceCalls {
    G2_HANDLE (*initialize)(int);
    int (*startup)(G2_HANDLE, int);
    int (*registerCallback)(G2_HANDLE, int, g2_callback);
    int (*cleanup)(G2_HANDLE);
    int (*finalize)(G2_HANDLE);
};

constexpr SearchInstanceCalls kSearchCalls = {&g2_search_initialize, &g2_search_startup,
                                              &g2_search_register_callback, &g2_search_cleanup,
                                              &g2_search_finalize};
constexpr SearchInstanceCalls kSearchG2Calls = {&g2_search_g2_initialize, &g2_search_g2_startup,
                                                &g2_search_g2_register_callback, &g2_search_g2_cleanup,
                                                &g2_search_g2_finalize};

// The instance calls and the callback count of a session's generation.
template <class S>
struct Generation;
template <>
struct Generation<g2Export> {
    static constexpr const SearchInstanceCalls &calls = kSearchCalls;
    // Indexes 0 to 33 are registered. An index that Handle takes must lie below this count, or its
    // callback does not arrive.
    static constexpr std::size_t callbacks = 34;
};
template <>
struct Generation<g2Export_g2> {
    static constexpr const SearchInstanceCalls &calls = kSearchG2Calls;
    static constexpr std::size_t callbacks = 28;
};

// A new started instance whose Callbacks callbacks reach the session
// through its gate.
template <class S, std::size_t Callbacks>
G2_HANDLE StartInstance(const SearchInstanceCalls &calls, const std::shared_ptr<CGDKGate<S>> &gate)
{
    const G2_HANDLE h = calls.initialize(0);
    // Entered before the callbacks are registered, so that the first one already finds its gate.
    Instances<S>().Put(h, gate);
    calls.startup(h, 1);
    RegisterAll<S>(h, calls.registerCallback, std::make_index_sequence<Callbacks>());
    return h;
}

// Closes the gate, then ends the instance: finalize ends its threads, so
// no callback of it comes later.
template <class S>
void EndInstance(const SearchInstanceCalls &calls, G2_HANDLE h, CGDKGate<S> &gate)
{
    gate.Close();
    calls.cleanup(h);
    calls.finalize(h);
    // Removed last: a callback that comes during cleanup still finds the closed gate instead of
    // being treated as one of an unknown instance.
    Instances<S>().Remove(h);
}

constexpr int kDisconnectWaitMs = 300;
constexpr int kAckWaitMs = 1000;
constexpr int kStepPauseMs = 1000;

std::uint32_t MaskOf(int camera)
{
    // The remainder keeps the shift below 32, as a 32-bit value requires: camera 3 gives 8, camera
    // 33 gives bit 1. A negative number would give some bit too, so RemoveChannel tests for it
    // first.
    return 1u << (unsigned(camera) % 32);
}

bool SameMonth(const g2_time &a, const g2_time &b)
{
    return a.year == b.year && a.month == b.month;
}

} // namespace

IfIDISExport::IfIDISExport(lfg2_listener *listener, lfg2_g2_listener *g2listener, Sleep sleep)
    : m_listener(listener), m_g2listener(g2listener), m_sleep(std::move(sleep))
{
    // An empty function is replaced by a real sleep, so StartAt can call m_sleep without a check.
    if (!m_sleep)
        m_sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    g2_spot_make_invalid(&m_spot);
}

IfIDISExport::~IfIDISExport() = default;

std::set<int> IfIDISExport::Channels() const
{
    return PDICOMMON::LockedCopy(m_mutex, m_channels);
}

// Returns the condition's last value, so false means the time ran out. pred runs with m_mutex held
// and must not lock it itself.
bool IfIDISExport::WaitFor(const std::function<bool()> &pred, int limitMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(limitMs), pred);
}

// The flags that waiters test are set without m_mutex. Locking it once before notifying keeps the
// wake-up from falling between a waiter's test and its sleep. Callers must not hold m_mutex.
void IfIDISExport::Changed()
{
    { std::lock_guard<std::mutex> lock(m_mutex); }
    m_changed.notify_all();
}

// The caller must hold m_mutex: this sorts m_months in place, and the pointer returned is into it,
// good only until the list changes. The month must match exactly; no nearby one is taken.
const IfIDISExport::MonthEntry *IfIDISExport::FindMonth(const g2_time &t)
{
    std::sort(m_months.begin(), m_months.end(), [](const MonthEntry &a, const MonthEntry &b) {
        return devport5::Seconds(a.month) < devport5::Seconds(b.month);
    });
    for (const auto &m : m_months) {
        if (SameMonth(m.month, t))
            return &m;
    }
    return nullptr;
}

// Builds the start spot from t and the id of its month, and fails when that month has no
// recordings. *spot is left untouched then.
bool IfIDISExport::KeepSpotAt(const g2_time &t, g2_spot *spot)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const MonthEntry *month = FindMonth(t);
    if (!month)
        return false;
    std::memset(spot, 0, sizeof *spot);
    spot->time = t;
    spot->position[0] = std::uint32_t(month->id);
    spot->valid = 1;
    // The second generation starts playing from this copy when its notice arrives.
    m_spot = *spot;
    return true;
}

// --- both generations -------------------------------------------------------

template <class S>
g2ExportInstance<S>::g2ExportInstance(lfg2_listener *listener, lfg2_g2_listener *g2listener, Sleep sleep, S *self)
    : IfIDISExport(listener, g2listener, std::move(sleep)), m_gate(std::make_shared<CGDKGate<S>>(self))
{
}

// Called from the constructors of the session classes, not from this base: once callbacks are
// registered they reach S::Handle, so the members of S must exist by then.
template <class S>
bool g2ExportInstance<S>::Startup()
{
    m_h = StartInstance<S, Generation<S>::callbacks>(Generation<S>::calls, m_gate);
    m_connected = false;
    m_running = false;
    return m_h != nullptr;
}

// Called from the session's own destructor for the same reason: callbacks must have ended before
// the members of S go. A second call does nothing.
template <class S>
void g2ExportInstance<S>::Shutdown()
{
    if (!m_h)
        return;
    EndInstance(Generation<S>::calls, m_h, *m_gate);
    m_h = nullptr;
}

// The channel argument is dropped, because a session has a single channel and its handlers use
// m_channel.
template <class S>
intptr_t g2ExportInstance<S>::Dispatch(int index, intptr_t instance, intptr_t, intptr_t a, intptr_t b)
{
    return Reach<S>(index, instance, a, b, &S::Handle);
}

// The template's members are defined in this file only, so both versions are made here for other
// files to link to.
template class g2ExportInstance<g2Export>;
template class g2ExportInstance<g2Export_g2>;

// Gives a frame's milliseconds within its second by adding up stamp steps. Stamps 100, 140 and 180
// in one second give 0, 40 and 80 if the first opens it. A sum above 1000 starts again: 980 plus
// 40 gives 0.
int IfIDISExport::TraceFrame(std::int64_t stamp, std::int64_t seconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_prevStamp = m_stamp;
    m_prevSeconds = m_seconds;
    m_stamp = stamp;
    m_seconds = seconds;
    if (m_seconds != m_prevSeconds)
        m_ms = 0;
    else
        m_ms += int(m_stamp - m_prevStamp);
    if (m_ms > 1000)
        m_ms = 0;
    return m_ms;
}

// --- g2Export ---------------------------------------------------------------

g2Export::g2Export(lfg2_listener *listener, Sleep sleep)
    : g2ExportInstance(listener, nullptr, std::move(sleep), this)
{
    Startup();
}

g2Export::~g2Export()
{
    Shutdown();
}

// True means only that a channel was given; m_connected follows when the record dates arrive. The
// last three arguments are not used by this generation.
bool g2Export::Connect(const g2_connect_info &info, bool, int, int)
{
    const unsigned ch = g2_search_connect_ras(m_h, &info, 0, nullptr);
    if ((ch & 0xFFFF) > 255)
        return false;
    m_channel = int(ch);
    return true;
}

void g2Export::Disconnect()
{
    // Set before the disconnect, so the callback it causes is not reported to the listener as a
    // lost connection.
    m_closing = true;
    const int ch = m_channel;
    if (ch >= 0)
        g2_search_disconnect(m_h, unsigned(ch));
    // The DISCONNECTED callback clears m_connected and wakes this; after 300 ms it goes on without
    // it.
    WaitFor([this] { return !m_connected; }, kDisconnectWaitMs);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_channels.clear();
}

bool g2Export::SetChannels(const g2_time &, const std::list<int> &channels)
{
    const int ch = m_channel;
    if (ch < 0)
        return false;
    std::uint32_t mask = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int c : channels) {
            // One bit per camera: cameras 1 and 3 give 2 + 8 = 10.
            mask |= MaskOf(c);
            m_channels.insert(c);
        }
    }
    const std::uint8_t zero[8] = {};
    const int result = g2_search_set_camera_list(m_h, unsigned(ch), mask);
    g2_search_request_reload_current(m_h, unsigned(ch), mask, zero);
    // Only setting the camera list decides the result; the answer to the reload request is not
    // looked at.
    return result == 1;
}

void g2Export::RemoveChannel(int channel)
{
    const int ch = m_channel;
    EraseCamera(m_mutex, m_channels, channel);
    if (ch < 0)
        return;
    const std::uint32_t mask = g2_search_get_camera_list(m_h, unsigned(ch));
    // A negative channel clears every camera. Otherwise one bit goes: removing camera 3 from mask
    // 10 leaves 2. When the bit is not set, nothing is sent.
    const std::uint32_t clear = channel < 0 ? mask : MaskOf(channel);
    if (mask & clear)
        g2_search_set_camera_list(m_h, unsigned(ch), mask & ~clear);
}

// Asks the SDK's list, not m_channels, so it can be true for cameras not passed to SetChannels:
// the CONNECTED handler selects all 32.
bool g2Export::HasChannel(int channel)
{
    const int ch = m_channel;
    return ch >= 0 && (g2_search_get_camera_list(m_h, unsigned(ch)) & MaskOf(channel)) != 0;
}

bool g2Export::StartAt(const g2_time &t)
{
    const int ch = m_channel;
    m_running = false;
    if (ch < 0)
        return false;
    g2_time day;
    g2_time_from_elements(&day, t.year, t.month, t.day, 0, 0, 0);
    g2_spot spot;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Drops the start of an earlier export, so a failure below does not leave it behind.
        g2_spot_make_invalid(&m_spot);
    }
    g2_search_request_record_time(m_h, unsigned(ch), &day);
    // Fails when the record dates received so far have no day in t's month.
    if (!KeepSpotAt(t, &spot))
        return false;
    qCDebug(lcDevport5) << "export start time" << devport5::WallAsUtc(t);
    g2_search_request_playback(m_h, unsigned(ch), 7, &spot);
    // The two pauses take about two seconds in all with the default sleep, and the calling thread
    // is blocked for them. No lock is held, so callbacks go on.
    m_sleep(kStepPauseMs);
    g2_search_request_playback(m_h, unsigned(ch), 110, &spot);
    m_sleep(kStepPauseMs);
    // Set before the play request, so that even the first frames reach the listener marked as
    // running.
    m_running = true;
    g2_search_request_playback(m_h, unsigned(ch), 1, &spot);
    return m_running;
}

intptr_t g2Export::Handle(int index, intptr_t a, intptr_t b)
{
    switch (index) {
    case G2_WATCH_CB_CONNECTED: {
        const int ch = m_channel;
        if (ch >= 0)
            g2_search_set_camera_list(m_h, unsigned(ch), 0xFFFFFFFFu);
        return 1;
    }
    case G2_WATCH_CB_DISCONNECTED:
        m_connected = false;
        Changed();
        if (!m_closing)
            m_listener->OnDisconnected();
        return 1;
    case G2_SEARCH_CB_RECORD_DATES: {
        const auto *dates = reinterpret_cast<const g2_date_array *>(a);
        if (!dates)
            return 1;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_months.clear();
            // The count comes from the recorder; the limit keeps the loop within 366 entries.
            const std::uint32_t n = std::min<std::uint32_t>(dates->count, 366);
            for (std::uint32_t i = 0; i < n; ++i) {
                const g2_time &d = dates->dates[i];
                // A new entry starts when the month differs from the previous date's. In order,
                // the 30th and 31st of January and the 2nd of February give two entries, with bits
                // 30 and 31 in the first and bit 2 in the second.
                if (m_months.empty() || !SameMonth(m_months.back().month, d)) {
                    MonthEntry e;
                    g2_time_from_elements(&e.month, d.year, d.month, 1, 0, 0, 0);
                    m_months.push_back(e);
                }
                // A day of 32 or more would shift past the end of the 32-bit mask.
                if (d.day < 32)
                    m_months.back().days |= 1u << d.day;
            }
        }
        // Set here and not on CONNECTED, because StartAt needs the months just stored.
        m_connected = true;
        Changed();
        return 1;
    }
    case G2_SEARCH_CB_FRAME:
        // Frames are dropped unless the last play status reported was 1.
        if (a && b && m_playStatus == 1)
            m_listener->OnPlaybackFrame(*reinterpret_cast<const g2_frame *>(a), *reinterpret_cast<const g2_spot *>(b),
                                        m_running);
        return 1;
    case G2_SEARCH_CB_STOP:
        m_listener->OnCommandNotice(3000001);
        return 1;
    case G2_SEARCH_CB_PLAY_STATUS:
        m_playStatus = int(a);
        m_playStatusSeen = true;
        qCDebug(lcDevport5) << "play status" << a;
        return 1;
    default:
        return UntakenSearchCallback(index);
    }
}

// --- g2Export_g2 ------------------------------------------------------------

g2Export_g2::g2Export_g2(lfg2_g2_listener *listener, Sleep sleep)
    : g2ExportInstance(nullptr, listener, std::move(sleep), this)
{
    Startup();
}

g2Export_g2::~g2Export_g2()
{
    Shutdown();
}

bool g2Export_g2::Connect(const g2_connect_info &info, bool flag, int a, int)
{
    const unsigned ch = g2_search_g2_connect_ras(m_h, &info, flag ? 1 : 0, a, nullptr);
    if ((ch & 0xFFFF) > 255)
        return false;
    m_channel = int(ch);
    return true;
}

void g2Export_g2::Disconnect()
{
    m_closing = true;
    const int ch = m_channel;
    if (ch >= 0)
        g2_search_g2_disconnect(m_h, unsigned(ch));
    WaitFor([this] { return !m_connected; }, kDisconnectWaitMs);
}

// Sends the whole of m_channels, not just a change. With wait set it gives the recorder up to 1000
// ms to confirm, but the result tells only whether the list was accepted.
bool g2Export_g2::WriteSet(bool wait)
{
    const int ch = m_channel;
    if (ch < 0)
        return false;
    g2_camera_numbers list{}, interest{};
    g2_search_g2_get_camera_list(m_h, unsigned(ch), &list);
    g2_search_g2_get_camera_list_interest(m_h, unsigned(ch), &interest);
    list = g2_camera_numbers{};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int c : m_channels) {
            // The list holds at most 256 cameras; those beyond are left out.
            if (list.count == 256)
                break;
            list.cameras[list.count++] = std::uint16_t(c);
        }
    }
    // Cleared before the list is sent: an older confirmation must not count, and one that comes at
    // once must not be wiped.
    m_listAck = false;
    g2_spot spot;
    g2_spot_make_invalid(&spot);
    g2_camera_numbers out{};
    g2_search_g2_set_camera_list_interest(m_h, unsigned(ch), &list);
    const bool ok = g2_search_g2_set_camera_list(m_h, unsigned(ch), &list, &spot, 1, &out) == 1;
    if (ok && wait)
        WaitFor([this] { return m_listAck.load(); }, kAckWaitMs);
    return ok;
}

bool g2Export_g2::SetChannels(const g2_time &, const std::list<int> &channels)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int c : channels)
            m_channels.insert(c);
    }
    // The export plays from its start time only: the camera list it sets
    // must not move the recorder to its last recording.
    m_suppress = true;
    // Waits because the record list that follows the camera list carries the months StartAt looks
    // up.
    return WriteSet(true);
}

void g2Export_g2::RemoveChannel(int channel)
{
    EraseCamera(m_mutex, m_channels, channel);
    WriteSet(false);
}

bool g2Export_g2::HasChannel(int channel)
{
    return G2CameraListed(m_h, m_channel, channel);
}

// Starts in two steps: the recorder is moved to the spot, and its 1000003 notice makes Handle
// request the play and set m_running. False if no notice comes within 1000 ms.
bool g2Export_g2::StartAt(const g2_time &t)
{
    m_running = false;
    const int ch = m_channel;
    if (ch < 0)
        return false;
    g2_spot spot;
    // Must come before the move, since the notice handler plays from the m_spot stored here.
    if (!KeepSpotAt(t, &spot))
        return false;
    g2_search_g2_request_move_to_spot(m_h, unsigned(ch), &spot, 6, 1);
    g2_search_g2_set_play_control_command(m_h, unsigned(ch), 1000003);
    return WaitFor([this] { return m_running.load(); }, kAckWaitMs);
}

intptr_t g2Export_g2::Handle(int index, intptr_t a, intptr_t b)
{
    switch (index) {
    case G2_WATCH_CB_CONNECTED:
        // Each new connection follows the last recording again until SetChannels is called.
        m_suppress = false;
        m_connected = true;
        Changed();
        m_g2listener->OnConnected();
        return 1;
    case G2_WATCH_CB_DISCONNECTED:
        m_connected = false;
        Changed();
        if (!m_closing)
            m_g2listener->OnDisconnected();
        return 1;
    case G2_SEARCH_G2_CB_RECORD_CHUNK:
        if (a) {
            const auto *r = reinterpret_cast<const g2_record_info *>(a);
            MonthEntry e;
            g2_time_from_elements(&e.month, r->start.year, r->start.month, 1, 0, 0, 0);
            // The record's value becomes the month's id, which KeepSpotAt puts into position[0] of
            // the spot.
            e.id = r->value;
            // Gathered in m_second until the list is complete, so FindMonth does not search half a
            // list. Only this handler uses m_second, and the gate runs it one call at a time, so
            // it needs no lock.
            m_second.push_back(e);
        }
        return 1;
    case G2_SEARCH_G2_CB_RECORD_DONE:
        if (a == 2) {
            const int ch = m_channel;
            m_listAck = true;
            if (!m_suppress && ch >= 0) {
                g2_search_g2_request_move_to_last(m_h, unsigned(ch));
                g2_search_g2_set_play_control_command(m_h, unsigned(ch), 1000003);
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_months.swap(m_second);
            }
            // After the swap this holds the previous months, which must not mix with the next
            // list.
            m_second.clear();
            Changed();
        }
        return 1;
    case G2_SEARCH_G2_CB_FRAME:
        if (a && b)
            m_g2listener->OnPlaybackFrame(*reinterpret_cast<const g2_frame *>(a),
                                          *reinterpret_cast<const g2_spot *>(b), m_running);
        return 1;
    case G2_SEARCH_G2_CB_NOTICE:
        if (a == 1000003) {
            const int ch = m_channel;
            g2_play_request request{};
            request.mode = 2;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                request.position.value = -1;
                // Copied under the lock, as StartAt writes m_spot on another thread.
                request.position.spot = m_spot;
            }
            if (ch >= 0) {
                g2_search_g2_request_play(m_h, unsigned(ch), &request);
                g2_search_g2_set_play_control_command(m_h, unsigned(ch), 2);
            }
            m_running = true;
            // Wakes StartAt, which is waiting for m_running.
            Changed();
        }
        return 1;
    default:
        return 1;
    }
}

} // namespace devport5
