// One PWT connection to a DVR: connect and login (scrambled first, one plain
// retry), the receive loop that cuts records, one write at a time, the
// failure path and the disconnect. Each session class derives from it and
// gives its options and record handlers. Every completion handler runs in
// the connection's strand on the shared I/O pool and holds a shared pointer
// to the session, so a session outlives its owner until its last handler ran.
#pragma once

#include "iopool.h"
#include "pwtowner.h"
#include "pwtprotocol.h"

#include <asio/steady_timer.hpp>

#include <common/replywait.h>

#include <QDateTime>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace devport3 {

// What the sessions do differently in the core.
struct PwtConnectionOptions {
    const char *disconnectText = "DisConnect OK.\n";
    uint32_t loginField44 = 1;          // the event session sends 0
    bool linger = true;                 // linger on, 0 s, after the connect
    bool repeatConnectedNotify = false; // Connect while logged in repeats code 1
    bool addressIsUrl = true;           // else the address text is resolved as it stands
    int stateAfterLogin = 0;            // the search session stays connecting (2)
    bool failureClosesState = true;     // the search session's failure path keeps the state
    bool closedSocketEndsLoop = false;  // the event session: no failure path then
    bool notifyConnected = true;        // the event session sends no code 1
    bool connectArmsDropNotify = true;  // the event session: only Disconnect sets the flag
    // The event session: state 0 and the receive loop wait this long after
    // an accepted login, on a strand timer (no worker blocks meanwhile).
    int loginSettleMs = 0;

    // A file transfer's session (export, setup): no linger, the address
    // resolved as it stands, and its own disconnect text.
    static PwtConnectionOptions Transfer(const char *disconnectText)
    {
        PwtConnectionOptions o;
        o.disconnectText = disconnectText;
        o.linger = false;
        o.addressIsUrl = false;
        return o;
    }
};

class CPwtConnection : public std::enable_shared_from_this<CPwtConnection>, private IPwtRecordHandler {
public:
    enum State { kInitial = -1, kLoggedIn = 0, kClosed = 1, kConnecting = 2 };

    ~CPwtConnection() override;
    CPwtConnection(const CPwtConnection &) = delete;
    CPwtConnection &operator=(const CPwtConnection &) = delete;

    // Starts connecting and logging in; true when started, or already
    // connected or connecting. Bad arguments return false in state 1; a host
    // that resolves to nothing takes the failure path and returns false.
    bool Connect(const QString &address, uint32_t port, uint32_t webPort, const QByteArray &user,
                 const QByteArray &password, uint32_t sessionCode);
    void Disconnect(bool notify);
    // Queues one request record; records are written one at a time, in order.
    void SendRequest(std::vector<uint8_t> record);
    // Waits for a reply handler's flag (seconds, scaled by the wait seam).
    bool WaitReply(int seconds);
    // Cuts and handles records from bytes that did not come from the socket
    // (tests, fuzzers), under the receive lock as the receive loop does.
    PwtCutResult ParseBytes(uint8_t *data, size_t size);

    int GetState() const { return m_state.load(); }
    bool IsLoggedIn() const { return m_loggedIn.load(); }
    pwt::LoginInfo GetLoginInfo() const;
    QDateTime GetLastActivity() const;
    void SetOemCode(uint32_t oem) { m_oemCode.store(oem); }
    uint32_t GetOemCode() const { return m_oemCode.load(); }
    uint32_t GetWebPort() const { return m_webPort.load(); }
    bool IsReplyArrived() const { return m_reply.IsSet(); }
    // The form of the next login: scrambled (true) or plain.
    bool IsScrambledLogin();
    void SetScrambledLogin(bool scrambled);
    // What the last Connect stored; not from inside the session's calls to
    // its owner (it takes the receive lock).
    struct ConnectTarget {
        QString address;
        uint32_t port = 0;
        QByteArray user;
        QByteArray password;
    };
    ConnectTarget GetConnectTarget();

    // Test seams. Waits of the sessions last seconds × msPerSecond ms.
    static void SetWaitScale(int msPerSecond);
    static int ScaledMs(int seconds);
    // A wait given in milliseconds (the location lookup's 5000 ms), scaled alike.
    static qint64 ScaleMs(qint64 ms);
    // Host names go through this when set (tests: no DNS); addresses in
    // numeric form are never resolved.
    typedef std::function<std::vector<asio::ip::address>(const std::string &host)> ResolveFn;
    static void SetResolver(ResolveFn resolve);
    // The one set, or an empty one (the location client resolves alike).
    static ResolveFn GetResolver();
    // Sees every request a session queues, on the queuing thread (tests:
    // the order of requests across sessions).
    typedef std::function<void(const CPwtConnection *session, const uint8_t *record, size_t size)> SendObserver;
    static void SetSendObserver(SendObserver observe);

protected:
    explicit CPwtConnection(const PwtConnectionOptions &options);

    // Session hooks, all called while the receive lock is held.
    int64_t HandleRecord(uint8_t *record, size_t available, uint32_t kind) override = 0;
    // An accepted login, before code 1; reply is the 76-byte record.
    virtual void OnLoggedIn(const uint8_t *reply, const pwt::LoginReply &parsed) {}
    // Connect while logged in (state 0) or connecting (2): nothing is opened.
    virtual void OnConnectWhileActive(int state);
    // Whether the failure path reports code 2 (with the notify-on-drop flag).
    virtual bool ReportsDrop() const { return true; }
    virtual void OnDropped() {}  // right before code 2
    virtual void ClearPendingFlags() {}
    // When the settle timer of an accepted login fired, before state 0 and
    // the receive loop.
    virtual void OnLoginSettled() {}
    // The peer ended the connection (end of stream) on a read after the
    // login; true when the session took it over and the failure path is
    // not to run. Called in the strand, without the receive lock.
    virtual bool OnEndOfStream() { return false; }
    void NotifyConnectedLocked() { NotifyLocked(1, true); }
    // A notification with every field zero but the code and the word after it.
    void NotifyWordLocked(int code, intptr_t word);
    // A session that reaches state 0 by its own replies (the search session).
    void SetStateLocked(int state) { m_state.store(state); }

    std::unique_lock<std::mutex> LockReceive() { return std::unique_lock<std::mutex>(m_rxMutex); }
    void SetOwnerLocked(IPwtSessionOwner *owner) { m_owner = owner; }
    IPwtSessionOwner *OwnerLocked() const { return m_owner; }
    void SetReplyArrived() { m_reply.Set(); }
    // Cleared before a request that expects a reply is written.
    void ClearReplyArrived() { m_reply.Clear(); }
    void TouchActivity();
    // Tear-down of a derived session: Disconnect without notification and no
    // further I/O.
    void ShutDown();

private:
    struct Outgoing {
        std::vector<uint8_t> data;
        bool login = false;
        uint32_t generation = 0;
    };

    bool ConnectAgain(bool asyncResolve);
    void StartConnect(uint32_t generation, const asio::ip::tcp::endpoint &endpoint);
    void OnConnect(uint32_t generation, const asio::error_code &ec);
    void SendLogin(uint32_t generation);
    void StartNextWrite();
    void OnWrite(const asio::error_code &ec);
    void StartRead(uint32_t generation, size_t atLeast);
    void OnLoginReply(uint32_t generation, const asio::error_code &ec, size_t bytes);
    void OnRead(uint32_t generation, const asio::error_code &ec, size_t bytes);
    bool ParseReceivedLocked();
    bool CheckLoginReplyLocked(const uint8_t *record);
    void OnConnectionFailed(uint32_t generation);
    void DisconnectLocked(bool notify, bool closeSocket);
    void NotifyLocked(int code, bool present);
    void CloseSocketInStrand();
    void StartReceiving(uint32_t generation);
    bool Current(uint32_t generation) const { return m_generation.load() == generation; }

    const PwtConnectionOptions m_options;
    std::unique_ptr<CIoConnection> m_io;
    std::unique_ptr<asio::steady_timer> m_settleTimer;  // strand only

    // Guarded by the receive lock.
    QString m_address;
    uint32_t m_port = 0;
    QByteArray m_user;
    QByteArray m_password;
    uint32_t m_sessionCode = 0;
    bool m_notifyOnDrop = true;
    // Written under the receive lock; atomic for the search session's second login.
    std::atomic<bool> m_scrambledLogin{true};
    pwt::LoginInfo m_loginInfo;
    IPwtSessionOwner *m_owner = nullptr;

    std::atomic<int> m_state{kInitial};
    std::atomic<bool> m_loggedIn{false};
    std::atomic<uint32_t> m_generation{0};
    std::atomic<uint32_t> m_oemCode{0};
    std::atomic<uint32_t> m_webPort{0};
    std::atomic<qint64> m_lastActivityMs{0};
    CWaitFlag m_reply;

    // The receive buffer, touched only in the strand (the parse also under
    // the receive lock).
    std::vector<uint8_t> m_rx;
    size_t m_rpos = 0;
    size_t m_wpos = 0;

    std::mutex m_sendMutex;
    std::deque<Outgoing> m_sendList;
    Outgoing m_inFlight;
    bool m_writing = false;

    mutable std::mutex m_infoMutex;  // m_loginInfo copies for readers
    std::mutex m_rxMutex;
};

} // namespace devport3
