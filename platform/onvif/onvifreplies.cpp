#include "onvifreplies.h"

#include <redavo/soapreader.h>

#include <QXmlStreamReader>

#include <vector>

namespace onvif {

const char kMediaNs[] = "http://www.onvif.org/ver10/media/wsdl";
const char kEventsNs[] = "http://www.onvif.org/ver10/events/wsdl";

namespace {

const char kWsnNs[] = "http://docs.oasis-open.org/wsn/b-2";

using Reader = redavo::SoapReader;

// Walks the start tags of a reply that lists entries. depth is the depth of
// the open entry (0 outside one) and goes back to 0 where that entry ends;
// onStart is given each start tag's name and stops the walk with false.
template <class OnStart>
void WalkEntries(Reader &rd, size_t &depth, OnStart onStart)
{
    while (rd.next()) {
        if (rd.end() && depth && rd.depth() < depth) {
            depth = 0;
            continue;
        }
        if (rd.start() && !onStart(rd.up(0)))
            return;
    }
}

int ToInt(const QString &s)
{
    bool ok = false;
    const int v = s.toInt(&ok);
    return ok && v >= 0 ? v : 0;
}

QByteArray Open(const char *prefix, const char *op, const char *ns)
{
    return QByteArray("<") + prefix + ":" + op + " xmlns:" + prefix + "=\"" + ns + "\">";
}

QByteArray Close(const char *prefix, const char *op)
{
    return QByteArray("</") + prefix + ":" + op + ">";
}

} // namespace

QByteArray BodyGetVideoEncoderConfigurations()
{
    return QByteArray("<trt:GetVideoEncoderConfigurations xmlns:trt=\"") + kMediaNs + "\"/>";
}

QByteArray BodyCreatePullPointSubscription(int terminationSeconds)
{
    return Open("tev", "CreatePullPointSubscription", kEventsNs) + "<tev:InitialTerminationTime>PT"
        + QByteArray::number(terminationSeconds) + "S</tev:InitialTerminationTime>"
        + Close("tev", "CreatePullPointSubscription");
}

QByteArray BodyPullMessages(int timeoutSeconds, int messageLimit)
{
    return Open("tev", "PullMessages", kEventsNs) + "<tev:Timeout>PT" + QByteArray::number(timeoutSeconds)
        + "S</tev:Timeout><tev:MessageLimit>" + QByteArray::number(messageLimit) + "</tev:MessageLimit>"
        + Close("tev", "PullMessages");
}

QByteArray BodyRenew(int terminationSeconds)
{
    return Open("wsnt", "Renew", kWsnNs) + "<wsnt:TerminationTime>PT" + QByteArray::number(terminationSeconds)
        + "S</wsnt:TerminationTime>" + Close("wsnt", "Renew");
}

QByteArray BodyUnsubscribe()
{
    return QByteArray("<wsnt:Unsubscribe xmlns:wsnt=\"") + kWsnNs + "\"/>";
}

QByteArray EventAction(const char *operation)
{
    return QByteArray(kEventsNs) + "/" + operation;
}

bool ReadDeviceInformation(const QByteArray &xml, DeviceInformation *out)
{
    Reader rd(xml);
    DeviceInformation info;
    bool found = false;
    while (rd.next()) {
        if (!rd.start() || rd.up(1) != QLatin1String("GetDeviceInformationResponse"))
            continue;
        found = true;
        const QString name = rd.up(0);
        QString *slot = name == QLatin1String("Manufacturer")      ? &info.manufacturer
                        : name == QLatin1String("Model")           ? &info.model
                        : name == QLatin1String("FirmwareVersion") ? &info.firmware
                        : name == QLatin1String("SerialNumber")    ? &info.serial
                        : name == QLatin1String("HardwareId")      ? &info.hardware
                                                                   : nullptr;
        if (slot)
            *slot = rd.text();
    }
    if (rd.bad() || !found)
        return false;
    *out = info;
    return true;
}

bool ReadServiceAddresses(const QByteArray &xml, QString *media, QString *events)
{
    Reader rd(xml);
    QString m, e;
    while (rd.next()) {
        if (!rd.start() || rd.up(0) != QLatin1String("XAddr") || rd.up(2) != QLatin1String("Capabilities"))
            continue;
        const QString service = rd.up(1);
        if (service == QLatin1String("Media"))
            m = rd.text();
        else if (service == QLatin1String("Events"))
            e = rd.text();
    }
    if (rd.bad() || m.isEmpty())
        return false;
    *media = m;
    *events = e;
    return true;
}

bool ReadFirstProfile(const QByteArray &xml, QString *profile, QString *encoder)
{
    Reader rd(xml);
    QString token, enc;
    size_t profileDepth = 0;
    bool done = false;
    while (!done && rd.next()) {
        if (rd.end() && profileDepth && rd.depth() < profileDepth) {
            done = true;
        } else if (rd.start() && !profileDepth && rd.up(0) == QLatin1String("Profiles")
                   && rd.up(1) == QLatin1String("GetProfilesResponse")) {
            token = rd.attr("token");
            profileDepth = rd.depth();
        } else if (rd.start() && profileDepth && rd.depth() == profileDepth + 1
                   && rd.up(0) == QLatin1String("VideoEncoderConfiguration")) {
            enc = rd.attr("token");
        }
    }
    if (rd.bad() || token.isEmpty())
        return false;
    *profile = token;
    *encoder = enc;
    return true;
}

bool ReadEncoderConfigurations(const QByteArray &xml, QList<EncoderConfiguration> *out)
{
    Reader rd(xml);
    QList<EncoderConfiguration> list;
    size_t depth = 0;
    WalkEntries(rd, depth, [&](const QString &name) {
        if (!depth && name == QLatin1String("Configurations")
            && rd.up(1) == QLatin1String("GetVideoEncoderConfigurationsResponse")) {
            if (list.size() >= kMaxEncoders)
                return false;
            EncoderConfiguration c;
            c.token = rd.attr("token");
            list.append(c);
            depth = rd.depth();
        } else if (depth) {
            EncoderConfiguration &c = list.last();
            const QString parent = rd.up(1);
            if (name == QLatin1String("Encoding") && rd.depth() == depth + 1)
                c.encoding = rd.text();
            else if (name == QLatin1String("Width") && parent == QLatin1String("Resolution"))
                c.width = ToInt(rd.text());
            else if (name == QLatin1String("Height") && parent == QLatin1String("Resolution"))
                c.height = ToInt(rd.text());
            else if (name == QLatin1String("FrameRateLimit") && parent == QLatin1String("RateControl"))
                c.frameRate = ToInt(rd.text());
            else if (name == QLatin1String("BitrateLimit") && parent == QLatin1String("RateControl"))
                c.bitRate = ToInt(rd.text());
        }
        return true;
    });
    if (rd.bad() || list.isEmpty())
        return false;
    *out = list;
    return true;
}

bool ReadSubscription(const QByteArray &xml, QString *address, QDateTime *termination)
{
    Reader rd(xml);
    QString addr;
    QDateTime until;
    while (rd.next()) {
        if (!rd.start())
            continue;
        const QString name = rd.up(0);
        if (name == QLatin1String("Address") && rd.up(1) == QLatin1String("SubscriptionReference"))
            addr = rd.text();
        else if (name == QLatin1String("TerminationTime") && rd.depth() == 4)
            until = QDateTime::fromString(rd.text(), Qt::ISODate);
    }
    if (rd.bad() || addr.isEmpty())
        return false;
    *address = addr;
    *termination = until;
    return true;
}

bool ReadPullMessages(const QByteArray &xml, QList<EventMessage> *out)
{
    Reader rd(xml);
    QList<EventMessage> list;
    bool found = false;
    size_t depth = 0;
    WalkEntries(rd, depth, [&](const QString &name) {
        if (name == QLatin1String("PullMessagesResponse")) {
            found = true;
        } else if (!depth && name == QLatin1String("NotificationMessage")) {
            if (list.size() >= kMaxMessages)
                return false;
            list.append(EventMessage());
            depth = rd.depth();
        } else if (depth && name == QLatin1String("Topic")) {
            list.last().topic = rd.text();
        } else if (depth && name == QLatin1String("Message") && rd.up(1) == QLatin1String("Message")) {
            const QString t = rd.attr("UtcTime");
            if (!t.isEmpty())
                list.last().time = QDateTime::fromString(t, Qt::ISODate);
        } else if (depth && name == QLatin1String("SimpleItem") && rd.up(1) == QLatin1String("Data")) {
            const QString v = rd.attr("Value").toLower();
            if (v == QLatin1String("true") || v == QLatin1String("1"))
                list.last().active = true;
        }
        return true;
    });
    if (rd.bad() || !found)
        return false;
    *out = list;
    return true;
}

char TopicFlag(const QString &topic)
{
    const QString t = topic.toLower();
    if (t.contains(QLatin1String("motion")))
        return 'A';
    if (t.contains(QLatin1String("digitalinput")))
        return 'C';
    return 'B';
}

} // namespace onvif
