/*
 * Runs the HTTP client helper against real servers on the loopback address: a Python peer for
 * plain HTTP and openssl for TLS. The fixture starts the peer with a login and puts the same login
 * into the connection record, so a test can look at the reply, the echoed request, the peer's hit
 * counts and the collected log. The TLS tests cover self-signed, pinned and verified certificates.
 * The last tests exercise URL splitting, a text scanner and byte searches without a network.
 */
#include <common/certificatepins.h>
#include <common/httprequest.h>
#include <common/strscanner.h>

#include <testsupport.h>

#include "tlspeer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSslConfiguration>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Log lines gathered by collect() and searched by logged(); SetUp empties the list so that a test
// does not match lines of an earlier one.
QStringList g_log;

void collect(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    g_log << msg;
}

// Python's own HTTP server as a device web server (tests/sim/http/httppeer.py).
class DevicePeer {
public:
    // Starts the script with the login it should demand, then reads the port from its output. The
    // port begins ten characters after the start of "listening ", so "listening 40123" gives
    // 40123, and text that is no number gives 0 and a failure.
    bool start(const QString &user, const QString &password)
    {
        const QString script = orvtest::sourceDir() + QStringLiteral("/tests/sim/http/httppeer.py");
        if (!m_proc.start(QStringLiteral("/usr/bin/python3"),
                          {script, QStringLiteral("--user"), user, QStringLiteral("--password"), password})
            || !m_proc.waitForOutput("listening "))
            return false;
        const QByteArray out = m_proc.output();
        port = quint16(out.mid(out.indexOf("listening ") + 10).trimmed().toUInt());
        return port != 0;
    }
    quint16 port = 0;

private:
    orvtest::BackgroundProcess m_proc;
};

class HttpRequest : public ::testing::Test {
protected:
    // The login holds a space and the password holds percent, ampersand, equals, colon, plus and a
    // non-ASCII letter, so a missing escape or a wrong charset shows up. The message handler is
    // swapped last; if the peer does not start, previous is still null and TearDown installs Qt's
    // default handler.
    void SetUp() override
    {
        ASSERT_TRUE(peer.start(QStringLiteral("adm in"), QString::fromUtf8("p%1&=ß:+")));
        connection.address = QStringLiteral("127.0.0.1");
        connection.port = peer.port;
        connection.loginId = QStringLiteral("adm in");
        connection.password = QString::fromUtf8("p%1&=ß:+");
        g_log.clear();
        previous = qInstallMessageHandler(collect);
    }
    void TearDown() override { qInstallMessageHandler(previous); }

    bool logged(const QString &start) const
    {
        for (const QString &line : g_log)
            if (line.startsWith(start))
                return true;
        return false;
    }
    // Asks the peer how often each path was requested. The question goes to the port in connection
    // at that moment, so a test that changes the port reads the counts of the new peer.
    QJsonObject hits()
    {
        QHttpRequest http(nullptr, 8, nullptr, 5000, 0);
        http.SetReplyOptions(&connection);
        EXPECT_TRUE(http.Get(QStringLiteral("/hits")));
        return QJsonDocument::fromJson(http.GetResponseData()).object();
    }
    // The status of one request to path on the current connection, -1 without a reply.
    int statusOf(const QString &path)
    {
        // Each call uses a fresh request object, so credentials remembered between two calls must
        // be kept outside it. A 401 is a status like any other here.
        QHttpRequest http(nullptr, 8, nullptr, 5000, 0);
        http.SetReplyOptions(&connection);
        int status = -1;
        QString reason;
        if (!http.Get(path) || !http.GetStatusCode(status, reason))
            return -1;
        return status;
    }
    // The peer echoes headers as name and value pairs. Names are lowered because HTTP header names
    // ignore case; a repeated name keeps its last value.
    static QJsonObject headersOf(const QByteArray &echo)
    {
        QJsonObject headers;
        for (const QJsonValue &h : QJsonDocument::fromJson(echo).object().value("headers").toArray())
            headers.insert(h.toArray().at(0).toString().toLower(), h.toArray().at(1));
        return headers;
    }

    DevicePeer peer;
    _CONNECTION_INFO_T connection;
    QtMessageHandler previous = nullptr;
};

} // namespace

TEST_F(HttpRequest, BasicCredentialsGoOnlyToAPeerThatAskedForThem)
{
    QHttpRequest plain(nullptr, 8, nullptr, 5000, 0);
    plain.SetReplyOptions(&connection);
    ASSERT_TRUE(plain.Get(QStringLiteral("/echo")));
    const QJsonObject headers = headersOf(plain.GetResponseData());
    EXPECT_FALSE(headers.contains("authorization"));
    EXPECT_EQ(headers.value("accept").toString(), "*/*");
    EXPECT_EQ(headers.value("application").toString(), "text/html");
    EXPECT_EQ(headers.value("user-agent").toString(), "OXA-HTTP Client");
    EXPECT_EQ(headers.value("host").toString(), "127.0.0.1");
    EXPECT_EQ(headers.value("connection").toString().toLower(), "keep-alive");

    EXPECT_EQ(statusOf(QStringLiteral("/basic")), 200);
    EXPECT_EQ(hits().value("/basic").toInt(), 2); // the challenge, then the answer

    // the peer asked once: a new request carries the credentials at once
    EXPECT_EQ(statusOf(QStringLiteral("/basic")), 200);
    // Two requests from the first call plus one now make 3; answering a new challenge would make
    // 4.
    EXPECT_EQ(hits().value("/basic").toInt(), 3);

    // a peer that asks only for Digest gets no Basic credentials and its 401 is returned
    DevicePeer other;
    ASSERT_TRUE(other.start("x", "y"));
    // Moves statusOf() and hits() to the second peer. Its count of 1 shows that the 401 was not
    // answered with a second request.
    connection.port = other.port;
    EXPECT_EQ(statusOf(QStringLiteral("/digest")), 401);
    EXPECT_EQ(hits().value("/digest").toInt(), 1);
}

TEST_F(HttpRequest, WrongPasswordGivesThe401PageAsAReceivedReply)
{
    connection.password = QStringLiteral("wrong");
    QHttpRequest http(nullptr, 8, nullptr, 5000, 0);
    http.SetReplyOptions(&connection);
    // Get() reports that a reply arrived, not that the server agreed, so a 401 still returns true.
    EXPECT_TRUE(http.Get(QStringLiteral("/basic")));
    int status = 0;
    QString reason;
    ASSERT_TRUE(http.GetStatusCode(status, reason));
    EXPECT_EQ(status, 401);
    EXPECT_EQ(reason, QStringLiteral("Unauthorized"));
    EXPECT_TRUE(http.GetResponseData().contains("401 Unauthorized"));
    // The challenge and one refused answer make 2; there is no further attempt with the same
    // password.
    EXPECT_EQ(hits().value("/basic").toInt(), 2);
}

TEST_F(HttpRequest, EmptyLoginStillAnswersTheChallengeWithALoneColon)
{
    DevicePeer open;
    ASSERT_TRUE(open.start(QString(), QString()));
    connection.port = open.port;
    connection.loginId.clear();
    connection.password.clear();
    QHttpRequest http(nullptr, 8, nullptr, 5000, 0);
    http.SetReplyOptions(&connection);
    ASSERT_TRUE(http.Get(QStringLiteral("/basic")));
    // Basic joins login and password with a colon, so two empty values leave just ":", which is
    // "Og==" in Base64.
    EXPECT_EQ(headersOf(http.GetResponseData()).value("authorization").toString(), "Basic Og==");
}

TEST_F(HttpRequest, APeerThatNeverAnswersIsATimeOutAndAFailure)
{
    // The time limit of 1500 ms is checked against a window from 1400 to 6000 ms, leaving room for
    // coarse timers and a busy machine.
    QHttpRequest http(nullptr, 8, nullptr, 1500, 0);
    http.SetReplyOptions(&connection);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(http.Get(QStringLiteral("/hang")));
    EXPECT_GE(clock.elapsed(), 1400);
    EXPECT_LT(clock.elapsed(), 6000);
    EXPECT_TRUE(logged(QStringLiteral("webfile::open(): timeout")));
    int status = 0;
    QString reason;
    EXPECT_FALSE(http.GetStatusCode(status, reason));

    // the same helper works for the next request
    http.SetTimeout(5000);
    EXPECT_TRUE(http.Get(QStringLiteral("/echo")));
}

TEST_F(HttpRequest, RedirectionsAreRepeatedABoundedNumberOfTimes)
{
    QHttpRequest once(nullptr, 8, nullptr, 5000, 0);
    once.SetReplyOptions(&connection);
    EXPECT_TRUE(once.Get(QStringLiteral("/redirect-once")));
    EXPECT_EQ(once.GetResponseData(), QByteArray("arrived"));

    QHttpRequest always(nullptr, 8, nullptr, 5000, 0);
    always.SetReplyOptions(&connection);
    EXPECT_FALSE(always.Get(QStringLiteral("/redirect-always")));
    EXPECT_TRUE(logged(QStringLiteral("http res failed:")));
    // The first path is asked for twice, once for the redirect and once for the page. The endless
    // one stops after the first request and MaxRedirects repeats. Both repeat the same path, so
    // /elsewhere stays at 0.
    const QJsonObject counts = hits();
    EXPECT_EQ(counts.value("/redirect-once").toInt(), 2);
    EXPECT_EQ(counts.value("/redirect-always").toInt(), 1 + QHttpRequest::MaxRedirects);
    EXPECT_EQ(counts.value("/elsewhere").toInt(), 0);
}

TEST_F(HttpRequest, RefusedConnectionIsAFailure)
{
    connection.port = orvtest::freeTcpPort();
    QHttpRequest http(nullptr, 8, nullptr, 5000, 0);
    http.SetReplyOptions(&connection);
    EXPECT_FALSE(http.Get(QStringLiteral("/echo")));
    EXPECT_TRUE(logged(QStringLiteral("http res failed:")));
}

TEST_F(HttpRequest, LoginFormBodyIsPercentEncoded)
{
    QHttpRequest http(nullptr, 8 | QHttpRequest::OptionPostLogin, nullptr, 5000, 0);
    http.SetReplyOptions(&connection);
    ASSERT_TRUE(http.Get(QStringLiteral("/echo")));
    const QJsonObject echo = QJsonDocument::fromJson(http.GetResponseData()).object();
    EXPECT_EQ(echo.value("method").toString(), "POST");
    EXPECT_EQ(headersOf(http.GetResponseData()).value("content-type").toString(),
              "application/x-www-form-urlencoded.");
    const QString body = echo.value("body").toString();
    EXPECT_TRUE(body.startsWith("app=get&user=adm%20in&pwd=")) << qPrintable(body);
    const QUrlQuery form(body);
    EXPECT_EQ(form.allQueryItemValues("user", QUrl::FullyDecoded), QStringList{"adm in"});
    EXPECT_EQ(form.allQueryItemValues("pwd", QUrl::FullyDecoded), QStringList{connection.password});
    // An unescaped ampersand in the password would split it into a fourth item. The space has to
    // be %20, because QUrlQuery does not turn a plus into a space.
    EXPECT_EQ(form.queryItems().size(), 3);
}

TEST_F(HttpRequest, WorksOnAWorkerThreadWithItsOwnEventLoop)
{
    bool ok = false;
    QByteArray body;
    // The lambda starts no event loop itself, so Get() has to run one while it waits, here for two
    // replies because of the redirect. The locals are captured by reference and read after wait()
    // has returned true.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        QHttpRequest http(nullptr, 8, nullptr, 5000, 0);
        http.SetReplyOptions(&connection);
        ok = http.Get(QStringLiteral("/redirect-once"));
        body = http.GetResponseData();
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(20000));
    EXPECT_TRUE(ok);
    EXPECT_EQ(body, QByteArray("arrived"));
}

TEST(HttpRequestTls, HttpsAcceptsTheDevicesSelfSignedCertificate)
{
    const QString dir = orvtest::makeTempDir(QStringLiteral("tls"));
    const orvtest::ProcessResult cert = orvtest::runProcess(
        QStringLiteral("openssl"),
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", dir + "/key.pem", "-out", dir + "/cert.pem", "-subj", "/CN=device", "-days", "2"});
    ASSERT_TRUE(cert.finished && cert.exitCode == 0) << cert.err.constData();
    // -HTTP serves a file that holds the whole response, so it can carry a Content-Length
    const QByteArray page = "<html><body>device over TLS</body></html>";
    QFile response(dir + "/page.html");
    ASSERT_TRUE(response.open(QIODevice::WriteOnly));
    response.write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                   + QByteArray::number(page.size()) + "\r\n\r\n" + page);
    response.close();
    // The server binds a port of its own choosing and names it: a port looked
    // up beforehand could be taken first.
    orvtest::BackgroundProcess server;
    // -HTTP looks up files relative to the working directory, which must therefore be set before
    // the start.
    server.process().setWorkingDirectory(dir);
    ASSERT_TRUE(server.start(QStringLiteral("openssl"),
                             {"s_server", "-accept", QStringLiteral("127.0.0.1:0"), "-HTTP",
                              "-cert", dir + "/cert.pem", "-key", dir + "/key.pem"}));
    // The pattern includes the line end, so a port number that has arrived only in part, such as
    // 401 of 40123, cannot match.
    const QRegularExpressionMatch accepted =
        server.waitForMatch(QRegularExpression(QStringLiteral("ACCEPT 127\\.0\\.0\\.1:(\\d+)\\r?\\n")));
    ASSERT_TRUE(accepted.hasMatch()) << server.output().constData();
    const quint16 port = quint16(accepted.captured(1).toUInt());

    _CONNECTION_INFO_T connection;
    connection.address = QStringLiteral("127.0.0.1");
    connection.port = port;
    connection.ssl = true;
    QHttpRequest http(nullptr, 8, nullptr, 10000, 0);
    http.SetReplyOptions(&connection);
    ASSERT_TRUE(http.Get(QStringLiteral("/page.html")));
    int status = 0;
    QString reason;
    ASSERT_TRUE(http.GetStatusCode(status, reason));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(http.GetResponseData(), page);

    // the same record without its SSL flag speaks plain HTTP to the TLS port and gets no page
    connection.ssl = false;
    QHttpRequest plain(nullptr, 8, nullptr, 3000, 0);
    plain.SetReplyOptions(&connection);
    int plainStatus = 0;
    // The result of Get() is not judged, since a failure and an odd reply are both fine; only a
    // page with status 200 would be wrong.
    plain.Get(QStringLiteral("/page.html"));
    EXPECT_FALSE(plain.GetStatusCode(plainStatus, reason) && plainStatus == 200);
}

namespace {

// Pins by host, as the hub keeps them with the device record.
class RecordingPinStore : public ICertificatePinStore {
public:
    // The port is ignored, so a pin holds for the host on whatever port it answers. An unknown
    // host gives a null string, which stands for no pin.
    QString storedPin(const QString &host, quint16) override { return pins.value(host); }
    void storePin(const QString &host, quint16, const QString &pin) override { pins.insert(host, pin); }
    QHash<QString, QString> pins;
};

// Installs the store for one scope and clears it on the way out, also after a failed ASSERT. It
// must be declared after the store, so that it is destroyed first and the pointer is cleared
// before the store goes.
struct PinStoreInstalled {
    explicit PinStoreInstalled(ICertificatePinStore *s) { SetCertificatePinStore(s); }
    ~PinStoreInstalled() { SetCertificatePinStore(nullptr); }
};

} // namespace

TEST(HttpRequestTls, AnUnverifiedCertificateIsPinnedOnFirstUseAndAChangedOneRefused)
{
    const QString dir = orvtest::makeTempDir(QStringLiteral("pins"));
    ASSERT_TRUE(tlspeer::makeCertificate(dir, "first", {"-subj", "/CN=device"}));
    ASSERT_TRUE(tlspeer::makeCertificate(dir, "second", {"-subj", "/CN=device"}));
    ASSERT_TRUE(orvtest::writeFile(dir + "/page.html", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    RecordingPinStore pins;
    PinStoreInstalled installed(&pins);
    // Works out the expected pin from the PEM file with CertificatePin(), so the test does not
    // depend on the pin's format.
    auto certificateOf = [&](const char *name) {
        return CertificatePin(QSslCertificate::fromPath(dir + "/" + name + ".pem").value(0));
    };

    // The steps share one store, so their order matters. The first contact stores the pin of
    // "first" and the second matches it. Serving "second" against that pin is refused and leaves
    // it in place; after the store is cleared, the same certificate counts as a first contact and
    // its pin is stored.
    const struct {
        const char *what;
        const char *served;
        bool forgetFirst;  // the device dialog's re-tick of SSL
        bool accepted;
        const char *pinAfter;
    } steps[] = {
        {"first contact", "first", false, true, "first"},
        {"the same certificate", "first", false, true, "first"},
        {"a changed certificate", "second", false, false, "first"},
        {"trusted again after the re-tick", "second", true, true, "second"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        if (step.forgetFirst)
            pins.pins.clear();
        orvtest::BackgroundProcess server;
        _CONNECTION_INFO_T connection;
        connection.address = QStringLiteral("127.0.0.1");
        connection.port = tlspeer::startTlsPeer(server, dir, QString::fromLatin1(step.served));
        ASSERT_NE(connection.port, 0) << server.output().constData();
        connection.ssl = true;
        QHttpRequest http(nullptr, 8, nullptr, 10000, 0);
        http.SetReplyOptions(&connection);
        EXPECT_EQ(http.Get(QStringLiteral("/page.html")), step.accepted);
        EXPECT_EQ(http.GetResponseData(), step.accepted ? QByteArray("ok") : QByteArray());
        EXPECT_EQ(http.GetCertificateError().contains("has changed"), !step.accepted)
            << http.GetCertificateError().toStdString();
        EXPECT_EQ(pins.pins.value(connection.address), certificateOf(step.pinAfter));
    }
}

TEST(HttpRequestTls, AChainThatVerifiesNeedsNoPin)
{
    const QString dir = orvtest::makeTempDir(QStringLiteral("chain"));
    ASSERT_TRUE(tlspeer::makeCertificate(dir, "ca", {"-subj", "/CN=test authority"}));
    // The device certificate is signed by the test authority. The alternative name holds the IP
    // address because the client connects by address and the check compares that with the
    // certificate.
    ASSERT_TRUE(tlspeer::makeCertificate(dir, "device",
                                {"-subj", "/CN=127.0.0.1", "-CA", dir + "/ca.pem", "-CAkey", dir + "/ca.key",
                                 "-addext", "subjectAltName=IP:127.0.0.1", "-addext", "basicConstraints=CA:FALSE"}));
    ASSERT_TRUE(orvtest::writeFile(dir + "/page.html", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    // The default configuration applies to the whole process, so it is saved here and put back
    // once the request is done. Its authorities are replaced by the test one.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    trusting.setCaCertificates(QSslCertificate::fromPath(dir + "/ca.pem"));
    QSslConfiguration::setDefaultConfiguration(trusting);
    RecordingPinStore pins;
    PinStoreInstalled installed(&pins);
    orvtest::BackgroundProcess server;
    _CONNECTION_INFO_T connection;
    connection.address = QStringLiteral("127.0.0.1");
    connection.port = tlspeer::startTlsPeer(server, dir, QStringLiteral("device"));
    ASSERT_NE(connection.port, 0) << server.output().constData();
    connection.ssl = true;
    QHttpRequest http(nullptr, 8, nullptr, 10000, 0);
    http.SetReplyOptions(&connection);
    EXPECT_TRUE(http.Get(QStringLiteral("/page.html")));
    QSslConfiguration::setDefaultConfiguration(before);
    EXPECT_EQ(http.GetResponseData(), QByteArray("ok"));
    // A pin is the fallback for a certificate that does not verify, so a verified chain must leave
    // the store empty.
    EXPECT_TRUE(pins.pins.isEmpty());
}

TEST(HttpRequestUrl, ParseUrlSplitsHostPortPathAndQuery)
{
    struct Case {
        const char *text;
        bool ok;
        const char *host;
        int port;
        const char *path, *query;
        bool secure, bracketed;
    };
    // The rows fix these rules. The scheme ignores case and sets the default port, 80 or 443. A
    // trailing slash is dropped, so "/dir/" becomes "/dir", but a lone "/" stays. The query starts
    // at the first question mark and may hold another. Brackets are removed from the host and
    // noted. Port 99999 or 0 is an error, while "notaport" falls back to 80.
    const Case cases[] = {
        {"http://[fe80::1]:8080/cgi-bin/a.cgi?x=1", true, "fe80::1", 8080, "/cgi-bin/a.cgi", "x=1", false, true},
        {"192.168.0.5", true, "192.168.0.5", 80, "", "", false, false},
        {"HTTPS://cam.local/", true, "cam.local", 443, "/", "", true, false},
        {"https://cam.local:8443/dir/", true, "cam.local", 8443, "/dir", "", true, false},
        {"http://host/page?a=b?c", true, "host", 80, "/page", "a=b?c", false, false},
        {"[::1]", true, "::1", 80, "", "", false, true},
        {"host:99999/x", false, "host", 0, "", "", false, false},
        {"http:///nohost", false, "", 80, "/nohost", "", false, false},
        {"", false, "", 80, "", "", false, false},
        // Device addresses of the plug-ins' event receiver and device checker.
        {"http://10.0.0.5", true, "10.0.0.5", 80, "", "", false, false},
        {"10.0.0.5:8080/cgi/a/?x=1&y=2", true, "10.0.0.5", 8080, "/cgi/a", "x=1&y=2", false, false},
        {"[fe80::1]:554/1/stream1", true, "fe80::1", 554, "/1/stream1", "", false, true},
        {"https://[::1]/p", true, "::1", 443, "/p", "", true, true},
        {"host:notaport/x", true, "host", 80, "/x", "", false, false},
        {"host?q=1", true, "host", 80, "", "q=1", false, false},
        {"host:0/x", false, "", 0, "", "", false, false},
        {"http://", false, "", 80, "", "", false, false},
        {"[::1", false, "", 80, "", "", false, false},
    };
    for (const Case &c : cases) {
        _HTTP_URL_T url;
        EXPECT_EQ(QHttpRequest::ParseUrl(QString::fromUtf8(c.text), url), c.ok) << c.text;
        // For refused text just the return value is checked; the other columns of those rows are
        // not compared.
        if (!c.ok)
            continue;
        EXPECT_EQ(url.host, QString::fromUtf8(c.host)) << c.text;
        EXPECT_EQ(url.port, c.port) << c.text;
        EXPECT_EQ(url.path, QString::fromUtf8(c.path)) << c.text;
        EXPECT_EQ(url.query, QString::fromUtf8(c.query)) << c.text;
        EXPECT_EQ(url.secure, c.secure) << c.text;
        EXPECT_EQ(url.bracketed, c.bracketed) << c.text;
    }
}

TEST(HttpRequestUrl, ScannerAndHorspoolSearch)
{
    // The text is 23 bytes. "name" ends at 4, the skip moves to 5, and the span up to the
    // semicolon at 12 is 7. The number covers 13 to 17, which leaves the 5 bytes of ";tail".
    // Take(6) must therefore fail without consuming anything, or Take(5) would not get them.
    CStrScanner scan("name= Cam 01;-12.5;tail");
    scan.SetDelimiter(';');
    scan.SetDelimiter('=');
    EXPECT_EQ(scan.ReadUntilDelimiter(), 4);
    EXPECT_EQ(scan.GetBuffer(), QByteArray("name"));
    EXPECT_TRUE(scan.SkipPast('='));
    EXPECT_EQ(scan.Span(false), 7);
    EXPECT_TRUE(scan.NextToken());
    EXPECT_DOUBLE_EQ(scan.ReadNumber(), -12.5);
    EXPECT_FALSE(scan.Take(6));
    EXPECT_TRUE(scan.Take(5));
    EXPECT_EQ(scan.GetBuffer(), QByteArray(";tail"));
    EXPECT_TRUE(scan.AtEnd());

    struct Find { const char *text, *pattern; int at, atNoCase; };
    // "Content-" is eight bytes long, so the search without case finds "length" at 8 and the exact
    // one finds nothing. An empty pattern or one longer than the text gives -1, and overlapping
    // matches give the first.
    const Find finds[] = {
        {"abcabcabd", "abd", 6, 6},
        {"Content-Length: 5", "length", -1, 8},
        {"short", "longer pattern", -1, -1},
        {"anything", "", -1, -1},
        {"aaaa", "aa", 0, 0},
    };
    for (const Find &f : finds) {
        const int tl = int(strlen(f.text)), pl = int(strlen(f.pattern));
        EXPECT_EQ(SearchBytes(f.text, tl, f.pattern, pl), f.at) << f.text;
        EXPECT_EQ(SearchBytesNoCase(f.text, tl, f.pattern, pl), f.atNoCase) << f.text;
    }
}
