/*
 * Builds the SOAP requests an ONVIF camera understands and picks apart what it answers, working on
 * byte arrays without any socket. A body builder yields the XML of one operation and BuildEnvelope
 * wraps it, adding the login header when a user is given. On the way back ParseHttpReply strips
 * the HTTP framing, ReadReply decides between success, fault and refused login, and the other
 * readers then pull single values out of a good reply. No state is kept between calls, so a partly
 * received answer has to be passed in again from its first byte.
 */
#include "onvifsoap.h"
#include "soapreader.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrl>
#include <QXmlStreamReader>

#include <vector>

namespace redavo {

namespace {

const char kSoapEnv[] = "http://www.w3.org/2003/05/soap-envelope";
const char kWsse[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
const char kWsu[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
const char kDigestType[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest";
const char kBase64Type[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary";
const char kDeviceNs[] = "http://www.onvif.org/ver10/device/wsdl";
const char kMediaNs[] = "http://www.onvif.org/ver10/media/wsdl";
const char kPtzNs[] = "http://www.onvif.org/ver20/ptz/wsdl";
const char kSchemaNs[] = "http://www.onvif.org/ver10/schema";

// Makes text fit for XML element content: a user named a&b is sent as a&amp;b. Every
// caller-supplied string has to pass through here, or a stray < would break the envelope.
QByteArray Esc(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// Fixed notation with a point whatever the locale is. Three decimals hold every eighth exactly, so
// a speed of 1/8 is written 0.125.
QByteArray Num(double v)
{
    return QByteArray::number(v, 'f', 3);
}

// Returns only the start tag, so the caller must append the matching end tag. The tt prefix is
// declared here because the PanTilt and Zoom elements inside a Velocity use it.
QByteArray PtzOpen(const char *op)
{
    return QByteArray("<tptz:") + op + " xmlns:tptz=\"" + kPtzNs + "\" xmlns:tt=\"" + kSchemaNs + "\">";
}

QByteArray Profile(const QString &profile)
{
    return "<tptz:ProfileToken>" + Esc(profile) + "</tptz:ProfileToken>";
}

using Reader = SoapReader;

} // namespace

// The nonce goes in as raw bytes although the envelope carries it in Base64, and created must be
// the very text sent in the Created element. The device repeats the hash from what it receives, so
// a change of order or format makes it refuse the login.
QByteArray PasswordDigest(const QByteArray &nonce, const QByteArray &created, const QByteArray &password)
{
    QCryptographicHash sha(QCryptographicHash::Sha1);
    sha.addData(nonce);
    sha.addData(created);
    sha.addData(password);
    return sha.result().toBase64();
}

QByteArray BuildEnvelope(const QByteArray &body, const SoapLogin &login)
{
    QByteArray header;
    if (!login.user.isEmpty()) {
        QByteArray nonce = login.nonce;
        if (nonce.isEmpty()) {
            // Sixteen bytes are four quint32 values; the count given to fillRange is in those
            // units, not in bytes.
            nonce.resize(16);
            QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(nonce.data()), 4);
        }
        // Converting to UTC makes the formatted text end in Z, so a created time given in local
        // time still names the right instant.
        const QDateTime when = login.created.isValid() ? login.created.toUTC() : QDateTime::currentDateTimeUtc();
        // Formatted once and used twice, in the digest and in the Created element, which keeps the
        // two identical.
        const QByteArray created = when.toString(Qt::ISODateWithMs).toLatin1();
        header = QByteArray("<s:Header><wsse:Security s:mustUnderstand=\"1\" xmlns:wsse=\"") + kWsse
               + "\" xmlns:wsu=\"" + kWsu + "\"><wsse:UsernameToken><wsse:Username>" + Esc(login.user)
               + "</wsse:Username><wsse:Password Type=\"" + kDigestType + "\">"
               + PasswordDigest(nonce, created, login.password.toUtf8()) + "</wsse:Password><wsse:Nonce EncodingType=\""
               + kBase64Type + "\">" + nonce.toBase64() + "</wsse:Nonce><wsu:Created>" + created
               + "</wsu:Created></wsse:UsernameToken></wsse:Security></s:Header>";
    }
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><s:Envelope xmlns:s=\"") + kSoapEnv + "\">"
         + header + "<s:Body>" + body + "</s:Body></s:Envelope>";
}

QByteArray BodyGetSystemDateAndTime()
{
    return QByteArray("<tds:GetSystemDateAndTime xmlns:tds=\"") + kDeviceNs + "\"/>";
}

QByteArray BodyGetCapabilities()
{
    return QByteArray("<tds:GetCapabilities xmlns:tds=\"") + kDeviceNs
         + "\"><tds:Category>All</tds:Category></tds:GetCapabilities>";
}

QByteArray BodyGetProfiles()
{
    return QByteArray("<trt:GetProfiles xmlns:trt=\"") + kMediaNs + "\"/>";
}

// An axis whose flag is false is left out of the Velocity instead of being sent as zero, so the
// request says nothing about it. The x and y values are ignored without panTilt, and z without
// zoom.
QByteArray BodyContinuousMove(const QString &profile, bool panTilt, double x, double y, bool zoom, double z)
{
    QByteArray b = PtzOpen("ContinuousMove") + Profile(profile) + "<tptz:Velocity>";
    if (panTilt)
        b += "<tt:PanTilt x=\"" + Num(x) + "\" y=\"" + Num(y) + "\"/>";
    if (zoom)
        b += "<tt:Zoom x=\"" + Num(z) + "\"/>";
    return b + "</tptz:Velocity></tptz:ContinuousMove>";
}

QByteArray BodyStop(const QString &profile, bool panTilt, bool zoom)
{
    // Unlike in a move, both flags are always written out, so a false one tells the device
    // explicitly to leave that movement alone.
    return PtzOpen("Stop") + Profile(profile) + "<tptz:PanTilt>" + (panTilt ? "true" : "false")
         + "</tptz:PanTilt><tptz:Zoom>" + (zoom ? "true" : "false") + "</tptz:Zoom></tptz:Stop>";
}

QByteArray BodyGotoPreset(const QString &profile, const QString &preset)
{
    return PtzOpen("GotoPreset") + Profile(profile) + "<tptz:PresetToken>" + Esc(preset)
         + "</tptz:PresetToken></tptz:GotoPreset>";
}

QByteArray BodySetPreset(const QString &profile, const QString &preset)
{
    return PtzOpen("SetPreset") + Profile(profile) + "<tptz:PresetToken>" + Esc(preset)
         + "</tptz:PresetToken></tptz:SetPreset>";
}

QByteArray BodyOperatePresetTour(const QString &profile, const QString &tour, const QString &operation)
{
    return PtzOpen("OperatePresetTour") + Profile(profile) + "<tptz:PresetTourToken>" + Esc(tour)
         + "</tptz:PresetTourToken><tptz:Operation>" + Esc(operation) + "</tptz:Operation></tptz:OperatePresetTour>";
}

QByteArray BodyGetDeviceInformation()
{
    return QByteArray("<tds:GetDeviceInformation xmlns:tds=\"") + kDeviceNs + "\"/>";
}

QByteArray BodyGetNetworkInterfaces()
{
    return QByteArray("<tds:GetNetworkInterfaces xmlns:tds=\"") + kDeviceNs + "\"/>";
}

QByteArray BodySystemReboot()
{
    return QByteArray("<tds:SystemReboot xmlns:tds=\"") + kDeviceNs + "\"/>";
}

QByteArray BodySetSystemFactoryDefault(bool hard)
{
    return QByteArray("<tds:SetSystemFactoryDefault xmlns:tds=\"") + kDeviceNs + "\"><tds:FactoryDefault>"
         + (hard ? "Hard" : "Soft") + "</tds:FactoryDefault></tds:SetSystemFactoryDefault>";
}

// Always asks for an enabled interface with one manual IPv4 address and DHCP off. The mask is
// given as a bit count, 24 standing for 255.255.255.0.
QByteArray BodySetNetworkInterfaces(const QString &token, const QString &address, int prefixLength)
{
    return QByteArray("<tds:SetNetworkInterfaces xmlns:tds=\"") + kDeviceNs + "\" xmlns:tt=\"" + kSchemaNs
         + "\"><tds:InterfaceToken>" + Esc(token) + "</tds:InterfaceToken><tds:NetworkInterface><tt:Enabled>true"
         + "</tt:Enabled><tt:IPv4><tt:Enabled>true</tt:Enabled><tt:Manual><tt:Address>" + Esc(address)
         + "</tt:Address><tt:PrefixLength>" + QByteArray::number(prefixLength)
         + "</tt:PrefixLength></tt:Manual><tt:DHCP>false</tt:DHCP></tt:IPv4></tds:NetworkInterface>"
         + "</tds:SetNetworkInterfaces>";
}

QByteArray BodySetNetworkDefaultGateway(const QString &gateway)
{
    return QByteArray("<tds:SetNetworkDefaultGateway xmlns:tds=\"") + kDeviceNs + "\"><tds:IPv4Address>"
         + Esc(gateway) + "</tds:IPv4Address></tds:SetNetworkDefaultGateway>";
}

QByteArray BodyGetStreamUri(const QString &profile)
{
    return QByteArray("<trt:GetStreamUri xmlns:trt=\"") + kMediaNs + "\" xmlns:tt=\"" + kSchemaNs
         + "\"><trt:StreamSetup><tt:Stream>RTP-Unicast</tt:Stream><tt:Transport><tt:Protocol>RTSP</tt:Protocol>"
         + "</tt:Transport></trt:StreamSetup><trt:ProfileToken>" + Esc(profile) + "</trt:ProfileToken></trt:GetStreamUri>";
}

QByteArray SoapAction(const char *service, const char *operation)
{
    const QByteArray s(service);
    // Only "device" and "media" are compared; any other service name ends up in the PTZ namespace.
    const char *ns = s == "device" ? kDeviceNs : s == "media" ? kMediaNs : kPtzNs;
    return QByteArray(ns) + "/" + operation;
}

// Walks the document once and collects flags, then judges them after the loop. Depth counts the
// open elements: Envelope is 1, Body is 2, and the response or Fault element is 3.
SoapReply ReadReply(const QByteArray &xml, const char *responseElement)
{
    SoapReply r;
    Reader rd(xml);
    bool envelope = false, inFault = false, found = false;
    QStringList parts;
    while (rd.next()) {
        if (!rd.xml().isStartElement())
            continue;
        const QString name = rd.up(0);
        if (rd.depth() == 1) {
            // A root other than Envelope stops the walk at once, and the reply stays Unreadable.
            envelope = name == QLatin1String("Envelope");
            if (!envelope)
                break;
        } else if (rd.depth() == 3 && rd.up(1) == QLatin1String("Body")) {
            // Testing the depth and the parent keeps an element of the same name deeper in the
            // payload from passing for the response itself.
            inFault = name == QLatin1String("Fault");
            if (name == QLatin1String(responseElement))
                found = true;
        } else if (inFault && (name == QLatin1String("Value") || name == QLatin1String("Text"))) {
            // Code, subcode and reason arrive in document order, so the joined text reads like
            // "s:Sender / ter:NotAuthorized / Sender not authorized".
            parts << rd.text();
        }
    }
    // Checked after the whole walk because a document cut off in the middle may already have shown
    // the expected element. The kind starts as Unreadable, so returning r unchanged is enough.
    if (rd.bad() || !envelope)
        return r;
    if (inFault) {
        r.faultText = parts.join(QLatin1String(" / "));
        bool auth = false;
        // Only the end of each part is compared, since the device chooses the namespace prefix:
        // ter:NotAuthorized and another prefix with the same name both count.
        for (const QString &p : parts)
            auth = auth || p.endsWith(QLatin1String("NotAuthorized")) || p.endsWith(QLatin1String("FailedAuthentication"));
        r.kind = auth ? SoapReply::NotAuthorized : SoapReply::Fault;
        return r;
    }
    if (found)
        r.kind = SoapReply::Ok;
    return r;
}

// Both addresses are required. If either is missing, or the XML is bad, the result is false and
// neither output is touched.
bool ReadCapabilities(const QByteArray &xml, QString *mediaXAddr, QString *ptzXAddr)
{
    Reader rd(xml);
    QString media, ptz;
    while (rd.next()) {
        // Accepts the path Capabilities / service / XAddr only. An XAddr one level deeper, such as
        // Capabilities / Extension / service / XAddr, has Extension as its grandparent and is
        // skipped.
        if (!rd.xml().isStartElement() || rd.up(0) != QLatin1String("XAddr") || rd.up(2) != QLatin1String("Capabilities"))
            continue;
        const QString service = rd.up(1);
        if (service == QLatin1String("Media"))
            media = rd.text();
        else if (service == QLatin1String("PTZ"))
            ptz = rd.text();
    }
    if (rd.bad() || media.isEmpty() || ptz.isEmpty())
        return false;
    *mediaXAddr = media;
    *ptzXAddr = ptz;
    return true;
}

// Remembers the first token and the first token with a PTZ configuration, and chooses at the end.
// With profile A lacking PTZConfiguration and profile B having one, first is A, withPtz is B, and
// B is returned.
bool ReadProfileToken(const QByteArray &xml, QString *token)
{
    Reader rd(xml);
    QString first, withPtz, current;
    // Depth of the Profiles element being read; 0 means that the reader is outside any profile.
    size_t profileDepth = 0;
    while (rd.next()) {
        // At an end tag the depth has already dropped: for Profiles at depth 4 its end tag shows
        // 3, while the end of a child shows 4 and leaves the profile open.
        if (rd.xml().isEndElement() && profileDepth && rd.depth() < profileDepth) {
            profileDepth = 0;
            continue;
        }
        if (!rd.xml().isStartElement())
            continue;
        const QString name = rd.up(0);
        if (name == QLatin1String("Profiles") && rd.up(1) == QLatin1String("GetProfilesResponse")) {
            current = rd.xml().attributes().value(QLatin1String("token")).toString().trimmed();
            profileDepth = rd.depth();
            // A profile with a blank token does not fill this slot, so a later one can still take
            // it.
            if (first.isEmpty())
                first = current;
        } else if (profileDepth && rd.depth() == profileDepth + 1 && name == QLatin1String("PTZConfiguration")
                   && withPtz.isEmpty()) {
            // Takes the token of the enclosing profile, not one from the PTZConfiguration element,
            // because PTZ requests name the profile.
            withPtz = current;
        }
    }
    if (rd.bad())
        return false;
    const QString chosen = withPtz.isEmpty() ? first : withPtz;
    if (chosen.isEmpty())
        return false;
    *token = chosen;
    return true;
}

bool ReadSystemDateTime(const QByteArray &xml, QDateTime *utc)
{
    Reader rd(xml);
    // The -1 marks a field not seen. It makes QDate or QTime invalid, so a reply that lacks even
    // one field is refused instead of being read as zero.
    int v[6] = {-1, -1, -1, -1, -1, -1};
    static const char *const names[6] = {"Year", "Month", "Day", "Hour", "Minute", "Second"};
    while (rd.next()) {
        // Matches UTCDateTime / Date / Year and UTCDateTime / Time / Hour through the grandparent,
        // which also keeps the fields of a LocalDateTime out.
        if (!rd.xml().isStartElement() || rd.up(2) != QLatin1String("UTCDateTime"))
            continue;
        const QString name = rd.up(0);
        for (int i = 0; i < 6; ++i) {
            if (name == QLatin1String(names[i])) {
                bool ok = false;
                const int n = rd.text().toInt(&ok);
                v[i] = ok ? n : -1;
                break;
            }
        }
    }
    if (rd.bad())
        return false;
    const QDate date(v[0], v[1], v[2]);
    const QTime time(v[3], v[4], v[5]);
    if (!date.isValid() || !time.isValid())
        return false;
    *utc = QDateTime(date, time, Qt::UTC);
    return true;
}

namespace {

// Accepts plain digits with blanks around them; a sign, an inner blank or an empty text fails. The
// limit itself is still allowed, and out is written only on success.
bool ParseDecimal(const QByteArray &text, qint64 limit, qint64 *out)
{
    const QByteArray t = text.trimmed();
    // Eighteen digits stay below 10^18, so the sum built up below cannot overflow a qint64.
    if (t.isEmpty() || t.size() > 18)
        return false;
    qint64 n = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    if (n > limit)
        return false;
    *out = n;
    return true;
}

// Decodes a chunked body from pos; Incomplete when more bytes are needed.
HttpParse ParseChunked(const QByteArray &data, int pos, QByteArray *body)
{
    // Decoding starts over on each call, so whatever an earlier, incomplete attempt left must go.
    // For "5\r\nhello\r\n0\r\n\r\n" with pos 0, the size line moves pos to 3, the data and its
    // line end to 10, the zero size line to 13, and the empty line there completes the body.
    body->clear();
    // Every pass consumes at least one line, so the loop ends with the data.
    while (pos < data.size()) {
        // A size line is short, so more than 64 bytes without a line end are taken as garbage
        // instead of being waited on.
        const int eol = data.indexOf("\r\n", pos);
        if (eol < 0)
            return data.size() - pos > 64 ? HttpParse::Bad : HttpParse::Incomplete;
        QByteArray sizeText = data.mid(pos, eol - pos);
        // Anything after a semicolon is a chunk extension and plays no part in the size.
        const int semi = sizeText.indexOf(';');
        if (semi >= 0)
            sizeText.truncate(semi);
        sizeText = sizeText.trimmed();
        // At most eight hex digits keep the size under 2^32, well within a qint64.
        if (sizeText.isEmpty() || sizeText.size() > 8)
            return HttpParse::Bad;
        qint64 size = 0;
        for (char c : sizeText) {
            const int d = (c >= '0' && c <= '9') ? c - '0'
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (d < 0)
                return HttpParse::Bad;
            size = size * 16 + d;
        }
        pos = eol + 2;
        if (size == 0) {
            // Trailers up to an empty line.
            while (true) {
                const int end = data.indexOf("\r\n", pos);
                if (end < 0)
                    return data.size() - pos > kMaxHeaderBytes ? HttpParse::Bad : HttpParse::Incomplete;
                if (end == pos)
                    return HttpParse::Complete;
                pos = end + 2;
            }
        }
        // Compares against the room left, so the decoded body never exceeds the limit. It must
        // come before the int casts below, which are exact only because size is now bounded.
        if (size > kMaxReplyBytes - body->size())
            return HttpParse::Bad;
        // The extra 2 is the line end that follows the chunk data; having it in the buffer is what
        // keeps both at() calls below in range.
        if (data.size() - pos < size + 2)
            return HttpParse::Incomplete;
        if (data.at(pos + int(size)) != '\r' || data.at(pos + int(size) + 1) != '\n')
            return HttpParse::Bad;
        body->append(data.constData() + pos, int(size));
        pos += int(size) + 2;
    }
    // The data ended exactly on a chunk border, before the closing zero chunk.
    return HttpParse::Incomplete;
}

} // namespace

// Parses from the first byte on every call, so the caller keeps appending to data and asks again
// while the answer is Incomplete. The body's end is found by chunked coding first, then
// Content-Length, then the closing of the connection. Use out only after Complete: status and
// challenges may be filled earlier.
HttpParse ParseHttpReply(const QByteArray &data, bool eof, HttpReply *out)
{
    int start = 0;
    // Interim 1xx answers come before the real one; a few at most.
    for (int interim = 0; interim < 4; ++interim) {
        const int headerEnd = data.indexOf("\r\n\r\n", start);
        if (headerEnd < 0) {
            if (data.size() - start > kMaxHeaderBytes || eof)
                return HttpParse::Bad;
            return HttpParse::Incomplete;
        }
        if (headerEnd - start > kMaxHeaderBytes)
            return HttpParse::Bad;
        const QList<QByteArray> lines = data.mid(start, headerEnd - start).split('\n');
        const QByteArray statusLine = lines.value(0).trimmed();
        // The shortest accepted line is "HTTP/1.1 200": twelve characters, the blank at index 8
        // and the code at 9 to 11.
        if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine.at(8) != ' ')
            return HttpParse::Bad;
        qint64 status = 0;
        // A code of two digits, "20 ", is trimmed to 20 and refused by the lower bound of 100.
        if (!ParseDecimal(statusLine.mid(9, 3), 999, &status) || status < 100)
            return HttpParse::Bad;
        const int bodyStart = headerEnd + 4;
        // A 1xx answer has no body, so the next header starts right after its empty line. Four of
        // them in a row use up the loop and give Bad.
        if (status < 200) {
            start = bodyStart;
            continue;
        }
        // -1 means that no Content-Length was seen, which differs from 0, a stated empty body that
        // completes at once.
        qint64 length = -1;
        bool chunked = false;
        // The same out may be passed again while data grows; without this the values would pile up
        // with every call.
        out->challenges.clear();
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const int colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                if (!ParseDecimal(value, kMaxReplyBytes, &length))
                    return HttpParse::Bad;
            } else if (name == "transfer-encoding") {
                chunked = value.toLower().contains("chunked");
            } else if (name == "www-authenticate" && out->challenges.size() < 8) {
                out->challenges.append(value);
            }
        }
        out->status = int(status);
        if (chunked) {
            const HttpParse p = ParseChunked(data, bodyStart, &out->body);
            // Once the peer has closed, no further bytes can complete the body, so waiting would
            // be pointless.
            return (p == HttpParse::Incomplete && eof) ? HttpParse::Bad : p;
        }
        const qint64 have = data.size() - bodyStart;
        if (length >= 0) {
            if (have >= length) {
                // Bytes beyond the stated length are not part of the body and are dropped.
                out->body = data.mid(bodyStart, int(length));
                return HttpParse::Complete;
            }
            return eof ? HttpParse::Bad : HttpParse::Incomplete;
        }
        // Tested before eof, so a peer that keeps sending without a stated length is cut off at
        // the limit.
        if (have > kMaxReplyBytes)
            return HttpParse::Bad;
        // With neither a length nor chunks, the close of the connection is the only mark of the
        // body's end.
        if (!eof)
            return HttpParse::Incomplete;
        out->body = data.mid(bodyStart);
        return HttpParse::Complete;
    }
    return HttpParse::Bad;
}

// Keeps the path and query and drops scheme, host and port. An address that is invalid or has no
// absolute path yields the fallback.
QString XAddrPath(const QString &xaddr, const QString &fallback)
{
    const QUrl url(xaddr.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.path().isEmpty() || !url.path().startsWith(QLatin1Char('/')))
        return fallback;
    // The encoded form keeps blanks and non-ASCII characters escaped, as an HTTP request line
    // needs them.
    QString path = url.path(QUrl::FullyEncoded);
    if (url.hasQuery())
        path += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    return path;
}

} // namespace redavo
