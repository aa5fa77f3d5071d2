/*
 * Splits an RTSP address with one left-to-right scan, where the order host, port, path, query
 * matters because each step starts at the character that ended the one before.
 */
#include "rtspurl.h"

#include <common/strscanner.h>

#include <QUrl>

bool ParseRtspUrl(const std::string &address, std::string &host, uint16_t &port, std::string &path,
                  std::string &query)
{
    host.clear();
    path.clear();
    query.clear();
    port = 554;
    std::string rest = address;
    // "cam:8554/live/?a=1" gives host "cam", port 8554, path "/live" and query "a=1", with or
    // without the scheme in front.
    if (StartsWithNoCase(rest, "rtsp://"))
        rest = rest.substr(7);
    CStrScanner s(QByteArray::fromStdString(rest));
    if (s.StartsWith("[")) {
        s.Skip(1);
        s.ReadUntil(']');
        host = s.GetBuffer().toStdString();
        s.Skip(1);
    } else {
        s.SetDelimiter(':');
        s.SetDelimiter('/');
        s.SetDelimiter('?');
        s.ReadUntilDelimiter();
        host = s.GetBuffer().toStdString();
    }
    if (s.StartsWith(":")) {
        s.Skip(1);
        const int p = s.ReadInt();
        // A port outside 1 to 65535, such as 70000, leaves 554 in place.
        if (p > 0 && p <= 65535)
            port = static_cast<uint16_t>(p);
    }
    s.ReadUntil('/');
    if (s.StartsWith("/")) {
        s.ReadUntil('?');
        path = QUrl(QString::fromUtf8(s.GetBuffer())).toString().toStdString();
        if (path.size() >= 2 && path.back() == '/')
            path.pop_back();
    }
    if (s.StartsWith("?")) {
        s.Skip(1);
        query = s.Current();
    }
    return !host.empty();
}
