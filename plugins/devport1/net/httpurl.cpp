#include "httpurl.h"

#include <QUrl>

bool SplitHttpUrl(const QString &address, HttpUrlInfo &out)
{
    out = HttpUrlInfo();
    QString rest = address;
    if (rest.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        out.https = true;
        rest = rest.mid(8);
    } else if (rest.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
        rest = rest.mid(7);
    }
    out.port = out.https ? 443 : 80;

    int pos = 0;
    if (rest.startsWith(QLatin1Char('['))) {
        const int close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        out.host = rest.mid(1, close - 1);
        out.bracketedHost = true;
        pos = close + 1;
    } else {
        int end = pos;
        while (end < rest.size() && rest[end] != QLatin1Char(':') && rest[end] != QLatin1Char('/')
               && rest[end] != QLatin1Char('?'))
            ++end;
        out.host = rest.mid(pos, end - pos);
        pos = end;
    }

    if (pos < rest.size() && rest[pos] == QLatin1Char(':')) {
        ++pos;
        int end = pos;
        while (end < rest.size() && rest[end].isDigit() && end - pos < 5)
            ++end;
        if (end > pos) {
            const int port = rest.mid(pos, end - pos).toInt();
            if (port > 0 && port <= 65535)
                out.port = port;
        }
        pos = end;
        while (pos < rest.size() && rest[pos] != QLatin1Char('/') && rest[pos] != QLatin1Char('?'))
            ++pos;
    }

    if (pos < rest.size() && rest[pos] == QLatin1Char('/')) {
        const int q = rest.indexOf(QLatin1Char('?'), pos);
        const QString raw = q < 0 ? rest.mid(pos) : rest.mid(pos, q - pos);
        QString path = QUrl(raw).toString();
        if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        out.path = path;
        pos = q < 0 ? rest.size() : q;
    }
    if (pos < rest.size() && rest[pos] == QLatin1Char('?'))
        out.query = rest.mid(pos + 1);
    return !out.host.isEmpty();
}
