#include "devicewebpage.h"

QUrl deviceWebPageUrl(const QString &host, int port)
{
    QString name = host.trimmed();
    // A resolved name may come as "host:port": one colon only, since an IPv6
    // literal has several; our port wins.
    const int colon = name.indexOf(QLatin1Char(':'));
    if (colon >= 0 && colon == name.lastIndexOf(QLatin1Char(':'))) {
        bool digits = false;
        const uint given = name.midRef(colon + 1).toUInt(&digits);
        if (!digits || given > 65535)
            return QUrl();
        name.truncate(colon);
    }
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(name, QUrl::StrictMode);
    if (port >= 0 && port <= 65535)
        url.setPort(port);
    if (!url.isValid() || url.host().isEmpty())
        return QUrl();
    return url;
}
