// Blocking HTTP/1.1 request helper for the devices' CGI pages (RFC 7230,
// Basic authentication of RFC 7617), with the URL splitter of every device
// address. Digest and other schemes are not answered: a device that asks for
// them gets its 401 back to the caller.
#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

// The connection data of one device request, filled by the caller.
struct _CONNECTION_INFO_T {
    QString address;
    QString zeroConfAddress;
    quint16 port = 0;
    QString loginId;
    QString password;
    QString macAddress;
    bool ssl = false;
};

// The pieces of a URL as QHttpRequest::ParseUrl splits it.
struct _HTTP_URL_T {
    QString host;
    quint16 port = 0;
    QString path;
    QString query;
    bool secure = false;
    bool bracketed = false;
};

class QHttpRequest : public QObject
{
    Q_OBJECT
public:
    enum Option { OptionHttps = 2, OptionPostLogin = 4 };
    // Repeats after a redirection answer, in a row, before the request fails.
    static constexpr int MaxRedirects = 5;
    // Largest body accepted from a device page.
    static constexpr qint64 MaxBodyBytes = 16 * 1024 * 1024;

    // The pointers and the last integer are not used; the helper has no parent.
    QHttpRequest(QObject *parent, int options, void *data, int timeoutMs, int value);
    ~QHttpRequest() override;

    // Target of the following requests; the record must outlive them.
    void SetReplyOptions(_CONNECTION_INFO_T *connection);
    void SetTimeout(int timeoutMs, int unused = 0);

    // One request for path (starting with "/"); blocks, running the thread's
    // event loop, until the reply or the time-out. True when a reply was
    // received (an error page with a body counts; test the status code).
    bool Get(const QString &path);
    bool GetStatusCode(int &status, QString &reason) const;
    QByteArray GetResponseData() const { return m_response; }
    // Why the last request refused the peer's certificate; empty when it did not.
    QString GetCertificateError() const { return m_certificateError; }

    // Splits "[http[s]://]host[:port][/path][?query]": a host in brackets
    // is taken without them, the port defaults to 80 (443 with https://),
    // the path is normalised and loses one trailing "/". False without a
    // host, for an unclosed "[" and for a port outside 1 to 65535.
    static bool ParseUrl(const QString &text, _HTTP_URL_T &url);

signals:
    void signalReadTimeout();

private slots:
    void slotHttpFinished();
    void slotHttpReadyRead();
    void slotUpdateDataReadProgress(qint64 received, qint64 total);
    void slotWaitTimeout();

private:
    bool request(const QString &path, int redirects);
    bool WaitForReply();
    bool CheckReply(int redirects);
    void Reset();
    QString peerKey() const;

    QNetworkAccessManager *m_manager = nullptr;
    QNetworkRequest *m_request = nullptr;
    QEventLoop *m_loop = nullptr;
    QNetworkReply *m_reply = nullptr;
    QUrl m_url;
    QString m_path;
    int m_options = 0;
    int m_timeoutMs = 0;
    _CONNECTION_INFO_T *m_connection = nullptr;
    QByteArray m_response;
    bool m_timedOut = false;
    bool m_tooLarge = false;
    QString m_certificateError;
};
