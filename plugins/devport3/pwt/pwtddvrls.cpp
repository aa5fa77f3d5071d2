/*
 * Runs one address lookup at a time as a chain of asynchronous steps. Connect claims the state,
 * resolves the server on the calling thread and posts the socket work to the strand, where
 * connect, write and read handlers each start the next step. Each handler first compares its
 * generation with the current one, so a step left over from an ended lookup stops without touching
 * the new one. Replies and failures end in Finish, which sets the state and wakes WaitForResult.
 * Handlers hold a shared pointer, so the object must be owned by a shared_ptr before Connect or
 * Disconnect is called.
 */
#include "pwtddvrls.h"

#include "pwtconnection.h"
#include "pwtlog.h"
#include "pwtprotocol.h"

#include <QDebug>
#include <QSettings>
#include <QUrl>

#include <common/ddvrlstexts.h>
#include <common/lockedcopy.h>

#include <asio/bind_executor.hpp>
#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace devport3 {

namespace {

constexpr size_t kAddressBytes = 4;
// The id and the password take 8 bytes each, so 16 of the 17 payload bytes are filled; the last
// one stays zero until the mask is applied.
constexpr size_t kFieldBytes = 8;

// The first 8 bytes of a UTF-8 text, zero-padded; a longer text is cut,
// even inside a character.
void PutField(uint8_t *field, const QByteArray &text)
{
    // Copies no padding itself: a 3-byte text writes 3 bytes and relies on the caller's field
    // being zero already.
    std::memcpy(field, text.constData(), size_t(qMin(text.size(), int(kFieldBytes))));
}

} // namespace

// Writes the magic low byte first, so 0x6AF1 becomes F1 6A, which is the order Magic() reads back.
void DDVRLS_PACKET::Reset()
{
    std::memset(bytes, 0, sizeof bytes);
    bytes[0] = uint8_t(kMagic & 0xff);
    bytes[1] = uint8_t(kMagic >> 8);
}

void DDVRLS_PACKET::GetResultText(QString &text) const
{
    // A null text marks an unknown code, so a caller can preset its own fallback in text.
    const QString known = PDICOMMON::DdvrlsResultText(Result());
    if (!known.isNull())
        text = known;
}

CPwtDdvrlsCmdManager::CPwtDdvrlsCmdManager()
    : m_io(CreateIoConnection()), m_chunk(DDVRLS_PACKET::kSize), m_serverName(DefaultServerName())
{
    // The receive buffer holds exactly one packet; OnRead relies on this size to bound its copy.
    m_rx.resize(DDVRLS_PACKET::kSize);
}

CPwtDdvrlsCmdManager::~CPwtDdvrlsCmdManager()
{
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    m_pending.clear();
}

QString CPwtDdvrlsCmdManager::DefaultServerName()
{
    const QString value = QSettings().value(QStringLiteral("Dvrns/Server")).toString().trimmed();
    if (value.isEmpty())
        return QString();
    if (value.contains(QLatin1String("://")))
        return QUrl(value).host();
    // "host" or "host:port".
    return value.section(QLatin1Char(':'), 0, 0);
}

void CPwtDdvrlsCmdManager::SetServerName(const QString &name)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_serverName = name;
}

QString CPwtDdvrlsCmdManager::ServerName() const
{
    return PDICOMMON::LockedCopy(m_settingsMutex, m_serverName);
}

void CPwtDdvrlsCmdManager::SetId(const QString &id)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_id = id;
}

QString CPwtDdvrlsCmdManager::Id() const
{
    return PDICOMMON::LockedCopy(m_settingsMutex, m_id);
}

void CPwtDdvrlsCmdManager::SetPassword(const QString &password)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_password = password;
}

QString CPwtDdvrlsCmdManager::Password() const
{
    return PDICOMMON::LockedCopy(m_settingsMutex, m_password);
}

void CPwtDdvrlsCmdManager::SetOwner(IPwtDdvrlsOwner *owner)
{
    // OnRead calls the owner under this same lock, so withdrawing it waits for a call in progress.
    // The owner must therefore not call SetOwner from inside SetDdvrlsAddress, or it would lock
    // the mutex twice.
    std::lock_guard<std::mutex> lock(m_ownerMutex);
    m_owner = owner;
}

std::vector<uint8_t> CPwtDdvrlsCmdManager::BuildLookupRequest(const QByteArray &id, const QByteArray &password)
{
    // The constructor has zeroed the packet and set the magic, which gives the two text fields
    // their padding.
    DDVRLS_PACKET packet;
    packet.bytes[2] = DDVRLS_PACKET::kLookupCode;
    packet.bytes[3] = 0;
    packet.bytes[4] = uint8_t(DDVRLS_PACKET::kLookupPayload);
    packet.bytes[5] = 0;
    uint8_t *payload = packet.Payload();
    PutField(payload, id);
    PutField(payload + kFieldBytes, password);
    // The mask goes on last and covers the 17 payload bytes; the header stays readable, as
    // ParseReply expects of replies too.
    pwt::ApplyMask(payload, DDVRLS_PACKET::kLookupPayload);
    return std::vector<uint8_t>(packet.bytes, packet.bytes + DDVRLS_PACKET::kSize);
}

// Works from the start of the buffer on each call and keeps no state, so OnRead can call it again
// with more bytes until the kind is no longer NeedMore. The magic and the length are checked as
// soon as the 6 header bytes are there, so bad input is refused without waiting for its payload.
CPwtDdvrlsCmdManager::Reply CPwtDdvrlsCmdManager::ParseReply(const uint8_t *data, size_t size)
{
    Reply reply;
    if (size < DDVRLS_PACKET::kHeader)
        return reply;
    DDVRLS_PACKET packet;
    std::memcpy(packet.bytes, data, DDVRLS_PACKET::kHeader);
    if (packet.Magic() != DDVRLS_PACKET::kMagic) {
        reply.kind = Reply::Bad;
        return reply;
    }
    const size_t length = packet.PayloadLength();
    // Longer than a whole packet: no server of this protocol sends it.
    if (length > DDVRLS_PACKET::kMaxPayload) {
        reply.kind = Reply::Bad;
        return reply;
    }
    // With a payload length of 4, for example, 9 buffered bytes still ask for more and 10 are
    // enough.
    if (size < DDVRLS_PACKET::kHeader + length)
        return reply;
    reply.result = packet.Result();
    // Only the address bytes are read, so only they are unscrambled.
    if (reply.result != 0 || length < kAddressBytes) {
        reply.kind = Reply::Error;
        return reply;
    }
    uint8_t address[kAddressBytes];
    std::memcpy(address, data + DDVRLS_PACKET::kHeader, kAddressBytes);
    pwt::ApplyMask(address, kAddressBytes);
    reply.kind = Reply::Success;
    reply.address = QStringLiteral("%1.%2.%3.%4").arg(address[0]).arg(address[1]).arg(address[2]).arg(address[3]);
    return reply;
}

// Returns 1 on each path, so the outcome has to be taken from WaitForResult and GetState. A
// disabled client, a lookup under way and an answered one start nothing; after an answer,
// Disconnect must come first to allow another lookup. Resolving a host name blocks the calling
// thread.
int CPwtDdvrlsCmdManager::Connect()
{
    if (m_enabled.load() == 0)
        return 1;
    int expected = m_state.load();
    if (expected == kAnswered || expected == kConnecting)
        return 1;
    // If two threads get this far together, the exchange lets one through and the other leaves
    // without starting a second lookup.
    if (!m_state.compare_exchange_strong(expected, kConnecting))
        return 1;
    const uint32_t generation = ++m_generation;
    {
        std::lock_guard<std::mutex> locker(m_waitMutex);
        // Taken before any step of this lookup can end it, so even a failure to resolve below
        // counts as a result past the base. With 3 results so far the base is 3, and the wait is
        // over once the count reaches 4.
        m_lookupBase = m_results;
    }

    const std::string host = ServerName().toUtf8().toStdString();
    std::vector<asio::ip::address> addresses;
    asio::error_code error;
    // A numeric address is used as it stands and skips both the test resolver and DNS.
    const asio::ip::address numeric = asio::ip::make_address(host, error);
    if (!error) {
        addresses.push_back(numeric);
    } else if (!host.empty()) {
        if (const CPwtConnection::ResolveFn resolve = CPwtConnection::GetResolver()) {
            addresses = resolve(host);
        } else {
            asio::ip::tcp::resolver resolver(m_io->io);
            asio::error_code ignored;
            for (const auto &entry : resolver.resolve(host, std::string(), ignored))
                addresses.push_back(entry.endpoint().address());
        }
    }
    if (addresses.empty()) {
        // Nobody to ask: the lookup has ended, and a later one may run.
        qCDebug(lcPwt).noquote() << "Dvrls server not resolved";
        Finish(kDisconnected);
        return 1;
    }
    // The first address is the one tried; the others are not fallbacks.
    const asio::ip::tcp::endpoint endpoint(addresses.front(), kPort);
    auto self = shared_from_this();
    asio::post(m_io->strand, [self, generation, endpoint] {
        // A Disconnect may have run between the post and this point; the socket must then stay
        // closed.
        if (!self->Current(generation))
            return;
        // An earlier lookup's socket is closed first: a connect on an open
        // socket fails.
        asio::error_code ignored;
        if (self->m_io->socket.is_open())
            self->m_io->socket.close(ignored);
        self->m_rxUsed = 0;
        self->m_io->socket.async_connect(
            endpoint, asio::bind_executor(self->m_io->strand, [self, generation](const asio::error_code &e) {
                self->OnConnect(generation, e);
            }));
    });
    return 1;
}

void CPwtDdvrlsCmdManager::OnConnect(uint32_t generation, const asio::error_code &error)
{
    if (!Current(generation))
        return;
    if (error)
        return OnConnectionFailed();
    // Id and password are read now rather than in Connect, so a change made while connecting still
    // goes into the request.
    SendLookupRequest(generation, Id().toUtf8(), Password().toUtf8());
}

void CPwtDdvrlsCmdManager::SendLookupRequest(uint32_t generation, const QByteArray &id, const QByteArray &password)
{
    // The block lives on the heap because async_write keeps only a pointer to its bytes. Moving
    // the unique_ptr into m_pending leaves those bytes where they are, so the buffer stays valid
    // until OnWrite removes the block.
    auto block = std::make_unique<std::vector<uint8_t>>(BuildLookupRequest(id, password));
    if (!m_io->socket.is_open())
        return;
    const asio::const_buffer buffer(block->data(), block->size());
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        m_pending.push_back(std::move(block));
    }
    auto self = shared_from_this();
    asio::async_write(m_io->socket, buffer,
                      asio::bind_executor(m_io->strand, [self, generation](const asio::error_code &e, size_t) {
                          self->OnWrite(generation, e);
                      }));
}

void CPwtDdvrlsCmdManager::OnWrite(uint32_t generation, const asio::error_code &error)
{
    {
        // The written block is released before the generation check, so a stale handler still
        // frees its own request.
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        if (!m_pending.empty())
            m_pending.erase(m_pending.begin());
    }
    if (!Current(generation))
        return;
    if (error)
        return OnConnectionFailed();
    if (m_io->socket.is_open())
        StartRead(generation);
}

void CPwtDdvrlsCmdManager::StartRead(uint32_t generation)
{
    auto self = shared_from_this();
    // Reads share m_chunk, so the next one may start only after OnRead has copied the bytes out.
    m_io->socket.async_read_some(asio::buffer(m_chunk),
                                 asio::bind_executor(m_io->strand, [self, generation](const asio::error_code &e,
                                                                                      size_t bytes) {
                                     self->OnRead(generation, e, bytes);
                                 }));
}

void CPwtDdvrlsCmdManager::OnRead(uint32_t generation, const asio::error_code &error, size_t bytes)
{
    if (!Current(generation))
        return;
    if (error || bytes == 0)
        return OnConnectionFailed();
    // A reply is at most one packet; what follows a complete one is dropped.
    const size_t take = std::min(bytes, m_rx.size() - m_rxUsed);
    std::memcpy(m_rx.data() + m_rxUsed, m_chunk.data(), take);
    m_rxUsed += take;
    const Reply reply = ParseReply(m_rx.data(), m_rxUsed);
    switch (reply.kind) {
    case Reply::NeedMore:
        // A length that passed ParseReply fits in the buffer, so a full buffer still asking for
        // more ends the lookup instead of starting a read that could store nothing.
        if (m_rxUsed < m_rx.size())
            return StartRead(generation);
        return OnConnectionFailed();
    case Reply::Bad:
        m_rxUsed = 0;
        qCDebug(lcPwt).noquote() << "Dvrls reply dropped";
        return OnConnectionFailed();
    case Reply::Error: {
        m_rxUsed = 0;
        DDVRLS_PACKET packet;
        // Only the result byte is filled in, as the text lookup reads nothing else; for an unknown
        // code the logged text stays empty.
        packet.bytes[3] = uint8_t(reply.result);
        QString text;
        packet.GetResultText(text);
        qCDebug(lcPwt).noquote() << "Error : " + text;
        return Finish(kDisconnected);
    }
    case Reply::Success: {
        m_rxUsed = 0;
        {
            // The owner gets the address before Finish wakes the waiter, so a thread returning
            // from WaitForResult finds it already delivered.
            std::lock_guard<std::mutex> lock(m_ownerMutex);
            if (m_owner)
                m_owner->SetDdvrlsAddress(reply.address);
        }
        return Finish(kAnswered);
    }
    }
}

void CPwtDdvrlsCmdManager::OnConnectionFailed()
{
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        m_pending.clear();
    }
    Finish(kDisconnected);
}

void CPwtDdvrlsCmdManager::Finish(int state)
{
    // The state is stored before the count goes up, so a waiter released by this result does not
    // read kConnecting from it.
    m_state.store(state);
    std::lock_guard<std::mutex> locker(m_waitMutex);
    ++m_results;
    m_resultCondition.notify_all();
}

bool CPwtDdvrlsCmdManager::WaitForResult(int milliseconds)
{
    std::unique_lock<std::mutex> locker(m_waitMutex);
    // The predicate is tested before sleeping, so a result that came earlier returns at once; a
    // negative time counts as 0 and merely polls.
    return m_resultCondition.wait_for(locker, std::chrono::milliseconds(std::max(0, milliseconds)),
                                      [this] { return m_results > m_lookupBase; });
}

void CPwtDdvrlsCmdManager::Disconnect()
{
    // Handlers of the lookup under way return unheard from now on.
    ++m_generation;
    auto self = shared_from_this();
    // The socket is closed in the strand, where the handlers use it. A Connect made afterwards
    // from the same thread posts behind this step, so its new socket is not the one closed here.
    asio::post(m_io->strand, [self] {
        asio::error_code ignored;
        if (self->m_io->socket.is_open()) {
            self->m_io->socket.cancel(ignored);
            self->m_io->socket.close(ignored);
        }
        self->m_rxUsed = 0;
    });
    qCDebug(lcPwt).noquote() << "Dvrls DisConnect OK.\n";
    m_state.store(kDisconnected);
}

} // namespace devport3
