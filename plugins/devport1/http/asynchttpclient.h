// A small asynchronous HTTP/1.1 GET client on one asio worker thread: one
// exchange per connection at a time, connections keyed by a caller's text,
// body bytes (chunked ones decoded) handed to a data callback and connection
// changes to a state callback. A one-shot request's body arrives whole and
// bounded; a keep-alive request's multipart or unframed body is a stream,
// handed on piece by piece. Credentials given for a key answer the device's challenge: Basic
// only after a Basic challenge, Digest to the Digest challenge received.
#pragma once

#include "httphead.h"

#include <net/httpauth.h>

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace devport1 {

// Body bytes of one response. data is valid only during the call; marker is
// "--" + the multipart boundary of the last multipart response, or empty.
using HttpDataCallback =
    std::function<void(const std::string &key, const char *data, int32_t length, const std::string &marker)>;
// State changes: kHttpConnected with 0 when the TCP connection is up,
// kHttpLost with -1 when a keep-alive exchange ended (failure, end, time-out).
using HttpStateCallback = std::function<void(const std::string &key, int32_t state, int32_t error)>;

enum HttpClientState { kHttpConnected = 1, kHttpLost = 2 };

// Watchdog times of each step and the size bounds; tests shorten them. The
// idle times restart with every byte; the total times do not, so a peer
// that trickles a byte at a time is ended too.
struct HttpClientTimings {
    int connectMs = 20000;  // name resolution and connect, and the request write
    int headMs = 10000;     // longest silence while the status line and headers are due
    int bodyMs = 10000;     // longest silence while body bytes are due
    int headTotalMs = 30000;   // the whole head, from the request written
    int bodyTotalMs = 60000;   // a whole one-shot body, from its head
    int partTotalMs = 60000;   // each part of a stream, from the last part's start
    std::size_t maxHead = 16 * 1024;
    std::size_t maxBody = 1024 * 1024;  // a one-shot body: fixed-length, chunked or close-delimited
};

class CAsyncHttpClient : public std::enable_shared_from_this<CAsyncHttpClient> {
public:
    CAsyncHttpClient(asio::io_context &io, const std::string &key, const HttpClientTimings &timings);
    ~CAsyncHttpClient();
    CAsyncHttpClient(const CAsyncHttpClient &) = delete;
    CAsyncHttpClient &operator=(const CAsyncHttpClient &) = delete;

    void SetCallbacks(HttpDataCallback data, HttpStateCallback state);
    void SetCredentials(const std::string &user, const std::string &password);
    // False, doing nothing, while closed for good or an exchange is under way.
    bool Send(const std::string &host, int port, const std::string &path, const std::string &headers, bool form,
              bool keepAlive, const std::string &body);
    // Ends the exchange under way without any callback.
    void Close();
    // Closed for good: no callback is made any more.
    void MarkClosed();
    // Closes the socket at once; only while no handler can run.
    void Shutdown();
    bool IsBusy() const;

    // A transport of the caller's instead of the socket (the fuzz target):
    // the exchange starts as over a connection that is up, the request (and
    // a challenged one again) goes to write, and Receive hands in what the
    // device sent, eof marking its close. The same exchange logic runs on
    // the caller's thread, which must not run the I/O service meanwhile.
    using Write = std::function<void(const std::string &bytes)>;
    bool AttachTransport(const std::string &host, int port, const std::string &path, bool keepAlive, Write write);
    void Receive(const char *data, std::size_t length, bool eof);

private:
    enum Phase { kIdle, kConnecting, kWriting, kHead, kFixedBody, kCloseBody, kChunkedBody, kStream };

    void startExchange(unsigned gen);
    // With m_mutex held: takes the client for a new exchange with the peer
    // and path and gives its number; false when closed or busy.
    bool claimLocked(const std::string &host, int port, const std::string &path, bool keepAlive, unsigned *gen);
    // The watchdog: ms without progress, but never past the total deadline.
    void armTimer(unsigned gen, int ms);
    void setTotal(int ms);
    void noteParts(const char *data, std::size_t n);
    void onTimer(unsigned gen, const asio::error_code &ec);
    void onResolved(unsigned gen, const asio::error_code &ec, asio::ip::tcp::resolver::results_type results);
    void onConnected(unsigned gen, const asio::error_code &ec);
    void onWritten(unsigned gen, const asio::error_code &ec);
    void readMore(unsigned gen);
    void onRead(unsigned gen, const asio::error_code &ec, std::size_t n);
    bool takeReceived(unsigned gen, const asio::error_code &ec, std::size_t n);
    bool handleHead(unsigned gen);
    bool body(unsigned gen, const asio::error_code &ec, std::size_t n);
    void deliver(unsigned gen, const char *data, std::size_t n);
    void fail(unsigned gen);
    void closeSocket();
    std::string buildRequest();
    bool current(unsigned gen) const;
    // A step of the exchange gen ended: true when it is still the current
    // exchange and the step succeeded; a failed step is logged with failure
    // and fails the exchange.
    bool stepDone(unsigned gen, const asio::error_code &ec, const char *failure);
    Phase phaseNow() const;

    asio::io_context &m_io;
    asio::strand<asio::io_context::executor_type> m_strand;
    asio::ip::tcp::resolver m_resolver;
    asio::ip::tcp::socket m_socket;
    asio::steady_timer m_timer;
    const std::string m_key;
    const HttpClientTimings m_timings;

    mutable std::mutex m_mutex;  // the fields below
    HttpDataCallback m_dataCallback;
    HttpStateCallback m_stateCallback;
    std::string m_user, m_password;
    CHttpAuth m_auth;
    bool m_closed = false;
    bool m_busy = false;
    bool m_registered = false;
    bool m_keepAlive = false;
    bool m_authRetried = false;
    bool m_connectReported = false;
    unsigned m_gen = 0;  // one per exchange; handlers of an older one end quietly
    Phase m_phase = kIdle;
    std::string m_host, m_path, m_headers, m_body;
    int m_port = 0;
    bool m_form = false;
    std::string m_marker;

    // Strand-only state of the exchange under way.
    std::string m_request;
    std::vector<char> m_in;  // received and not yet consumed
    std::size_t m_bodyWanted = 0;
    std::vector<char> m_readChunk;
    unsigned m_timerSeq = 0;  // the watchdog wait that counts
    std::chrono::steady_clock::time_point m_total;  // the step's total deadline
    CHttpChunkDecoder m_chunks;
    bool m_streamChunked = false;
    std::vector<char> m_decoded;
    std::string m_partTail;  // end of the last piece: a marker may straddle two
    Write m_transport;       // set: requests go there, not to a socket
};

class CAsyncHttpClientMgr {
public:
    explicit CAsyncHttpClientMgr(HttpClientTimings timings = HttpClientTimings());
    ~CAsyncHttpClientMgr();
    CAsyncHttpClientMgr(const CAsyncHttpClientMgr &) = delete;
    CAsyncHttpClientMgr &operator=(const CAsyncHttpClientMgr &) = delete;

    // Registers key (or replaces its callbacks); false once stopped.
    bool AddConnection(const std::string &key, HttpDataCallback data, HttpStateCallback state);
    // No callback of key is made after it returns (unless one runs on the
    // worker thread right now); false once stopped.
    bool RemoveConnection(const std::string &key);
    void CloseConnection(const std::string &key);
    // Login used to answer the device's challenges; false for an unknown key.
    bool SetCredentials(const std::string &key, const std::string &user, const std::string &password);
    // True and nothing sent when stopped or key unknown; false when key's
    // connection refuses (an exchange is under way). started, when given,
    // tells whether the request really went to the connection.
    bool SendGet(const std::string &key, const std::string &host, int port, const std::string &path,
                 const std::string &headers, bool form, bool keepAlive, const std::string &body,
                 bool *started = nullptr);
    // Closes every connection and joins the worker. Not from a callback.
    void Stop();
    bool IsWorkerThread() const;

private:
    std::shared_ptr<CAsyncHttpClient> find(const std::string &key);

    const HttpClientTimings m_timings;
    asio::io_context m_io;
    asio::executor_work_guard<asio::io_context::executor_type> m_work;
    std::thread m_worker;
    std::thread::id m_workerId;
    std::mutex m_mutex;  // the table and the stopping flag
    bool m_stopping = false;
    std::unordered_map<std::string, std::shared_ptr<CAsyncHttpClient>> m_connections;
};

} // namespace devport1
