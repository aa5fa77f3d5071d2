// A camera's answer to the PTZ library: the HTTP framing, then the SOAP
// readers over the body. The first byte chooses: bit 0 the peer closed the
// connection, bit 1 the rest is the XML body itself.
#include <redavo/onvifsoap.h>

#include <QDateTime>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const uint8_t mode = data[0];
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), int(size - 1));
    QByteArray xml;
    if (mode & 2) {
        xml = rest;
    } else {
        redavo::HttpReply reply;
        const redavo::HttpParse p = redavo::ParseHttpReply(rest, mode & 1, &reply);
        if (p != redavo::HttpParse::Complete)
            return 0;
        if (reply.body.size() > redavo::kMaxReplyBytes || reply.body.size() > rest.size() || reply.status < 200
            || reply.status > 999)
            __builtin_trap();
        xml = reply.body;
    }
    redavo::ReadReply(xml, "GetProfilesResponse");
    QString media, ptz, token;
    if (redavo::ReadCapabilities(xml, &media, &ptz)) {
        if (media.isEmpty() || ptz.isEmpty())
            __builtin_trap();
        if (!redavo::XAddrPath(ptz, QStringLiteral("/f")).startsWith(QLatin1Char('/')))
            __builtin_trap();
    }
    if (redavo::ReadProfileToken(xml, &token) && token.isEmpty())
        __builtin_trap();
    QDateTime when;
    if (redavo::ReadSystemDateTime(xml, &when) && !when.isValid())
        __builtin_trap();
    return 0;
}
