/*
 * Builds the address request and reads the reply to it, working on byte arrays and leaving the
 * sending and receiving to the caller. Both directions go through DVRNS_PACKET: a request is
 * filled, masked and then written out, a reply is checked by its header before its payload is
 * copied and unmasked. Only the payload is masked, so magic, result and length can be read without
 * the mask. The server setting is read separately, on each call.
 */
#include "dvrnslookup.h"

#include "registrationlog.h"

#include <common/ddvrlstexts.h>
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

// The low byte comes first: F1 6A on the wire reads as 0x6AF1. The payload is left zero.
DVRNS_PACKET readHeader(const uint8_t *bytes)
{
    DVRNS_PACKET p;
    p.magic = uint16_t(bytes[0] | bytes[1] << 8);
    p.code = bytes[2];
    p.result = bytes[3];
    p.length = uint16_t(bytes[4] | bytes[5] << 8);
    return p;
}

// The caller's buffer must hold kHeaderSize + count bytes; the clamp only keeps the copy from
// reading past the payload.
void writePacket(const DVRNS_PACKET &packet, size_t count, uint8_t *bytes)
{
    bytes[0] = uint8_t(packet.magic & 0xff);
    bytes[1] = uint8_t(packet.magic >> 8);
    bytes[2] = packet.code;
    bytes[3] = packet.result;
    bytes[4] = uint8_t(packet.length & 0xff);
    bytes[5] = uint8_t(packet.length >> 8);
    std::memcpy(bytes + kHeaderSize, packet.payload.data(), std::min(count, packet.payload.size()));
}

QByteArray buildRequest(const QString &dvrnsId, const Mask &mask)
{
    DVRNS_PACKET request;
    request.magic = kMagic;
    request.code = kAddressCode;
    request.length = kRequestPayload;
    // Cut at 8 bytes, even inside a character.
    const QByteArray id = dvrnsId.toUtf8();
    std::memcpy(request.payload.data(), id.constData(), size_t(std::min(id.size(), kIdBytes)));
    // Covers all 17 payload bytes, so the zeros after a short ID are masked too.
    applyMask(request.payload.data(), kRequestPayload, mask);
    // Header and payload fill 23 of the 76 bytes; the rest stay zero.
    uint8_t bytes[kRequestSize] = {};
    writePacket(request, kRequestPayload, bytes);
    return QByteArray(reinterpret_cast<const char *>(bytes), int(kRequestSize));
}

QString resultText(int code)
{
    const QString text = PDICOMMON::DdvrlsResultText(code);
    return text.isNull() ? QStringLiteral("Unknown error %1").arg(code) : text;
}

// Meant to be called again with the longer buffer while it returns ReplyIncomplete. The address is
// written only on ReplyAddress, and bytes after the packet are ignored.
int parseReply(const QByteArray &bytes, QString &address, const Mask &mask)
{
    const size_t size = size_t(bytes.size());
    if (size < kHeaderSize)
        return ReplyIncomplete;
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    DVRNS_PACKET reply = readHeader(data);
    if (reply.magic != kMagic)
        return ReplyRefused;
    const size_t length = reply.length;
    // The packet is held in one 4096-byte buffer: a longer one never fits.
    if (kHeaderSize + length > kPacketSize)
        return ReplyRefused;
    // A payload length of 4 needs 10 bytes in all, so 9 bytes still count as incomplete.
    if (size < kHeaderSize + length)
        return ReplyIncomplete;
    std::memcpy(reply.payload.data(), data + kHeaderSize, length);
    applyMask(reply.payload.data(), length, mask);
    const int result = int(reply.result);
    if (result != 0) {
        qCDebug(lcSetupRegistration).noquote() << "Error : " + resultText(result);
        return ReplyRefused;
    }
    // Fewer than the four address bytes: no address, not a zero one.
    if (length < kAddressBytes)
        return ReplyRefused;
    const uint8_t *a = reply.payload.data();
    address = QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
    return ReplyAddress;
}

Server serverSetting()
{
    Server server;
    const QString value = QSettings().value(QStringLiteral("Dvrns/Server")).toString().trimmed();
    if (value.isEmpty())
        return server;
    const QUrl url = value.contains(QLatin1String("://")) ? QUrl(value)
                                                          : QUrl(QStringLiteral("tcp://") + value);
    server.host = url.host();
    // -1 when the text names no port, which leaves kDefaultPort in place.
    const int port = url.port();
    if (port > 0 && port <= 65535)
        server.port = quint16(port);
    return server;
}

void applyServerSetting()
{
    const Server server = serverSetting();
    if (!server.host.isEmpty())
        CPDIManage::SetDdnsServer(server.host);
}

} // namespace dvrns
