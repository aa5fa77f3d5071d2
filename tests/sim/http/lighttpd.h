// lighttpd on a free loopback port as a device's web server: files under its
// document root, Basic authentication in front of one path prefix, CGI
// scripts run by python3, and an access log of "status request-line".
#pragma once

#include <testsupport.h>

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QString>

namespace orvtest {

class Lighttpd {
public:
    // Before start: a file under the document root, e.g. "system/update.php".
    // Files ending in ".php" run as python3 CGI scripts.
    void addFile(const QString &path, const QByteArray &data) { m_files.append({path, data}); }
    void setLogin(const QByteArray &user, const QByteArray &password)
    {
        m_user = user;
        m_password = password;
    }
    // Requests under this prefix need the login ("" for none).
    void setProtectedPrefix(const QString &prefix) { m_prefix = prefix; }
    void setRealm(const QString &realm) { m_realm = realm; }
    // lighttpd's accesslog.format, e.g. adding "%{Authorization}i".
    void setAccessLogFormat(const QString &format) { m_logFormat = format; }

    bool start()
    {
        dir = makeTempDir("lighttpd");
        QDir().mkpath(dir + "/www");
        for (const auto &f : m_files) {
            QDir().mkpath(QFileInfo(dir + "/www/" + f.first).absolutePath());
            if (!writeFile(dir + "/www/" + f.first, f.second))
                return false;
        }
        writeFile(dir + "/users", m_user + ":" + m_password + "\n");
        port = freeTcpPort();
        QString conf = QString(R"(server.document-root = "%1/www"
server.bind = "127.0.0.1"
server.port = %2
server.errorlog = "%1/error.log"
server.upload-dirs = ( "%1" )
server.modules = ( "mod_access", "mod_auth", "mod_authn_file", "mod_cgi", "mod_accesslog" )
accesslog.filename = "%1/access.log"
accesslog.format = "%3"
auth.backend = "plain"
auth.backend.plain.userfile = "%1/users"
cgi.assign = ( ".php" => "/usr/bin/python3" )
)")
                           .arg(dir)
                           .arg(port)
                           .arg(m_logFormat);
        if (!m_prefix.isEmpty())
            conf += QString(R"(auth.require = ( "%1" => ( "method" => "basic", "realm" => "%2", "require" => "valid-user" ) )
)")
                        .arg(m_prefix, m_realm);
        writeFile(dir + "/lighttpd.conf", conf.toUtf8());
        return proc.start("/usr/sbin/lighttpd", {"-D", "-f", dir + "/lighttpd.conf"}) && proc.waitForPort(port);
    }

    // The firmware CGI of tests/sim/http/firmware_cgi.py at
    // "/system/update.php", answering with `answer`, behind admin:secret.
    bool startFirmware(const QByteArray &answer)
    {
        addFile("system/update.php", readFile(sourceDir() + "/tests/sim/http/firmware_cgi.py"));
        addFile("system/answer.txt", answer);
        return start();
    }

    // A file of the server's folder, e.g. "access.log" or "www/system/upload.log".
    // lighttpd writes its access log out when it ends: stop() first.
    QByteArray file(const char *name) const { return readFile(dir + "/" + name); }
    void stop() { proc.stop(); }

    QString dir;
    quint16 port = 0;
    BackgroundProcess proc;

private:
    QList<QPair<QString, QByteArray>> m_files;
    QByteArray m_user = "admin";
    QByteArray m_password = "secret";
    QString m_prefix = QStringLiteral("/system/");
    QString m_realm = QStringLiteral("camera");
    QString m_logFormat = QStringLiteral("%s %r");
};

} // namespace orvtest
