#include "probecodec.h"

#include "devsearch.h"
#include "qdeviceinfo.h"
#include "safexml.h"

#include <QUrl>

namespace devsearch {

const char kOwnNamespace[] = "urn:orvalite2:devsearch";

namespace {

const char kSoapEnv[] = "http://www.w3.org/2003/05/soap-envelope";
const char kWsa[] = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
const char kWsd[] = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
const char kDn[] = "http://www.onvif.org/ver10/network/wsdl";
const char kDiscoveryTo[] = "urn:schemas-xmlsoap-org:ws:2005:04:discovery";
const char kProbeAction[] = "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe";

// The type a channel asks for (local name).
QString TypeOf(quint16 channel)
{
    switch (channel) {
    case DEVSEARCH_CHANNEL_ONVIF: return QStringLiteral("NetworkVideoTransmitter");
    case DEVSEARCH_CHANNEL_IP_V2: return QStringLiteral("IpDeviceV2");
    default: return QStringLiteral("IpDevice");
    }
}

QString ScopeValue(const QString &scope, const QString &prefix)
{
    if (!scope.startsWith(prefix, Qt::CaseInsensitive))
        return QString();
    return QUrl::fromPercentEncoding(scope.mid(prefix.size()).toUtf8());
}

// Address and ports from the first http(s) XAddr.
void ReadXAddrs(const QString &xaddrs, DEVICE_INFO_T &r)
{
    const QStringList list = xaddrs.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < list.size() && i < 16; ++i) {
        const QUrl url(list.at(i), QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || !IsIpv4(url.host()) || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            continue;
        SetDeviceInfoText(r.ipAddress, url.host());
        if (scheme == QLatin1String("https")) {
            r.ssl = 1;
            r.httpsPort = quint16(url.port(443));
        } else {
            r.httpPort = quint16(url.port(80));
        }
        return;
    }
}

template <size_t N>
void Put(char (&field)[N], const QString &v)
{
    SetDeviceInfoText(field, v);
}

// The fields of <ds:Device>, one row each.
void ReadOwnField(const QString &name, const QString &value, DEVICE_INFO_T &r)
{
    if (name == QLatin1String("Name")) Put(r.deviceName, value);
    else if (name == QLatin1String("Model")) Put(r.modelName, value);
    else if (name == QLatin1String("Mac")) Put(r.macAddress, NormalizeMacText(value));
    else if (name == QLatin1String("Address")) { if (IsIpv4(value)) Put(r.ipAddress, value); }
    else if (name == QLatin1String("ZeroConf")) { if (IsIpv4(value)) Put(r.zeroConfAddress, value); }
    else if (name == QLatin1String("Mask")) Put(r.subnetMask, value);
    else if (name == QLatin1String("Gateway")) Put(r.gateway, value);
    else if (name == QLatin1String("Firmware")) Put(r.firmware, value);
    else if (name == QLatin1String("ModelType")) Put(r.modelType, value);
    else if (name == QLatin1String("RtspPort")) r.rtspPort = ReadPort(value);
    else if (name == QLatin1String("HttpPort")) r.httpPort = ReadPort(value);
    else if (name == QLatin1String("HttpsPort")) r.httpsPort = ReadPort(value);
    else if (name == QLatin1String("Ssl")) r.ssl = value == QLatin1String("1") || value == QLatin1String("true");
}

} // namespace

QByteArray BuildProbe(quint16 channel, const QString &messageId, quint32 brandCode)
{
    QByteArray types;
    QByteArray scopes;
    if (channel == DEVSEARCH_CHANNEL_ONVIF) {
        types = QByteArray("<d:Types xmlns:dn=\"") + kDn + "\">dn:NetworkVideoTransmitter</d:Types>";
    } else {
        types = QByteArray("<d:Types xmlns:ds=\"") + kOwnNamespace + "\">ds:" + TypeOf(channel).toLatin1() + "</d:Types>";
        scopes = QByteArray("<d:Scopes>") + kOwnNamespace + "/brand/"
               + QByteArray::number(brandCode, 16).rightJustified(8, '0').toUpper() + "</d:Scopes>";
    }
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><s:Envelope xmlns:s=\"") + kSoapEnv
         + "\" xmlns:a=\"" + kWsa + "\" xmlns:d=\"" + kWsd + "\"><s:Header><a:Action s:mustUnderstand=\"1\">"
         + kProbeAction + "</a:Action><a:MessageID>" + messageId.toHtmlEscaped().toUtf8()
         + "</a:MessageID><a:To s:mustUnderstand=\"1\">" + kDiscoveryTo + "</a:To></s:Header><s:Body><d:Probe>"
         + types + scopes + "</d:Probe></s:Body></s:Envelope>";
}

QList<DEVICE_INFO_T> ParseProbeMatches(const QByteArray &datagram, quint16 channel, const QString &sourceAddress)
{
    QList<DEVICE_INFO_T> out;
    if (datagram.size() > kMaxDatagram || channel >= DEVSEARCH_CHANNEL_COUNT)
        return out;
    SafeXml rd(datagram);
    bool envelope = false;
    bool inMatch = false, inOwn = false;
    size_t matchDepth = 0, ownDepth = 0;
    QString types, scopes, xaddrs;
    DEVICE_INFO_T cur = MakeEmptyDeviceInfoT();
    QList<DEVICE_INFO_T> found;

    auto finish = [&]() {
        const QString wanted = TypeOf(channel);
        bool typeOk = false;
        for (const QString &t : types.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            typeOk = typeOk || t.section(QLatin1Char(':'), -1) == wanted;
        if (!typeOk)
            return;
        if (channel == DEVSEARCH_CHANNEL_ONVIF) {
            const QStringList list = scopes.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (int i = 0; i < list.size() && i < 64; ++i) {
                const QString s = list.at(i);
                QString v;
                if (!(v = ScopeValue(s, QStringLiteral("onvif://www.onvif.org/name/"))).isEmpty())
                    SetDeviceInfoText(cur.deviceName, v);
                else if (!(v = ScopeValue(s, QStringLiteral("onvif://www.onvif.org/hardware/"))).isEmpty())
                    SetDeviceInfoText(cur.modelName, v);
                else if (!(v = ScopeValue(s, QStringLiteral("onvif://www.onvif.org/MAC/"))).isEmpty())
                    SetDeviceInfoText(cur.macAddress, NormalizeMacText(v));
            }
            ReadXAddrs(xaddrs, cur);
            SetDeviceInfoText(cur.modelType, QStringLiteral("ONVIF"));
        }
        if (DeviceInfoText(cur.ipAddress).isEmpty()) {
            if (!IsIpv4(sourceAddress))
                return;
            SetDeviceInfoText(cur.ipAddress, sourceAddress);
        }
        cur.channel = quint8(channel);
        cur.valid = 1;
        found.append(cur);
    };

    while (rd.nextStart()) {
        const QString name = rd.up(0);
        if (rd.depth() == 1) {
            envelope = name == QLatin1String("Envelope");
            if (!envelope)
                return out;
            continue;
        }
        if (inMatch && rd.depth() <= matchDepth) {
            // A sibling started: the previous match is complete.
            finish();
            inMatch = inOwn = false;
        }
        if (inOwn && rd.depth() <= ownDepth)
            inOwn = false;
        if (name == QLatin1String("ProbeMatch") && rd.up(1) == QLatin1String("ProbeMatches")) {
            if (found.size() >= kMaxMatches)
                break;
            inMatch = true;
            matchDepth = rd.depth();
            cur = MakeEmptyDeviceInfoT();
            types.clear();
            scopes.clear();
            xaddrs.clear();
            continue;
        }
        if (!inMatch)
            continue;
        if (rd.depth() == matchDepth + 1) {
            if (name == QLatin1String("Types"))
                types = rd.text().simplified();
            else if (name == QLatin1String("Scopes"))
                scopes = rd.text().simplified();
            else if (name == QLatin1String("XAddrs"))
                xaddrs = rd.text().simplified();
            else if (name == QLatin1String("Device") && rd.xml().namespaceUri() == QLatin1String(kOwnNamespace)) {
                inOwn = true;
                ownDepth = rd.depth();
            }
        } else if (rd.depth() == matchDepth + 2 && name == QLatin1String("Address")
                   && rd.up(1) == QLatin1String("EndpointReference")) {
            SetDeviceInfoText(cur.secondId, rd.text());
        } else if (inOwn && rd.depth() == ownDepth + 1) {
            ReadOwnField(name, rd.text(), cur);
        }
    }
    if (rd.bad() || !envelope)
        return out;
    if (inMatch && found.size() < kMaxMatches)
        finish();
    return found;
}

QString DeviceKey(const DEVICE_INFO_T &record)
{
    const QString mac = DeviceInfoText(record.macAddress);
    if (!mac.isEmpty())
        return QStringLiteral("mac:") + mac;
    const QString id = DeviceInfoText(record.secondId);
    if (!id.isEmpty())
        return QStringLiteral("id:") + id;
    return QStringLiteral("ip:") + DeviceInfoText(record.ipAddress);
}

} // namespace devsearch
