#include "devicewebpage.h"

QUrl deviceWebPageUrl(const QString &host, int port)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host.trimmed(), QUrl::StrictMode);
    if (port >= 0 && port <= 65535)
        url.setPort(port);
    if (!url.isValid() || url.host().isEmpty())
        return QUrl();
    return url;
}
