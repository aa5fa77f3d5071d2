// SOAP 1.2 messages of the ONVIF device, media and PTZ services that the
// PTZ library uses, the WS-Security UsernameToken (password digest) they
// carry, and readers of the device's replies and of its HTTP framing.
// Not supported: HTTP authentication (only the SOAP header is sent),
// HTTPS, and replies larger than kMaxReplyBytes.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace redavo {

constexpr int kMaxHeaderBytes = 16 * 1024;
constexpr int kMaxReplyBytes = 1024 * 1024;

// Password digest of the UsernameToken profile: Base64(SHA-1(nonce + created + password)).
QByteArray PasswordDigest(const QByteArray &nonce, const QByteArray &created, const QByteArray &password);

struct SoapLogin
{
    QString user;        // empty: no security header
    QString password;
    QByteArray nonce;    // raw bytes; empty: 16 fresh random bytes
    QDateTime created;   // null: now (UTC)
};

// A whole envelope around body (the body's own XML, namespaces declared).
QByteArray BuildEnvelope(const QByteArray &body, const SoapLogin &login);

// Message bodies.
QByteArray BodyGetSystemDateAndTime();
QByteArray BodyGetCapabilities();
QByteArray BodyGetProfiles();
QByteArray BodyContinuousMove(const QString &profile, bool panTilt, double x, double y, bool zoom, double z);
QByteArray BodyStop(const QString &profile, bool panTilt, bool zoom);
QByteArray BodyGotoPreset(const QString &profile, const QString &preset);
QByteArray BodySetPreset(const QString &profile, const QString &preset);
QByteArray BodyOperatePresetTour(const QString &profile, const QString &tour, const QString &operation);
// Device service: identity, network and maintenance.
QByteArray BodyGetDeviceInformation();
QByteArray BodyGetNetworkInterfaces();
QByteArray BodySystemReboot();
// Hard: every setting back to the factory's; soft keeps the network ones.
QByteArray BodySetSystemFactoryDefault(bool hard);
QByteArray BodySetNetworkInterfaces(const QString &token, const QString &address, int prefixLength);
QByteArray BodySetNetworkDefaultGateway(const QString &gateway);
// Media service: the RTSP address of a profile's stream.
QByteArray BodyGetStreamUri(const QString &profile);

// The SOAP action URI of an operation of a service ("device", "media", "ptz").
QByteArray SoapAction(const char *service, const char *operation);

// What a reply says.
struct SoapReply
{
    enum Kind { Ok, Fault, NotAuthorized, Unreadable } kind = Unreadable;
    QString faultText;   // code, subcode and reason of a fault, for the log
};

// Reads an envelope: Ok when its body holds an element named
// responseElement (local name), Fault / NotAuthorized for a SOAP fault,
// Unreadable otherwise (not XML, a DTD, no envelope).
SoapReply ReadReply(const QByteArray &xml, const char *responseElement);

// XAddr texts of the media and PTZ services from a GetCapabilities reply.
bool ReadCapabilities(const QByteArray &xml, QString *mediaXAddr, QString *ptzXAddr);
// Token of the first profile that has a PTZ configuration, else of the
// first profile; false when the reply names none.
bool ReadProfileToken(const QByteArray &xml, QString *token);
// The device's UTC clock from a GetSystemDateAndTime reply.
bool ReadSystemDateTime(const QByteArray &xml, QDateTime *utc);

// Incremental reader of an HTTP/1.x response held in data (all bytes so
// far); eof tells that the peer closed the connection.
struct HttpReply
{
    int status = 0;
    QByteArray body;
    // Every WWW-Authenticate value of the answer, in order (a few at most).
    QList<QByteArray> challenges;
};
enum class HttpParse { Incomplete, Complete, Bad };
HttpParse ParseHttpReply(const QByteArray &data, bool eof, HttpReply *out);

// The path of a service address ("http://host/onvif/ptz" -> "/onvif/ptz");
// requests always go to the configured host and port.
QString XAddrPath(const QString &xaddr, const QString &fallback);

} // namespace redavo
