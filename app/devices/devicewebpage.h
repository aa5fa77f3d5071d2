// The address of a device's own web page, "http://<host>:<port>".
#pragma once

#include <QString>
#include <QUrl>

// Built by parts with a strict host, so a stored or resolved address can
// carry neither a path nor credentials into the URL nor break an IPv6
// literal. A port after a single colon ("host:81") is dropped for port.
// Invalid (empty) when host is no host name or address.
QUrl deviceWebPageUrl(const QString &host, int port);
