// HTTP/1.1 POST of a multipart/form-data body (RFC 7578) through Qt's
// network access manager. Credentials go only in answer to the device's
// challenge (Basic or Digest, as it asks), once per upload.
#include "httpupload.h"

#include <QAuthenticator>
#include <QFile>
#include <QHttpMultiPart>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QUrl>

namespace devport1 {

Q_LOGGING_CATEGORY(lcUpload, "devport1.setup.upload", QtInfoMsg)

QHttpUpload::QHttpUpload(QPDIFWUpgradeStatusCallback *callback, QObject *parent)
    : QObject(parent), m_callback(callback)
{
}

// The reply is disconnected before abort(), because abort() emits finished at once and would run
// slotFinished on an object being destroyed. It is deleted directly, not later, since m_manager
// goes right after this body.
QHttpUpload::~QHttpUpload()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        delete m_reply;
    }
}

// Drops a running request with no signal or callback and sets result and progress back. Upload
// calls it first, so one object has at most one request under way. deleteLater is used because the
// caller may be inside a slot that the reply itself invoked.
void QHttpUpload::Abort()
{
    m_result = false;
    m_progress = 0;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
}

bool QHttpUpload::Upload(const HttpUploadSettings &s)
{
    auto *body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    Abort();
    m_uploading = true;
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"fimage\"; filename=\"%1\"").arg(s.fileName));
    part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    // The file is a child of the body, so deleting the body on the failure path frees both. Abort
    // has already ended any earlier upload by then, and neither signal nor callback tells of this
    // failure.
    auto *file = new QFile(s.filePath, body);
    if (!file->open(QIODevice::ReadOnly)) {
        m_uploading = false;
        delete body;
        qCWarning(lcUpload) << "the firmware file cannot be opened";
        return false;
    }
    part.setBodyDevice(file);
    body->append(part);

    const QString pattern = s.secure ? QStringLiteral("https://%1:%2/%3") : QStringLiteral("http://%1:%2/%3");
    m_request = QNetworkRequest(QUrl(pattern.arg(s.address).arg(s.port).arg(s.requestPath)));
    m_request.setRawHeader("Accept", "*/*");
    m_request.setRawHeader("Application", "text/html");
    m_request.setRawHeader("User-Agent", "OXA-HTTP Client");
    m_request.setRawHeader("Host", s.address.toUtf8());
    m_user = s.user;
    m_password = s.password;
    m_answeredChallenge = false;
    if (!m_manager)
        m_manager = std::make_unique<QNetworkAccessManager>();
    // After an aborted upload the manager still holds this connection, and UniqueConnection keeps
    // it from being made twice. slotFinished cuts it, so each upload asks for it again.
    connect(m_manager.get(), &QNetworkAccessManager::authenticationRequired, this,
            &QHttpUpload::OnAuthenticationRequired, Qt::UniqueConnection);

    m_reply = m_manager->post(m_request, body);
    // Qt reads the file while it sends, so body and file must live as long as the request; as
    // children of the reply they go with it.
    body->setParent(m_reply);
    connect(m_reply, &QNetworkReply::finished, this, &QHttpUpload::slotFinished);
    connect(m_reply, &QNetworkReply::uploadProgress, this, &QHttpUpload::slotUploadProgress);
    return true;
}

// Returning without filling in the authenticator makes Qt end the request with an authentication
// error, which reaches slotFinished as a failed upload.
void QHttpUpload::OnAuthenticationRequired(QNetworkReply *reply, QAuthenticator *authenticator)
{
    // The same login once more would only be refused again.
    if (reply != m_reply || m_answeredChallenge || m_user.isEmpty())
        return;
    m_answeredChallenge = true;
    authenticator->setUser(m_user);
    authenticator->setPassword(m_password);
}

void QHttpUpload::slotUploadProgress(qint64 sent, qint64 total)
{
    // Qt reports a total of 0 when there is nothing (more) to send.
    if (total <= 0)
        return;
    // 512 of 2048 bytes gives 25.0. The callback gets the whole percent, cut and not rounded, so
    // 99.9 arrives as 99.
    m_progress = double(sent) / double(total) * 100.0;
    emit signalUploadProgress();
    if (m_callback)
        m_callback->OnUpgradeProgress(int(m_progress));
}

void QHttpUpload::slotFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    QByteArray text = reply->readAll();
    const int zero = text.indexOf('\0');
    if (zero >= 0)
        text.truncate(zero);
    reply->close();
    reply->deleteLater();
    m_reply = nullptr;
    // An empty reply (a dropped connection) is a failed upload too.
    QList<QByteArray> parts = text.split('=');
    // "res=200\r\n" gives "res" and "200\r\n", and trimming makes the second a number. An empty
    // text leaves no parts, so the size test fails before parts[0] is read.
    parts.removeAll(QByteArray());
    bool ok = false;
    m_result = parts.size() >= 2 && parts[0] == "res" && parts[1].trimmed().toInt(&ok, 10) == 200 && ok;
    if (!m_result)
        qCWarning(lcUpload) << "the device did not take the firmware:" << reply->error();
    m_manager->disconnect();
    // Cleared before the signal, so a receiver that asks IsUploading sees the upload as ended.
    m_uploading = false;
    emit signalUploadFinished(m_result);
    if (m_callback)
        m_callback->OnUpgradeResult(m_result ? 1 : 0);
}

} // namespace devport1
