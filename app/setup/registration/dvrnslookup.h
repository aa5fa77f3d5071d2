// The DVRNS address lookup's wire format: a 6-byte header (magic, message
// code, result, payload length; little-endian) and a payload XORed with the
// credential mask the PWT library reads from the same setting, so that both
// speak to one server alike. Socket-free, for the dialog and the fuzzer.
#pragma once

#include <common/credentialmask.h>

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

namespace dvrns {

constexpr size_t kPacketSize = 4096;
constexpr size_t kHeaderSize = 6;
constexpr size_t kRequestSize = 76;
constexpr uint16_t kMagic = 0x6AF1;
constexpr uint8_t kAddressCode = 4;
constexpr uint16_t kRequestPayload = 17;
constexpr int kIdBytes = 8;
constexpr size_t kMaskSize = kCredentialMaskSize;
constexpr quint16 kDefaultPort = 9991;

using Mask = CredentialMaskBytes;

// The unit of the lookup protocol, as it is held: the header's fields in
// host order (little-endian on the wire) and the payload, scrambled there.
struct DVRNS_PACKET {
    uint16_t magic = 0;
    uint8_t code = 0;
    uint8_t result = 0;
    uint16_t length = 0;
    std::array<uint8_t, kPacketSize - kHeaderSize> payload{};
};
// The header of wire bytes (at least kHeaderSize of them).
DVRNS_PACKET readHeader(const uint8_t *bytes);
// The header and the first count payload bytes as wire bytes.
void writePacket(const DVRNS_PACKET &packet, size_t count, uint8_t *bytes);

// 100 hex digits; anything else gives false and 50 zero bytes.
bool parseMask(const QString &hex, Mask &mask);
// The setting "Devport3/CredentialMask", read once per process.
const Mask &credentialMask();
// Position-dependent, so applying it twice restores the bytes.
void applyMask(uint8_t *data, size_t size, const Mask &mask);

// The 76-byte address request for a DVRNS ID (its first 8 UTF-8 bytes).
QByteArray buildRequest(const QString &dvrnsId, const Mask &mask = credentialMask());

enum ReplyState { ReplyIncomplete = -1, ReplyAddress = 0, ReplyRefused = 108 };
// ReplyIncomplete while more bytes may complete the packet; ReplyAddress
// with the dotted IPv4 address; ReplyRefused for anything else.
int parseReply(const QByteArray &bytes, QString &address, const Mask &mask = credentialMask());
// The logged text of a reply's result code.
QString resultText(int code);

struct Server {
    QString host;
    quint16 port = kDefaultPort;
};
// The setting "Dvrns/Server": host, optionally ":port".
Server serverSetting();
// Hands the setting's host to the device sessions (start-up).
void applyServerSetting();

} // namespace dvrns
