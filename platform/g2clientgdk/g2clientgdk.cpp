// The SDK's instances and connections on standalone asio: one io_context per
// instance with its worker threads (started by startup), one TCP connection
// per connect_ras on a strand of its own, so that one channel's callbacks
// come in the order the device sent them.
#include "g2clientgdk.h"
#include "g2clientgdk_test.h"
#include "g2wire.h"

#include <asio.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Two threads run each io_context, so callbacks of different channels can run at the same moment.
// A callback that blocks takes one of the two threads that serve all the channels of its instance.
constexpr int kThreadsPerInstance = 2;

// Leaked on purpose: SDK threads may still run while the process exits.
struct Registry {
    // Guards the three fields below. Instance::Startup takes it while it already holds the
    // instance's own mutex, so code that holds this one must not go on to lock an instance's
    // mutex, or the two could deadlock.
    std::mutex mutex;
    std::set<void *> instances;
    std::vector<std::string> log;
    int threads = 0;
};

Registry &Reg()
{
    // The language runs this initialiser once even if two threads get here together, so the first
    // call needs no lock of its own.
    static Registry *r = new Registry;
    return *r;
}

void Log(const std::string &line)
{
    Registry &r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.log.push_back(line);
}

const char *FamilyName(std::uint8_t family)
{
    switch (family) {
    case g2wire::Watch: return "g2_watch_";
    case g2wire::Search: return "g2_search_";
    case g2wire::SearchG2: return "g2_search_g2_";
    default: return "g2_device_info_";
    }
}

// Encodes each 16-bit unit on its own, in one to three bytes by its size. Unit 0x41 stays one
// byte; 0xE9 gives 0xC0 | 3 and 0x80 | 0x29, that is C3 A9; 0x20AC gives E2 82 AC.
std::string Utf8(const std::u16string &s)
{
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

class Instance;

// One channel's TCP link. Start, Send and Close may be called from any thread: they post their
// work to the strand, where the socket, the reader, the output queue and m_closed are touched
// without a lock. Each pending handler holds a shared_ptr to the connection, so the object
// outlives its slot in Instance until the last handler has run.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(Instance &instance, unsigned channel);
    void Start(asio::ip::tcp::endpoint endpoint, std::u16string user, std::u16string password);
    void Send(std::uint16_t type, g2wire::Bytes payload);
    // Ends the connection; the loss callback gets code once.
    void Close(int code);
    bool LoggedIn() const { return m_loggedIn.load(); }
    // What the channel's search state is as far as the client set it.
    std::atomic<std::uint32_t> searchMask{0};
    // Set by the client's play and pause requests and reset when a Stop message arrives. It is
    // this side's view of the playback and is not asked from the device.
    std::atomic<int> playSpeed{0};
    // Guards the two camera lists below, which are too large for an atomic and are copied whole in
    // both directions by the g2_search_g2 calls.
    std::mutex listMutex;
    g2_camera_numbers cameras{};
    g2_camera_numbers interest{};

    bool Product(g2_product_info *info)
    {
        // m_loggedIn is tested again under the lock that LoginOk holds while it fills m_product,
        // so a caller gets either the complete product record or false. The connection may also
        // have closed since the caller looked it up.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_loggedIn)
            return false;
        *info = m_product;
        return true;
    }

private:
    void Read();
    void Handle(std::uint16_t type, const g2wire::Bytes &payload);
    void HandleSearch(std::uint16_t type, const g2wire::Bytes &payload);
    void Write();
    void Fail(int code);

    Instance &m_instance;
    const unsigned m_channel;
    // Has to stay declared before m_socket: members are built in this order, and the socket is
    // constructed from the strand.
    asio::strand<asio::io_context::executor_type> m_strand;
    asio::ip::tcp::socket m_socket;
    g2wire::FrameReader m_reader;
    std::array<std::uint8_t, 64 * 1024> m_buffer;
    std::deque<g2wire::Bytes> m_out;
    // True while an async_write is under way. asio allows one such composed write on a socket at a
    // time, so Send then leaves its frame in m_out for the completion handler to pick up.
    bool m_writing = false;
    bool m_closed = false;  // on the strand
    std::u16string m_user;
    std::u16string m_password;
    // Atomic because callers' threads read it through LoggedIn while the strand sets it at login,
    // and because Close clears it from the caller's thread.
    std::atomic<bool> m_loggedIn{false};
    std::atomic<bool> m_closing{false};
    std::mutex m_mutex;
    g2_product_info m_product{};
    // A member and not a local, because the login callback gets its address. The address holds as
    // long as the connection does.
    g2_device_record m_record{};
};

// One handle of the C interface: an io_context with its threads, the callback table and the
// channel slots. A channel id is the index of its slot. Connections refer back to the instance by
// plain reference, so it has to outlive them.
class Instance {
public:
    explicit Instance(std::uint8_t family) : m_family(family)
    {
        // Until C++20 a default-constructed atomic holds no defined value, so without this loop
        // Call could jump through garbage for an index that was never registered.
        for (auto &c : m_callbacks)
            c.store(nullptr);
    }

    std::uint8_t Family() const { return m_family; }
    asio::io_context &Io() { return m_io; }

    // Takes effect once; a second call returns 0 and leaves the limit and the threads as they
    // were. Connect refuses to open channels until this has run.
    int Startup(int channels)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_started)
            return 0;
        m_started = true;
        // Keeps the limit between 1 and G2_MAX_CHANNELS, so the search for a free slot in Connect
        // stays inside m_connections. A request for 0 or -5 channels gives 1.
        m_limit = std::max(1, std::min(channels, G2_MAX_CHANNELS));
        // The guard must exist before the threads start: run() returns as soon as the context has
        // no work, and at this point there is no connection to supply any.
        m_work.emplace(asio::make_work_guard(m_io));
        for (int i = 0; i < kThreadsPerInstance; ++i)
            m_threads.emplace_back([this] { m_io.run(); });
        std::lock_guard<std::mutex> reg(Reg().mutex);
        Reg().threads += kThreadsPerInstance;
        return 1;
    }

    // Stops the threads and ends every connection.
    void Finalize()
    {
        // The connections are copied out under the lock and closed after it is released. The
        // copies also keep each connection alive if its own failure empties the slot in the
        // meantime.
        std::vector<std::shared_ptr<Connection>> open;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto &c : m_connections) {
                if (c)
                    open.push_back(c);
            }
        }
        for (auto &c : open)
            c->Close(G2_LOSS_LOCAL);
        // With the guard gone, run() returns once the posted Fail calls and the cancelled reads
        // and writes have finished. Resetting it after the Close calls lets the loss callbacks go
        // out before the workers end.
        m_work.reset();
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Swapped out so that the joins happen without m_mutex. The workers need that mutex in
            // Release while they end their connections, and joining them with it held would
            // deadlock.
            threads.swap(m_threads);
        }
        for (std::thread &t : threads) {
            if (t.get_id() == std::this_thread::get_id())
                t.detach();
            else
                t.join();
        }
        std::lock_guard<std::mutex> reg(Reg().mutex);
        Reg().threads -= int(threads.size());
    }

    // Stores fn for one event index and returns 0 for an index outside the table. The slots are
    // atomic, so a callback can be replaced while workers run; a null fn turns the event off.
    int Register(int index, g2_callback fn)
    {
        if (index < 0 || index >= G2_CALLBACK_COUNT)
            return 0;
        m_callbacks[std::size_t(index)].store(fn);
        return 1;
    }

    // Runs the client's callback on the calling thread and returns 0 if none is registered. index
    // is not checked here, so callers must pass a value below G2_CALLBACK_COUNT. Keep it free of
    // held locks at the call sites: callbacks may call back into the API, which takes the
    // registry, instance and connection mutexes.
    intptr_t Call(int index, unsigned channel, intptr_t a, intptr_t b)
    {
        const g2_callback fn = m_callbacks[std::size_t(index)].load();
        return fn ? fn(reinterpret_cast<intptr_t>(this), intptr_t(channel), a, b) : 0;
    }

    // Validates, resolves the address and reserves a slot, then leaves the TCP connect and the
    // login to the workers. A valid channel therefore means that the attempt has begun; a later
    // failure comes through the loss callback. That callback can run on a worker before this
    // method has returned the id.
    unsigned Connect(const g2_connect_info *info, int *error)
    {
        // error, when given, must have room for three ints. The first tells the stage: 1 no
        // connect info, 2 address not resolved, 3 not started, 4 no free channel. The second
        // carries the asio error code for stage 2 and is 0 otherwise.
        auto report = [error](int a, int b) {
            if (error) {
                error[0] = a;
                error[1] = b;
                error[2] = 0;
            }
        };
        report(0, 0);
        if (!info)
            return report(1, 0), G2_INVALID_CHANNEL;
        const std::string address = Utf8(g2wire::FieldText(info->address, 256));
        std::ostringstream line;
        line << FamilyName(m_family) << "connect_ras " << address << ':' << info->port << " user "
             << Utf8(g2wire::FieldText(info->user, 32));
        Log(line.str());
        asio::error_code ec;
        asio::ip::tcp::endpoint endpoint;
        // A numeric address is parsed directly. Otherwise ec is set and the name goes to the
        // resolver, which overwrites ec with its own result. That lookup is synchronous, so the
        // caller's thread waits for it. An empty address skips the lookup and ends as stage 2.
        const asio::ip::address ip = asio::ip::make_address(address, ec);
        if (!ec) {
            endpoint = asio::ip::tcp::endpoint(ip, info->port);
        } else if (!address.empty()) {
            asio::ip::tcp::resolver resolver(m_io);
            const auto results = resolver.resolve(address, std::to_string(info->port), ec);
            if (!ec && !results.empty())
                endpoint = *results.begin();
        }
        if (ec || address.empty())
            return report(2, ec.value()), G2_INVALID_CHANNEL;
        std::shared_ptr<Connection> connection;
        unsigned channel = G2_INVALID_CHANNEL;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_started)
                return report(3, 0), G2_INVALID_CHANNEL;
            // Takes the lowest free slot. With slots 0 and 2 in use the new channel is 1, so ids
            // are reused soon after a connection is released.
            for (int i = 0; i < m_limit; ++i) {
                if (!m_connections[std::size_t(i)]) {
                    channel = unsigned(i);
                    break;
                }
            }
            if (channel == G2_INVALID_CHANNEL)
                return report(4, 0), G2_INVALID_CHANNEL;
            connection = std::make_shared<Connection>(*this, channel);
            // The slot is filled under the same lock that found it empty, so two concurrent calls
            // cannot get one id. Start follows outside the lock; if Finalize closes the connection
            // in between, the posted start finds m_closed set and does nothing.
            m_connections[channel] = connection;
        }
        connection->Start(endpoint, g2wire::FieldText(info->user, 32), g2wire::FieldText(info->password, 198));
        return channel;
    }

    std::shared_ptr<Connection> Find(unsigned channel)
    {
        if (channel >= G2_MAX_CHANNELS)
            return nullptr;
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_connections[channel];
    }

    int OpenChannels()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (const auto &c : m_connections)
            n += c != nullptr;
        return n;
    }

    // Empties the slot only if it still holds this very connection, so a late release cannot
    // remove another connection that has the same id. The shared_ptr in the running handler keeps
    // the object alive past the reset.
    void Release(unsigned channel, const Connection *connection)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (channel < G2_MAX_CHANNELS && m_connections[channel].get() == connection)
            m_connections[channel].reset();
    }

private:
    const std::uint8_t m_family;
    // Declared before m_connections, so it is destroyed after them: the sockets inside the
    // connections need their io_context while they close.
    asio::io_context m_io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_work;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    bool m_started = false;
    int m_limit = G2_MAX_CHANNELS;
    std::array<std::shared_ptr<Connection>, G2_MAX_CHANNELS> m_connections;
    std::array<std::atomic<g2_callback>, G2_CALLBACK_COUNT> m_callbacks;
};

Connection::Connection(Instance &instance, unsigned channel)
    : m_instance(instance), m_channel(channel), m_strand(asio::make_strand(instance.Io())),
      m_socket(m_strand)
{
}

void Connection::Start(asio::ip::tcp::endpoint endpoint, std::u16string user, std::u16string password)
{
    // Stored before the post, which orders these writes ahead of anything the strand does with
    // them in Handle.
    m_user = std::move(user);
    m_password = std::move(password);
    auto self = shared_from_this();
    asio::post(m_strand, [self, endpoint] {
        if (self->m_closed)
            return;
        self->m_socket.async_connect(endpoint, asio::bind_executor(self->m_strand, [self](asio::error_code ec) {
            // Closing the socket completes a pending connect with an error. The loss was already
            // reported by Fail then, so the handler just leaves; Read and Write test m_closed for
            // the same reason.
            if (self->m_closed)
                return;
            if (ec)
                return self->Fail(G2_LOSS_CONNECT);
            asio::error_code ignored;
            self->m_socket.set_option(asio::ip::tcp::no_delay(true), ignored);
            self->Read();
        }));
    });
}

// Keeps one read outstanding: the handler starts the next one after it has used up what arrived.
// That is why m_buffer can be a single member and why messages are handled in the order of the
// stream.
void Connection::Read()
{
    auto self = shared_from_this();
    m_socket.async_read_some(asio::buffer(m_buffer),
                             asio::bind_executor(m_strand, [self](asio::error_code ec, std::size_t n) {
                                 if (self->m_closed)
                                     return;
                                 // The same socket error means different things to the client:
                                 // before the login is complete it counts as a failed connect,
                                 // afterwards as a dropped connection.
                                 if (ec)
                                     return self->Fail(self->m_loggedIn ? G2_LOSS_DROPPED : G2_LOSS_CONNECT);
                                 self->m_reader.Feed(self->m_buffer.data(), n);
                                 std::uint16_t type = 0;
                                 g2wire::Bytes payload;
                                 // TCP keeps no message borders, so one read may bring half a
                                 // frame or several. The loop takes out complete frames until the
                                 // reader needs more bytes; a framing error ends the connection,
                                 // as the start of the next frame is then unknown.
                                 for (;;) {
                                     const auto r = self->m_reader.Next(&type, &payload);
                                     if (r == g2wire::FrameReader::Need)
                                         break;
                                     if (r == g2wire::FrameReader::Error)
                                         return self->Fail(G2_LOSS_DROPPED);
                                     self->Handle(type, payload);
                                     // Handle may have called Fail, for instance on a refused
                                     // login. The frames still in the reader must then be dropped
                                     // and no new read started.
                                     if (self->m_closed)
                                         return;
                                 }
                                 self->Read();
                             }));
}

// Runs on the strand. The login goes Hello, our Login reply, then LoginOk or LoginRefused; a
// malformed Hello or LoginOk, or one that comes after the login, ends the connection. Later
// messages that do not decode are dropped and the connection stays up. Structures are passed to
// the callbacks by address and, except for m_record, live just for the duration of the call, so
// clients must copy what they keep.
void Connection::Handle(std::uint16_t type, const g2wire::Bytes &payload)
{
    const bool in = m_loggedIn;
    switch (type) {
    case g2wire::Hello: {
        std::uint8_t challenge[g2wire::kChallengeSize];
        std::uint8_t digest[g2wire::kDigestSize];
        if (in || !g2wire::DecodeHello(payload, challenge))
            return Fail(G2_LOSS_CONNECT);
        g2wire::LoginDigest(challenge, m_password, digest);
        // The characters are overwritten before the string is emptied, since clear by itself need
        // not touch them. The digest is what goes out in the Login message, not the password.
        m_password.assign(m_password.size(), u'\0');
        m_password.clear();
        Send(g2wire::Login, g2wire::EncodeLogin(m_instance.Family(), m_user, digest));
        return;
    }
    case g2wire::LoginOk: {
        g2_product_info info;
        g2_device_record record;
        if (in || !g2wire::DecodeLoginOk(payload, &info, &record))
            return Fail(G2_LOSS_CONNECT);
        {
            // Product, record and flag change together under the lock that Product takes. The
            // block ends before the callback below, because a client may ask for the product
            // information from inside it and would otherwise lock the same mutex twice.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_product = info;
            m_record = record;
            m_loggedIn = true;
        }
        m_instance.Call(0, m_channel, reinterpret_cast<intptr_t>(&m_record), 0);
        return;
    }
    case g2wire::LoginRefused:
        return Fail(G2_LOSS_REFUSED);
    default:
        break;
    }
    if (!in)
        return;  // nothing but the login before it is done
    if (m_instance.Family() != g2wire::Watch)
        return HandleSearch(type, payload);
    switch (type) {
    case g2wire::Frame: {
        g2_frame frame;
        if (g2wire::DecodeFrame(payload, &frame))
            m_instance.Call(G2_WATCH_CB_FRAME, m_channel, reinterpret_cast<intptr_t>(&frame), 0);
        break;
    }
    case g2wire::Event: {
        g2_event event;
        if (g2wire::DecodeEvent(payload, &event))
            m_instance.Call(G2_WATCH_CB_EVENT, m_channel, reinterpret_cast<intptr_t>(&event), 0);
        break;
    }
    case g2wire::Status: {
        auto status = std::make_unique<g2_device_status>();
        if (g2wire::DecodeStatus(payload, status.get()))
            m_instance.Call(G2_WATCH_CB_STATUS, m_channel, reinterpret_cast<intptr_t>(status.get()), 0);
        break;
    }
    case g2wire::PresetList: {
        auto list = std::make_unique<g2_ptz_preset_list>();
        std::uint16_t camera = 0;
        if (g2wire::DecodePresetList(payload, &camera, list.get()))
            m_instance.Call(G2_WATCH_CB_PRESET_LIST, m_channel, reinterpret_cast<intptr_t>(list.get()), camera);
        break;
    }
    case g2wire::PtzResult: {
        std::uint16_t camera = 0;
        std::int32_t code = 0;
        // Here the code itself travels in the first argument and not a pointer to it; the camera
        // is in the second.
        if (g2wire::DecodeCameraCode(payload, &camera, &code))
            m_instance.Call(G2_WATCH_CB_PTZ_RESULT, m_channel, code, camera);
        break;
    }
    default:
        break;  // a message this family does not know
    }
}

// Serves the search families with one switch. The g2 flag filters messages by family, so one that
// belongs to the other family is ignored without an error, just like an unknown type.
void Connection::HandleSearch(std::uint16_t type, const g2wire::Bytes &payload)
{
    const bool g2 = m_instance.Family() == g2wire::SearchG2;
    switch (type) {
    case g2wire::RecordDates: {
        auto dates = std::make_unique<g2_date_array>();
        if (!g2 && g2wire::DecodeDates(payload, dates.get()))
            m_instance.Call(G2_SEARCH_CB_RECORD_DATES, m_channel, reinterpret_cast<intptr_t>(dates.get()), 0);
        break;
    }
    case g2wire::Records: {
        std::vector<g2_record_info> records;
        // An empty list is still reported, with count 0. data() may be null then, so the client
        // has to go by the count.
        if (!g2 && g2wire::DecodeRecords(payload, &records))
            m_instance.Call(G2_SEARCH_CB_RECORDS, m_channel, reinterpret_cast<intptr_t>(records.data()),
                            intptr_t(records.size()));
        break;
    }
    case g2wire::TimeRanges: {
        std::vector<g2_time_range> ranges;
        if (!g2 && g2wire::DecodeRanges(payload, &ranges))
            m_instance.Call(G2_SEARCH_CB_TIME_RANGES, m_channel, reinterpret_cast<intptr_t>(ranges.data()),
                            intptr_t(ranges.size()));
        break;
    }
    case g2wire::PlaybackFrame: {
        g2_spot spot;
        g2_frame frame;
        // Both families receive this message but number their callbacks differently. The casts
        // give the two enumerators a common type for the conditional. The frame goes in the first
        // argument, its spot in the second.
        if (g2wire::DecodePlaybackFrame(payload, &spot, &frame))
            m_instance.Call(g2 ? int(G2_SEARCH_G2_CB_FRAME) : int(G2_SEARCH_CB_FRAME), m_channel,
                            reinterpret_cast<intptr_t>(&frame), reinterpret_cast<intptr_t>(&spot));
        break;
    }
    case g2wire::Stop:
        if (!g2) {
            // Reset before the callback, so a client that asks for the play speed inside it
            // already reads 0.
            playSpeed = 0;
            m_instance.Call(G2_SEARCH_CB_STOP, m_channel, 0, 0);
        }
        break;
    case g2wire::PlayStatus: {
        std::int32_t status = 0;
        if (!g2 && g2wire::DecodeCode(payload, &status))
            m_instance.Call(G2_SEARCH_CB_PLAY_STATUS, m_channel, status, 0);
        break;
    }
    case g2wire::RecordChunk: {
        // Kept on the heap because one record information block is 33816 bytes, a lot for a
        // worker's stack. It is freed when the callback has returned.
        auto record = std::make_unique<g2_record_info>();
        if (g2 && g2wire::DecodeRecord(payload, record.get()))
            m_instance.Call(G2_SEARCH_G2_CB_RECORD_CHUNK, m_channel, reinterpret_cast<intptr_t>(record.get()), 0);
        break;
    }
    case g2wire::RecordDone: {
        std::int32_t kind = 0;
        if (g2 && g2wire::DecodeCode(payload, &kind))
            m_instance.Call(G2_SEARCH_G2_CB_RECORD_DONE, m_channel, kind, 0);
        break;
    }
    case g2wire::Notice: {
        std::int32_t code = 0;
        if (g2 && g2wire::DecodeCode(payload, &code))
            m_instance.Call(G2_SEARCH_G2_CB_NOTICE, m_channel, code, 0);
        break;
    }
    default:
        break;
    }
}

// Frames the message on the caller's thread and queues it on the strand, so messages posted one
// after another go out in that order. It does not report delivery: if the connection has closed by
// the time the post runs, the message is dropped.
void Connection::Send(std::uint16_t type, g2wire::Bytes payload)
{
    auto self = shared_from_this();
    auto framed = std::make_shared<g2wire::Bytes>(g2wire::Framed(type, payload));
    asio::post(m_strand, [self, framed] {
        if (self->m_closed)
            return;
        self->m_out.push_back(std::move(*framed));
        if (!self->m_writing)
            self->Write();
    });
}

// Sends the front of m_out and calls itself from the completion handler until the queue is empty.
// The front element stays in place while it is being sent, as asio reads from it until completion;
// push_back on a deque does not move the existing elements.
void Connection::Write()
{
    if (m_out.empty()) {
        m_writing = false;
        return;
    }
    m_writing = true;
    auto self = shared_from_this();
    asio::async_write(m_socket, asio::buffer(m_out.front()),
                      asio::bind_executor(m_strand, [self](asio::error_code ec, std::size_t) {
                          if (self->m_closed)
                              return;
                          if (ec)
                              return self->Fail(G2_LOSS_DROPPED);
                          self->m_out.pop_front();
                          self->Write();
                      }));
}

void Connection::Close(int code)
{
    // The login flag is cleared here and not just in Fail, so requests on this channel are refused
    // as soon as Close returns, even before the strand gets to the posted Fail.
    m_closing = true;
    m_loggedIn = false;
    auto self = shared_from_this();
    asio::post(m_strand, [self, code] { self->Fail(code); });
}

// The one way a connection ends; must run on the strand. m_closed lets the first reason win: if
// the device drops the link just before a local Close, the client gets the drop code and the
// second call does nothing. Closing the socket also cancels the pending read or write, whose
// handlers then see m_closed.
void Connection::Fail(int code)
{
    if (m_closed)
        return;
    m_closed = true;
    m_loggedIn = false;
    asio::error_code ignored;
    m_socket.close(ignored);
    m_out.clear();
    // The id is freed only after the callback, so no new connection takes
    // it while its owner still looks it up.
    m_instance.Call(G2_WATCH_CB_DISCONNECTED, m_channel, code, 0);
    m_instance.Release(m_channel, this);
}

// Looks the handle up by address before it is used as an Instance, so null or a finalized handle
// gives null and is not dereferenced. The registry lock is released on return.
Instance *Get(G2_HANDLE h)
{
    Registry &r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.instances.count(h) ? static_cast<Instance *>(h) : nullptr;
}

G2_HANDLE Initialize(std::uint8_t family)
{
    auto *instance = new Instance(family);
    Registry &r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.instances.insert(instance);
    // Written to the log directly because the registry mutex is already held; Log would lock it a
    // second time.
    r.log.push_back(std::string(FamilyName(family)) + "initialize");
    return instance;
}

int Startup(G2_HANDLE h, int channels)
{
    Instance *i = Get(h);
    if (!i)
        return 0;
    Log(std::string(FamilyName(i->Family())) + "startup " + std::to_string(channels));
    return i->Startup(channels);
}

int Register(G2_HANDLE h, int index, g2_callback fn)
{
    Instance *i = Get(h);
    return i ? i->Register(index, fn) : 0;
}

unsigned Connect(G2_HANDLE h, const g2_connect_info *info, int *error)
{
    Instance *i = Get(h);
    if (!i) {
        // An unknown handle gives the same error values as missing connect info, since there is no
        // instance to fill them in.
        if (error)
            error[0] = 1, error[1] = 0, error[2] = 0;
        return G2_INVALID_CHANNEL;
    }
    return i->Connect(info, error);
}

int Disconnect(G2_HANDLE h, unsigned ch)
{
    Instance *i = Get(h);
    if (!i)
        return 0;
    Log(std::string(FamilyName(i->Family())) + "disconnect " + std::to_string(ch));
    auto c = i->Find(ch);
    if (!c)
        return 0;
    // The channel stays occupied until the strand has run the loss callback and Release. Success
    // here means that the close was requested, not that the id is free again.
    c->Close(G2_LOSS_LOCAL);
    return 1;
}

int Finalize(G2_HANDLE h)
{
    Instance *i = Get(h);
    if (!i)
        return 0;
    Log(std::string(FamilyName(i->Family())) + "finalize");
    {
        Registry &r = Reg();
        std::lock_guard<std::mutex> lock(r.mutex);
        // The handle is removed before the teardown. Loss callbacks that run during it find the
        // handle unknown if they call the API, and their calls return 0.
        r.instances.erase(h);
    }
    i->Finalize();
    delete i;
    return 1;
}

int Cleanup(G2_HANDLE h)
{
    Instance *i = Get(h);
    if (!i)
        return 0;
    Log(std::string(FamilyName(i->Family())) + "cleanup");
    return 1;
}

// A logged-in watch connection, or null.
std::shared_ptr<Connection> Watch(G2_HANDLE h, unsigned ch)
{
    Instance *i = Get(h);
    if (!i || i->Family() != g2wire::Watch)
        return nullptr;
    auto c = i->Find(ch);
    return c && c->LoggedIn() ? c : nullptr;
}

// A logged-in connection of the family, or null.
std::shared_ptr<Connection> Of(std::uint8_t family, G2_HANDLE h, unsigned ch)
{
    Instance *i = Get(h);
    if (!i || i->Family() != family)
        return nullptr;
    auto c = i->Find(ch);
    return c && c->LoggedIn() ? c : nullptr;
}

// Defined further down in another unnamed namespace block, which is the same namespace within one
// source file. The declaration lets the request helpers above it use the function.
std::int64_t Seconds(const g2_time *t);

// Adds four words in every case: the seconds, two position values and the valid flag. A null spot
// gives four zeros, so the words that follow keep their place in the request.
void AddSpot(std::vector<std::int64_t> &w, const g2_spot *spot)
{
    if (!spot) {
        w.insert(w.end(), {0, 0, 0, 0});
        return;
    }
    w.push_back(Seconds(&spot->time));
    w.push_back(spot->position[0]);
    w.push_back(spot->position[1]);
    w.push_back(spot->valid);
}

// Writes the count first and then that many cameras. Cameras 3 and 7 become 2, 3, 7; a null list
// becomes a single 0. The limit of 256 keeps a larger count from reading past what callers accept
// as a full list.
void AddList(std::vector<std::int64_t> &w, const g2_camera_numbers *list)
{
    const std::uint32_t n = list ? std::min<std::uint32_t>(list->count, 256) : 0;
    w.push_back(n);
    for (std::uint32_t i = 0; i < n; ++i)
        w.push_back(list->cameras[i]);
}

// Sends one search request and logs it; 1 when it went out.
int Request(std::uint8_t family, G2_HANDLE h, unsigned ch, std::uint16_t op, const std::vector<std::int64_t> &words)
{
    std::ostringstream line;
    line << FamilyName(family) << g2wire::OperationName(op) << ' ' << ch;
    for (std::int64_t w : words)
        line << ' ' << w;
    // Logged before the connection is looked up, so the call log also shows requests that are then
    // refused with 0.
    Log(line.str());
    auto c = Of(family, h, ch);
    if (!c)
        return 0;
    c->Send(g2wire::SearchRequest, g2wire::EncodeWords(op, words));
    return 1;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, which puts the leap day at the end: January and February
    // belong to the year before. For 1970-01-01 this gives y 1969, era 4, yoe 369, doy 306 and doe
    // 135080; 4 * 146097 + 135080 is 719468, so the result is 0. 2000-03-01 gives era 5 and doe 0,
    // hence 730485 - 719468 = 11017.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

} // namespace

extern "C" {

G2_HANDLE g2_watch_initialize(int) { return Initialize(g2wire::Watch); }
int g2_watch_startup(G2_HANDLE h, int channels, int) { return Startup(h, channels); }
int g2_watch_register_callback(G2_HANDLE h, int index, g2_callback fn) { return Register(h, index, fn); }
unsigned g2_watch_connect_ras(G2_HANDLE h, const g2_connect_info *info, int, int *error)
{
    return Connect(h, info, error);
}
int g2_watch_disconnect(G2_HANDLE h, unsigned ch) { return Disconnect(h, ch); }

// Gives 1 only between the completed login and the first sign of closing. A channel still
// connecting, one just disconnected and a handle of another family all give 0.
int g2_watch_is_connected(G2_HANDLE h, unsigned ch) { return Watch(h, ch) ? 1 : 0; }

int g2_watch_set_camera_list(G2_HANDLE h, unsigned ch, uint32_t mask, int)
{
    Log("g2_watch_set_camera_list " + std::to_string(ch) + " " + std::to_string(mask));
    auto c = Watch(h, ch);
    if (!c)
        return 0;
    c->Send(g2wire::CameraList, g2wire::EncodeU32(mask));
    return 1;
}

int g2_watch_request_device_status(G2_HANDLE h, unsigned ch)
{
    Log("g2_watch_request_device_status " + std::to_string(ch));
    auto c = Watch(h, ch);
    if (!c)
        return 0;
    c->Send(g2wire::StatusRequest, {});
    return 1;
}

int g2_watch_get_product_info(G2_HANDLE h, unsigned ch, g2_product_info *info)
{
    auto c = Watch(h, ch);
    return c && info && c->Product(info) ? 1 : 0;
}

int g2_watch_set_ptz_command(G2_HANDLE h, unsigned ch, int camera, const g2_ptz_command *command)
{
    // Tested before the log line, which reads from the command. Other refusals in this function
    // happen after logging and so leave a trace.
    if (!command)
        return 0;
    Log("g2_watch_set_ptz_command " + std::to_string(ch) + " " + std::to_string(camera) + " " +
        std::to_string(command->code) + " " + std::to_string(command->parameter));
    auto c = Watch(h, ch);
    // The camera travels as 16 bits, so values outside 0 to 65535 are refused; 65536 would
    // otherwise be cut down to camera 0.
    if (!c || camera < 0 || camera > 0xFFFF)
        return 0;
    c->Send(g2wire::PtzCommand, g2wire::EncodePtz(std::uint16_t(camera), *command));
    return 1;
}

int g2_watch_request_ptz_preset(G2_HANDLE h, unsigned ch, int camera)
{
    Log("g2_watch_request_ptz_preset " + std::to_string(ch) + " " + std::to_string(camera));
    auto c = Watch(h, ch);
    if (!c || camera < 0 || camera > 0xFFFF)
        return 0;
    c->Send(g2wire::PresetRequest, g2wire::EncodeU16(std::uint16_t(camera)));
    return 1;
}

int g2_watch_set_ptz_preset(G2_HANDLE h, unsigned ch, int camera, const g2_ptz_preset_list *list)
{
    Log("g2_watch_set_ptz_preset " + std::to_string(ch) + " " + std::to_string(camera));
    auto c = Watch(h, ch);
    if (!c || !list || camera < 0 || camera > 0xFFFF || (list->kind != 0 && list->kind != 1))
        return 0;
    // Encoded here: the caller's list may go once this returns.
    c->Send(g2wire::PresetSet, g2wire::EncodePresetList(std::uint16_t(camera), *list));
    return 1;
}

G2_HANDLE g2_search_initialize(int) { return Initialize(g2wire::Search); }
int g2_search_startup(G2_HANDLE h, int channels) { return Startup(h, channels); }
int g2_search_register_callback(G2_HANDLE h, int index, g2_callback fn) { return Register(h, index, fn); }
unsigned g2_search_connect_ras(G2_HANDLE h, const g2_connect_info *info, int, int *error)
{
    return Connect(h, info, error);
}
int g2_search_disconnect(G2_HANDLE h, unsigned ch) { return Disconnect(h, ch); }
int g2_search_cleanup(G2_HANDLE h) { return Cleanup(h); }

uint32_t g2_search_get_camera_list(G2_HANDLE h, unsigned ch)
{
    auto c = Of(g2wire::Search, h, ch);
    return c ? c->searchMask.load() : 0;
}

int g2_search_set_camera_list(G2_HANDLE h, unsigned ch, uint32_t mask)
{
    const int sent = Request(g2wire::Search, h, ch, g2wire::OpSetCameraList, {std::int64_t(mask)});
    // Looked up again, as Request returns only a result code. The mask is remembered only on a
    // connection that is still logged in; g2_search_get_camera_list answers from this value
    // without asking the device.
    if (auto c = Of(g2wire::Search, h, ch))
        c->searchMask = mask;
    return sent;
}

int g2_search_request_reload_current(G2_HANDLE h, unsigned ch, uint32_t mask, const uint8_t *)
{
    return Request(g2wire::Search, h, ch, g2wire::OpReloadCurrent, {std::int64_t(mask)});
}

int g2_search_request_playback(G2_HANDLE h, unsigned ch, int mode, const g2_spot *spot)
{
    std::vector<std::int64_t> w{mode};
    AddSpot(w, spot);
    const int sent = Request(g2wire::Search, h, ch, g2wire::OpPlayback, w);
    // Of the playback modes, 1 alone sets the remembered speed to 1. The others leave it as it
    // was, and a pause or a Stop message puts it back to 0.
    if (auto c = Of(g2wire::Search, h, ch); c && mode == 1)
        c->playSpeed = 1;
    return sent;
}

int g2_search_request_pause(G2_HANDLE h, unsigned ch, const g2_spot *spot)
{
    std::vector<std::int64_t> w;
    AddSpot(w, spot);
    const int sent = Request(g2wire::Search, h, ch, g2wire::OpPause, w);
    if (auto c = Of(g2wire::Search, h, ch))
        c->playSpeed = 0;
    return sent;
}

int g2_search_get_play_speed(G2_HANDLE h, unsigned ch)
{
    auto c = Of(g2wire::Search, h, ch);
    return c ? c->playSpeed.load() : 0;
}

int g2_search_request_record_date(G2_HANDLE h, unsigned ch)
{
    return Request(g2wire::Search, h, ch, g2wire::OpRecordDate, {});
}

int g2_search_request_record_time(G2_HANDLE h, unsigned ch, const g2_time *day)
{
    return Request(g2wire::Search, h, ch, g2wire::OpRecordTime, {Seconds(day)});
}

int g2_search_request_record_hour(G2_HANDLE h, unsigned ch, const g2_time_range *ranges, int count, int limit,
                                  int)
{
    // Sends at most 512 ranges and never a negative number. Count 3 with limit 2 sends 2; count
    // 600 with limit 1000 sends 512; null ranges send 0. The request holds the count and four
    // words per range, so 2 ranges make 9 words.
    const int n = ranges ? std::max(0, std::min({count, limit, 512})) : 0;
    std::vector<std::int64_t> w{n};
    for (int i = 0; i < n; ++i) {
        w.push_back(Seconds(&ranges[i].begin));
        w.push_back(Seconds(&ranges[i].end));
        w.push_back(ranges[i].camera);
        w.push_back(ranges[i].flags);
    }
    return Request(g2wire::Search, h, ch, g2wire::OpRecordHour, w);
}
int g2_search_finalize(G2_HANDLE h) { return Finalize(h); }

G2_HANDLE g2_search_g2_initialize(int) { return Initialize(g2wire::SearchG2); }
int g2_search_g2_startup(G2_HANDLE h, int channels) { return Startup(h, channels); }
int g2_search_g2_register_callback(G2_HANDLE h, int index, g2_callback fn) { return Register(h, index, fn); }
unsigned g2_search_g2_connect_ras(G2_HANDLE h, const g2_connect_info *info, int, int, int *error)
{
    return Connect(h, info, error);
}
int g2_search_g2_disconnect(G2_HANDLE h, unsigned ch) { return Disconnect(h, ch); }
int g2_search_g2_cleanup(G2_HANDLE h) { return Cleanup(h); }

// Returns the list that the client last set on this connection, kept locally, so no request goes
// out. The lock keeps the copy from mixing two lists when another thread sets one meanwhile.
int g2_search_g2_get_camera_list(G2_HANDLE h, unsigned ch, g2_camera_numbers *out)
{
    auto c = Of(g2wire::SearchG2, h, ch);
    if (!c || !out)
        return 0;
    std::lock_guard<std::mutex> lock(c->listMutex);
    *out = c->cameras;
    return 1;
}

int g2_search_g2_get_camera_list_interest(G2_HANDLE h, unsigned ch, g2_camera_numbers *out)
{
    auto c = Of(g2wire::SearchG2, h, ch);
    if (!c || !out)
        return 0;
    std::lock_guard<std::mutex> lock(c->listMutex);
    *out = c->interest;
    return 1;
}

int g2_search_g2_set_camera_list_interest(G2_HANDLE h, unsigned ch, const g2_camera_numbers *list)
{
    // A longer list is refused outright, before anything is logged, so the cut at 256 in AddList
    // does not shorten a list that comes through here.
    if (!list || list->count > 256)
        return 0;
    std::vector<std::int64_t> w;
    AddList(w, list);
    const int sent = Request(g2wire::SearchG2, h, ch, g2wire::OpG2Interest, w);
    if (auto c = Of(g2wire::SearchG2, h, ch)) {
        std::lock_guard<std::mutex> lock(c->listMutex);
        c->interest = *list;
    }
    return sent;
}

int g2_search_g2_set_camera_list(G2_HANDLE h, unsigned ch, const g2_camera_numbers *list, const g2_spot *spot,
                                 int flag, g2_camera_numbers *out)
{
    if (!list || list->count > 256)
        return 0;
    std::vector<std::int64_t> w{flag};
    AddSpot(w, spot);
    AddList(w, list);
    const int sent = Request(g2wire::SearchG2, h, ch, g2wire::OpG2CameraList, w);
    // The list is stored, and echoed to out, only while the connection is logged in. Otherwise out
    // keeps its old content, so callers should look at the return value before they use it.
    if (auto c = Of(g2wire::SearchG2, h, ch)) {
        std::lock_guard<std::mutex> lock(c->listMutex);
        c->cameras = *list;
        if (out)
            *out = *list;
    }
    return sent;
}

int g2_search_g2_request_play(G2_HANDLE h, unsigned ch, const g2_play_request *request)
{
    if (!request)
        return 0;
    // The words are the mode, the position value and then the four of AddSpot, six in all. The
    // order is part of the request and must not change on this side alone.
    std::vector<std::int64_t> w{request->mode, request->position.value};
    AddSpot(w, &request->position.spot);
    return Request(g2wire::SearchG2, h, ch, g2wire::OpG2Play, w);
}

int g2_search_g2_request_pause(G2_HANDLE h, unsigned ch, int flag, const g2_play_position *position)
{
    if (!position)
        return 0;
    std::vector<std::int64_t> w{flag, position->value};
    AddSpot(w, &position->spot);
    return Request(g2wire::SearchG2, h, ch, g2wire::OpG2Pause, w);
}

int g2_search_g2_request_move_to_spot(G2_HANDLE h, unsigned ch, const g2_spot *spot, int mode, int flag)
{
    std::vector<std::int64_t> w{mode, flag};
    AddSpot(w, spot);
    return Request(g2wire::SearchG2, h, ch, g2wire::OpG2MoveToSpot, w);
}

int g2_search_g2_request_move_to_last(G2_HANDLE h, unsigned ch)
{
    return Request(g2wire::SearchG2, h, ch, g2wire::OpG2MoveToLast, {});
}

int g2_search_g2_set_play_control_command(G2_HANDLE h, unsigned ch, int command)
{
    return Request(g2wire::SearchG2, h, ch, g2wire::OpG2PlayControl, {command});
}

int g2_search_g2_request_record_time_info_on_time(G2_HANDLE h, unsigned ch, int kind, int a, const g2_time *from,
                                                  const g2_time *to, int limit, int b, int c)
{
    return Request(g2wire::SearchG2, h, ch, g2wire::OpG2RecordInfo,
                   {kind, a, Seconds(from), Seconds(to), limit, b, c});
}
int g2_search_g2_finalize(G2_HANDLE h) { return Finalize(h); }

G2_HANDLE g2_device_info_initialize(int) { return Initialize(g2wire::DeviceInfo); }
int g2_device_info_startup(G2_HANDLE h, int channels) { return Startup(h, channels); }
int g2_device_info_register_callback(G2_HANDLE h, int index, g2_callback fn) { return Register(h, index, fn); }
unsigned g2_device_info_connect_ras(G2_HANDLE h, const g2_connect_info *info, int, int *error)
{
    return Connect(h, info, error);
}
int g2_device_info_disconnect(G2_HANDLE h, unsigned ch) { return Disconnect(h, ch); }
int g2_device_info_cleanup(G2_HANDLE h) { return Cleanup(h); }
int g2_device_info_finalize(G2_HANDLE h) { return Finalize(h); }

int64_t g2_time_to_time32_t(const g2_time *t)
{
    return Seconds(t);
}

} // extern "C"

namespace {

std::int64_t Seconds(const g2_time *t)
{
    // Null, an unset valid flag and a month or day out of range all give 0, the same number as
    // 1970-01-01 00:00:00. A caller that must tell them apart has to check valid first.
    if (!t || !t->valid || t->month < 1 || t->month > 12 || t->day < 1 || t->day > 31)
        return 0;
    // The date part is 64-bit, which carries the whole sum past the 32-bit limit of 2038. The
    // fields are taken as they stand, with no time zone applied.
    return DaysFromCivil(t->year, t->month, t->day) * 86400 + t->hour * 3600 + t->minute * 60 + t->second;
}

} // namespace

extern "C" {

// Stores the elements without a range check and marks the time valid. Seconds tests month and day
// later, when the time is converted.
void g2_time_from_elements(g2_time *t, int year, int month, int day, int hour, int minute, int second)
{
    if (!t)
        return;
    t->year = uint16_t(year);
    t->month = uint8_t(month);
    t->day = uint8_t(day);
    t->hour = uint8_t(hour);
    t->minute = uint8_t(minute);
    t->second = uint8_t(second);
    t->valid = 1;
}

// The reverse of DaysFromCivil. Day 11016 gives z 730484, era 4 and doe 146096, then yoe 399, doy
// 365, mp 11, d 29 and m 2, so the date is 2000-02-29. The input is unsigned, so dates before 1970
// do not occur and era needs no adjustment for negative values.
void g2_time_from_uint32(g2_time *t, uint32_t seconds)
{
    if (!t)
        return;
    const std::int64_t days = seconds / 86400;
    const unsigned rest = seconds % 86400;
    // Civil date from days since 1970.
    const std::int64_t z = days + 719468;
    const std::int64_t era = z / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // The extra terms take out the leap days before the division. For doe 146096, the last day of
    // an era, (146096 - 100 + 4 - 1) / 365 is 399; a plain division by 365 would give 400, one
    // year too far.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted with the year before, so the year goes up by one for them.
    const std::int64_t y = std::int64_t(yoe) + era * 400 + (m <= 2);
    g2_time_from_elements(t, int(y), int(m), int(d), int(rest / 3600), int(rest / 60 % 60), int(rest % 60));
}

// The getters do not look at valid: they return the stored field, and 0 for a null pointer. After
// g2_time_make_invalid each of them returns 0.
int g2_time_get_year(const g2_time *t) { return t ? t->year : 0; }
int g2_time_get_month(const g2_time *t) { return t ? t->month : 0; }
int g2_time_get_day(const g2_time *t) { return t ? t->day : 0; }
int g2_time_get_hour(const g2_time *t) { return t ? t->hour : 0; }
int g2_time_get_minute(const g2_time *t) { return t ? t->minute : 0; }
int g2_time_get_second(const g2_time *t) { return t ? t->second : 0; }

void g2_time_to_elements(const g2_time *t, int *year, int *month, int *day, int *hour, int *minute, int *second)
{
    if (!t)
        return;
    // Each output may be null if the caller does not need it. With a null time, none of the
    // outputs is written.
    if (year) *year = t->year;
    if (month) *month = t->month;
    if (day) *day = t->day;
    if (hour) *hour = t->hour;
    if (minute) *minute = t->minute;
    if (second) *second = t->second;
}

void g2_time_make_invalid(g2_time *t)
{
    // Zeroing the whole structure also clears valid, which is what Seconds and g2_spot_is_valid
    // test.
    if (t)
        std::memset(t, 0, sizeof *t);
}

void g2_spot_make_invalid(g2_spot *s)
{
    if (s)
        std::memset(s, 0, sizeof *s);
}

// The spot's own flag and that of its time must both be set; a spot marked valid around an invalid
// time does not count.
int g2_spot_is_valid(const g2_spot *s) { return s && s->valid && s->time.valid ? 1 : 0; }

// Returns the length of the whole log without the final zero, even if out got less. A caller can
// pass null first to learn the size and then give a buffer one byte larger. The text is copied
// under the lock and handed out after it.
int g2_test_call_log(char *out, int size)
{
    Registry &r = Reg();
    std::string all;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        for (const std::string &line : r.log)
            all += line + '\n';
    }
    if (out && size > 0) {
        // One byte is kept for the terminating zero. With size 10 and a log of 50 characters, 9
        // are copied and 50 is returned.
        const std::size_t n = std::min(all.size(), std::size_t(size - 1));
        std::memcpy(out, all.data(), n);
        out[n] = 0;
    }
    return int(all.size());
}

void g2_test_call_log_clear(void)
{
    Registry &r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.log.clear();
}

int g2_test_instance_count(void)
{
    Registry &r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    return int(r.instances.size());
}

int g2_test_open_channels(G2_HANDLE h)
{
    Instance *i = Get(h);
    return i ? i->OpenChannels() : 0;
}

// Counts the worker threads over all instances: Startup adds its two and Instance::Finalize takes
// them off again after the joins.
int g2_test_thread_count(void)
{
    Registry &r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.threads;
}

} // extern "C"

// Pins the layout of structures shared with the client, so a changed field or packing setting
// stops the build. The offsets also agree with the lengths Connect reads, in 16-bit units: (536 -
// 24) / 2 is 256 for the address, (600 - 536) / 2 is 32 for the user and (996 - 600) / 2 is 198
// for the password.
static_assert(sizeof(g2_connect_info) == 23804, "connection record");
static_assert(offsetof(g2_connect_info, address) == 24, "address");
static_assert(offsetof(g2_connect_info, user) == 536, "user");
static_assert(offsetof(g2_connect_info, password) == 600, "password");
static_assert(offsetof(g2_connect_info, port) == 996, "port");
static_assert(offsetof(g2_connect_info, search_port) == 998, "search port");
static_assert(offsetof(g2_device_record, flag) == 589, "device flag");
static_assert(offsetof(g2_device_record, protocol) == 688, "protocol word");
static_assert(sizeof(g2_preset_entry) == 68, "preset entry");
static_assert(sizeof(g2_time_range) == 24, "time range");
static_assert(sizeof(g2_record_info) == 33816, "record information");
