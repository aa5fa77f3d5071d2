// A device's answers to the device-information request, each on its own
// connection: byte 0 the channel (0 and 2 the CGI page, 1 the ONVIF calls),
// whether a login is given (bit 2) and a maintenance request that follows
// (bits 3-5: none, reboot, reset, factory default, a new address), then up to eight answers, each a
// u16 length (little-endian) and its bytes, read from socket pairs that
// stand in for the request's connections, in turn. Must hold: the request
// ends (a record or a status), a record's streams stay within their limit.
#include <devsearch/devsearch.h>
#include <devsearch/qdeviceinfo.h>

#include "../dvrclient/fuzz_dvr_connect.h"

#include <QCoreApplication>

#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static DevSearch search;
    static const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    (void)previous;
    if (size < 1 || size > 65536)
        return 0;
    const quint16 channel = data[0] % 3;
    const bool login = data[0] & 4;
    std::vector<int> peers;
    size_t at = 1;
    for (int i = 0; i < fuzzdvr::kSides && at + 2 <= size; ++i) {
        size_t n = size_t(data[at]) | size_t(data[at + 1]) << 8;
        at += 2;
        if (n > size - at)
            n = size - at;
        peers.push_back(fuzzdvr::offer(data + at, n));
        at += n;
    }
    _CONNECTION_INFO_T connection;
    connection.address = QStringLiteral("127.0.0.1");
    connection.port = fuzzdvr::kDvrPort;
    if (login) {
        connection.loginId = QStringLiteral("admin");
        connection.password = QStringLiteral("1234");
    }
    _RT_DEVICEINFO status = RT_DEVICEINFO_FAILED;
    std::unique_ptr<QDeviceInfo> info(search.GetDeviceInfo(&connection, channel, 5000, status));
    if (info && status != RT_DEVICEINFO_OK)
        __builtin_trap();
    switch ((data[0] >> 3) & 7) {
    case 1: search.RequestReboot(connection, channel); break;
    case 2: search.RequestReset(connection, channel); break;
    case 3: search.RequestFactoryDefault(connection, channel); break;
    case 4:
        search.RequestAssignIp(connection, QStringLiteral("192.168.1.20"), QStringLiteral("255.255.255.0"),
                               QStringLiteral("192.168.1.1"), channel);
        break;
    default: break;
    }
    for (size_t i = 1; i < peers.size(); ++i)
        if (peers[i] >= 0)
            close(peers[i]);
    fuzzdvr::done(peers.empty() ? -1 : peers[0]);
    return 0;
}
