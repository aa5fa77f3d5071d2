// Devport1.pdi's firmware upload as the host drives it through its setup
// adapter: against lighttpd with Basic authentication and a CGI that checks
// the multipart body, and against a peer that drops the connection.

#include <session/pdihost/pdisetupadapter.h>

#include <search_recorder.h>
#include <testsupport.h>

#include <QCryptographicHash>
#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using searchtest::Notice;

namespace {

struct Host {
    static void OnNotify(PDIHANDLE, _PDINOTIFYMSG *msg, void *user)
    {
        static_cast<Host *>(user)->notices.Add(searchtest::Copy(msg));
    }
    searchtest::Recorder notices;
};

} // namespace

namespace {

// lighttpd on loopback with Basic authentication in front of a CGI that
// checks the multipart upload and answers with the text of answer.txt.
class Lighttpd {
public:
    bool start(const QByteArray &answer)
    {
        dir = orvtest::makeTempDir("lighttpd");
        QDir().mkpath(dir + "/www/system");
        port = orvtest::freeTcpPort();
        const QString cgi = orvtest::sourceDir() + "/tests/sim/http/firmware_cgi.py";
        orvtest::writeFile(dir + "/users", "admin:secret\n");
        orvtest::writeFile(dir + "/www/system/update.php", orvtest::readFile(cgi));
        orvtest::writeFile(dir + "/www/system/answer.txt", answer);
        const QString conf = QString(R"(server.document-root = "%1/www"
server.bind = "127.0.0.1"
server.port = %2
server.errorlog = "%1/error.log"
server.upload-dirs = ( "%1" )
server.modules = ( "mod_access", "mod_auth", "mod_authn_file", "mod_cgi", "mod_accesslog" )
accesslog.filename = "%1/access.log"
accesslog.format = "%s %r"
auth.backend = "plain"
auth.backend.plain.userfile = "%1/users"
auth.require = ( "/system/" => ( "method" => "basic", "realm" => "camera", "require" => "valid-user" ) )
cgi.assign = ( ".php" => "/usr/bin/python3" )
)")
                                 .arg(dir)
                                 .arg(port);
        orvtest::writeFile(dir + "/lighttpd.conf", conf.toUtf8());
        return proc.start("/usr/sbin/lighttpd", {"-D", "-f", dir + "/lighttpd.conf"}) && proc.waitForPort(port);
    }
    QByteArray file(const char *name) { return orvtest::readFile(dir + "/" + name); }

    QString dir;
    quint16 port = 0;
    orvtest::BackgroundProcess proc;
};

} // namespace

TEST(FirmwareUpload, progress_then_the_result_of_the_device)
{
    QByteArray firmware(300000, '\0');
    for (int i = 0; i < firmware.size(); ++i)
        firmware[i] = char(i * 7);
    const QString folder = orvtest::makeTempDir("fw");
    QString path = folder + "/image.bin";
    ASSERT_TRUE(orvtest::writeFile(path, firmware));
    const QByteArray sha = QCryptographicHash::hash(firmware, QCryptographicHash::Sha256).toHex();

    struct Case {
        QByteArray answer;
        int result;
    } cases[] = {{"res=200", 1}, {"res=404", 0}, {"done", 0}};
    for (const Case &c : cases) {
        Lighttpd server;
        ASSERT_TRUE(server.start(c.answer));
        CPDISetupAdapter setup;
        ASSERT_TRUE(setup.Load(orvtest::binDir(), "Devport1", "pdi"));
        Host host;
        setup.RegisterHandler(PDI_HANDLER_NOTIFY, PDIHandlerPtr(PDINotifyHandler(&Host::OnNotify)), &host);
        ASSERT_TRUE(setup.Connect("127.0.0.1", server.port, "admin", "secret", "", 0, false, 5000));
        ASSERT_TRUE(setup.UpgradeFirmware2(nullptr, 0, &path));
        Notice result;
        ASSERT_TRUE(host.notices.WaitFor(81, &result)) << c.answer.constData();
        EXPECT_EQ(int(result.payload), c.result) << c.answer.constData();
        EXPECT_GE(host.notices.Count(80), 1);
        // The CGI saw one intact file part, and the first POST carried no login.
        const QByteArray log = server.file("www/system/upload.log");
        EXPECT_TRUE(log.contains("ok=1 name=fimage filename=image.bin type=application/octet-stream sha=" + sha))
            << log.constData();
        // lighttpd writes its access log out when it ends.
        server.proc.stop();
        EXPECT_TRUE(server.file("access.log").startsWith("401 POST /system/update.php?app=set"))
            << server.file("access.log").constData();
        setup.Unload();
    }
}

TEST(FirmwareUpload, a_dropped_connection_gives_result_0)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket *s = server.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
            s->readAll();
            s->abort();
        });
    });
    QString path = orvtest::makeTempDir("fw") + "/image.bin";
    ASSERT_TRUE(orvtest::writeFile(path, QByteArray(100000, 'x')));
    CPDISetupAdapter setup;
    ASSERT_TRUE(setup.Load(orvtest::binDir(), "Devport1", "pdi"));
    Host host;
    setup.RegisterHandler(PDI_HANDLER_NOTIFY, PDIHandlerPtr(PDINotifyHandler(&Host::OnNotify)), &host);
    ASSERT_TRUE(setup.Connect("127.0.0.1", server.serverPort(), "admin", "secret", "", 0, false, 5000));
    ASSERT_TRUE(setup.UpgradeFirmware2(nullptr, 0, &path));
    Notice result;
    ASSERT_TRUE(host.notices.WaitFor(81, &result));
    EXPECT_EQ(int(result.payload), 0);
}
