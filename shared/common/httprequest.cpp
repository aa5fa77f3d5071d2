#include "httprequest.h"

#include "certificatepins.h"
#include "strscanner.h"

#include <QDebug>
#include <QSet>
#include <QSslConfiguration>
#include <QSslSocket>

#include <cstring>
#include <mutex>
#include <common/commonlog.h>

namespace {

// Peers (scheme, host, port) that have asked for Basic: later requests to
// them carry the credentials at once instead of waiting for a 401. A
// standard mutex: requests run on many threads at once, and the thread
// checker sees these locks.
std::mutex g_basicPeersMutex;
QSet<QString> g_basicPeers;

bool peerAskedForBasic(const QString &key)
{
    std::lock_guard<std::mutex> lock(g_basicPeersMutex);
    return g_basicPeers.contains(key);
}

void rememberBasicPeer(const QString &key)
{
    std::lock_guard<std::mutex> lock(g_basicPeersMutex);
    g_basicPeers.insert(key);
}

// True when one of the reply's WWW-Authenticate headers offers Basic.
bool offersBasic(const QNetworkReply *reply)
{
    for (const QNetworkReply::RawHeaderPair &h : reply->rawHeaderPairs()) {
        if (h.first.compare("WWW-Authenticate", Qt::CaseInsensitive) != 0)
            continue;
        // several challenges may share one header, separated by commas
        for (const QByteArray &piece : h.second.split(',')) {
            const QByteArray scheme = piece.trimmed().split(' ').value(0).toLower();
            if (scheme == "basic")
                return true;
        }
    }
    return false;
}

} // namespace

QHttpRequest::QHttpRequest(QObject *, int options, void *, int timeoutMs, int)
    : QObject(nullptr), m_options(options), m_timeoutMs(timeoutMs)
{
    m_manager = new QNetworkAccessManager(this);
    // redirections are handled below, bounded
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_request = new QNetworkRequest;
    m_loop = new QEventLoop;
    connect(this, &QHttpRequest::signalReadTimeout, m_loop, &QEventLoop::quit);
}

QHttpRequest::~QHttpRequest()
{
    Reset();
}

void QHttpRequest::Reset()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    if (m_manager) {
        m_manager->disconnect();
        delete m_manager;
        m_manager = nullptr;
    }
    delete m_request;
    m_request = nullptr;
    delete m_loop;
    m_loop = nullptr;
}

void QHttpRequest::SetReplyOptions(_CONNECTION_INFO_T *connection)
{
    m_connection = connection;
    if (connection && connection->ssl)
        m_options |= OptionHttps;
    else
        m_options &= ~OptionHttps;
}

void QHttpRequest::SetTimeout(int timeoutMs, int)
{
    m_timeoutMs = timeoutMs;
}

QString QHttpRequest::peerKey() const
{
    return ((m_options & OptionHttps) ? QStringLiteral("https://") : QStringLiteral("http://"))
           + m_connection->address + QLatin1Char(':') + QString::number(m_connection->port);
}

bool QHttpRequest::Get(const QString &path)
{
    m_path = path;
    if (!m_connection) {
        qCWarning(lcCommon, "webfile::open(): network error");
        return false;
    }
    return request(path, 0);
}

bool QHttpRequest::request(const QString &path, int redirects)
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    m_response.clear();
    m_tooLarge = false;
    m_certificateError.clear();

    const bool https = m_options & OptionHttps;
    // plain concatenation: a "%1" inside host or path stays as it is
    m_url = QUrl((https ? QStringLiteral("https://") : QStringLiteral("http://")) + m_connection->address
                 + QLatin1Char(':') + QString::number(m_connection->port) + path);
    *m_request = QNetworkRequest(m_url);
    // HTTPS verifies the chain; one that does not verify (devices carry
    // self-signed certificates) is taken only when it is the certificate the
    // device showed first.
    m_request->setRawHeader("Accept", "*/*");
    m_request->setRawHeader("Application", "text/html");
    m_request->setRawHeader("User-Agent", "OXA-HTTP Client");
    m_request->setRawHeader("Host", m_connection->address.toUtf8());
    m_request->setRawHeader("Connection", "Keep-Alive");
    const bool sentBasic = peerAskedForBasic(peerKey());
    if (sentBasic) {
        const QByteArray credentials = m_connection->loginId.toUtf8() + ':' + m_connection->password.toUtf8();
        m_request->setRawHeader("Authorization", "Basic " + credentials.toBase64());
    }

    if (m_options & OptionPostLogin) {
        const QByteArray body = "app=get&user=" + QUrl::toPercentEncoding(m_connection->loginId)
                                + "&pwd=" + QUrl::toPercentEncoding(m_connection->password);
        m_request->setRawHeader("Content-Type", "application/x-www-form-urlencoded.");
        m_request->setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        m_reply = m_manager->post(*m_request, body);
    } else {
        m_reply = m_manager->get(*m_request);
    }
    if (!m_reply) {
        qCWarning(lcCommon, "webfile::open(): network error");
        return false;
    }
    if (https) {
        QNetworkReply *reply = m_reply;
        connect(reply, &QNetworkReply::sslErrors, this, [this, reply](const QList<QSslError> &errors) {
            QString why;
            if (CheckCertificatePin(m_connection->address, m_connection->port,
                                    reply->sslConfiguration().peerCertificate(), &why)
                == PinCheck::Changed) {
                m_certificateError = why;
                qCWarning(lcCommon).noquote() << why;
                return;
            }
            reply->ignoreSslErrors(errors);
        });
    }

    if (WaitForReply()) {
        qCWarning(lcCommon, "webfile::open(): timeout");
        m_reply->disconnect(this);
        m_reply->abort();
        return false;
    }
    if (m_tooLarge) {
        qCWarning(lcCommon, "http res failed: the reply is larger than %lld bytes.", MaxBodyBytes);
        return false;
    }

    // First contact with a peer that asks for Basic: answer its challenge once.
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!sentBasic && status == 401 && offersBasic(m_reply)) {
        rememberBasicPeer(peerKey());
        return request(path, redirects);
    }
    return CheckReply(redirects);
}

bool QHttpRequest::WaitForReply()
{
    QTimer *timer = nullptr;
    if (m_timeoutMs >= 1) {
        timer = new QTimer;
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, &QHttpRequest::slotWaitTimeout);
        timer->start(m_timeoutMs);
    }
    connect(m_reply, &QNetworkReply::finished, this, &QHttpRequest::slotHttpReadyRead);
    connect(m_reply, &QNetworkReply::finished, m_loop, &QEventLoop::quit);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &QHttpRequest::slotUpdateDataReadProgress);
    if (m_reply->isFinished())
        slotHttpReadyRead();
    else
        m_loop->exec();
    if (timer) {
        timer->stop();
        delete timer;
    }
    // read the flag before clearing it: a time-out is a failure
    const bool timedOut = m_timedOut;
    m_timedOut = false;
    return timedOut;
}

bool QHttpRequest::CheckReply(int redirects)
{
    const bool accepted = m_reply->error() == QNetworkReply::NoError || !m_response.isEmpty();
    if (!accepted) {
        qCWarning(lcCommon, "http res failed: %s.", qPrintable(m_reply->errorString()));
        return false;
    }
    if (!m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
        return true;
    if (redirects >= MaxRedirects) {
        qCWarning(lcCommon, "http res failed: more than %d redirections.", MaxRedirects);
        return false;
    }
    return request(m_path.isEmpty() ? QStringLiteral("/config.txt") : m_path, redirects + 1);
}

bool QHttpRequest::GetStatusCode(int &status, QString &reason) const
{
    if (!m_reply)
        return false;
    const QVariant code = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!code.isValid())
        return false;
    status = code.toInt();
    reason = QString::fromUtf8(m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    return true;
}

void QHttpRequest::slotHttpFinished()
{
    emit signalReadTimeout();
}

void QHttpRequest::slotHttpReadyRead()
{
    if (m_reply && !m_tooLarge)
        m_response += m_reply->readAll();
    emit signalReadTimeout();
}

void QHttpRequest::slotUpdateDataReadProgress(qint64 received, qint64)
{
    if (received > MaxBodyBytes && m_reply && !m_tooLarge) {
        m_tooLarge = true;
        m_reply->abort();
    }
}

void QHttpRequest::slotWaitTimeout()
{
    m_timedOut = true;
    emit signalReadTimeout();
}

bool QHttpRequest::ParseUrl(const QString &text, _HTTP_URL_T &url)
{
    url = _HTTP_URL_T();
    CStrScanner scan(text.toUtf8());
    if (scan.StartsWith("https://")) {
        url.secure = true;
        scan.Skip(8);
    } else if (scan.StartsWith("http://")) {
        scan.Skip(7);
    }
    url.port = url.secure ? 443 : 80;

    if (scan.StartsWith("[")) {
        scan.Skip(1);
        if (!std::strchr(scan.Current(), ']'))
            return false;
        scan.ReadUntil(']');
        url.host = QString::fromUtf8(scan.GetBuffer());
        url.bracketed = true;
        scan.Skip(1);
    } else {
        scan.SetDelimiter(':');
        scan.SetDelimiter('/');
        scan.SetDelimiter('?');
        scan.ReadUntilDelimiter();
        url.host = QString::fromUtf8(scan.GetBuffer());
    }

    if (scan.StartsWith(":")) {
        scan.Skip(1);
        const int port = scan.ReadInt();
        // No digits keep the default; digits that name no port refuse the address.
        if (!scan.GetBuffer().isEmpty()) {
            if (port < 1 || port > 65535)
                return false;
            url.port = quint16(port);
        }
        scan.ClearDelimiters();
        scan.SetDelimiter('/');
        scan.SetDelimiter('?');
        scan.ReadUntilDelimiter();
    }

    if (scan.StartsWith("/")) {
        scan.ReadUntil('?');
        QString path = QUrl(QString::fromUtf8(scan.GetBuffer())).toString();
        if (path.size() >= 2 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        url.path = path;
    }
    if (scan.StartsWith("?")) {
        scan.Skip(1);
        url.query = QString::fromUtf8(scan.Current());
    }
    return !url.host.isEmpty();
}
