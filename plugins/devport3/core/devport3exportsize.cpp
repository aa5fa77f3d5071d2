/*
 * Asks a DVR how many bytes an export range would take, over a short TCP connection separate from
 * the search session. RunExportDataSize takes the login from that session and the range from XML,
 * and CalcExportDataSize reports the result. In between, ExportSizeExchange::Run sends login,
 * configuration, overlap and size requests in that order, each after the reply to the one before,
 * because the overlap reply supplies the section the size request names. Run sees only an
 * IExportSizeLink; TcpLink is the socket behind it. It all blocks the calling thread, within time
 * limits.
 */
#include "devport3exportsize.h"

#include "devport3log.h"

#include <common/serialization.h>
#include <devport3/pwt/pwtconnection.h>
#include <pdi/pdiparams.h>

#include <QDebug>
#include <QDeadlineTimer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace devport3 {

namespace {

using pwt::PutU32;
using pwt::U32;

constexpr uint32_t kConfiguration = 72;
constexpr uint32_t kOverlap = 48;
constexpr uint32_t kSize = 62;
constexpr uint32_t kDstMarker = 99;
constexpr int kConnectWaitSeconds = 5;

// The reply of one request: read into the buffer from its start until at
// least need bytes are in; what comes beyond need belongs to no request.
class Reply {
public:
    Reply(IExportSizeLink &link, int waitMs) : m_link(link), m_waitMs(waitMs) {}
    // May be called again with a larger need for the same reply: it goes on from the bytes already
    // in, as Run does for the configuration's header and then its text.
    bool ReadAtLeast(size_t need)
    {
        // Without this test a need beyond the buffer would end in reads with no room left.
        if (need > sizeof m_buffer)
            return false;
        while (m_have < need) {
            const int n = m_link.Read(m_buffer + m_have, sizeof m_buffer - m_have, m_waitMs);
            // Zero means the DVR closed the connection and a negative value a timeout or an error.
            // The wait applies to each read, so a reply arriving in pieces may take longer than
            // m_waitMs altogether.
            if (n <= 0 || size_t(n) > sizeof m_buffer - m_have)
                return false;
            m_have += size_t(n);
        }
        return true;
    }
    // Needed before each further request, or the bytes of the old reply would satisfy the next
    // ReadAtLeast at once.
    void Clear() { m_have = 0; }
    const uint8_t *Data() const { return m_buffer; }

private:
    IExportSizeLink &m_link;
    const int m_waitMs;
    uint8_t m_buffer[ExportSizeExchange::kBufferSize];
    size_t m_have = 0;
};

bool Send(IExportSizeLink &link, const std::vector<uint8_t> &record)
{
    return link.Write(record.data(), record.size());
}

// A blocking TCP socket with a zero linger: closing it resets the connection.
class TcpLink : public IExportSizeLink {
public:
    ~TcpLink() override { Close(); }

    // Uses the first address found. A failure after the socket was made leaves it in m_fd, for
    // Close or the destructor to release.
    bool Open(const QString &address, uint16_t port, int connectMs)
    {
        const QByteArray host = address.toUtf8();
        if (host.isEmpty() || port == 0)
            return false;
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        // A literal needs no family check; a name resolves only to the
        // families this computer has configured.
        hints.ai_flags = AI_NUMERICHOST;
        addrinfo *found = nullptr;
        if (getaddrinfo(host.constData(), nullptr, &hints, &found) != 0) {
            hints.ai_flags = AI_ADDRCONFIG;
            found = nullptr;
            if (getaddrinfo(host.constData(), nullptr, &hints, &found) != 0)
                return false;
        }
        if (!found)
            return false;
        sockaddr_storage to{};
        socklen_t toLength = 0;
        const int family = found->ai_family;
        // Copied out because freeaddrinfo releases the list. An address that does not fit leaves
        // toLength at 0, which fails below.
        if (found->ai_addrlen <= sizeof to) {
            std::memcpy(&to, found->ai_addr, found->ai_addrlen);
            toLength = found->ai_addrlen;
        }
        freeaddrinfo(found);
        // getaddrinfo was given no service and so set no port; it is filled in here in network
        // byte order.
        if (family == AF_INET)
            reinterpret_cast<sockaddr_in *>(&to)->sin_port = htons(port);
        else if (family == AF_INET6)
            reinterpret_cast<sockaddr_in6 *>(&to)->sin6_port = htons(port);
        else
            return false;
        if (toLength == 0)
            return false;
        m_fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return false;
        const linger off{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &off, sizeof off);
        return Connect(reinterpret_cast<sockaddr *>(&to), toLength, connectMs);
    }

    bool Write(const uint8_t *data, size_t size) override
    {
        size_t sent = 0;
        // One deadline covers the whole record, however many sends it takes.
        QDeadlineTimer deadline(m_sendMs);
        while (sent < size) {
            if (!Ready(POLLOUT, deadline))
                return false;
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
            // SIGPIPE could end the process.
            const ssize_t n = ::send(m_fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                return false;
            sent += size_t(n);
        }
        return true;
    }

    // Returns the number of bytes read, which may be less than max, 0 when the peer has closed, or
    // -1 on a timeout or error.
    int Read(uint8_t *data, size_t max, int timeoutMs) override
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            if (!Ready(POLLIN, deadline))
                return -1;
            const ssize_t n = ::recv(m_fd, data, max, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            return n < 0 ? -1 : int(n);
        }
    }

    void SetSendWait(int ms) { m_sendMs = ms; }

    void Close()
    {
        // Makes a second call harmless: OverTcp closes the link itself and the destructor calls
        // Close again.
        if (m_fd < 0)
            return;
        ::close(m_fd);
        m_fd = -1;
        qCDebug(lcDevport3, "version info Socket Close");
    }

private:
    // Waits until the socket is ready for events or the deadline has
    // passed; a poll that a signal broke off is made again.
    bool Ready(short events, const QDeadlineTimer &deadline) const
    {
        for (;;) {
            pollfd p{m_fd, events, 0};
            // The remaining time is taken afresh on each round, so signals do not lengthen the
            // wait. An error or hang-up on the socket also counts as ready; the send or recv that
            // follows reports it.
            const int r = ::poll(&p, 1, int(deadline.remainingTime()));
            if (r < 0 && errno == EINTR)
                continue;
            return r > 0;
        }
    }

    bool Connect(const sockaddr *to, socklen_t length, int connectMs)
    {
        // The socket stays non-blocking after this; every later wait is made in Ready.
        const int flags = ::fcntl(m_fd, F_GETFL, 0);
        if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK) < 0)
            return false;
        if (::connect(m_fd, to, length) == 0)
            return true;
        if (errno != EINPROGRESS)
            return false;
        if (!Ready(POLLOUT, QDeadlineTimer(connectMs)))
            return false;
        // A writable socket only says that the attempt is over. SO_ERROR tells how it ended, for
        // instance with a refused connection.
        int error = 0;
        socklen_t size = sizeof error;
        return ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }

    int m_fd = -1;
    int m_sendMs = 3000;
};

} // namespace

std::vector<uint8_t> ExportSizeExchange::LoginRecord(const ExportSizeLogin &login, bool stream1)
{
    pwt::LoginParams params;
    params.user = login.user.toStdString();
    params.password = login.password.toStdString();
    params.sessionCode = stream1 ? 100 : 127;
    params.field44 = 1;
    params.oemCode = login.oemCode;
    // The plain form: user at 16 and 48, password at 24, "OEM" at 64.
    return pwt::BuildLoginRecord(params, false);
}

std::vector<uint8_t> ExportSizeExchange::ConfigurationRecord()
{
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindControl, kConfiguration);
    PutU32(r.data(), 16, 2);
    return r;
}

// Asks about the start of the range only, its time packed into one word.
std::vector<uint8_t> ExportSizeExchange::OverlapRecord(const pwt::DateTime &start)
{
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindControl, kOverlap);
    PutU32(r.data(), 16, 0);
    PutU32(r.data(), 24, pwt::PackDateTime(start));
    return r;
}

std::vector<uint8_t> ExportSizeExchange::SizeRecord(const ExportSizeRange &range, uint32_t sectionId)
{
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindControl, kSize);
    PutU32(r.data(), 16, sectionId);
    PutU32(r.data(), 20, range.channelMask);
    pwt::PutDate(r.data(), 24, range.start);
    pwt::PutDate(r.data(), 36, range.end);
    // Each marker is written only when its flag is set; otherwise the word stays as NewRequest
    // made it.
    if (range.useStartDst)
        PutU32(r.data(), 72, kDstMarker);
    if (range.useEndDst)
        PutU32(r.data(), 68, kDstMarker);
    return r;
}

ExportSizeResult ExportSizeExchange::Run(IExportSizeLink &link, const ExportSizeLogin &login,
                                         const ExportSizeRange &range, int replyWaitMs)
{
    ExportSizeResult failed;
    Reply reply(link, replyWaitMs);

    if (!Send(link, LoginRecord(login, range.stream1)) || !reply.ReadAtLeast(pwt::kHeaderSize))
        return failed;
    // Refused is kept apart from a plain failure because CalcExportDataSize does not call notify
    // for it.
    if (U32(reply.Data(), 12) != pwt::kLoginAccepted) {
        ExportSizeResult refused;
        refused.outcome = ExportSizeOutcome::Refused;
        return refused;
    }

    reply.Clear();
    if (!Send(link, ConfigurationRecord()) || !reply.ReadAtLeast(pwt::kHeaderSize))
        return failed;
    // A reply the buffer cannot hold fails, and so does one without a text.
    const uint64_t length = U32(reply.Data(), 20);
    // The length comes from the DVR, so it is checked in 64 bits, where the sum cannot wrap. The
    // text itself is not used, but it must be read in full, or its remainder would be taken for
    // the overlap reply.
    if (length == 0 || pwt::kHeaderSize + length > kBufferSize || !reply.ReadAtLeast(size_t(pwt::kHeaderSize + length)))
        return failed;

    reply.Clear();
    if (!Send(link, OverlapRecord(range.start)) || !reply.ReadAtLeast(kOverlapReply))
        return failed;
    const uint32_t sections = U32(reply.Data(), 76);
    // The word at 80 names the section when the one at 76 is not zero; otherwise the request
    // carries 0xFFFFFFFF in its place.
    const uint32_t section = sections != 0 ? U32(reply.Data(), 80) : 0xFFFFFFFFu;

    reply.Clear();
    if (!Send(link, SizeRecord(range, section)) || !reply.ReadAtLeast(kSizeReply))
        return failed;
    ExportSizeResult done;
    done.outcome = ExportSizeOutcome::Size;
    // The first word counts units of 2^30 bytes and the second, taken as signed, is added: 2 and
    // 500 give 2147484148. The product stays below 2^62, so 64 bits hold the sum.
    done.size = int64_t(U32(reply.Data(), 76)) * (int64_t(1) << 30) + int32_t(U32(reply.Data(), 80));
    return done;
}

ExportSizeResult ExportSizeExchange::OverTcp(const ExportSizeLogin &login, const ExportSizeRange &range)
{
    // The same limit serves for sending a record and for each read of a reply; connecting has its
    // own.
    const int waitMs = CPwtConnection::ScaledMs(kReplyWaitSeconds);
    TcpLink link;
    link.SetSendWait(waitMs);
    if (!link.Open(login.address, login.port, CPwtConnection::ScaledMs(kConnectWaitSeconds))) {
        link.Close();
        return ExportSizeResult();
    }
    const ExportSizeResult result = Run(link, login, range, waitMs);
    link.Close();
    return result;
}

// Blocks until the exchange is over and calls notify on the same thread. The size is -1 from the
// start and stays so unless the DVR answers. A failed exchange still calls notify, with -1, while
// a refused login does not. A null size returns before anything is sent.
void CalcExportDataSize(const ExportSizeLogin &login, const ExportSizeRange &range, int64_t *size,
                        const std::function<void(int64_t *size)> &notify)
{
    if (!size)
        return;
    *size = -1;
    const ExportSizeResult result = ExportSizeExchange::OverTcp(login, range);
    if (result.outcome == ExportSizeOutcome::Refused)
        return;
    *size = result.outcome == ExportSizeOutcome::Size ? result.size : -1;
    if (notify)
        notify(size);
}

// On false the range is left untouched.
bool ReadExportSizeRange(const QString &xml, ExportSizeRange *range)
{
    CPDIExportCalcSizeParam param;
    if (!range || !CXmlSerializer::FromText(xml, param))
        return false;
    range->start = pwt::ToDateTime(param.GetStartTime());
    range->end = pwt::ToDateTime(param.GetEndTime());
    range->channelMask = 0;
    for (int c : param.GetChannels()) {
        // Negative channels are skipped and the rest wrap at 32, which keeps the shift defined:
        // channel 33 sets the same bit as channel 1.
        if (c >= 0)
            range->channelMask |= 1u << (unsigned(c) & 31u);
    }
    range->useStartDst = param.IsUseStartDst();
    range->useEndDst = param.IsUseEndDst();
    range->stream1 = param.IsStream1();
    return true;
}

ExportSizeLogin ExportSizeLoginOf(CPwtSearchCmdManager &session)
{
    const CPwtConnection::ConnectTarget target = session.GetConnectTarget();
    ExportSizeLogin login;
    login.address = target.address;
    // A port that does not fit becomes 0, which TcpLink::Open refuses. A bare cast would turn
    // 70000 into 4464 and reach another port.
    login.port = target.port <= 0xFFFF ? uint16_t(target.port) : 0;
    login.user = target.user;
    login.password = target.password;
    login.oemCode = session.GetOemCode();
    return login;
}

// False means that nothing was asked, with size and notify untouched. True says only that the
// request was carried through, even if the DVR refused the login or gave no answer; the outcome is
// in size.
bool RunExportDataSize(CPwtSearchCmdManager &session, const QString &xml, int64_t *size,
                       const std::function<void(int64_t *size)> &notify)
{
    ExportSizeRange range;
    if (!session.IsReady() || !ReadExportSizeRange(xml, &range))
        return false;
    CalcExportDataSize(ExportSizeLoginOf(session), range, size, notify);
    return true;
}

} // namespace devport3
