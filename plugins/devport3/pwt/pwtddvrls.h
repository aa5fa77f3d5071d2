// The DVR location service client: one lookup is one TCP connection to the
// service, one 4096-byte request carrying the DVR's id and password, and
// one reply carrying the DVR's IPv4 address or a result code. Its packets
// are not PWT records; their payload is scrambled with the PWT credential
// mask. Driven from the owner's thread; its I/O runs on the plug-in's pool
// in its connection's strand.
#pragma once

#include "iopool.h"
#include "pwtowner.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace devport3 {

// The location-service packet, the same in both directions; integers are
// little-endian.
struct DDVRLS_PACKET {
    static constexpr size_t kSize = 4096;
    static constexpr size_t kHeader = 6;
    static constexpr size_t kMaxPayload = kSize - kHeader;
    static constexpr uint16_t kMagic = 0x6AF1;
    static constexpr uint8_t kLookupCode = 4;
    static constexpr uint16_t kLookupPayload = 17;

    uint8_t bytes[kSize] = {};

    DDVRLS_PACKET() { Reset(); }
    // The magic, then zero bytes.
    void Reset();
    uint16_t Magic() const { return uint16_t(bytes[0] | bytes[1] << 8); }
    uint8_t Code() const { return bytes[2]; }
    int8_t Result() const { return int8_t(bytes[3]); }
    uint16_t PayloadLength() const { return uint16_t(bytes[4] | bytes[5] << 8); }
    uint8_t *Payload() { return bytes + kHeader; }
    // The entry of the result code; text is left as it was outside 0 to 10.
    void GetResultText(QString &text) const;
};

class CPwtDdvrlsCmdManager : public std::enable_shared_from_this<CPwtDdvrlsCmdManager> {
public:
    enum State { kNew = -1, kAnswered = 0, kDisconnected = 1, kConnecting = 2 };
    static constexpr uint16_t kPort = 9991;

    CPwtDdvrlsCmdManager();
    virtual ~CPwtDdvrlsCmdManager();
    CPwtDdvrlsCmdManager(const CPwtDdvrlsCmdManager &) = delete;
    CPwtDdvrlsCmdManager &operator=(const CPwtDdvrlsCmdManager &) = delete;

    void SetEnabled(int on) { m_enabled.store(on); }
    int IsEnabled() const { return m_enabled.load(); }
    // The settings, under one lock: a lookup's handlers read them on a worker.
    void SetServerName(const QString &name);
    QString ServerName() const;
    void SetId(const QString &id);
    QString Id() const;
    void SetPassword(const QString &password);
    QString Password() const;
    // Null withdraws the owner: no address reaches it once this returns.
    void SetOwner(IPwtDdvrlsOwner *owner);

    // Starts a lookup with the stored settings; always true.
    int Connect();
    // True when a lookup begun by the last Connect has ended (reply or
    // failure), also when that happened before the wait began.
    bool WaitForResult(int milliseconds);
    void Disconnect();
    int GetState() const { return m_state.load(); }
    uint16_t GetPort() const { return kPort; }

    // The 4096-byte lookup request (exposed for the tests).
    static std::vector<uint8_t> BuildLookupRequest(const QByteArray &id, const QByteArray &password);

    // A reply read from buffered bytes, socket-free (tests, fuzzers).
    struct Reply {
        enum Kind { NeedMore, Success, Error, Bad } kind = NeedMore;
        int8_t result = 0;
        QString address;  // dotted, on success
    };
    // Consumes nothing while more is needed; a complete reply (and any bytes
    // behind it) or bad bytes consume everything.
    static Reply ParseReply(const uint8_t *data, size_t size);

    // The default server name: the host part of the setting "Dvrns/Server".
    static QString DefaultServerName();

private:
    void OnConnect(uint32_t generation, const asio::error_code &error);
    void SendLookupRequest(uint32_t generation, const QByteArray &id, const QByteArray &password);
    void OnWrite(uint32_t generation, const asio::error_code &error);
    void StartRead(uint32_t generation);
    void OnRead(uint32_t generation, const asio::error_code &error, size_t bytes);
    void OnConnectionFailed();
    void Finish(int state);
    bool Current(uint32_t generation) const { return m_generation.load() == generation; }

    // Standard locks, which the thread checker sees (Qt's are outside its view).
    std::mutex m_waitMutex;
    std::condition_variable m_resultCondition;
    // Results counted since construction; a lookup waits for one past its start.
    uint64_t m_results = 0;
    uint64_t m_lookupBase = 0;

    std::unique_ptr<CIoConnection> m_io;
    std::mutex m_pendingMutex;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> m_pending;
    // Strand only.
    std::vector<uint8_t> m_rx;
    size_t m_rxUsed = 0;
    std::vector<uint8_t> m_chunk;

    mutable std::mutex m_ownerMutex;
    IPwtDdvrlsOwner *m_owner = nullptr;
    std::atomic<int> m_state{kNew};
    std::atomic<uint32_t> m_generation{0};

    mutable std::mutex m_settingsMutex;
    QString m_serverName;
    QString m_id;
    QString m_password;
    std::atomic<int> m_enabled{0};
};

} // namespace devport3
