// The PTZ library against the ONVIF camera simulator on loopback, and its
// message and reply readers on their own.
#include <onvif_sim.h>
#include <redavo/onvifsoap.h>
#include <redavo/qredavo.h>
#include <redavo/soaphttp.h>


#include <gtest/gtest.h>

#include <memory>

using namespace onviftest;

namespace {

// Builds the connection record most tests start from. The defaults (user admin, password secret, a
// 5000 ms time-out) are ones the simulator accepts, so a test overrides only the value it is
// about. Port and time-out go into the values array by their index constants, not into fields of
// their own.
_PTZ_CONNECT_PARAM Record(quint16 port, const QString &password = QStringLiteral("secret"), int timeoutMs = 5000)
{
    _PTZ_CONNECT_PARAM p;
    p.address = QStringLiteral("127.0.0.1");
    p.user = QStringLiteral("admin");
    p.password = password;
    p.option = QStringLiteral("PTZ");
    p.ptzCapable = 1;
    p.values[_PTZ_CONNECT_PARAM::kPort] = port;
    p.values[_PTZ_CONNECT_PARAM::kTimeoutMs] = timeoutMs;
    return p;
}

// Makes a version 2 library and prepares it in the order used throughout: InitializePtz, then
// Connect. The false argument leaves the device unasked until the first action, and the result of
// Connect is dropped, so callers look for a bad password or a dead port in what DoPtzControl
// returns. The pointer is null if createNew made nothing.
std::unique_ptr<QREDAvo> Library(const _PTZ_CONNECT_PARAM &p)
{
    std::unique_ptr<QREDAvo> lib(QREDAvo::createNew(nullptr, 2));
    if (lib) {
        lib->InitializePtz(p);
        lib->Connect(p, false);
    }
    return lib;
}

// Collects what the library writes to Qt's log while it lives.
class LogCapture {
public:
    // Clearing first keeps text from an earlier capture out of this one. The handler is
    // process-wide, so the one it replaces is kept for the destructor to put back; until then
    // messages are stored and not passed on to it.
    LogCapture() { s_text.clear(); m_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QString text() const { return s_text; }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &msg) { s_text += msg + QLatin1Char('\n'); }
    // Static because qInstallMessageHandler takes a plain function pointer, which carries no
    // object. All captures therefore share one text, and a second one started while the first
    // lives would empty it.
    static inline QString s_text;
    QtMessageHandler m_previous;
};

// The default of 0 suits moves and stops, which take no number. Presets and tours need a positive
// one, as 0 and -4 are refused with REDAVO_ERR_ARGUMENT below.
int Do(QREDAvo &lib, _EnumPtzAction action, int parameter = 0)
{
    return lib.DoPtzControl(action, parameter);
}

} // namespace

TEST(RedavoDigest, MatchesThePublishedExample)
{
    // The digest is SHA-1 over nonce, creation time and password, with the nonce as raw bytes, so
    // the Base64 text has to be decoded first. Hashing the text itself would give another result.
    const QByteArray nonce = QByteArray::fromBase64("LKqI6G/AikKCQrN0zqZFlg==");
    EXPECT_EQ(redavo::PasswordDigest(nonce, "2010-09-16T07:50:45Z", "userpassword"),
              QByteArray("tuOSpGlFlIXsozq4HFNeeGeFLEI="));
}

// The answers to an HTTP Digest challenge: RFC 2617's example (qop=auth,
// MD5), the RFC 2069 form without qop, and offers that get no answer.
TEST(RedavoHttpDigest, AnswersTheChallengeItGot)
{
    const QByteArray rfc = "Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
                           "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"";
    // The client nonce and the request count are passed in, which makes the response repeatable
    // and lets it be compared with a fixed value.
    const QByteArray a = redavo::DigestAuthorization(rfc, QStringLiteral("Mufasa"), QStringLiteral("Circle Of Life"),
                                                     "GET", "/dir/index.html", "0a4f113b", 1);
    EXPECT_TRUE(a.contains("response=\"6629fae49393a05397450978507c4ef1\"")) << a.constData();
    // Of the offered auth and auth-int, auth is chosen. The count 1 is written as eight digits,
    // and neither it nor qop is quoted, unlike cnonce.
    EXPECT_TRUE(a.contains("qop=auth, nc=00000001, cnonce=\"0a4f113b\"")) << a.constData();
    EXPECT_TRUE(a.contains("opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"")) << a.constData();
    // RFC 2069: MD5(HA1:nonce:HA2) of the same values.
    const QByteArray old = redavo::DigestAuthorization(
        "Digest realm=\"testrealm@host.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\"",
        QStringLiteral("Mufasa"), QStringLiteral("Circle Of Life"), "GET", "/dir/index.html", "x", 1);
    EXPECT_TRUE(old.contains("response=\"670fd8c2df070c60b045671b8b24ff02\"")) << old.constData();
    // Without qop in the challenge the answer must not name one either; the client nonce "x" and
    // the count then play no part in the hash.
    EXPECT_FALSE(old.contains("qop="));
    // An empty result means no answer is possible: the first offer is another scheme, the second
    // lacks the nonce, and the third asks for an algorithm that is not supported.
    for (const QByteArray &refused : {QByteArray("Basic realm=\"x\""), QByteArray("Digest realm=\"x\""),
                                      QByteArray("Digest realm=\"x\", nonce=\"n\", algorithm=SHA-512")})
        EXPECT_TRUE(redavo::DigestAuthorization(refused, QStringLiteral("u"), QStringLiteral("p"), "POST", "/", "c", 1)
                        .isEmpty()) << refused.constData();
}

TEST(RedavoLibrary, OnlyVersionTwoIsMade)
{
    std::unique_ptr<QREDAvo> v1(QREDAvo::createNew(nullptr, 1));
    std::unique_ptr<QREDAvo> v2(QREDAvo::createNew(nullptr, 2));
    EXPECT_EQ(v1, nullptr);
    ASSERT_NE(v2, nullptr);
    EXPECT_FALSE(v2->IsInitialized());
    _EnumPtzAction up = PTZ_ACTION_UP;
    // Neither InitializePtz nor Connect has run, so the action is turned down before any device is
    // involved.
    EXPECT_EQ(v2->DoPtzControl(up, 0), REDAVO_ERR_NOT_READY);
}

// Each action becomes one request of the PTZ service, on the profile that
// has a PTZ configuration, at the path the device named, with the speeds set.
TEST(RedavoLibrary, ActionsBecomePtzServiceRequests)
{
    OnvifSim sim;
    ASSERT_TRUE(sim.start());
    auto lib = Library(Record(sim.port()));
    ASSERT_NE(lib, nullptr);
    // Pan and tilt get different speeds so that swapped axes would show. The expected values fit
    // speed / 8: 2 gives 0.250 and 6 gives 0.750.
    lib->SetPanSpeed(2);
    lib->SetTiltSpeed(6);

    struct Case {
        _EnumPtzAction action;
        int parameter;
        const char *request;
    };
    // Up and right are positive, down and left negative, and a diagonal carries both axes in one
    // request. Each stop names only its own motion, so PTZ_ACTION_STOP leaves a running zoom alone
    // and PTZ_ACTION_ZOOM_STOP leaves pan and tilt alone. Zoom runs at 0.500 though no zoom speed
    // was set here.
    const Case cases[] = {
        {PTZ_ACTION_UP, 0, "ContinuousMove /onvif/PTZ profile=prof_ptz pan=0.000 tilt=0.750"},
        {PTZ_ACTION_DOWN_LEFT, 0, "ContinuousMove /onvif/PTZ profile=prof_ptz pan=-0.250 tilt=-0.750"},
        {PTZ_ACTION_RIGHT, 0, "ContinuousMove /onvif/PTZ profile=prof_ptz pan=0.250 tilt=0.000"},
        {PTZ_ACTION_UP_RIGHT, 0, "ContinuousMove /onvif/PTZ profile=prof_ptz pan=0.250 tilt=0.750"},
        {PTZ_ACTION_STOP, 0, "Stop /onvif/PTZ profile=prof_ptz pantilt=true zoom=false"},
        {PTZ_ACTION_ZOOM_IN, 0, "ContinuousMove /onvif/PTZ profile=prof_ptz zoom=0.500"},
        {PTZ_ACTION_ZOOM_OUT, 0, "ContinuousMove /onvif/PTZ profile=prof_ptz zoom=-0.500"},
        {PTZ_ACTION_ZOOM_STOP, 0, "Stop /onvif/PTZ profile=prof_ptz pantilt=false zoom=true"},
        {PTZ_ACTION_GOTO_PRESET, 3, "GotoPreset /onvif/PTZ profile=prof_ptz preset=3"},
        {PTZ_ACTION_SET_PRESET, 12, "SetPreset /onvif/PTZ profile=prof_ptz preset=12"},
        {PTZ_ACTION_TOUR_START, 2, "OperatePresetTour /onvif/PTZ profile=prof_ptz tour=2 op=Start"},
        {PTZ_ACTION_TOUR_STOP, 2, "OperatePresetTour /onvif/PTZ profile=prof_ptz tour=2 op=Stop"},
        {PTZ_ACTION_TOUR_PAUSE, 2, "OperatePresetTour /onvif/PTZ profile=prof_ptz tour=2 op=Pause"},
    };
    // The first action triggers these three requests: the clock for the token time, the
    // capabilities for the service paths, and the profiles for the token. They are listed once
    // because later actions reuse the answers.
    QStringList expected{QStringLiteral("REQ GetSystemDateAndTime /onvif/device_service"),
                         QStringLiteral("REQ GetCapabilities /onvif/device_service"),
                         QStringLiteral("REQ GetProfiles /onvif/Media")};
    for (const Case &c : cases) {
        EXPECT_EQ(Do(*lib, c.action, c.parameter), REDAVO_OK) << c.request;
        expected << QStringLiteral("REQ ") + QLatin1String(c.request);
    }
    ASSERT_TRUE(sim.waitForLines(QString(), expected.size()));
    // Comparing the whole list, 3 setup lines and 13 actions, checks the order too and catches a
    // repeated setup or an extra request.
    EXPECT_EQ(sim.lines(), expected);
}

TEST(RedavoLibrary, RefusedActionsSendNothing)
{
    OnvifSim sim;
    ASSERT_TRUE(sim.start());
    auto lib = Library(Record(sim.port()));
    // Two kinds of refusal: an action the library does not offer, including a value outside the
    // enumeration, gives REDAVO_ERR_UNSUPPORTED, while a known action with a number that is not
    // positive gives REDAVO_ERR_ARGUMENT.
    const struct {
        _EnumPtzAction action;
        int parameter;
        int result;
    } cases[] = {
        {PTZ_ACTION_FOCUS_NEAR, 0, REDAVO_ERR_UNSUPPORTED},
        {PTZ_ACTION_IRIS_OPEN, 0, REDAVO_ERR_UNSUPPORTED},
        {PTZ_ACTION_FOCUS_MODE_5, 0, REDAVO_ERR_UNSUPPORTED},
        {_EnumPtzAction(99), 0, REDAVO_ERR_UNSUPPORTED},
        {PTZ_ACTION_GOTO_PRESET, 0, REDAVO_ERR_ARGUMENT},
        {PTZ_ACTION_TOUR_START, -4, REDAVO_ERR_ARGUMENT},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Do(*lib, c.action, c.parameter), c.result) << int(c.action);
    // One request that does go out marks the end of the log.
    EXPECT_EQ(Do(*lib, PTZ_ACTION_STOP), REDAVO_OK);
    ASSERT_TRUE(sim.waitForLines(QStringLiteral("REQ Stop"), 1));
    EXPECT_TRUE(sim.lines(QStringLiteral("REQ ContinuousMove")).isEmpty());
    EXPECT_TRUE(sim.lines(QStringLiteral("REQ GotoPreset")).isEmpty());
    EXPECT_TRUE(sim.lines(QStringLiteral("REQ OperatePresetTour")).isEmpty());
}

// The simulator checks the digest on its own; a wrong password is refused
// and reported, a right one after it is taken.
TEST(RedavoLibrary, WrongPasswordIsReportedAsRefused)
{
    OnvifSim sim;
    ASSERT_TRUE(sim.start());
    // Declared before the library object so that it is destroyed after it and also catches
    // messages from the library's own teardown.
    LogCapture log;
    auto lib = Library(Record(sim.port(), QStringLiteral("not-the-password")));
    EXPECT_EQ(Do(*lib, PTZ_ACTION_UP), REDAVO_ERR_AUTH);
    ASSERT_TRUE(sim.waitForLines(QStringLiteral("AUTHFAIL"), 1));
    // The clock request comes before this one and is not refused, so GetCapabilities is the first
    // to fail. A single line shows that setup stops there and the refused password is not tried
    // again.
    EXPECT_EQ(sim.lines(QStringLiteral("AUTHFAIL")), QStringList{QStringLiteral("AUTHFAIL GetCapabilities digest")});
    EXPECT_TRUE(sim.lines(QStringLiteral("REQ ContinuousMove")).isEmpty());

    // Connecting again on the same object replaces the record and clears the earlier refusal; no
    // new library is needed.
    ASSERT_TRUE(lib->Connect(Record(sim.port()), false));
    EXPECT_EQ(Do(*lib, PTZ_ACTION_UP), REDAVO_OK);
    EXPECT_EQ(sim.lines(QStringLiteral("REQ ContinuousMove")).size(), 1);
    // The refusal was logged, the passwords were not.
    EXPECT_TRUE(log.text().contains(QLatin1String("refused")));
    EXPECT_FALSE(log.text().contains(QLatin1String("not-the-password")));
    // This is the default password of Record, so any log message containing the plain word
    // "secret" would fail here as well.
    EXPECT_FALSE(log.text().contains(QLatin1String("secret")));
}

// A device whose clock is two hours ahead refuses tokens more than a minute
// off its own time; the library takes the device's clock for Created.
TEST(RedavoLibrary, TokenTimeFollowsTheDeviceClock)
{
    OnvifSim sim;
    // The offset is 7200 seconds and the tolerance 60, so a token stamped with the host's own time
    // would be two hours off and refused.
    ASSERT_TRUE(sim.start({QStringLiteral("--clock-offset"), QStringLiteral("7200"), QStringLiteral("--max-skew"),
                           QStringLiteral("60")}));
    auto lib = Library(Record(sim.port()));
    EXPECT_EQ(Do(*lib, PTZ_ACTION_GOTO_PRESET, 5), REDAVO_OK);
    EXPECT_TRUE(sim.lines(QStringLiteral("AUTHFAIL")).isEmpty());
    EXPECT_EQ(sim.lines(QStringLiteral("REQ GotoPreset")).size(), 1);
}

TEST(RedavoLibrary, SilentDeviceTimesOutAndUnreachableOneFails)
{
    OnvifSim silent;
    ASSERT_TRUE(silent.start({QStringLiteral("--silent")}));
    // A time-out of 400 ms instead of 5000 keeps the wait for the silent device short.
    auto lib = Library(Record(silent.port(), QStringLiteral("secret"), 400));
    EXPECT_EQ(Do(*lib, PTZ_ACTION_UP), REDAVO_ERR_TIMEOUT);
    // The request did reach the device, and was sent once: a time-out does not lead to a retry.
    EXPECT_EQ(silent.lines(QStringLiteral("SILENT")).size(), 1);

    // Nothing listens on a port that was free a moment ago.
    auto refused = Library(Record(orvtest::freeTcpPort()));
    EXPECT_EQ(Do(*refused, PTZ_ACTION_UP), REDAVO_ERR_NETWORK);

    _PTZ_CONNECT_PARAM noAddress = Record(silent.port());
    noAddress.address.clear();
    // An empty address is refused by Connect itself, even with false. The previous record is not
    // kept as a fallback: the next action reports REDAVO_ERR_NOT_READY and not another time-out.
    EXPECT_FALSE(lib->Connect(noAddress, false));
    EXPECT_EQ(Do(*lib, PTZ_ACTION_UP), REDAVO_ERR_NOT_READY);
}

// A device whose connection takes a second to set up (its first handshake
// dropped, as on a slow or lossy network) is still reached within the time-out.
TEST(RedavoLibrary, ASlowConnectionIsWaitedForUntilTheTimeOut)
{
    OnvifSim slow;
    ASSERT_TRUE(slow.start({QStringLiteral("--accept-after"), QStringLiteral("300")}));
    // TCP repeats a dropped handshake after about a second, well within the default 5000 ms.
    // Giving up on the connection sooner than the record's time-out would break this test.
    auto lib = Library(Record(slow.port()));
    EXPECT_EQ(Do(*lib, PTZ_ACTION_STOP), REDAVO_OK);
    EXPECT_EQ(slow.lines(QStringLiteral("REQ Stop")).size(), 1);
}

TEST(RedavoLibrary, ConnectNowAsksTheDeviceAtOnce)
{
    OnvifSim sim;
    ASSERT_TRUE(sim.start());
    std::unique_ptr<QREDAvo> lib(QREDAvo::createNew(nullptr, 2));
    lib->InitializePtz(Record(sim.port()));
    // With true, Connect runs the setup before it returns, so GetProfiles is in the log although
    // no action was asked for.
    EXPECT_TRUE(lib->Connect(Record(sim.port()), true));
    EXPECT_EQ(sim.lines(QStringLiteral("REQ GetProfiles")).size(), 1);
    // A wrong password now shows in the result of Connect; with false it would appear only at the
    // first action.
    EXPECT_FALSE(lib->Connect(Record(sim.port(), QStringLiteral("wrong")), true));
}

// ---- replies on their own ----

namespace {

// Wraps a body in a SOAP 1.2 envelope. The prefix x is bound to a made-up namespace, so the
// readers under test have to find elements by local name and cannot insist on the ONVIF
// namespaces.
QByteArray Envelope(const QByteArray &body)
{
    return "<?xml version=\"1.0\"?><e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:x=\"urn:x\"><e:Body>"
         + body + "</e:Body></e:Envelope>";
}

} // namespace

TEST(RedavoReplies, SoapReplyKinds)
{
    using redavo::SoapReply;
    // Each row is read as the answer to a Stop request. A fault counts as NotAuthorized through
    // its subcode, otherwise as a plain Fault. In the DOCTYPE row, mid(21) cuts the 21 characters
    // of the XML declaration so that it appears only once; the entity is never used, so the
    // DOCTYPE alone makes the reply unreadable. A missing envelope, an unclosed element and empty
    // input are unreadable too.
    const struct {
        QByteArray xml;
        SoapReply::Kind kind;
    } cases[] = {
        {Envelope("<x:StopResponse/>"), SoapReply::Ok},
        {Envelope("<x:GotoPresetResponse/>"), SoapReply::Unreadable},  // the answer to another question
        {Envelope("<e:Fault><e:Code><e:Value>e:Sender</e:Value><e:Subcode><e:Value>ter:NotAuthorized</e:Value>"
                  "</e:Subcode></e:Code></e:Fault>"),
         SoapReply::NotAuthorized},
        {Envelope("<e:Fault><e:Code><e:Value>e:Receiver</e:Value></e:Code><e:Reason><e:Text>busy</e:Text>"
                  "</e:Reason></e:Fault>"),
         SoapReply::Fault},
        {"<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY a \"aaaa\">]>" + Envelope("<x:StopResponse/>").mid(21),
         SoapReply::Unreadable},
        {"<x:StopResponse/>", SoapReply::Unreadable},
        {Envelope("<x:StopResponse>"), SoapReply::Unreadable},
        {QByteArray(), SoapReply::Unreadable},
    };
    for (const auto &c : cases)
        EXPECT_EQ(redavo::ReadReply(c.xml, "StopResponse").kind, c.kind) << c.xml.constData();
}

TEST(RedavoReplies, HttpFraming)
{
    using redavo::HttpParse;
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml\r\n";
    // The same bytes can mean different things depending on eof. Three of five announced bytes are
    // Incomplete while the connection is open and Bad once it has closed; a body with neither
    // length nor chunks is Complete only at the close. Chunk sizes are hexadecimal and extensions
    // are skipped, so "3", "hel", "2;x=1", "lo", "0" gives hello. Oversized lengths and an endless
    // header are Bad at once, not waited for.
    const struct {
        QByteArray data;
        bool eof;
        HttpParse result;
        QByteArray body;
    } cases[] = {
        {head + "Content-Length: 5\r\n\r\nhello", false, HttpParse::Complete, "hello"},
        {head + "Content-Length: 5\r\n\r\nhel", false, HttpParse::Incomplete, ""},
        {head + "Content-Length: 5\r\n\r\nhel", true, HttpParse::Bad, ""},
        {head + "Transfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n2;x=1\r\nlo\r\n0\r\n\r\n", false, HttpParse::Complete,
         "hello"},
        {head + "Transfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n", false, HttpParse::Incomplete, ""},
        {head + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", false, HttpParse::Bad, ""},
        {head + "Transfer-Encoding: chunked\r\n\r\nFFFFFFFF\r\n", false, HttpParse::Bad, ""},
        {head + "\r\nuntil close", false, HttpParse::Incomplete, ""},
        {head + "\r\nuntil close", true, HttpParse::Complete, "until close"},
        {"HTTP/1.1 100 Continue\r\n\r\n" + head + "Content-Length: 2\r\n\r\nok", false, HttpParse::Complete, "ok"},
        {head + "Content-Length: 99999999999\r\n\r\n", false, HttpParse::Bad, ""},
        {head + "Content-Length: -1\r\n\r\n", false, HttpParse::Bad, ""},
        {"RTSP/1.0 200 OK\r\n\r\n", false, HttpParse::Bad, ""},
        {"HTTP/1.1 2x0 OK\r\n\r\n", false, HttpParse::Bad, ""},
        {QByteArray(redavo::kMaxHeaderBytes + 10, 'a'), false, HttpParse::Bad, ""},
        {"HTTP/1.1 200 OK\r\n", true, HttpParse::Bad, ""},
    };
    for (const auto &c : cases) {
        redavo::HttpReply reply;
        const HttpParse p = redavo::ParseHttpReply(c.data, c.eof, &reply);
        // The data is cut to 120 bytes because one row is longer than kMaxHeaderBytes and would
        // flood the failure message.
        EXPECT_EQ(int(p), int(c.result)) << c.data.left(120).constData();
        if (p == HttpParse::Complete) {
            // The row that starts with 100 Continue must also give 200: the interim reply is
            // skipped and the one after it is reported.
            EXPECT_EQ(reply.status, 200);
            EXPECT_EQ(reply.body, c.body);
        }
    }
}

TEST(RedavoReplies, ServiceAddressesAndProfiles)
{
    QString media, ptz, token;
    EXPECT_TRUE(redavo::ReadCapabilities(Envelope("<x:GetCapabilitiesResponse><x:Capabilities>"
                                                  "<x:Media><x:XAddr> http://h/m </x:XAddr></x:Media>"
                                                  "<x:PTZ><x:XAddr>http://h:81/p?a=1</x:XAddr></x:PTZ>"
                                                  "</x:Capabilities></x:GetCapabilitiesResponse>"),
                                         &media, &ptz));
    // The blanks around the address in the reply are trimmed.
    EXPECT_EQ(media, QStringLiteral("http://h/m"));
    // Only path and query are kept; scheme, host and port 81 are dropped. Text that is not a URL
    // yields the fallback given as second argument.
    EXPECT_EQ(redavo::XAddrPath(ptz, QStringLiteral("/f")), QStringLiteral("/p?a=1"));
    EXPECT_EQ(redavo::XAddrPath(QStringLiteral("no address"), QStringLiteral("/f")), QStringLiteral("/f"));
    // A reply without a PTZ address fails as a whole, even though its Media address is readable.
    EXPECT_FALSE(redavo::ReadCapabilities(Envelope("<x:GetCapabilitiesResponse><x:Capabilities>"
                                                   "<x:Media><x:XAddr>http://h/m</x:XAddr></x:Media>"
                                                   "</x:Capabilities></x:GetCapabilitiesResponse>"),
                                          &media, &ptz));

    // Profile "a" comes first but has no PTZConfiguration, so "b" is taken.
    EXPECT_TRUE(redavo::ReadProfileToken(Envelope("<x:GetProfilesResponse><x:Profiles token=\"a\"/>"
                                                  "<x:Profiles token=\"b\"><x:PTZConfiguration/></x:Profiles>"
                                                  "</x:GetProfilesResponse>"),
                                         &token));
    EXPECT_EQ(token, QStringLiteral("b"));
    // When no profile has a PTZConfiguration, the first one is used; only a reply with no profiles
    // at all fails.
    EXPECT_TRUE(redavo::ReadProfileToken(
        Envelope("<x:GetProfilesResponse><x:Profiles token=\"a\"/><x:Profiles token=\"c\"/></x:GetProfilesResponse>"),
        &token));
    EXPECT_EQ(token, QStringLiteral("a"));
    EXPECT_FALSE(redavo::ReadProfileToken(Envelope("<x:GetProfilesResponse/>"), &token));
}
