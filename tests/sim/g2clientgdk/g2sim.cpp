/*
 * Runs a small TCP device on a loopback port, served by one io thread. Each accepted connection
 * becomes a Session, which sends a challenge, checks the login digest made from it, and from then
 * on logs and answers requests or plays back the recording. The sessions and the session set
 * belong to the io thread, so calls that send or drop are posted there. The log, counters,
 * presets, status and recording are shared with the test's threads under m_mutex. The Wait
 * functions sleep on m_changed, which is notified after a change has been stored and the lock
 * released.
 */
#include "g2sim.h"

#include <array>
#include <chrono>
#include <deque>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace {

std::string Utf8(const std::u16string &s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

} // namespace

// One client connection. Its members are used on the io thread alone and need no lock. The
// simulator's set and the `self` captured by each pending handler keep it alive, so erasing it
// from the set inside a handler does not free it there.
class G2DeviceSim::Session : public std::enable_shared_from_this<Session> {
public:
    Session(G2DeviceSim &sim, asio::ip::tcp::socket socket) : m_sim(sim), m_socket(std::move(socket)) {}

    // Must run after make_shared has finished, because Read and Write call shared_from_this. The
    // challenge is filled before the hello goes out, since the login check later uses the same
    // bytes.
    void Start()
    {
        std::random_device random;
        for (auto &b : m_challenge)
            b = std::uint8_t(random());
        Send(g2wire::Hello, g2wire::EncodeHello(m_challenge));
        Read();
    }

    // Appends a frame to m_out and starts a write only if none is under way, because two
    // async_write operations on one socket must not overlap. Three calls in a row start one write;
    // its handler sends the other two in order.
    void Send(std::uint16_t type, const g2wire::Bytes &payload)
    {
        if (!m_socket.is_open())
            return;
        // Has to be read before the push: afterwards the queue is never empty and no write would
        // start.
        const bool idle = m_out.empty();
        m_out.push_back(g2wire::Framed(type, payload));
        {
            // The bytes count as sent once queued, not once written. Because this takes m_mutex, a
            // caller must not hold it.
            std::lock_guard<std::mutex> lock(m_sim.m_mutex);
            m_sim.m_sent.insert(m_sim.m_sent.end(), m_out.back().begin(), m_out.back().end());
        }
        if (idle)
            Write();
    }

    // Shares the queue with Send, so these bytes cannot land inside another frame. They go out
    // without framing and are not added to m_sent.
    void SendRaw(const g2wire::Bytes &bytes)
    {
        const bool idle = m_out.empty();
        m_out.push_back(bytes);
        if (idle)
            Write();
    }

    bool LoggedIn() const { return m_in; }

    // Closing cancels the pending read and write. Their handlers then arrive with an error and
    // call End again, which m_ended turns into a no-op.
    void Close()
    {
        asio::error_code ignored;
        m_socket.close(ignored);
        End();
    }

private:
    void Write()
    {
        auto self = shared_from_this();
        // The front element stays queued until the write completes, so the buffer remains valid.
        // Appending to a deque does not move its existing elements.
        asio::async_write(m_socket, asio::buffer(m_out.front()), [self](asio::error_code ec, std::size_t) {
            if (ec)
                return self->End();
            self->m_out.pop_front();
            if (!self->m_out.empty())
                self->Write();
        });
    }

    void Read()
    {
        auto self = shared_from_this();
        m_socket.async_read_some(asio::buffer(m_buffer), [self](asio::error_code ec, std::size_t n) {
            if (ec)
                return self->End();
            self->m_reader.Feed(self->m_buffer.data(), n);
            std::uint16_t type = 0;
            g2wire::Bytes payload;
            // One read can bring part of a frame or several frames, so frames are taken until the
            // reader needs more bytes. Only then is the next read started.
            for (;;) {
                const auto r = self->m_reader.Next(&type, &payload);
                if (r == g2wire::FrameReader::Need)
                    break;
                if (r == g2wire::FrameReader::Error) {
                    self->m_sim.Record("bad frame");
                    // Returns without starting another read: after a framing error the connection
                    // is ended, not resynchronised.
                    return self->Close();
                }
                self->Handle(type, payload);
            }
            self->Read();
        });
    }

    // Takes one whole frame. A login is handled ahead of the m_in check; any other type before a
    // successful login is only logged and gets no answer.
    void Handle(std::uint16_t type, const g2wire::Bytes &p)
    {
        if (type == g2wire::Login) {
            std::uint8_t family = 0;
            std::u16string user;
            std::uint8_t digest[g2wire::kDigestSize];
            std::uint8_t want[g2wire::kDigestSize];
            if (!g2wire::DecodeLogin(p, &family, &user, digest))
                return m_sim.Record("bad login");
            // The expected digest is rebuilt from this session's own challenge and the configured
            // password, then compared together with the user name.
            g2wire::LoginDigest(m_challenge, m_sim.m_options.password, want);
            const bool ok = user == m_sim.m_options.user && std::memcmp(digest, want, sizeof want) == 0;
            m_sim.Record("login " + Utf8(user) + (ok ? " ok" : " refused") + " family " + std::to_string(family));
            // The connection stays open after a refusal, so the client can try again against the
            // same challenge.
            if (!ok)
                return Send(g2wire::LoginRefused, g2wire::EncodeCode(1));
            m_in = true;
            m_family = family;
            {
                // The "login ... ok" line is logged before this count rises, so a test that needs
                // the session counted should use WaitLoggedIn. A broadcast made as soon as that
                // returns is posted behind this handler and therefore still follows LoginOk.
                std::lock_guard<std::mutex> lock(m_sim.m_mutex);
                ++m_sim.m_loggedIn;
            }
            m_sim.m_changed.notify_all();
            Send(g2wire::LoginOk, g2wire::EncodeLoginOk(m_sim.m_options.model, m_sim.m_options.record));
            // A recorder tells a search client its record dates unasked.
            if (family == g2wire::Search && Rec())
                Answer(g2wire::OpRecordDate, {});
            return;
        }
        if (!m_in)
            return m_sim.Record("before login " + std::to_string(type));
        switch (type) {
        case g2wire::CameraList: {
            std::uint32_t mask = 0;
            if (g2wire::DecodeU32(p, &mask))
                m_sim.Record("camera_list " + std::to_string(mask));
            break;
        }
        case g2wire::StatusRequest: {
            m_sim.Record("status_request");
            g2_device_status status;
            {
                // Only the copy is made under the lock. Send locks m_mutex itself, and std::mutex
                // is not recursive, so sending from inside this block would deadlock.
                std::lock_guard<std::mutex> lock(m_sim.m_mutex);
                status = m_sim.m_status;
            }
            Send(g2wire::Status, g2wire::EncodeStatus(status));
            break;
        }
        case g2wire::PtzCommand: {
            std::uint16_t camera = 0;
            g2_ptz_command c;
            if (g2wire::DecodePtz(p, &camera, &c))
                m_sim.Record("ptz " + std::to_string(camera) + " " + std::to_string(c.code) + " " +
                             std::to_string(c.parameter));
            break;
        }
        case g2wire::PresetRequest: {
            std::uint16_t camera = 0;
            if (!g2wire::DecodeU16(p, &camera))
                break;
            m_sim.Record("preset_request " + std::to_string(camera));
            std::unique_ptr<g2_ptz_preset_list> list;
            {
                std::lock_guard<std::mutex> lock(m_sim.m_mutex);
                // Stays null until SetPresetList has been called; the request is then logged but
                // not answered.
                if (m_sim.m_presets)
                    list = std::make_unique<g2_ptz_preset_list>(*m_sim.m_presets);
            }
            if (list)
                Send(g2wire::PresetList, g2wire::EncodePresetList(camera, *list));
            break;
        }
        case g2wire::PresetSet: {
            auto list = std::make_unique<g2_ptz_preset_list>();
            std::uint16_t camera = 0;
            if (!g2wire::DecodePresetList(p, &camera, list.get()))
                return m_sim.Record("bad preset_set");
            {
                std::lock_guard<std::mutex> lock(m_sim.m_mutex);
                m_sim.m_stored = std::move(list);
                m_sim.m_storedCamera = camera;
            }
            // Comes after the block because Record locks m_mutex again. Its notify is also what
            // wakes WaitStoredPresets, so the list must already be stored.
            m_sim.Record("preset_set " + std::to_string(camera));
            break;
        }
        case g2wire::SearchRequest: {
            std::uint16_t op = 0;
            std::vector<std::int64_t> words;
            const char *name = nullptr;
            // The name is looked up only if the words decode, and an operation without a name is
            // treated like a malformed request.
            if (!g2wire::DecodeWords(p, &op, &words) || !(name = g2wire::OperationName(op)))
                return m_sim.Record("bad search request");
            std::string line = name;
            for (std::int64_t w : words)
                line += ' ' + std::to_string(w);
            m_sim.Record(line);
            Answer(op, words);
            break;
        }
        default:
            m_sim.Record("unknown " + std::to_string(type));
        }
    }

    // Hands out a share of an immutable recording. SetRecording replaces the pointer and not the
    // object, so a playback under way finishes with the recording it began with.
    std::shared_ptr<const Recording> Rec() const
    {
        std::lock_guard<std::mutex> lock(m_sim.m_mutex);
        return m_sim.m_recording;
    }

    static std::int64_t Seconds(const g2_time &t) { return g2_time_to_time32_t(&t); }

    void SendRecords(const std::vector<g2_record_info> &records, std::int32_t kind)
    {
        // With no records the client still receives RecordDone, which carries the kind of list
        // that ended.
        for (const auto &r : records)
            Send(g2wire::RecordChunk, g2wire::EncodeRecord(r));
        Send(g2wire::RecordDone, g2wire::EncodeCode(kind));
    }

    // The recorder's side of a search request.
    void Answer(std::uint16_t op, const std::vector<std::int64_t> &w)
    {
        // Without a recording no search operation is answered, pause and play included; the
        // request is still in the log.
        const auto rec = Rec();
        if (!rec)
            return;
        switch (op) {
        case g2wire::OpRecordDate: {
            auto dates = std::make_unique<g2_date_array>();
            // At most 366 dates go out: of 400 the first 366 are sent and the rest left out.
            dates->count = std::uint32_t(std::min<std::size_t>(rec->dates.size(), 366));
            for (std::uint32_t i = 0; i < dates->count; ++i)
                dates->dates[i] = rec->dates[i];
            Send(g2wire::RecordDates, g2wire::EncodeDates(*dates));
            break;
        }
        case g2wire::OpRecordTime: {
            if (w.empty())
                break;
            // Rounds down to midnight: 90000 gives 86400, so ranges beginning from 86400 up to but
            // not including 172800 match. A range that began the day before and runs past midnight
            // is not included.
            const std::int64_t day = w[0] - w[0] % 86400;
            std::vector<g2_time_range> ranges;
            for (const auto &r : rec->ranges) {
                const std::int64_t b = Seconds(r.begin);
                if (b >= day && b < day + 86400)
                    ranges.push_back(r);
            }
            Send(g2wire::TimeRanges, g2wire::EncodeRanges(ranges.data(), ranges.size()));
            break;
        }
        case g2wire::OpRecordHour:
            Send(g2wire::Records, g2wire::EncodeRecords(rec->minutes));
            break;
        case g2wire::OpG2CameraList:
            SendRecords(rec->days, 2);
            break;
        // The first word picks the list, 0 for minutes and 1 for hours. Any other value, or no
        // words, gets no answer.
        case g2wire::OpG2RecordInfo:
            if (!w.empty() && w[0] == 0)
                SendRecords(rec->minutes, 0);
            else if (!w.empty() && w[0] == 1)
                SendRecords(rec->hours, 1);
            break;
        case g2wire::OpPlayback:  // mode, spot seconds, two position words, valid
            // Mode 110 only moves the spot, and only when the valid word is set; mode 1 plays from
            // the spot set earlier.
            if (w.size() == 5 && w[0] == 110 && w[4])
                m_from = w[1];
            else if (w.size() == 5 && w[0] == 1)
                Play();
            break;
        case g2wire::OpG2MoveToSpot:  // mode, flag, spot
            if (w.size() == 6 && w[5])
                m_from = w[2];
            break;
        case g2wire::OpG2MoveToLast:
            if (!rec->units.empty())
                m_from = Seconds(rec->start) + std::int64_t(rec->units.size() - 1) / std::max(rec->fps, 1);
            // Whole seconds: 100 units at 25 fps give 99 / 25 = 3, so the spot is start + 3. Play
            // turns that into unit 75 and then steps back to a key frame.
            break;
        case g2wire::OpG2PlayControl:
            if (!w.empty() && w[0] == 1000003)
                Send(g2wire::Notice, g2wire::EncodeCode(1000003));
            else if (!w.empty() && w[0] == 2)
                Play();
            else if (!w.empty() && w[0] == 0)
                Halt();
            break;
        case g2wire::OpPause:
            Halt();
            break;
        default:
            break;
        }
    }

    // Stops playing; the stop answer of the search family, notice 3000001 of
    // search_g2.
    void Halt()
    {
        m_playing = false;
        // Makes any PlayNext already posted or waiting on a timer return at its first check, so
        // nothing has to be cancelled. The stop answer goes out even when nothing was playing.
        ++m_generation;
        if (m_family == g2wire::SearchG2)
            Send(g2wire::Notice, g2wire::EncodeCode(3000001));
        else
            Send(g2wire::Stop, {});
    }

    // Plays from the spot; a play while playing starts again there.
    void Play()
    {
        const auto rec = Rec();
        if (!rec || rec->units.empty())
            return;
        m_playing = true;
        if (m_family == g2wire::Search)
            Send(g2wire::PlayStatus, g2wire::EncodeCode(1));
        const int fps = std::max(rec->fps, 1);
        // The first unit at or after the spot.
        std::size_t next = 0;
        // With the spot 3 s after start at 25 fps this is unit 75. A spot at or before the start
        // leaves 0, and one beyond the end is held at units.size().
        if (m_from > Seconds(rec->start))
            next = std::min(std::size_t((m_from - Seconds(rec->start)) * fps), rec->units.size());
        // From the key frame before the spot, as a recorder plays.
        while (next > 0 && (next == rec->units.size() || !rec->units[next].key))
            --next;
        // The new generation also ends an earlier chain of PlayNext calls, so two playbacks never
        // interleave on one session.
        PlayNext(rec, next, ++m_generation);
    }

    // One unit per turn of the io loop, so that a pause or a stop that
    // arrives meanwhile ends it.
    void PlayNext(std::shared_ptr<const Recording> rec, std::size_t i, int generation)
    {
        if (generation != m_generation || !m_socket.is_open())
            return;
        // Reaching the end gives the same answer as Halt. m_from is left as it was, so another
        // play starts from the same spot.
        if (i >= rec->units.size()) {
            m_playing = false;
            if (m_family == g2wire::SearchG2)
                Send(g2wire::Notice, g2wire::EncodeCode(3000001));
            else
                Send(g2wire::Stop, {});
            return;
        }
        const int fps = std::max(rec->fps, 1);
        // Time comes from the index: unit 30 at 25 fps is 1200 ms, which gives a frame time of
        // start + 1 s and a second position word of 1200.
        const std::int64_t ms = std::int64_t(i) * 1000 / fps;
        g2_frame f{};
        f.camera = rec->camera;
        f.codec = rec->codec;
        f.type = rec->units[i].key ? G2_FRAME_KEY : G2_FRAME_OTHER;
        f.width = 320;
        f.height = 240;
        g2_time_from_uint32(&f.time, std::uint32_t(Seconds(rec->start) + ms / 1000));
        f.data = rec->units[i].data.data();
        f.length = std::uint32_t(rec->units[i].data.size());
        g2_spot spot{};
        spot.time = f.time;
        spot.position[0] = std::uint32_t(rec->value);
        spot.position[1] = std::uint32_t(ms);
        spot.valid = 1;
        Send(g2wire::PlaybackFrame, g2wire::EncodePlaybackFrame(spot, f));
        {
            std::lock_guard<std::mutex> lock(m_sim.m_mutex);
            // Counts over all sessions and is not reset by SetRecording, so a test should compare
            // against an earlier value.
            ++m_sim.m_played;
        }
        m_sim.m_changed.notify_all();
        auto self = shared_from_this();
        // Posting, instead of calling directly, lets handlers already waiting run between units
        // and keeps the stack from growing with the recording's length.
        if (!rec->paced)
            return asio::post(m_socket.get_executor(), [self, rec, i, generation] { self->PlayNext(rec, i + 1, generation); });
        auto timer = std::make_shared<asio::steady_timer>(m_socket.get_executor(), std::chrono::milliseconds(1000 / fps));
        // The handler holds the timer, because destroying it would cancel the wait. At 25 fps the
        // wait is 40 ms.
        timer->async_wait([self, rec, i, generation, timer](asio::error_code ec) {
            if (!ec)
                self->PlayNext(rec, i + 1, generation);
        });
    }

    void End()
    {
        // Read errors, write errors and Close all lead here, often more than once for one session.
        // The flag keeps m_loggedIn from being decremented twice.
        if (m_ended)
            return;
        m_ended = true;
        if (m_in) {
            std::lock_guard<std::mutex> lock(m_sim.m_mutex);
            --m_sim.m_loggedIn;
        }
        m_sim.m_changed.notify_all();
        // Changes m_sessions, so code that closes sessions in a loop must walk a copy of the set.
        m_sim.m_sessions.erase(shared_from_this());
    }

    G2DeviceSim &m_sim;
    asio::ip::tcp::socket m_socket;
    g2wire::FrameReader m_reader;
    std::array<std::uint8_t, 16384> m_buffer;
    // The front element is the one being written; an empty queue means no write is under way.
    std::deque<g2wire::Bytes> m_out;
    std::uint8_t m_challenge[g2wire::kChallengeSize];
    bool m_in = false;
    bool m_ended = false;
    // Taken from the accepted login; decides whether the end of playback is told by Stop or by a
    // notice.
    std::uint8_t m_family = 0;
    std::int64_t m_from = 0;  // the spot playback starts at, seconds
    bool m_playing = false;
    int m_generation = 0;
};

G2DeviceSim::G2DeviceSim(Options options)
    : m_options(std::move(options)),
      m_acceptor(m_io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0))
{
    m_port = m_acceptor.local_endpoint().port();
    // An accept must be pending before the thread starts, since io_context::run returns at once
    // when it has no work.
    Accept();
    m_thread = std::thread([this] { m_io.run(); });
}

G2DeviceSim::~G2DeviceSim()
{
    // Sockets and sessions are closed on the io thread that uses them. The stop makes run return
    // even if handlers remain, and the join ensures the thread is gone before the members are
    // destroyed.
    asio::post(m_io, [this] {
        asio::error_code ignored;
        m_acceptor.close(ignored);
        auto sessions = m_sessions;
        for (auto &s : sessions)
            s->Close();
        m_io.stop();
    });
    m_thread.join();
}

// Each accepted connection starts the next accept. An error, such as the acceptor being closed,
// ends the chain.
void G2DeviceSim::Accept()
{
    m_acceptor.async_accept([this](asio::error_code ec, asio::ip::tcp::socket socket) {
        if (ec)
            return;
        auto session = std::make_shared<Session>(*this, std::move(socket));
        m_sessions.insert(session);
        session->Start();
        Accept();
    });
}

void G2DeviceSim::Record(const std::string &line)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.push_back(line);
    }
    m_changed.notify_all();
}

std::vector<std::string> G2DeviceSim::Log() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

void G2DeviceSim::ClearLog()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.clear();
}

// The predicate runs with m_mutex held, so it must not call Log or any other locking method here.
// It is tested before the first sleep, so a line already logged returns at once; false means the
// time ran out.
bool G2DeviceSim::WaitLog(const std::function<bool(const std::vector<std::string> &)> &pred, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pred(m_log); });
}

bool G2DeviceSim::WaitLine(const std::string &line, int timeoutMs) const
{
    // Matches a whole line exactly, including lines from before the call; ClearLog first when a
    // repeated request has to be told apart.
    return WaitLog([&](const std::vector<std::string> &log) {
        for (const auto &l : log) {
            if (l == line)
                return true;
        }
        return false;
    }, timeoutMs);
}

int G2DeviceSim::LoggedIn() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_loggedIn;
}

bool G2DeviceSim::WaitLoggedIn(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Waits for exactly this number, so 0 waits until every logged-in session has ended.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_loggedIn == count; });
}

void G2DeviceSim::SetStatus(const g2_device_status &status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_status = status;
}

void G2DeviceSim::SetPresetList(const g2_ptz_preset_list &list)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_presets = std::make_unique<g2_ptz_preset_list>(list);
}

bool G2DeviceSim::LastStoredPresets(g2_ptz_preset_list *list, std::uint16_t *camera) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_stored)
        return false;
    *list = *m_stored;
    *camera = m_storedCamera;
    return true;
}

bool G2DeviceSim::WaitStoredPresets(int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The stored list is not cleared once read, so after the first preset_set this returns true
    // immediately.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return bool(m_stored); });
}

// Returns before anything is sent. The payload is captured by value, and sessions not logged in
// when the posted handler runs are skipped.
void G2DeviceSim::Broadcast(std::uint16_t type, const g2wire::Bytes &payload)
{
    asio::post(m_io, [this, type, payload] {
        for (auto &s : m_sessions) {
            if (s->LoggedIn())
                s->Send(type, payload);
        }
    });
}

// Encoding happens in the caller's thread before the post, so the frame's data need only last for
// this call.
void G2DeviceSim::SendFrame(const g2_frame &frame) { Broadcast(g2wire::Frame, g2wire::EncodeFrame(frame)); }
void G2DeviceSim::SendEvent(const g2_event &event) { Broadcast(g2wire::Event, g2wire::EncodeEvent(event)); }
void G2DeviceSim::SendStatus(const g2_device_status &status)
{
    Broadcast(g2wire::Status, g2wire::EncodeStatus(status));
}
void G2DeviceSim::SendPresetList(std::uint16_t camera, const g2_ptz_preset_list &list)
{
    Broadcast(g2wire::PresetList, g2wire::EncodePresetList(camera, list));
}
void G2DeviceSim::SendPtzResult(std::uint16_t camera, std::int32_t code)
{
    Broadcast(g2wire::PtzResult, g2wire::EncodeCameraCode(camera, code));
}

void G2DeviceSim::SendRecordDates(const g2_date_array &dates)
{
    Broadcast(g2wire::RecordDates, g2wire::EncodeDates(dates));
}
void G2DeviceSim::SendRecords(const std::vector<g2_record_info> &records)
{
    Broadcast(g2wire::Records, g2wire::EncodeRecords(records));
}
void G2DeviceSim::SendTimeRanges(const std::vector<g2_time_range> &ranges)
{
    Broadcast(g2wire::TimeRanges, g2wire::EncodeRanges(ranges.data(), ranges.size()));
}
void G2DeviceSim::SendPlaybackFrame(const g2_spot &spot, const g2_frame &frame)
{
    Broadcast(g2wire::PlaybackFrame, g2wire::EncodePlaybackFrame(spot, frame));
}
void G2DeviceSim::SendStop() { Broadcast(g2wire::Stop, {}); }
void G2DeviceSim::SendRecordChunk(const g2_record_info &record)
{
    Broadcast(g2wire::RecordChunk, g2wire::EncodeRecord(record));
}
void G2DeviceSim::SendRecordDone(std::int32_t kind) { Broadcast(g2wire::RecordDone, g2wire::EncodeCode(kind)); }
void G2DeviceSim::SendNotice(std::int32_t code) { Broadcast(g2wire::Notice, g2wire::EncodeCode(code)); }

void G2DeviceSim::SendRaw(const g2wire::Bytes &bytes)
{
    asio::post(m_io, [this, bytes] {
        for (auto &s : m_sessions) {
            if (s->LoggedIn())
                s->SendRaw(bytes);
        }
    });
}

void G2DeviceSim::DropAll()
{
    asio::post(m_io, [this] {
        // Logged before the sessions close. The acceptor stays open, so clients can connect again.
        Record("drop");
        auto sessions = m_sessions;
        for (auto &s : sessions)
            s->Close();
    });
}

g2wire::Bytes G2DeviceSim::SentBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent;
}

g2wire::Bytes G2DeviceSim::ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives empty bytes, from which CutUnits makes no units.
    return g2wire::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<G2DeviceSim::Unit> G2DeviceSim::CutUnits(const g2wire::Bytes &s, bool hevc)
{
    // NAL units by their start codes.
    std::vector<std::pair<std::size_t, std::size_t>> nals;  // begin (with start code), end
    std::size_t i = 0;
    std::size_t begin = std::size_t(-1);
    // Written as a sum because s.size() - 3 would wrap round for input shorter than three bytes.
    while (i + 3 <= s.size()) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            // A zero ahead of the three-byte start code belongs to it: in 00 00 00 01 65 the match
            // is at 1 and the NAL begins at 0.
            const std::size_t start = (i > 0 && s[i - 1] == 0) ? i - 1 : i;
            if (begin != std::size_t(-1))
                nals.emplace_back(begin, start);
            begin = start;
            i += 3;
        } else {
            ++i;
        }
    }
    if (begin != std::size_t(-1))
        nals.emplace_back(begin, s.size());

    std::vector<Unit> units;
    Unit current;
    bool hasVcl = false;
    for (const auto &n : nals) {
        std::size_t h = n.first;
        while (h < n.second && s[h] == 0)
            ++h;
        ++h;  // the 1 of the start code
        // Skips a NAL with nothing after its header, because the byte following the header is read
        // below.
        if (h + (hevc ? 2 : 1) >= n.second)
            continue;
        // For example 0x65 & 0x1f is 5, an H.264 IDR slice, and 0x26 >> 1 is 19, an HEVC IDR
        // slice.
        const int type = hevc ? (s[h] >> 1) & 0x3f : s[h] & 0x1f;
        const bool vcl = hevc ? type < 32 : (type >= 1 && type <= 5);
        // The top bit after the header is set on the first slice of a picture: in H.264 a first
        // macroblock number of 0 is coded as a single 1 bit, and HEVC has a flag there.
        const bool first = vcl && (s[h + (hevc ? 2 : 1)] & 0x80);
        // Once a picture is present, a non-slice NAL or another first slice starts a new unit.
        // SPS, PPS, IDR, P, P gives three units, the parameter sets joined to the IDR, while
        // further slices of one picture stay together.
        if (hasVcl && (!vcl || first)) {
            units.push_back(std::move(current));
            current = Unit();
            hasVcl = false;
        }
        current.data.insert(current.data.end(), s.begin() + std::ptrdiff_t(n.first), s.begin() + std::ptrdiff_t(n.second));
        if (vcl) {
            hasVcl = true;
            if (hevc ? (type >= 16 && type <= 21) : type == 5)
                current.key = true;
        }
    }
    // Parameter sets at the end with no picture after them are dropped.
    if (hasVcl)
        units.push_back(std::move(current));
    return units;
}

void G2DeviceSim::SetRecording(const Recording &recording)
{
    // Copied before the lock is taken, so the io thread is not held up while a large capture is
    // duplicated.
    auto copy = std::make_shared<const Recording>(recording);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recording = std::move(copy);
}

int G2DeviceSim::PlayedFrames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_played;
}
