// WS-Discovery (2005/04) Probe and ProbeMatches of the LAN search, SOAP 1.2
// over UDP. Channel 1 asks for ONVIF network video transmitters (the record
// comes from the match: XAddrs, the name, hardware and MAC scopes);
// channels 0 and 2 ask for types of our own, whose matches carry the
// record's fields in a <ds:Device> element. Not supported: Hello and Bye,
// Resolve, scope matching rules other than the default, compressed or
// signed messages.
#pragma once

#include "deviceinfot.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace devsearch {

extern const char kOwnNamespace[];
// Largest datagram read; a ProbeMatches holds at most kMaxMatches matches.
constexpr int kMaxDatagram = 65535;
constexpr int kMaxMatches = 64;

// A Probe of one channel; brandCode goes as a scope on channels 0 and 2.
QByteArray BuildProbe(quint16 channel, const QString &messageId, quint32 brandCode);

// The matches of a ProbeMatches datagram as records of the channel (report
// kind and registered flag left 0). sourceAddress stands in for a match
// that names no usable address. Matches of another channel's type, and
// matches with no address at all, are left out. Empty for anything that
// is not a ProbeMatches.
QList<DEVICE_INFO_T> ParseProbeMatches(const QByteArray &datagram, quint16 channel, const QString &sourceAddress);

// The search's key of one record: its MAC text, else its identifier, else
// its address.
QString DeviceKey(const DEVICE_INFO_T &record);

} // namespace devsearch
