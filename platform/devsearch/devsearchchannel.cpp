/*
 * Runs the search of one channel on a thread of its own. start() opens a UDP socket and gives it
 * to run(), which sends probes at a fixed interval, reads the answers on the same socket and
 * passes each device on through the owner's report(). m_stop asks the loop to end and m_running
 * tells whether it is still going. m_mutex covers the thread object and is not taken by the loop
 * itself. A thread that has ended stays joinable until the next stop() or start() collects it.
 */
#include "devsearchchannel.h"

#include "devsearch.h"
#include "devsearchlog.h"
#include "probecodec.h"

#include <QElapsedTimer>
#include <QHash>
#include <QUuid>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

constexpr int kMaxInterfaces = 64;
// run() converts the time to a signed 64-bit value, where the largest quint64 would turn into -1;
// the cap of 86,400,000 ms rules that out.
constexpr quint64 kMaxSearchMs = 24ull * 3600 * 1000;

bool ToAddr(const QString &text, in_addr *out)
{
    // Takes dotted IPv4 text only; host names are not looked up.
    return !text.isEmpty() && inet_pton(AF_INET, text.toLatin1().constData(), out) == 1;
}

// Interface addresses to probe from: the one asked for, else every IPv4
// interface that is up and carries multicast.
std::vector<in_addr> ProbeInterfaces(const DevSearchTransport &t)
{
    std::vector<in_addr> out;
    in_addr a{};
    if (!t.interfaceAddress.isEmpty()) {
        if (ToAddr(t.interfaceAddress, &a))
            out.push_back(a);
        return out;
    }
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    for (ifaddrs *i = list; i && int(out.size()) < kMaxInterfaces; i = i->ifa_next) {
        // getifaddrs may list an interface without an address, so the pointer is tested before its
        // family is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_MULTICAST))
            continue;
        out.push_back(reinterpret_cast<sockaddr_in *>(i->ifa_addr)->sin_addr);
    }
    freeifaddrs(list);
    return out;
}

void SendTo(int fd, const QByteArray &data, in_addr addr, quint16 port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = addr;
    to.sin_port = htons(port);
    // A failed send is only logged, so that one dead interface or target does not end the search
    // for the others.
    if (::sendto(fd, data.constData(), size_t(data.size()), 0, reinterpret_cast<sockaddr *>(&to), sizeof to) < 0)
        qCDebug(lcDevSearch) << "probe not sent:" << strerror(errno);
}

} // namespace

bool DevSearchChannel::start(const DevSearchTransport &transport, quint64 timeoutMs, quint32 brandCode)
{
    // Has to come before the lock: stop() takes the same mutex, which is not recursive.
    stop();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id())
        return false;   // a report of this channel cannot restart it
    if (m_thread.joinable()) {
        // Stopped from its own callback earlier: it ends by itself soon.
        m_thread.join();
    }
    if (timeoutMs == 0)
        return false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        qCWarning(lcDevSearch) << "no search socket:" << strerror(errno);
        return false;
    }
    // The value is clamped before it is narrowed to a byte: 300 gives 255, where a plain cast
    // would give 44.
    const unsigned char ttl = uchar(qBound(0, transport.ttl, 255));
    const unsigned char loop = transport.loop ? 1 : 0;
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
    // Port and address stay zero, so the system picks a free port on all interfaces, and the
    // answers come back to it.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&any), sizeof any) != 0) {
        qCWarning(lcDevSearch) << "search socket not bound:" << strerror(errno);
        ::close(fd);
        return false;
    }
    // The old thread is joined by now; clearing the flag earlier could have kept it running.
    // m_running is set before the new thread exists, so that a very short search cannot have its
    // final false overwritten.
    m_stop = false;
    m_running = true;
    // From here on run() owns fd and closes it.
    m_thread = std::thread(&DevSearchChannel::run, this, fd, transport, qMin(timeoutMs, kMaxSearchMs), brandCode);
    return true;
}

void DevSearchChannel::stop()
{
    // Set before waiting for the lock, so the loop can begin to end at once.
    m_stop = true;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id())
        return;   // asked from a report on this thread: the loop ends after it
    m_thread.join();
}

void DevSearchChannel::run(int fd, DevSearchTransport transport, quint64 timeoutMs, quint32 brandCode)
{
    const std::vector<in_addr> interfaces = ProbeInterfaces(transport);
    in_addr group{};
    // Without a usable group and port the search goes on with the unicast targets alone.
    const bool haveGroup = ToAddr(transport.group, &group) && transport.port != 0;
    std::vector<std::pair<in_addr, quint16>> targets;
    for (const DevSearchTarget &t : transport.unicastTargets) {
        in_addr a{};
        if (int(targets.size()) < DevSearchTransport::kMaxTargets && t.port && ToAddr(t.address, &a))
            targets.emplace_back(a, t.port);
    }

    QHash<QString, int> lastRound;   // device key -> the probe round it last answered
    bool fullLogged = false;
    int round = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 nextProbe = 0;
    // One byte more than the largest datagram accepted: recvfrom cuts a longer one off, and a
    // length of kMaxDatagram + 1 then gives it away.
    std::vector<char> buffer(devsearch::kMaxDatagram + 1);

    while (!m_stop.load() && quint64(clock.elapsed()) < timeoutMs) {
        if (clock.elapsed() >= nextProbe) {
            ++round;
            const QByteArray probe =
                devsearch::BuildProbe(m_channel, QUuid::createUuid().toString(QUuid::WithoutBraces).prepend("urn:uuid:"),
                                      brandCode);
            if (haveGroup) {
                // A socket has one outgoing multicast interface at a time, so it is switched
                // before each send. With no interface listed, the system chooses.
                for (const in_addr &ifa : interfaces) {
                    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &ifa, sizeof ifa);
                    SendTo(fd, probe, group, transport.port);
                }
                if (interfaces.empty())
                    SendTo(fd, probe, group, transport.port);
            }
            for (const auto &t : targets)
                SendTo(fd, probe, t.first, t.second);
            // Added to the planned time and not to the current one, so delays do not pile up: at
            // an interval of 1000 ms, a probe sent at 1030 is still followed by one due at 2000.
            nextProbe += kProbeIntervalMs;
        }
        const qint64 untilEnd = qint64(timeoutMs) - clock.elapsed();
        const qint64 untilProbe = nextProbe - clock.elapsed();
        // Sleeps until the nearest of the end, the next probe and the slice, which limits how long
        // stop() waits for a quiet socket. A moment already past gives 0.
        const int wait = int(qBound<qint64>(0, qMin(qMin(untilEnd, untilProbe), qint64(kSliceMs)), kSliceMs));
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, wait) <= 0 || !(p.revents & POLLIN))
            continue;
        // Everything already queued, without waiting again.
        for (int n = 0; n < 256 && !m_stop.load(); ++n) {
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            const ssize_t got = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                           reinterpret_cast<sockaddr *>(&from), &fromLen);
            if (got < 0)
                break;
            if (got > devsearch::kMaxDatagram)
                continue;
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
            const QList<DEVICE_INFO_T> found = devsearch::ParseProbeMatches(
                QByteArray::fromRawData(buffer.data(), int(got)), m_channel, QString::fromLatin1(text));
            for (DEVICE_INFO_T record : found) {
                const QString key = devsearch::DeviceKey(record);
                auto it = lastRound.find(key);
                // A device first heard in round 1 is reported as kind 1; a second answer in that
                // round is dropped, and one in round 2 gives kind 2. The round is that of arrival,
                // so a late answer to probe 1 counts for round 2.
                if (it == lastRound.end()) {
                    // Only new devices are turned away when the table is full; known ones go on
                    // being reported.
                    if (lastRound.size() >= kMaxDevices) {
                        if (!fullLogged)
                            qCWarning(lcDevSearch) << "more than" << kMaxDevices << "devices answer; the rest are left out";
                        fullLogged = true;
                        continue;
                    }
                    lastRound.insert(key, round);
                    record.reportKind = 1;
                } else if (it.value() == round) {
                    continue;   // answered this round already (group and unicast)
                } else {
                    it.value() = round;
                    record.reportKind = 2;
                }
                // One datagram can hold several records, and the callback for the one before may
                // have asked to stop.
                if (m_stop.load())
                    break;
                m_owner->report(record);
            }
        }
    }
    ::close(fd);
    m_running = false;
}
