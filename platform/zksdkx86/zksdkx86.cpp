// The SDK stand-in: devices on asio, six framed TCP connections each
// (zksdkx86.h describes the protocol), callbacks on the SDK's threads.
#include "zksdkx86.h"
#include "zkwire.h"

#include <asio.hpp>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

// C linkage keeps the names unmangled for lookup by name, and the attribute exports them even in a
// build that hides symbols by default.
#define ZK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using asio::ip::tcp;
using Strand = asio::strand<asio::io_context::executor_type>;

// For a device socket this covers name resolution, connect and the answer to the hello; for a
// Lookup, the whole exchange.
constexpr auto kConnectTimeout = std::chrono::seconds(10);
// Limit per socket, 16 MiB or 16777216 bytes, over all frames that Send accepted and that are not
// yet written.
constexpr std::size_t kMaxQueued = 16u << 20;

// Calls of the exports, for the tests' inspection export.
struct Counters {
    // Guards both the counts and lastCreateKeys, since exports may be called from several threads.
    std::mutex mutex;
    std::map<std::string, int> counts;
    std::string lastCreateKeys;
    void Count(const char *name)
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++counts[name];
    }
};
Counters &Calls()
{
    static Counters *c = new Counters;  // outlives every SDK thread
    return *c;
}

struct Device;

// One framed TCP connection of a device. Except for the atomics, its changing state belongs to
// m_strand, and the public methods post their work there. Pending handlers hold a shared pointer
// to the socket, so it must be created by make_shared. The device owns its sockets while they
// refer back weakly, which avoids a cycle.
class Socket : public std::enable_shared_from_this<Socket> {
public:
    // Idle lasts until Start, Connecting until the peer accepts the hello, then Up. Fail leads to
    // Down, from which a later Send can go back to Connecting.
    enum State { Idle, Connecting, Up, Down };

    Socket(asio::io_context &io, std::weak_ptr<Device> device, int kind)
        : m_strand(asio::make_strand(io)), m_socket(m_strand), m_resolver(m_strand), m_timer(m_strand),
          m_device(std::move(device)), m_kind(kind)
    {
    }

    int Kind() const { return m_kind; }
    State CurrentState() const { return State(m_state.load()); }

    // Connects to host:port and greets with the hello pairs.
    void Start(const std::string &host, const std::string &port, zkwire::Pairs hello);
    // Fails the socket before it connected (a name-service lookup failed).
    void FailBeforeStart(const std::string &why)
    {
        // Leaves the socket Down without a target, so that Send refuses frames from then on.
        asio::post(m_strand, [self = shared_from_this(), why] { self->Fail(why); });
    }
    // False when the socket never had a peer or its queue is full. A lost
    // socket connects again for the request, which waits for the hello.
    bool Send(std::vector<unsigned char> frame);
    // Closes without a notification (the device was deleted).
    void Close()
    {
        // m_silent is set before Fail so that no notification goes out. It also stops frames
        // posted later from opening the connection again, even if the socket was Down already.
        asio::post(m_strand, [self = shared_from_this()] {
            self->m_silent = true;
            self->Fail("deleted");
        });
    }

private:
    void Open();
    void Connected();
    void Read();
    void Write();
    void OnFrame(const zkwire::Frame &frame);
    void Fail(const std::string &why);

    Strand m_strand;
    tcp::socket m_socket;
    tcp::resolver m_resolver;
    asio::steady_timer m_timer;
    std::weak_ptr<Device> m_device;
    const int m_kind;
    // Atomic because Send and CurrentState read it on the caller's thread, outside the strand.
    std::atomic<int> m_state{Idle};
    std::atomic<bool> m_haveTarget{false};  // set once Start gave host and port
    std::string m_host, m_port;
    // One per connection attempt: completions of an earlier one are stale.
    unsigned m_attempt = 0;
    // Bytes are added by Send on the caller's thread and taken off when a frame is written or
    // dropped.
    std::atomic<std::size_t> m_queuedBytes{0};
    bool m_greeted = false;
    bool m_silent = false;
    // True while a write is pending; a second async_write on the same socket could interleave its
    // bytes with the first.
    bool m_writing = false;
    // Kept as a member because every new connection sends it again and the asynchronous write
    // needs the buffer to stay alive.
    std::vector<unsigned char> m_hello;
    std::deque<std::vector<unsigned char>> m_queue;  // being written
    std::deque<std::vector<unsigned char>> m_held;   // until the peer answered the hello
    zkwire::FrameReader m_reader;
    std::array<unsigned char, 16384> m_in{};
};

// The parameters, sockets and callbacks of one device. Fields above the mutex are filled in before
// CreateDevice publishes the device and then read without a lock; those below it are shared
// between callers and SDK threads and need the mutex.
struct Device : public std::enable_shared_from_this<Device> {
    asio::io_context *io = nullptr;
    int handle = -1;
    int kind = 0;
    std::string connectionId;
    std::string address, port;        // the device (kind 2) or the relay (kind 7)
    std::string nsAddress, nsPort, nsId;
    std::string peerId, peerSuffix;
    // Indexed by socket kind, the number that SocketForCommand returns and the hello sends as
    // SOCKET_TYPE.
    std::array<std::shared_ptr<Socket>, kZkSocketCount> sockets;

    std::mutex mutex;
    ZkResponseFunction response;
    ZkNotifyFunction onConnect, onDisconnect;
    std::string sessionId;
    // Set once by DeleteDevice and never cleared; from then on no callback is picked up or stored.
    bool deleted = false;
    bool started = false;

    std::string SessionId()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return sessionId;
    }
    // Copies the callback under the lock but calls it without, so that it may use exports that
    // lock the same device. It runs on the socket's strand, so a slow callback holds up that
    // socket's traffic.
    void Notify(bool up, int socketKind, const std::string &error)
    {
        ZkNotifyFunction fn;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (deleted)
                return;
            fn = up ? onConnect : onDisconnect;
        }
        if (!fn)
            return;
        zkwire::Pairs pairs{{"SOCKET_TYPE", std::to_string(socketKind)}};
        if (!up)
            pairs.emplace_back("ERROR_STR", error);
        // The record is a local, so the pointer given to the callback is valid only during the
        // call.
        zkwire::RecordHolder rec(pairs);
        fn(&rec.record);
    }
    // Follows the same copy-then-call pattern as Notify. Frames that arrive while no response
    // function is set are dropped.
    void Respond(const zkwire::Frame &frame)
    {
        ZkResponseFunction fn;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (deleted)
                return;
            fn = response;
        }
        if (!fn)
            return;
        if (!frame.block.empty() && !zkwire::IsWholeReply(frame.block))
            return;  // a block whose length field disagrees is never handed on
        zkwire::RecordHolder rec(frame.pairs);
        std::vector<unsigned char> block = frame.block;  // the callback may write to it
        // A reply without a block is passed on as null. The block's memory ends with this call, so
        // a callback must copy what it wants to keep.
        fn(&rec.record, block.empty() ? nullptr : block.data());
    }
    void StartOnce();
    void LookUpThenConnect();
    void ConnectAll(const std::string &host, const std::string &port);
};

// Only an Idle socket starts. A second Start, or one that comes after the device was deleted, does
// nothing.
void Socket::Start(const std::string &host, const std::string &port, zkwire::Pairs hello)
{
    asio::post(m_strand, [self = shared_from_this(), host, port, hello = std::move(hello)]() mutable {
        if (self->m_state.load() != Idle)
            return;
        self->m_host = host;
        self->m_port = port;
        self->m_hello = zkwire::Encode(hello, nullptr, 0);
        // From here on a lost connection can be opened again by Send.
        self->m_haveTarget = true;
        self->Open();
    });
}

// Begins a connection attempt, both the first one and each reconnect, and resets all
// per-connection state. Runs on the strand.
void Socket::Open()
{
    // Handlers remember this number and compare it when they run, so a late completion of an old
    // connection cannot disturb the new one.
    const unsigned attempt = ++m_attempt;
    m_state = Connecting;
    m_greeted = false;
    m_writing = false;
    // A fresh reader drops any partial frame of the previous connection, which would otherwise be
    // joined to the new stream.
    m_reader = zkwire::FrameReader();
    m_socket = tcp::socket(m_strand);
    m_timer.expires_after(kConnectTimeout);
    m_timer.async_wait([self = shared_from_this(), attempt](const asio::error_code &ec) {
        // Cancelling cannot recall a handler that is already queued, so the attempt and the
        // greeting are checked again here.
        if (!ec && attempt == self->m_attempt && !self->m_greeted)
            self->Fail("connection timed out");
    });
    m_resolver.async_resolve(m_host, m_port, [self = shared_from_this(), attempt](const asio::error_code &ec,
                                                                                tcp::resolver::results_type r) {
        if (attempt != self->m_attempt || self->m_state.load() != Connecting)
            return;
        if (ec)
            return self->Fail(ec.message());
        asio::async_connect(self->m_socket, r, [self, attempt](const asio::error_code &ec2, const tcp::endpoint &) {
            if (attempt != self->m_attempt || self->m_state.load() != Connecting)
                return;
            if (ec2)
                return self->Fail(ec2.message());
            self->Connected();
        });
    });
}

void Socket::Connected()
{
    asio::error_code ignored;
    // Sends small command frames at once instead of letting TCP gather them. A failure here costs
    // only latency and is ignored.
    m_socket.set_option(tcp::no_delay(true), ignored);
    // Only the hello goes out until the peer answered it.
    asio::async_write(m_socket, asio::buffer(m_hello),
                      [self = shared_from_this(), attempt = m_attempt](const asio::error_code &ec, std::size_t) {
                          if (ec && attempt == self->m_attempt && self->m_state.load() != Down)
                              self->Fail(ec.message());
                      });
    // Reading starts without waiting for the hello to be written, since the peer's answer arrives
    // through Read.
    Read();
}

// True means accepted, not delivered: if the connection fails before the frame is written, Fail
// drops it. Frames for an Idle or Connecting socket are accepted too and wait in m_held.
bool Socket::Send(std::vector<unsigned char> frame)
{
    if (m_state.load() == Down && !m_haveTarget.load())
        return false;
    const std::size_t size = frame.size();
    // fetch_add returns the old total, so size is added again to compare the new one. Reserving
    // first keeps two callers from both passing on the same old total. With 16777000 bytes queued,
    // a frame of 300 makes 16777300, is refused, and its 300 are taken back.
    if (m_queuedBytes.fetch_add(size) + size > kMaxQueued) {
        m_queuedBytes -= size;
        return false;
    }
    asio::post(m_strand, [self = shared_from_this(), frame = std::move(frame)]() mutable {
        // The state may have changed since the check on the caller's thread, so it is decided
        // again on the strand.
        if (self->m_state.load() == Down) {
            if (self->m_silent || !self->m_haveTarget.load()) {
                self->m_queuedBytes -= frame.size();
                return;
            }
            // Open clears m_greeted, so this frame goes into m_held just below and is sent after
            // the new hello.
            self->Open();
        }
        if (!self->m_greeted) {
            self->m_held.push_back(std::move(frame));
            return;
        }
        self->m_queue.push_back(std::move(frame));
        self->Write();
    });
    return true;
}

// Starts the next write if one is possible and none is running. Each completion calls it again
// until the queue is empty.
void Socket::Write()
{
    if (m_writing || !m_greeted || m_queue.empty() || m_state.load() == Down)
        return;
    m_writing = true;
    // The buffer refers to the front element, which therefore stays queued until the handler runs.
    // Adding to the end of a deque does not move it.
    asio::async_write(m_socket, asio::buffer(m_queue.front()),
                      [self = shared_from_this(), attempt = m_attempt](const asio::error_code &ec, std::size_t) {
                          // An old connection's completion must not clear the new one's m_writing
                          // or remove a frame from its queue.
                          if (attempt != self->m_attempt)
                              return;
                          self->m_writing = false;
                          // Fail has already emptied the queue and corrected the byte count, so
                          // there is no front left to remove.
                          if (self->m_state.load() == Down)
                              return;
                          if (ec)
                              return self->Fail(ec.message());
                          self->m_queuedBytes -= self->m_queue.front().size();
                          self->m_queue.pop_front();
                          self->Write();
                      });
}

// Keeps one read outstanding. The next starts only after all frames at hand were processed, so
// m_in is never overwritten while in use and slow callbacks slow down the peer.
void Socket::Read()
{
    m_socket.async_read_some(asio::buffer(m_in), [self = shared_from_this(), attempt = m_attempt](const asio::error_code &ec,
                                                                                               std::size_t n) {
        if (attempt != self->m_attempt || self->m_state.load() == Down)
            return;
        if (ec)
            return self->Fail(ec == asio::error::eof ? std::string("connection closed by the device") : ec.message());
        self->m_reader.Feed(self->m_in.data(), n);
        zkwire::Frame frame;
        // One read may bring several frames or just part of one; the reader keeps the rest for the
        // next round.
        for (;;) {
            const zkwire::FrameReader::Status st = self->m_reader.Next(&frame);
            if (st == zkwire::FrameReader::Broken)
                return self->Fail(self->m_reader.Error());
            if (st == zkwire::FrameReader::NeedMore)
                break;
            self->OnFrame(frame);
            // OnFrame can fail the socket, for instance on a refused hello; what is left in the
            // reader is then not processed.
            if (self->m_state.load() == Down)
                return;
        }
        self->Read();
    });
}

// The first frame of each connection has to be the hello's answer with RESULT "SUCCESSED". Later
// frames go to the device as responses.
void Socket::OnFrame(const zkwire::Frame &frame)
{
    std::shared_ptr<Device> device = m_device.lock();
    if (!m_greeted) {
        const std::string *result = frame.Find("RESULT");
        if (!result || *result != "SUCCESSED")
            return Fail(result ? "refused: " + *result : std::string("refused"));
        m_greeted = true;
        m_timer.cancel();
        m_state = Up;
        // Held frames move over in the order they were sent, ahead of anything the connect
        // callback may send, because such a frame is posted and runs later.
        while (!m_held.empty()) {
            m_queue.push_back(std::move(m_held.front()));
            m_held.pop_front();
        }
        Write();
        if (device)
            device->Notify(true, m_kind, std::string());
        return;
    }
    if (device)
        device->Respond(frame);
}

// Takes the socket down from any state: it stops pending work, drops unsent frames and reports the
// reason once. Runs on the strand.
void Socket::Fail(const std::string &why)
{
    // Several handlers may report the same break; the exchange lets only the first one continue,
    // so there is one notification per connection.
    const int was = m_state.exchange(Down);
    if (was == Down)
        return;
    asio::error_code ignored;
    m_timer.cancel();
    m_resolver.cancel();
    m_socket.shutdown(tcp::socket::shutdown_both, ignored);
    m_socket.close(ignored);
    // Frames still being posted keep their count: the socket may open again.
    for (const auto *frames : {&m_queue, &m_held})
        for (const auto &f : *frames)
            m_queuedBytes -= f.size();
    m_queue.clear();
    m_held.clear();
    if (m_silent)
        return;
    if (std::shared_ptr<Device> device = m_device.lock())
        device->Notify(false, m_kind, why);
}

// Called after each notification is set; does nothing until both are there. Testing and setting
// started under one lock keeps two threads from both starting the device.
void Device::StartOnce()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (started || deleted || !onConnect || !onDisconnect)
            return;
        started = true;
    }
    if (kind == 8)
        LookUpThenConnect();
    else
        ConnectAll(address, port);
}

// Reached with the device's address for kind 2, the relay's for kind 7 and the looked-up one for
// kind 8. CONNECTION is the same on all sockets of a device, while SOCKET_TYPE tells them apart.
void Device::ConnectAll(const std::string &host, const std::string &hostPort)
{
    for (const auto &s : sockets) {
        zkwire::Pairs hello{{"SOCKET_TYPE", std::to_string(s->Kind())}, {"CONNECTION", connectionId}};
        if (kind == 7) {
            hello.emplace_back("P2P_PEER_ID", peerId);
            hello.emplace_back("P2P_SUFFIX", peerSuffix);
        }
        s->Start(host, hostPort, hello);
    }
}

// One exchange with the name service on a connection of its own.
class Lookup : public std::enable_shared_from_this<Lookup> {
public:
    Lookup(asio::io_context &io, std::shared_ptr<Device> device)
        : m_strand(asio::make_strand(io)), m_socket(m_strand), m_resolver(m_strand), m_timer(m_strand),
          m_device(std::move(device))
    {
    }
    // Resolves, connects, asks and reads in a chain on the strand, with one timer over all of it.
    // Every branch ends in Finish.
    void Run()
    {
        asio::post(m_strand, [self = shared_from_this()] {
            self->m_timer.expires_after(kConnectTimeout);
            self->m_timer.async_wait([self](const asio::error_code &ec) {
                if (!ec)
                    self->Finish("name service timed out");
            });
            self->m_resolver.async_resolve(self->m_device->nsAddress, self->m_device->nsPort,
                                           [self](const asio::error_code &ec, tcp::resolver::results_type r) {
                                               if (ec)
                                                   return self->Finish(ec.message());
                                               asio::async_connect(self->m_socket, r,
                                                                   [self](const asio::error_code &ec2, const tcp::endpoint &) {
                                                                       if (ec2)
                                                                           return self->Finish(ec2.message());
                                                                       self->Ask();
                                                                   });
                                           });
        });
    }

private:
    void Ask()
    {
        // A member, not a local, because the buffer must live until the asynchronous write
        // completes.
        m_out = zkwire::Encode({{"DVRNS_ID", m_device->nsId}}, nullptr, 0);
        asio::async_write(m_socket, asio::buffer(m_out), [self = shared_from_this()](const asio::error_code &ec, std::size_t) {
            if (ec)
                return self->Finish(ec.message());
            self->Read();
        });
    }
    void Read()
    {
        m_socket.async_read_some(asio::buffer(m_in), [self = shared_from_this()](const asio::error_code &ec, std::size_t n) {
            if (self->m_done)
                return;
            if (ec)
                return self->Finish("name service closed: " + ec.message());
            self->m_reader.Feed(self->m_in.data(), n);
            zkwire::Frame f;
            const auto st = self->m_reader.Next(&f);
            // The answer may arrive in pieces; reading goes on until one whole frame is there.
            if (st == zkwire::FrameReader::NeedMore)
                return self->Read();
            if (st == zkwire::FrameReader::Broken)
                return self->Finish(self->m_reader.Error());
            const std::string *result = f.Find("RESULT");
            const std::string *address = f.Find("ADDRESS");
            const std::string *port = f.Find("PORT");
            if (!result || *result != "SUCCESSED" || !address || !port || address->empty())
                return self->Finish("name service: " + (result ? *result : std::string("no answer")));
            self->Finish(std::string(), *address, *port);
        });
    }
    // Settles the lookup once: the timer and an answer may both be queued, and m_done lets the
    // first win. Closing the socket completes the pending operations, whose handlers hold the last
    // references to this object.
    void Finish(const std::string &error, const std::string &address = {}, const std::string &port = {})
    {
        if (m_done)
            return;
        m_done = true;
        asio::error_code ignored;
        m_timer.cancel();
        m_resolver.cancel();
        m_socket.close(ignored);
        if (error.empty()) {
            // If the device was deleted in the meantime, its sockets are already Down and Start
            // leaves them alone.
            m_device->ConnectAll(address, port);
        } else {
            // Each socket fails separately, so the caller gets one disconnect notification per
            // socket, as with a failed connection.
            for (const auto &s : m_device->sockets)
                s->FailBeforeStart(error);
        }
    }

    Strand m_strand;
    tcp::socket m_socket;
    tcp::resolver m_resolver;
    asio::steady_timer m_timer;
    // A strong reference keeps the device alive until the lookup ends. No cycle arises, as the
    // device does not hold the lookup.
    std::shared_ptr<Device> m_device;
    bool m_done = false;
    std::vector<unsigned char> m_out;
    zkwire::FrameReader m_reader;
    std::array<unsigned char, 4096> m_in{};
};

void Device::LookUpThenConnect()
{
    std::make_shared<Lookup>(*io, shared_from_this())->Run();
}

// One SDK instance: the event loop, its worker threads and its devices. mutex guards devices,
// nextHandle and type; runMutex guards running.
struct Sdk {
    asio::io_context io;
    // Without this guard io.run() would return as soon as no operation is pending, and the workers
    // would end before the first device exists.
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    std::mutex mutex;
    std::map<int, std::shared_ptr<Device>> devices;
    // Device handles count up from 0 and are not reused, so a stale handle cannot reach a newer
    // device.
    int nextHandle = 0;
    int type = 0;
    // Worker threads still in io.run().
    std::mutex runMutex;
    std::condition_variable runCv;
    int running = 0;
    std::vector<std::thread> threads;
};

std::mutex g_sdkMutex;
std::vector<Sdk *> *g_sdks = new std::vector<Sdk *>;  // handle - 1 -> SDK; never released

// SDK handles start at 1: handle 1 is index 0. Zero, negative and too large handles give null.
Sdk *FindSdk(int handle)
{
    std::lock_guard<std::mutex> lock(g_sdkMutex);
    return handle >= 1 && std::size_t(handle) <= g_sdks->size() ? (*g_sdks)[std::size_t(handle - 1)] : nullptr;
}

// The SDK lives until the process ends, but its threads must be out of
// asio before the process's static objects (asio's among them) go: at
// exit they stop, and are given a moment to leave their callbacks.
void StopAtExit()
{
    // Works on a copy so that the waits below do not hold g_sdkMutex.
    std::vector<Sdk *> sdks;
    {
        std::lock_guard<std::mutex> lock(g_sdkMutex);
        sdks = *g_sdks;
    }
    // All loops are told to stop before the first wait, so the SDKs wind down at the same time. A
    // running callback still finishes.
    for (Sdk *sdk : sdks)
        sdk->io.stop();
    for (Sdk *sdk : sdks) {
        bool out;
        {
            std::unique_lock<std::mutex> lock(sdk->runMutex);
            out = sdk->runCv.wait_for(lock, std::chrono::seconds(2), [sdk] { return sdk->running == 0; });
        }
        // Joined only once they are out, so that a callback that never
        // returns cannot hold the exit; joined, their thread-local clean-up
        // (Qt's data of a thread that logged) is over before exit goes on.
        for (std::thread &t : sdk->threads) {
            // A thread object must be joined or detached before it is destroyed, otherwise the
            // program terminates.
            if (out)
                t.join();
            else
                t.detach();
        }
        sdk->threads.clear();
    }
}

// Returns a shared pointer, so the device stays valid for the caller even if DeleteDevice removes
// it from the map right after.
std::shared_ptr<Device> FindDevice(int sdkHandle, int device)
{
    Sdk *sdk = FindSdk(sdkHandle);
    if (!sdk)
        return nullptr;
    std::lock_guard<std::mutex> lock(sdk->mutex);
    const auto it = sdk->devices.find(device);
    return it == sdk->devices.end() ? nullptr : it->second;
}

// A missing key gives an empty string. CreateDevice is the only user and can be compiled out,
// hence maybe_unused.
[[maybe_unused]] std::string Value(const _KeyToValues *record, const char *key)
{
    const char *v = record->Find(key);
    return v ? std::string(v) : std::string();
}

// Sets one of the device's two notifications (not on a deleted one), then
// starts the device if it has not started.
void SetNotify(int sdk, int device, ZkNotifyFunction Device::*slot, ZkNotifyFunction fn)
{
    if (std::shared_ptr<Device> d = FindDevice(sdk, device)) {
        {
            // The lock must end before StartOnce, which takes the same non-recursive mutex.
            std::lock_guard<std::mutex> lock(d->mutex);
            if (!d->deleted)
                (*d).*slot = std::move(fn);
        }
        d->StartOnce();
    }
}

} // namespace

// Starts an event loop with 1 to 64 threads (0 becomes 1, 100 becomes 64) and returns its 1-based
// handle.
ZK_EXPORT int CreateSDKEx(int workers)
{
    Calls().Count("CreateSDKEx");
    if (workers < 1)
        workers = 1;
    if (workers > 64)
        workers = 64;
    static std::once_flag atExit;
    // Registered once per process; the one handler covers every SDK in the list.
    std::call_once(atExit, [] { std::atexit(StopAtExit); });
    Sdk *sdk = new Sdk;
    // Set before the threads start, because each of them counts itself out when its run() ends.
    sdk->running = workers;
    for (int i = 0; i < workers; ++i)
        sdk->threads.emplace_back([sdk] {
            sdk->io.run();
            std::lock_guard<std::mutex> lock(sdk->runMutex);
            --sdk->running;
            sdk->runCv.notify_all();
        });
    std::lock_guard<std::mutex> lock(g_sdkMutex);
    g_sdks->push_back(sdk);
    return int(g_sdks->size());
}

ZK_EXPORT void SetSDKType(int sdkHandle, int type)
{
    Calls().Count("SetSDKType");
    if (Sdk *sdk = FindSdk(sdkHandle)) {
        std::lock_guard<std::mutex> lock(sdk->mutex);
        sdk->type = type;
    }
}

#ifndef ZK_WITHOUT_CREATEDEVICE
// Checks the record and registers a device without connecting it. Returns a handle from 0 up, -1
// for an unknown SDK or null record, -2 for an unsupported SOCKET_TYPE and -3 when a needed
// address or port is empty.
ZK_EXPORT int CreateDevice(int sdkHandle, _KeyToValues *record)
{
    Calls().Count("CreateDevice");
    Sdk *sdk = FindSdk(sdkHandle);
    if (!sdk || !record)
        return -1;
    {
        std::string keys;
        for (int i = 0; i < record->count; ++i)
            keys += std::string(i ? "," : "") + record->KeyAt(i);
        std::lock_guard<std::mutex> lock(Calls().mutex);
        Calls().lastCreateKeys = keys;
    }
    auto device = std::make_shared<Device>();
    device->io = &sdk->io;
    device->kind = int(zkwire::ParseUnsigned(record->Find("SOCKET_TYPE")));
    // A missing SOCKET_TYPE becomes -1, which no case accepts, and so ends in -2.
    if (!record->Has("SOCKET_TYPE"))
        device->kind = -1;
    switch (device->kind) {
    case 2:
        device->address = Value(record, "ADDRESS");
        device->port = Value(record, "PORT");
        if (device->address.empty() || device->port.empty())
            return -3;
        break;
    case 7: {
        std::string relay = Value(record, "ADDRESS");
        device->port = std::to_string(kZkRelayPort);
        const std::size_t colon = relay.rfind(':');
        // Splits off a port only if there is exactly one colon: "relay:7000" gives host and port.
        // Text with several colons, such as an IPv6 literal, stays whole and keeps the default
        // port.
        if (colon != std::string::npos && relay.find(':') == colon) {
            device->port = relay.substr(colon + 1);
            relay.resize(colon);
        }
        device->address = relay;
        device->peerId = Value(record, "P2P_PEER_ID");
        device->peerSuffix = Value(record, "P2P_SUFFIX");
        if (device->address.empty())
            return -3;
        break;
    }
    case 8:
        device->nsAddress = Value(record, "DVRNS_ADDRESS");
        device->nsPort = Value(record, "DVRNS_PORT");
        device->nsId = Value(record, "DVRNS_ID");
        if (device->nsAddress.empty() || device->nsPort.empty())
            return -3;
        break;
    default:
        return -2;
    }
    // Held until the device is in the map, so that handles are unique and other threads find the
    // device only when it is complete.
    std::lock_guard<std::mutex> lock(sdk->mutex);
    device->handle = sdk->nextHandle++;
    // Process id, SDK handle and device handle, for example "4321-1-0", so devices of different
    // SDKs or processes on one machine do not share an id.
    device->connectionId = std::to_string(::getpid()) + "-" + std::to_string(sdkHandle) + "-" + std::to_string(device->handle);
    for (int k = 0; k < kZkSocketCount; ++k)
        device->sockets[std::size_t(k)] = std::make_shared<Socket>(sdk->io, device, k);
    sdk->devices[device->handle] = device;
    return device->handle;
}
#endif

ZK_EXPORT void SetResponseFunction(int sdk, int device, ZkResponseFunction fn)
{
    Calls().Count("SetResponseFunction");
    // Does not start the device. Set it before the second notification, since responses that
    // arrive without a function are dropped.
    if (std::shared_ptr<Device> d = FindDevice(sdk, device)) {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (!d->deleted)
            d->response = std::move(fn);
    }
}

// A device starts connecting once both notifications are set, so that it
// reports every socket.
ZK_EXPORT void SetConnectNotify(int sdk, int device, ZkNotifyFunction fn)
{
    Calls().Count("SetConnectNotify");
    SetNotify(sdk, device, &Device::onConnect, std::move(fn));
}

ZK_EXPORT void SetDisconnectNotify(int sdk, int device, ZkNotifyFunction fn)
{
    Calls().Count("SetDisconnectNotify");
    SetNotify(sdk, device, &Device::onDisconnect, std::move(fn));
}

#ifndef ZK_WITHOUT_SETDEVICESESSIONID
// A null id clears the stored one; RequestCmd then adds no SESSION_ID.
ZK_EXPORT void SetDeviceSessionID(int sdk, int device, const char *sessionId)
{
    Calls().Count("SetDeviceSessionID");
    if (std::shared_ptr<Device> d = FindDevice(sdk, device)) {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->sessionId = sessionId ? sessionId : "";
    }
}
#endif

// Sends one command with its block on the socket meant for that command. It takes over the block
// and frees it on every path, also when it returns false, so the block must come from malloc and
// must not be used afterwards.
ZK_EXPORT bool RequestCmd(int sdk, int device, _KeyToValues *record, void *block, int flags)
{
    Calls().Count("RequestCmd");
    std::shared_ptr<Device> d = FindDevice(sdk, device);
    const std::uint32_t command = record ? zkwire::ParseUnsigned(record->Find("COMMAND")) : 0;
    const std::size_t size =
        record && record->Has("COMMAND") ? zkwire::RequestBlockSize(command, static_cast<unsigned char *>(block)) : 0;
    // A size of 0 means that the request has no record, no COMMAND or no usable block size, and
    // nothing is sent.
    if (!d || size == 0) {
        std::free(block);
        return false;
    }
    zkwire::Pairs pairs;
    for (int i = 0; i < record->count; ++i)
        pairs.emplace_back(record->KeyAt(i), record->ValueAt(i));
    const std::string sid = d->SessionId();
    // A SESSION_ID given in the record takes precedence over the device's stored one.
    if (!sid.empty() && !record->Has("SESSION_ID"))
        pairs.emplace_back("SESSION_ID", sid);
    std::vector<unsigned char> frame = zkwire::Encode(pairs, static_cast<unsigned char *>(block), size);
    std::free(block);
    {
        // DeleteDevice may have run since the lookup, so deleted is checked again before the frame
        // is handed over.
        std::lock_guard<std::mutex> lock(d->mutex);
        if (d->deleted)
            return false;
    }
    return d->sockets[std::size_t(zkwire::SocketForCommand(command))]->Send(std::move(frame));
}

// Removes the device from the map first, so that new calls no longer find it, then marks it
// deleted and takes its callbacks, and finally closes its sockets silently. An unknown handle, or
// a second delete, does nothing.
ZK_EXPORT void DeleteDevice(int sdkHandle, int device)
{
    Calls().Count("DeleteDevice");
    Sdk *sdk = FindSdk(sdkHandle);
    if (!sdk)
        return;
    std::shared_ptr<Device> d;
    {
        std::lock_guard<std::mutex> lock(sdk->mutex);
        const auto it = sdk->devices.find(device);
        if (it == sdk->devices.end())
            return;
        d = it->second;
        sdk->devices.erase(it);
    }
    ZkResponseFunction response;
    ZkNotifyFunction onConnect, onDisconnect;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->deleted = true;
        response.swap(d->response);
        onConnect.swap(d->onConnect);
        onDisconnect.swap(d->onDisconnect);
    }
    for (const auto &s : d->sockets)
        s->Close();
    // The callbacks (and what they hold) go here, outside every lock.
}

// For tests: how often an export was called, and the keys of the last
// connection record, comma-separated (values are never kept).
ZK_EXPORT int ZkSdkCallCount(const char *name)
{
    // A null or unknown name gives 0.
    std::lock_guard<std::mutex> lock(Calls().mutex);
    const auto it = Calls().counts.find(name ? name : "");
    return it == Calls().counts.end() ? 0 : it->second;
}

// Copies as much as fits, always with a terminating zero, and returns the full length, so a caller
// can detect truncation. With 20 characters of keys and a size of 8 it copies 7 and returns 20. A
// null buffer just asks for the length.
ZK_EXPORT int ZkSdkLastCreateKeys(char *buffer, int size)
{
    std::lock_guard<std::mutex> lock(Calls().mutex);
    const std::string &keys = Calls().lastCreateKeys;
    if (buffer && size > 0) {
        const std::size_t n = std::min(keys.size(), std::size_t(size - 1));
        std::memcpy(buffer, keys.data(), n);
        buffer[n] = '\0';
    }
    return int(keys.size());
}
