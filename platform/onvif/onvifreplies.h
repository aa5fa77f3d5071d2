// The media and event messages of the Onvif stand-in and the readers of the
// camera's replies to them and to the device service. The envelope, the
// token and the HTTP request come from the SOAP blocks of platform/redavo.
// Every reader refuses a DTD and returns false on a reply without what it
// looks for.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace onvif {

extern const char kMediaNs[];
extern const char kEventsNs[];

QByteArray BodyGetVideoEncoderConfigurations();
QByteArray BodyCreatePullPointSubscription(int terminationSeconds);
QByteArray BodyPullMessages(int timeoutSeconds, int messageLimit);
QByteArray BodyRenew(int terminationSeconds);
QByteArray BodyUnsubscribe();
// The SOAP action of an event-service operation.
QByteArray EventAction(const char *operation);

struct DeviceInformation
{
    QString manufacturer, model, firmware, serial, hardware;
};
bool ReadDeviceInformation(const QByteArray &xml, DeviceInformation *out);

// Media and event service addresses of a GetCapabilities reply; the event
// service may be missing (empty).
bool ReadServiceAddresses(const QByteArray &xml, QString *media, QString *events);

// The first profile's token and the token of its video encoder
// configuration (empty when it names none).
bool ReadFirstProfile(const QByteArray &xml, QString *profile, QString *encoder);

struct EncoderConfiguration
{
    QString token, encoding;
    int width = 0, height = 0, frameRate = 0, bitRate = 0;
};
// At most kMaxEncoders of them.
constexpr int kMaxEncoders = 64;
bool ReadEncoderConfigurations(const QByteArray &xml, QList<EncoderConfiguration> *out);

// The subscription's reference address and, when given, its termination time.
bool ReadSubscription(const QByteArray &xml, QString *address, QDateTime *termination);

struct EventMessage
{
    QString topic;
    QDateTime time;      // null when the message has none
    bool active = false; // a data item says "true" (or "1")
};
constexpr int kMaxMessages = 256;
bool ReadPullMessages(const QByteArray &xml, QList<EventMessage> *out);

// Which flag of the event record a topic sets: 'A' motion, 'C' digital
// input, 'B' anything else.
char TopicFlag(const QString &topic);

} // namespace onvif
