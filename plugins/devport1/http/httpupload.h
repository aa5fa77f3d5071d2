// Firmware upload to the device's update CGI: one file as a multipart
// form-data POST, with progress and result for a callback.
#pragma once

#include <pdiplugin/fwupgradestatus.h>

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QString>

#include <memory>

class QAuthenticator;
class QNetworkReply;

namespace devport1 {

struct HttpUploadSettings
{
    QString fileName;
    QString filePath;
    QString user;
    QString password;
    QString address;
    QString requestPath = QStringLiteral("system/update.php?app=set");
    int port = 80;
    bool secure = false;
};

// Lives on the thread that created it, whose event loop must run. The
// callback's result is 1 when the device answered "res=200", else 0.
class QHttpUpload : public QObject
{
    Q_OBJECT
public:
    explicit QHttpUpload(QPDIFWUpgradeStatusCallback *callback, QObject *parent = nullptr);
    ~QHttpUpload() override;

    // Starts the POST; false when the file cannot be opened.
    bool Upload(const HttpUploadSettings &settings);
    void Abort();

    double GetProgress() const { return m_progress; }
    bool GetResult() const { return m_result; }
    bool IsUploading() const { return m_uploading; }

signals:
    void signalUploadProgress();
    void signalUploadFinished(bool result);

private slots:
    void slotFinished();
    void slotUploadProgress(qint64 sent, qint64 total);

private:
    void OnAuthenticationRequired(QNetworkReply *reply, QAuthenticator *authenticator);

    // Made by the first upload whose file opens.
    std::unique_ptr<QNetworkAccessManager> m_manager;
    QNetworkReply *m_reply = nullptr;
    QNetworkRequest m_request;
    bool m_result = false;
    bool m_uploading = false;
    double m_progress = 0;
    QPDIFWUpgradeStatusCallback *m_callback;
    QString m_user, m_password;
    bool m_answeredChallenge = false;
};

} // namespace devport1
