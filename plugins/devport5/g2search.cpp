/*
 * Plays back recordings and asks what has been recorded, over channels of the SDK's search
 * functions and of their search_g2 counterparts. The callbacks registered on a shared handle know
 * their own index; an event goes through Thunk and Dispatch to Reach, which finds the session by
 * channel and runs its Handle with the gate held. Handle updates the state and tells the listener,
 * while requests may sleep in WaitState until a callback's ChangeState wakes them. Connect must
 * come first, as it yields m_channel, where a negative value means there is no channel. g2Search
 * also keeps two threads, for connection notices and for the record range; g2Search_g2 starts
 * none.
 */
#include "g2search.h"

#include "devport5records.h"

#include <common/lockedcopy.h>

#include <QDebug>

#include <cstring>
#include <utility>

namespace devport5 {

namespace {

// Held from a connect call until its channel is in the table; the callbacks
// pass through it first, so that an answer reported before connect_ras
// returned still finds its session.
std::mutex &SearchConnectOrder()
{
    // Never deleted, so a callback arriving while static objects are destroyed at exit still finds
    // a live mutex.
    static auto *m = new std::mutex;
    return *m;
}

// Takes the mutex and lets it go at once: this waits out a connect under way without making
// callbacks queue behind each other here.
void AwaitOrder()
{
    std::lock_guard<std::mutex> order(SearchConnectOrder());
}

// The SDK's callback signature carries no event index, so the index is built into the function:
// one instantiation per index. The first argument is dropped, because the channel alone picks the
// session.
template <class S, int I>
intptr_t Thunk(intptr_t, intptr_t channel, intptr_t a, intptr_t b)
{
    return S::Dispatch(I, channel, a, b);
}

// The fold registers indices 0 to N-1 in order. The thunks hold no session pointer, so a later
// session that registers again on the same handle names the same functions.
template <class S, std::size_t... I>
void RegisterAll(G2_HANDLE h, int (*reg)(G2_HANDLE, int, g2_callback), std::index_sequence<I...>)
{
    (reg(h, int(I), &Thunk<S, int(I)>), ...);
}

// The session behind a channel, called with its gate held; 0 when none.
template <class S>
intptr_t Reach(CGDKChannelTable<S> &table, int index, intptr_t channel, intptr_t a, intptr_t b,
               intptr_t (S::*handle)(int, intptr_t, intptr_t))
{
    AwaitOrder();
    const auto gate = table.Find(unsigned(channel));
    if (!gate)
        return 0;
    // Held for the whole of Handle, so callbacks of one session never overlap and Handle may use
    // members without a lock of their own. std::mutex is not recursive: nothing called from Handle
    // may come back through here for the same session on the same thread.
    std::lock_guard<std::mutex> lock(gate->mutex);
    return gate->object ? (gate->object->*handle)(index, a, b) : 0;
}

// Record answers are awaited at most this long, and not past a loss.
constexpr int kRecordWaitMs = 1001;
// Disconnect goes on after this time even if the SDK has not reported the loss.
constexpr int kDisconnectWaitMs = 301;

// One bit per camera: camera 5 gives 0x20. The remainder keeps the shift defined for any number,
// so 33 lands on bit 1 like camera 1, and -1 on bit 31.
std::uint32_t MaskOf(int camera)
{
    return 1u << (unsigned(camera) % 32);
}

} // namespace

IfIDISSearch::IfIDISSearch()
{
    // No frame has set a position yet; ApplySet tests for this before it reuses the spot.
    g2_spot_make_invalid(&m_spot);
}

IfIDISSearch::~IfIDISSearch() = default;

g2_spot IfIDISSearch::CurrentSpot() const
{
    return PDICOMMON::LockedCopy(m_spotMutex, m_spot);
}

void IfIDISSearch::SetCurrentSpot(const g2_spot &spot)
{
    std::lock_guard<std::mutex> lock(m_spotMutex);
    m_spot = spot;
}

// Returns what pred gives at the end, so false means the limit ran out first. pred runs with
// m_stateMutex held and must not call ChangeState or lock that mutex itself.
bool IfIDISSearch::WaitState(const std::function<bool()> &pred, int limitMs)
{
    std::unique_lock<std::mutex> lock(m_stateMutex);
    return m_stateChanged.wait_for(lock, std::chrono::milliseconds(limitMs), pred);
}

// The change is made under the mutex so that it cannot fall between a waiter's test and its sleep,
// where the wake-up would be missed. change must not call back into ChangeState.
void IfIDISSearch::ChangeState(const std::function<void()> &change)
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        change();
    }
    m_stateChanged.notify_all();
}

// --- g2Search ---------------------------------------------------------------

g2Search::g2Search(lfg2_listener *listener)
    : m_listener(listener), m_gate(std::make_shared<CGDKGate<g2Search>>(this))
{
    RegisterCallbacks();
}

g2Search::~g2Search()
{
    // With -1 in place, a RecordRange still under way leaves its next wait at once, which shortens
    // the join below. If the loss callback took the number first, this gets -1 and the SDK
    // disconnect is skipped.
    const int channel = m_channel.exchange(-1);
    SearchChannelTable().Withdraw(channel, m_gate);
    // After a loss nobody called Disconnect: the event worker still waits.
    StopEventWorker();
    // Both threads run lambdas that capture this, so they have to end before the members go.
    JoinRecordRange();
    if (channel >= 0)
        g2_search_disconnect(m_h, unsigned(channel));
}

void g2Search::RegisterCallbacks()
{
    m_h = GetGDKHandleContext()->search;
    RegisterAll<g2Search>(m_h, &g2_search_register_callback, std::make_index_sequence<34>());
}

// True means only that a channel was obtained. The listener hears OnConnected later, once the
// record dates have arrived.
bool g2Search::Connect(const g2_connect_info &record, bool, int, int)
{
    {
        std::lock_guard<std::mutex> lock(m_workerMutex);
        // A worker left from a failed attempt is used again; after StopEventWorker has joined it,
        // a new one is started here.
        if (!m_eventWorker.joinable()) {
            {
                // Clears the stop flag of an earlier StopEventWorker, without which the new thread
                // would end at once, and drops any leftover task.
                std::lock_guard<std::mutex> task(m_taskMutex);
                m_task = nullptr;
                m_taskPending = false;
                m_stopWorker = false;
            }
            m_eventWorker = std::thread([this] {
                std::unique_lock<std::mutex> lock(m_taskMutex);
                for (;;) {
                    m_taskWake.wait(lock, [this] { return m_taskPending || m_stopWorker; });
                    // Stop is tested before the task, so a notice still pending at that moment is
                    // dropped.
                    if (m_stopWorker)
                        return;
                    m_taskPending = false;
                    if (auto task = std::move(m_task))
                        task();
                }
            });
        }
    }
    std::unique_lock<std::mutex> order(SearchConnectOrder());
    // An SDK thread that reports on this channel meanwhile blocks in AwaitOrder until Put is done.
    const unsigned channel = g2_search_connect_ras(m_h, &record, 0, nullptr);
    // Only the low 16 bits decide: 0x10003 gives 3 and passes, 0xFFFF gives 65535 and fails. The
    // whole value is kept as channel and table key.
    if ((channel & 0xFFFF) > 255)
        return false;
    m_channel = int(channel);
    SearchChannelTable().Put(channel, m_gate);
    return true;
}

// There is one slot, not a queue: a task the worker has not yet taken is replaced by the new one.
void g2Search::Post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_taskMutex);
        m_task = std::move(task);
        m_taskPending = true;
    }
    m_taskWake.notify_all();
}

void g2Search::StopEventWorker()
{
    {
        std::lock_guard<std::mutex> lock(m_taskMutex);
        m_stopWorker = true;
    }
    m_taskWake.notify_all();
    std::lock_guard<std::mutex> lock(m_workerMutex);
    // join throws on a thread that was never started, and a thread cannot join itself.
    if (m_eventWorker.joinable() && m_eventWorker.get_id() != std::this_thread::get_id())
        m_eventWorker.join();
}

// m_workerMutex is held through the join, so RecordRange must not take it. Nor may this be reached
// from OnRecordRange, which runs on the very thread being joined.
void g2Search::JoinRecordRange()
{
    std::lock_guard<std::mutex> lock(m_workerMutex);
    if (m_recordRangeWorker.joinable())
        m_recordRangeWorker.join();
}

// m_channel is left alone here; the loss callback resets it and sets m_disconnected, which ends
// the wait. The threads are stopped afterwards, so a later Connect starts afresh.
void g2Search::Disconnect()
{
    const int channel = m_channel;
    if (channel >= 0)
        g2_search_disconnect(m_h, unsigned(channel));
    WaitState([this] { return m_disconnected.load(); }, kDisconnectWaitMs);
    StopEventWorker();
    JoinRecordRange();
}

// The given cameras replace the open ones: {0, 3} gives mask 0x9, and an empty list closes all.
// The time is not used.
bool g2Search::OpenStreams(std::uint32_t, const std::list<int> &cameras)
{
    std::uint32_t mask = 0;
    for (int c : cameras)
        mask |= MaskOf(c);
    const int ch = m_channel;
    if (ch < 0)
        return false;
    // An unchanged set sends nothing, which spares a needless reload.
    if (mask != g2_search_get_camera_list(m_h, unsigned(ch))) {
        const std::uint8_t zero[8] = {};
        g2_search_set_camera_list(m_h, unsigned(ch), mask);
        g2_search_request_reload_current(m_h, unsigned(ch), mask, zero);
    }
    return true;
}

// Adds to the open cameras, unlike OpenStreams, and asks for a reload only if the camera was not
// yet listed.
bool g2Search::OpenStream(std::uint32_t, int camera)
{
    const int ch = m_channel;
    if (ch < 0)
        return false;
    std::uint32_t mask = g2_search_get_camera_list(m_h, unsigned(ch));
    if (mask & MaskOf(camera))
        return true;
    mask |= MaskOf(camera);
    const std::uint8_t zero[8] = {};
    g2_search_set_camera_list(m_h, unsigned(ch), mask);
    g2_search_request_reload_current(m_h, unsigned(ch), mask, zero);
    return true;
}

void g2Search::CloseStream(int camera)
{
    const int ch = m_channel;
    if (ch < 0)
        return;
    // Negative means all cameras. It has to be handled before MaskOf, which would turn -1 into bit
    // 31.
    if (camera < 0) {
        g2_search_set_camera_list(m_h, unsigned(ch), 0);
        return;
    }
    const std::uint32_t mask = g2_search_get_camera_list(m_h, unsigned(ch));
    if (mask & MaskOf(camera))
        g2_search_set_camera_list(m_h, unsigned(ch), mask & ~MaskOf(camera));
}

bool g2Search::IsStreamOpened(int camera)
{
    const int ch = m_channel;
    return ch >= 0 && (g2_search_get_camera_list(m_h, unsigned(ch)) & MaskOf(camera)) != 0;
}

int g2Search::Pause()
{
    const int ch = m_channel;
    int result = 0;
    // At speed 0 no request is sent and the result stays 0, but m_playing is cleared either way.
    if (ch >= 0 && g2_search_get_play_speed(m_h, unsigned(ch)) != 0) {
        const g2_spot spot = CurrentSpot();
        result = g2_search_request_pause(m_h, unsigned(ch), &spot);
        qCDebug(lcDevport5) << "req pause";
    }
    m_playing = false;
    return result;
}

// 0 pauses, 2 plays and 1000003 moves to the given spot; without a channel or a spot the move
// sends nothing and returns 0.
int g2Search::PlayControl(int code, const g2_spot *spot)
{
    const int ch = m_channel;
    switch (code) {
    case 0:
        return Pause();
    case 2: {
        // Set before the request, so that the first frame is already reported to the listener as
        // playing.
        m_playing = true;
        qCDebug(lcDevport5) << "req play";
        g2_spot invalid;
        g2_spot_make_invalid(&invalid);
        return ch >= 0 ? g2_search_request_playback(m_h, unsigned(ch), 1, &invalid) : 0;
    }
    case 1000003: {
        // Shared with RequestMinuteInfo: a move waits until a minute query under way has had its
        // answers or run out of time.
        std::lock_guard<std::mutex> lock(m_requestMutex);
        qCDebug(lcDevport5) << "req spot";
        int result = 0;
        if (ch >= 0 && spot)
            result = g2_search_request_playback(m_h, unsigned(ch), 110, spot);
        qCDebug(lcDevport5) << "req spot end";
        m_playing = false;
        return result;
    }
    default:
        // Other codes give their distance from 1000003, for instance -999998 for 5. Zero cannot
        // come from here, as 1000003 has its own case.
        return code - 1000003;
    }
}

void g2Search::RequestRecordRange()
{
    // Assigning to a std::thread that is still joinable ends the program, so the previous query is
    // joined first; the caller waits for it.
    JoinRecordRange();
    std::lock_guard<std::mutex> lock(m_workerMutex);
    m_recordRangeWorker = std::thread([this] { RecordRange(); });
}

// Asks for the time ranges of the first and the last recorded day and joins them into one range.
// The answers are collected by Handle in m_recordTimes; a wait that runs out is not an error, the
// work goes on with what has come.
void g2Search::RecordRange()
{
    const int ch = m_channel;
    if (ch < 0)
        return;
    g2_time first, last;
    // Cleared before the request goes out, so an answer that comes during the call itself is not
    // wiped. The dates are copied in the same step and thus belong together.
    ChangeState([&] {
        m_recordTimes.clear();
        m_recordTimeReceived = false;
        first = m_firstDate;
        last = m_lastDate;
    });
    qCDebug(lcDevport5) << "start_end info start" << devport5::WallAsUtc(first);
    g2_search_request_record_time(m_h, unsigned(ch), &first);
    WaitState([this] { return m_recordTimeReceived || m_channel < 0; }, kRecordWaitMs);
    // When both dates are the same day, one request covers it.
    if (devport5::Seconds(last) != devport5::Seconds(first)) {
        qCDebug(lcDevport5) << "start_end info end" << devport5::WallAsUtc(last);
        // Only the flag is reset; the first day's ranges stay and the second answer is added
        // behind them.
        ChangeState([&] { m_recordTimeReceived = false; });
        g2_search_request_record_time(m_h, unsigned(ch), &last);
        WaitState([this] { return m_recordTimeReceived || m_channel < 0; }, kRecordWaitMs);
    }
    std::vector<g2_time_range> ranges;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        ranges = m_recordTimes;
    }
    if (ranges.size() < 2)
        return;
    // The begin comes from the last range and the end from the first, which suits answers running
    // from newest to oldest: with day 9, 08:00-18:00, then day 2, 07:00-12:00, the result is day
    // 2, 07:00 to day 9, 18:00.
    const g2_time begin = ranges.back().begin;
    const g2_time end = ranges.front().end;
    qCDebug(lcDevport5) << "start_end start time" << devport5::WallAsUtc(begin);
    qCDebug(lcDevport5) << "start_end end time" << devport5::WallAsUtc(end);
    // Ready first: a host that asks for the day map on hearing of the range
    // must be answered from the dates stored at connect, not sent to ask.
    m_ready = true;
    m_listener->OnRecordRange(begin, end);
}

// Blocks the caller for up to two waits: first for the time ranges at from, then for the records
// within them. It must not run inside a callback, which would hold the gate that the answers need.
// The second time is not used.
void g2Search::RequestMinuteInfo(const g2_time &from, const g2_time &)
{
    std::lock_guard<std::mutex> lock(m_requestMutex);
    const int ch = m_channel;
    if (ch < 0)
        return;
    // Pause does not take m_requestMutex, so it can be called with that mutex held.
    if (g2_search_get_play_speed(m_h, unsigned(ch)) != 0)
        Pause();
    qCDebug(lcDevport5) << "rec min info";
    qCDebug(lcDevport5) << " request start record_min_Infomation";
    ChangeState([&] {
        m_recordTimes.clear();
        m_recordTimeReceived = false;
    });
    g2_search_request_record_time(m_h, unsigned(ch), &from);
    WaitState([this] { return m_recordTimeReceived || m_channel < 0; }, kRecordWaitMs);
    std::vector<g2_time_range> ranges;
    {
        std::lock_guard<std::mutex> state(m_stateMutex);
        ranges = m_recordTimes;
    }
    if (!ranges.empty()) {
        ChangeState([&] { m_hourReceived = false; });
        g2_search_request_record_hour(m_h, unsigned(ch), ranges.data(), int(ranges.size()), 512, 0);
        WaitState([this] { return m_hourReceived || m_channel < 0; }, kRecordWaitMs);
    }
    qCDebug(lcDevport5) << " request end record_min_Infomation";
}

// Does not wait: the answer comes as G2_SEARCH_CB_RECORD_DATES and goes to OnDayRecords.
void g2Search::RequestDayInfo()
{
    const int ch = m_channel;
    if (ch >= 0)
        g2_search_request_record_date(m_h, unsigned(ch));
}

intptr_t g2Search::Dispatch(int index, intptr_t channel, intptr_t a, intptr_t b)
{
    return Reach(SearchChannelTable(), index, channel, a, b, &g2Search::Handle);
}

intptr_t g2Search::Handle(int index, intptr_t a, intptr_t b)
{
    switch (index) {
    // The connection is not reported to the listener yet; that happens when the record dates
    // arrive.
    case G2_WATCH_CB_CONNECTED: {
        m_ready = false;
        const int ch = m_channel;
        if (ch >= 0)
            g2_search_set_camera_list(m_h, unsigned(ch), 0xFFFFFFFFu);
        return 1;
    }
    case G2_WATCH_CB_DISCONNECTED: {
        const int ch = m_channel.exchange(-1);
        if (ch >= 0)
            SearchChannelTable().Remove(unsigned(ch), m_gate);
        if (!m_closing) {
            // The lambda takes the listener rather than this, so the notice does not touch the
            // session when it runs.
            lfg2_listener *listener = m_listener;
            Post([listener] { listener->OnDisconnected(); });
        }
        // m_channel is already -1, so this wake-up also ends the record waits, not just the one in
        // Disconnect.
        ChangeState([this] { m_disconnected = true; });
        return 1;
    }
    case G2_SEARCH_CB_RECORD_DATES: {
        const auto *dates = reinterpret_cast<const g2_date_array *>(a);
        if (!dates)
            return 1;
        const std::uint32_t n = std::min<std::uint32_t>(dates->count, 366);
        // The dates are stored before anyone hears of them: the record range
        // and the connect notice follow from the state changed below.
        std::list<g2_record_info> days = devport5::DayRecordsFromDates(*dates);
        m_listener->OnDayRecords(days);
        ChangeState([&] {
            if (n > 0) {
                m_firstDate = dates->dates[0];
                m_lastDate = dates->dates[n - 1];
            }
            m_dateReceived = true;
        });
        qCDebug(lcDevport5) << "rec date info" << devport5::WallAsUtc(m_firstDate) << devport5::WallAsUtc(m_lastDate);
        // Still set only for the first dates after a connect; a later answer to RequestDayInfo
        // brings no second OnConnected.
        if (m_disconnected) {
            Post([this] {
                // Cleared before the notice, so the listener finds the session connected.
                ChangeState([this] { m_disconnected = false; });
                qCDebug(lcDevport5) << "on_connect callback start";
                m_listener->OnConnected();
                qCDebug(lcDevport5) << "on_connect callback end";
            });
        }
        return 1;
    }
    case G2_SEARCH_CB_RECORDS: {
        const auto *records = reinterpret_cast<const g2_record_info *>(a);
        std::list<g2_record_info> list;
        // A null pointer yields an empty list and at most 64 records are taken. The list is
        // reported even when empty.
        for (intptr_t i = 0; records && i < b && i < 64; ++i)
            list.push_back(records[i]);
        qCDebug(lcDevport5) << "on_receive_recorded_rechour_minute size : " << list.size();
        m_listener->OnMinuteRecords(list);
        // Set after the listener has the records, so RequestMinuteInfo, unless it times out,
        // returns with them delivered.
        ChangeState([this] { m_hourReceived = true; });
        return 1;
    }
    case G2_SEARCH_CB_FRAME:
        if (a && b) {
            // Stored first, so a listener that asks for the current spot gets this frame's.
            SetCurrentSpot(*reinterpret_cast<const g2_spot *>(b));
            m_listener->OnPlaybackFrame(*reinterpret_cast<const g2_frame *>(a), *reinterpret_cast<const g2_spot *>(b),
                                        m_playing);
        }
        return 1;
    case G2_SEARCH_CB_STOP:
        qCDebug(lcDevport5) << "idis on stop";
        m_listener->OnCommandNotice(3000001);
        return 1;
    case G2_SEARCH_CB_TIME_RANGES: {
        const auto *ranges = reinterpret_cast<const g2_time_range *>(a);
        ChangeState([&] {
            // Appended, since RecordRange gathers two answers in one list. An empty answer still
            // sets the flag and ends the wait.
            for (intptr_t i = 0; ranges && i < b; ++i)
                m_recordTimes.push_back(ranges[i]);
            m_recordTimeReceived = true;
        });
        if (ranges && b > 0)
            qCDebug(lcDevport5) << "on_receive_recorded_date_scope begin" << devport5::WallAsUtc(ranges[0].begin)
                                << "on_receive_recorded_date_scope end" << devport5::WallAsUtc(ranges[0].end);
        return 1;
    }
    default:
        return UntakenSearchCallback(index);
    }
}

// --- g2Search_g2 ------------------------------------------------------------

g2Search_g2::g2Search_g2(lfg2_g2_listener *listener)
    : m_listener(listener), m_gate(std::make_shared<CGDKGate<g2Search_g2>>(this))
{
    RegisterCallbacks();
}

// There are no threads to join here; the rest follows g2Search.
g2Search_g2::~g2Search_g2()
{
    const int channel = m_channel.exchange(-1);
    SearchG2ChannelTable().Withdraw(channel, m_gate);
    if (channel >= 0)
        g2_search_g2_disconnect(m_h, unsigned(channel));
}

void g2Search_g2::RegisterCallbacks()
{
    m_h = GetGDKHandleContext()->searchG2;
    RegisterAll<g2Search_g2>(m_h, &g2_search_g2_register_callback, std::make_index_sequence<28>());
}

bool g2Search_g2::Connect(const g2_connect_info &record, bool flag, int a, int)
{
    std::unique_lock<std::mutex> order(SearchConnectOrder());
    const unsigned channel = g2_search_g2_connect_ras(m_h, &record, flag ? 1 : 0, a, nullptr);
    if ((channel & 0xFFFF) > 255)
        return false;
    m_channel = int(channel);
    SearchG2ChannelTable().Put(channel, m_gate);
    return true;
}

void g2Search_g2::Disconnect()
{
    const int channel = m_channel;
    if (channel >= 0)
        g2_search_g2_disconnect(m_h, unsigned(channel));
    WaitState([this] { return m_disconnected.load(); }, kDisconnectWaitMs);
    // The set is emptied after the wait, so a new connection starts with no cameras.
    std::lock_guard<std::mutex> lock(m_setMutex);
    m_cameras.clear();
}

// Sends the whole of m_cameras. Without a channel it returns false but the set is kept, so cameras
// opened too early go out with the next successful call. With keepSpot a valid current spot is
// sent with its time replaced; otherwise the current spot is made invalid and time is ignored.
bool g2Search_g2::ApplySet(std::uint32_t time, bool keepSpot)
{
    const int ch = m_channel;
    if (ch < 0)
        return false;
    g2_camera_numbers list{};
    {
        std::lock_guard<std::mutex> lock(m_setMutex);
        for (int c : m_cameras) {
            // The SDK list is filled with 256 entries at most; further cameras are left out.
            if (list.count == 256)
                break;
            list.cameras[list.count++] = std::uint16_t(c);
        }
    }
    g2_spot spot = CurrentSpot();
    if (keepSpot && g2_spot_is_valid(&spot)) {
        // Changes the local copy only; the stored spot stays as the last frame set it.
        g2_time_from_uint32(&spot.time, time);
    } else {
        g2_spot_make_invalid(&spot);
        SetCurrentSpot(spot);
    }
    g2_camera_numbers out{};
    g2_search_g2_set_camera_list_interest(m_h, unsigned(ch), &list);
    return g2_search_g2_set_camera_list(m_h, unsigned(ch), &list, &spot, 1, &out) == 1;
}

// Adds to the set, unlike g2Search::OpenStreams: with 1 and 2 open, {3} leaves 1, 2 and 3 open.
bool g2Search_g2::OpenStreams(std::uint32_t time, const std::list<int> &cameras)
{
    {
        std::lock_guard<std::mutex> lock(m_setMutex);
        for (int c : cameras)
            m_cameras.insert(c);
    }
    return ApplySet(time, true);
}

bool g2Search_g2::OpenStream(std::uint32_t time, int camera)
{
    {
        std::lock_guard<std::mutex> lock(m_setMutex);
        m_cameras.insert(camera);
    }
    return ApplySet(time, true);
}

void g2Search_g2::CloseStream(int camera)
{
    EraseCamera(m_setMutex, m_cameras, camera);
    // The smaller set is sent without a position, so when connected the current spot is invalid
    // until the next frame.
    ApplySet(0, false);
}

// Looks at the channel, whereas OpenCameras gives the session's own set, which can hold cameras
// not sent yet.
bool g2Search_g2::IsStreamOpened(int camera)
{
    return G2CameraListed(m_h, m_channel, camera);
}

std::set<int> g2Search_g2::OpenCameras() const
{
    return PDICOMMON::LockedCopy(m_setMutex, m_cameras);
}

int g2Search_g2::PlayControl(int code, const g2_spot *spot)
{
    const int ch = m_channel;
    // Tested before the channel, so an unknown code gives the same value whether connected or not.
    if (code != 0 && code != 2 && code != 1000003)
        return code - 1000003;
    if (ch < 0)
        return 0;
    // Each case sends its own request and then the play control command with the same code; the
    // result returned is the command's.
    switch (code) {
    case 0: {
        g2_play_position position{-1, CurrentSpot()};
        g2_search_g2_request_pause(m_h, unsigned(ch), 1, &position);
        const int result = g2_search_g2_set_play_control_command(m_h, unsigned(ch), 0);
        m_playing = false;
        return result;
    }
    case 2: {
        m_playing = true;
        // Play starts from the current spot here, while g2Search passes an invalid one.
        g2_play_request request{2, {-1, CurrentSpot()}};
        g2_search_g2_request_play(m_h, unsigned(ch), &request);
        return g2_search_g2_set_play_control_command(m_h, unsigned(ch), 2);
    }
    default: {
        // Without a spot the move is still sent, with an invalid target; g2Search sends nothing
        // then.
        g2_spot target;
        if (spot)
            target = *spot;
        else
            g2_spot_make_invalid(&target);
        g2_search_g2_request_move_to_spot(m_h, unsigned(ch), &target, 6, 1);
        const int result = g2_search_g2_set_play_control_command(m_h, unsigned(ch), 1000003);
        m_playing = false;
        return result;
    }
    }
}

// Sends the camera set again without a position and does not wait. The listener hears of the range
// when a record-done event with a == 2 arrives.
void g2Search_g2::RequestRecordRange()
{
    ApplySet(0, false);
}

// Differs from RequestHourInfo only in the 0 that is 1 there; the record-done event brings the
// same number back in a, which selects the listener method.
void g2Search_g2::RequestMinuteInfo(const g2_time &from, const g2_time &to)
{
    const int ch = m_channel;
    if (ch >= 0)
        g2_search_g2_request_record_time_info_on_time(m_h, unsigned(ch), 0, 1, &from, &to, 512, 1, 0);
}

void g2Search_g2::RequestHourInfo(const g2_time &from, const g2_time &to)
{
    const int ch = m_channel;
    if (ch >= 0)
        g2_search_g2_request_record_time_info_on_time(m_h, unsigned(ch), 1, 1, &from, &to, 512, 1, 0);
}

intptr_t g2Search_g2::Dispatch(int index, intptr_t channel, intptr_t a, intptr_t b)
{
    return Reach(SearchG2ChannelTable(), index, channel, a, b, &g2Search_g2::Handle);
}

// Listener methods are called directly on the SDK's thread with the gate held, so further events
// of this session wait until they return.
intptr_t g2Search_g2::Handle(int index, intptr_t a, intptr_t b)
{
    switch (index) {
    case G2_WATCH_CB_CONNECTED:
        m_ready = false;
        m_movedToLast = false;
        // Cleared first: whoever hears of the connection finds it connected.
        ChangeState([this] { m_disconnected = false; });
        m_listener->OnConnected();
        return 1;
    case G2_WATCH_CB_DISCONNECTED: {
        const int ch = m_channel.exchange(-1);
        if (ch >= 0)
            SearchG2ChannelTable().Remove(unsigned(ch), m_gate);
        if (!m_closing)
            m_listener->OnDisconnected();
        // Set after the listener was told, so a waiting Disconnect normally returns only once that
        // call is over.
        ChangeState([this] { m_disconnected = true; });
        return 1;
    }
    case G2_SEARCH_G2_CB_RECORD_CHUNK:
        // Records come one at a time and are gathered, whatever their kind, until the done event
        // tells it.
        if (a)
            m_received.push_back(*reinterpret_cast<const g2_record_info *>(a));
        return 1;
    case G2_SEARCH_G2_CB_RECORD_DONE: {
        std::list<g2_record_info> records;
        // The swap leaves m_received empty for the next answer, also when a is a kind not handled
        // below.
        records.swap(m_received);
        if (a == 0) {
            m_listener->OnMinuteRecords(records);
        } else if (a == 1) {
            m_listener->OnHourRecords(records);
        } else if (a == 2) {
            const int ch = m_channel;
            // Once per connection, as the connected event resets the flag: a repeated range answer
            // does not move playback to the end again.
            if (!m_movedToLast && ch >= 0) {
                m_movedToLast = true;
                g2_search_g2_request_move_to_last(m_h, unsigned(ch));
                g2_search_g2_set_play_control_command(m_h, unsigned(ch), 1000003);
            }
            // Stored, then ready, then reported: whoever hears of the range
            // finds the session ready and the day map's dates in place.
            m_listener->OnDayRecords(records);
            m_ready = true;
            m_listener->OnRecordRangeKnown();
        }
        return 1;
    }
    case G2_SEARCH_G2_CB_FRAME:
        if (a && b) {
            SetCurrentSpot(*reinterpret_cast<const g2_spot *>(b));
            m_listener->OnPlaybackFrame(*reinterpret_cast<const g2_frame *>(a), *reinterpret_cast<const g2_spot *>(b),
                                        m_playing);
        }
        return 1;
    case G2_SEARCH_G2_CB_NOTICE:
        m_listener->OnCommandNotice(int(a));
        return 1;
    default:
        return 1;
    }
}

} // namespace devport5
