// Devport1.pdi's firmware upload as the host drives it through its setup
// adapter: against lighttpd with Basic authentication and a CGI that checks
// the multipart body, and against a peer that drops the connection.

#include <session/pdihost/pdisetupadapter.h>

#include <lighttpd.h>
#include <search_recorder.h>
#include <testsupport.h>

#include <QCryptographicHash>
#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using searchtest::Notice;

namespace {

// Uploads a temporary firmware image through the setup adapter and checks the notifications that
// come back, 80 for progress and 81 for the result. One test runs a real web server whose CGI logs
// what it received; the other uses a socket that cuts the connection. A Host is registered before
// connecting and collects the notices for the tests to wait on.
struct Host {
    static void OnNotify(PDIHANDLE, _PDINOTIFYMSG *msg, void *user)
    {
        static_cast<Host *>(user)->notices.Add(searchtest::Copy(msg));
    }
    searchtest::Recorder notices;
};

} // namespace

TEST(FirmwareUpload, progress_then_the_result_of_the_device)
{
    QByteArray firmware(300000, '\0');
    // Since 7 is odd, the pattern runs through all 256 byte values, zero and line breaks included,
    // before it repeats. The multipart body is thus tested with truly binary content.
    for (int i = 0; i < firmware.size(); ++i)
        firmware[i] = char(i * 7);
    const QString folder = orvtest::makeTempDir("fw");
    QString path = folder + "/image.bin";
    ASSERT_TRUE(orvtest::writeFile(path, firmware));
    const QByteArray sha = QCryptographicHash::hash(firmware, QCryptographicHash::Sha256).toHex();

    // Only "res=200" counts as success. Another number gives 0, and so does an answer with no
    // "res=" in it.
    struct Case {
        QByteArray answer;
        int result;
    } cases[] = {{"res=200", 1}, {"res=404", 0}, {"done", 0}};
    for (const Case &c : cases) {
        orvtest::Lighttpd server;
        ASSERT_TRUE(server.startFirmware(c.answer));
        CPDISetupAdapter setup;
        ASSERT_TRUE(setup.Load(orvtest::binDir(), "Devport1", "pdi"));
        Host host;
        setup.RegisterHandler(PDI_HANDLER_NOTIFY, PDIHandlerPtr(PDINotifyHandler(&Host::OnNotify)), &host);
        ASSERT_TRUE(setup.Connect("127.0.0.1", server.port, "admin", "secret", "", 0, false, 5000));
        ASSERT_TRUE(setup.UpgradeFirmware2(nullptr, 0, &path));
        Notice result;
        ASSERT_TRUE(host.notices.WaitFor(81, &result)) << c.answer.constData();
        // For code 81 the payload is the result itself, not an address.
        EXPECT_EQ(int(result.payload), c.result) << c.answer.constData();
        EXPECT_GE(host.notices.Count(80), 1);
        // The CGI saw one intact file part, and the first POST carried no login.
        const QByteArray log = server.file("www/system/upload.log");
        // The hash was taken from the bytes in memory, so a match shows that the file arrived
        // complete and unchanged.
        EXPECT_TRUE(log.contains("ok=1 name=fimage filename=image.bin type=application/octet-stream sha=" + sha))
            << log.constData();
        // lighttpd writes its access log out when it ends.
        server.stop();
        EXPECT_TRUE(server.file("access.log").startsWith("401 POST /system/update.php?app=set"))
            << server.file("access.log").constData();
        setup.Unload();
    }
}

TEST(FirmwareUpload, a_dropped_connection_gives_result_0)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // Qt delivers these signals on the test's own thread, so the peer acts only when that thread
    // processes events.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket *s = server.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
            s->readAll();
            // abort() closes the socket at once, on the first bytes received and with no HTTP
            // answer sent.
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
    // A broken connection still ends in a result notice, with the same 0 as a refusal by the
    // device, so the host is not left waiting.
    EXPECT_EQ(int(result.payload), 0);
}
