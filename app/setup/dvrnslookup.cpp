/*
 * Builds and parses the packets of the DVRNS lookup, which turns a device's id into its IPv4
 * address, and reads the server to ask from the settings. A packet is a plain header followed by a
 * payload under a mask; multi-byte numbers are little-endian. buildRequest() and parseReply() must
 * be given the same mask as the server uses, since neither checks it.
 */
#include "dvrnslookup.h"

#include "setuplog.h"

#include <session/pdimanage.h>

#include <QSettings>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace dvrns {

namespace {

constexpr size_t kAddressBytes = 4;

} // namespace

bool parseMask(const QString &hex, Mask &mask)
{
    return ParseCredentialMaskText(hex, mask);
}

const Mask &credentialMask()
{
    return SettingsCredentialMask();
}

void applyMask(uint8_t *data, size_t size, const Mask &mask)
{
    ApplyCredentialMask(data, size, mask);
}

QByteArray buildRequest(const QString &dvrnsId, const Mask &mask)
{
    // Zero-filled, so a shorter id is padded with zeros and header bytes not set below stay 0. The
    // mask then covers the whole payload, padding included.
    uint8_t packet[kRequestSize] = {};
    packet[0] = uint8_t(kMagic & 0xff);
    packet[1] = uint8_t(kMagic >> 8);
    packet[2] = kAddressCode;
    packet[4] = uint8_t(kRequestPayload & 0xff);
    packet[5] = uint8_t(kRequestPayload >> 8);
    // Cut at 8 bytes, even inside a character.
    const QByteArray id = dvrnsId.toUtf8();
    std::memcpy(packet + kHeaderSize, id.constData(), size_t(std::min(id.size(), kIdBytes)));
    applyMask(packet + kHeaderSize, kRequestPayload, mask);
    return QByteArray(reinterpret_cast<const char *>(packet), int(kRequestSize));
}

QString resultText(int code)
{
    static const char *const kTexts[] = {
        "No error",
        "Invalid password",
        "Server busy",
        "Server maintenance",
        "Duplicated id",
        "Not registered dvr",
        "Not initialized account",
        "Invalid message code",
        "Invalid id",
        "DVR IP information is not ready.",
        "Email address is not match.",
    };
    if (code >= 0 && code <= 10)
        return QString::fromLatin1(kTexts[code]);
    return QStringLiteral("Unknown error %1").arg(code);
}

// ReplyIncomplete means that the bytes so far are too few to decide and more may follow;
// ReplyRefused is final. The address is written only together with ReplyAddress.
int parseReply(const QByteArray &bytes, QString &address, const Mask &mask)
{
    const size_t size = size_t(bytes.size());
    if (size < kHeaderSize)
        return ReplyIncomplete;
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    if (uint16_t(data[0] | data[1] << 8) != kMagic)
        return ReplyRefused;
    // Low byte first: 0x10 followed by 0x01 gives 272 payload bytes. Anything received beyond that
    // length is ignored.
    const size_t length = size_t(data[4] | data[5] << 8);
    // The packet is held in one 4096-byte buffer: a longer one never fits.
    if (kHeaderSize + length > kPacketSize)
        return ReplyRefused;
    if (size < kHeaderSize + length)
        return ReplyIncomplete;
    // The mask is applied in place, so it works on a copy and leaves the caller's bytes as they
    // are.
    uint8_t packet[kPacketSize] = {};
    std::memcpy(packet, data, kHeaderSize + length);
    applyMask(packet + kHeaderSize, length, mask);
    // The result code lies in the header, which is not masked.
    const int result = int(packet[3]);
    if (result != 0) {
        qCDebug(lcSetup).noquote() << "Error : " + resultText(result);
        return ReplyRefused;
    }
    // Fewer than the four address bytes: no address, not a zero one.
    if (length < kAddressBytes)
        return ReplyRefused;
    const uint8_t *a = packet + kHeaderSize;
    address = QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
    return ReplyAddress;
}

Server serverSetting()
{
    Server server;
    const QString value = QSettings().value(QStringLiteral("Dvrns/Server")).toString().trimmed();
    if (value.isEmpty())
        return server;
    // QUrl needs a scheme to find the host: in a bare "name:9000" it would take "name" for the
    // scheme. With the prefix, the host is "name" and the port 9000.
    const QUrl url = value.contains(QLatin1String("://")) ? QUrl(value)
                                                          : QUrl(QStringLiteral("tcp://") + value);
    server.host = url.host();
    // Gives -1 when the setting names no port, and the default port of Server then stays.
    const int port = url.port();
    if (port > 0 && port <= 65535)
        server.port = quint16(port);
    return server;
}

// With no host in the settings, nothing is set and CPDIManage keeps the server it has.
void applyServerSetting()
{
    const Server server = serverSetting();
    if (!server.host.isEmpty())
        CPDIManage::SetDdnsServer(server.host);
}

} // namespace dvrns
