// Splitting of device addresses ("http://host:port/path?query").
#pragma once

#include <QString>

struct HttpUrlInfo {
    QString host;
    int port = 0;
    QString path;
    QString query;
    bool https = false;
    bool bracketedHost = false;  // an IPv6 literal given as "[addr]"
};

// True when a host was found; the record is filled as far as the text goes.
bool SplitHttpUrl(const QString &address, HttpUrlInfo &out);
