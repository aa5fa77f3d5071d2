// The Devices page's device check against the camera simulator on loopback:
// the page asked by model type and the probe code of each kind of answer.
#include "../../../sim/camera/camera_peer.h"

#include <discovery_sim.h>
#include <devsearch/devsearch.h>

#include <setup/registration/deviceprobe.h>

#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// Both ports get the same number, so the check reaches the one listener whichever of them it uses.
// The login is admin/admin, which the locked simulator further down refuses because it is started
// with another password.
TySpDeviceInfo camera(const QString &modelType, quint16 port, int type = ZELKOR_CAMERA)
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetDeviceType(type);
    d->SetModelType(modelType);
    d->SetAddress(QStringLiteral("127.0.0.1"));
    d->SetHttpPort(port);
    d->SetStreamPort(port);
    d->SetID(QStringLiteral("admin"));
    d->SetPassword(QStringLiteral("admin"));
    return d;
}

// The simulator's log proves which page was asked; a code of 0 alone would not show that. The
// pattern also demands auth=none, so the page has to be answered without a login being sent.
TEST(DevicesProbe, EachModelTypeAsksItsOwnPage)
{
    camtest::CameraSim sim;
    ASSERT_TRUE(sim.start());
    const struct {
        const char *modelType;
        const char *page;
    } cases[] = {
        {"HModel", "/system/network.php"},  {"SModel", "/system/network.php"},
        {"SModel2", "/system/network.php"}, {"SModel3", "/system/network.php"},
        {"EModel", "/admin/network.html"},  {"SNModel", "/setup.php"},
        {"SNModel2", "/setup.cgi"},
    };
    for (const auto &c : cases) {
        // The page has to be planted before the check: a simulator that lacks it answers 404,
        // which the next test expects as code 109.
        ASSERT_TRUE(sim.control(QStringLiteral("/sim/page?path=%1&status=200&body=T0s").arg(c.page)));
        // Four model types share /system/network.php, so the log may already hold matching lines.
        // Counting first and waiting for one more keeps SModel from passing on the line that
        // HModel left.
        const int before = sim.count(QStringLiteral("^REQ %1 auth=none status=200$").arg(c.page));
        EXPECT_EQ(deviceprobe::checkDeviceConnection(camera(c.modelType, sim.port()), nullptr), 0) << c.modelType;
        EXPECT_TRUE(sim.waitFor(QStringLiteral("^REQ %1 auth=none status=200$").arg(c.page), before + 1))
            << c.modelType;
    }
    // The model type is compared as it stands.
    EXPECT_EQ(deviceprobe::probePath(QStringLiteral("hmodel")), QString());
    // Comparing with QString() holds for an empty string as well as a null one, so this only
    // demands that an unknown type has no page.
    EXPECT_EQ(deviceprobe::probePath(QStringLiteral("Other")), QString());
}

TEST(DevicesProbe, TheAnswerGivesTheCode)
{
    // The first simulator starts without a login; the second demands basic authentication with a
    // password that camera() does not send.
    camtest::CameraSim open, locked;
    ASSERT_TRUE(open.start());
    ASSERT_TRUE(locked.start({QStringLiteral("--auth"), QStringLiteral("basic"), QStringLiteral("--user"),
                              QStringLiteral("admin"), QStringLiteral("--password"), QStringLiteral("other")}));
    quint16 dead = 0;
    {
        // The server lives only in this block. Once it is destroyed the port number remains but
        // nobody listens on it.
        QTcpServer s;
        s.listen(QHostAddress::LocalHost);
        dead = s.serverPort();
    }
    // Only the EModel page is planted, without a body. The HModel page stays missing, so one
    // simulator serves both the 401 and the 404 case.
    ASSERT_TRUE(open.control(QStringLiteral("/sim/page?path=/admin/network.html&status=401")));
    TySpDeviceInfo noAddress = camera(QStringLiteral("HModel"), open.port());
    noAddress->SetAddress(QString());
    const struct {
        const char *name;
        TySpDeviceInfo device;
        int code;
    } cases[] = {
        {"404", camera(QStringLiteral("HModel"), open.port()), 109},
        {"401 with a body", camera(QStringLiteral("HModel"), locked.port()), 103},
        {"401 without a body", camera(QStringLiteral("EModel"), open.port()), 103},
        {"no listener", camera(QStringLiteral("HModel"), dead), 102},
        {"no address", noAddress, 102},
        {"no device", TySpDeviceInfo(), 102},
        {"ONVIF without the search library", camera(QString(), open.port(), ONVIF_CAMERA), 102},
        {"SDK type without the search library", camera(QString(), open.port(), VK_DEVICE_ZELKAN_SDK_CAMERA), 102},
    };
    // The last two cases point at a listening port and still expect 102, because the null search
    // pointer leaves ONVIF and SDK devices nothing to be asked through.
    for (const auto &c : cases)
        EXPECT_EQ(deviceprobe::checkDeviceConnection(c.device, nullptr), c.code) << c.name;
    // The same record gave 109 in the table. With the page planted it gives 0, so the code follows
    // the answer and not the record.
    ASSERT_TRUE(open.control(QStringLiteral("/sim/page?path=/system/network.php&status=200&body=T0s")));
    EXPECT_EQ(deviceprobe::checkDeviceConnection(camera(QStringLiteral("HModel"), open.port()), nullptr), 0);
}

TEST(DevicesProbe, OnvifAndSdkDevicesAnswerThroughTheSearchLibrary)
{
    discoverytest::DiscoverySim sim;
    // One device for each outcome: two that answer, one that refuses the login (103) and one that
    // stays silent (102).
    ASSERT_TRUE(sim.start({QStringLiteral("--device"), QStringLiteral("name=onvif,channel=1"),
                           QStringLiteral("--device"), QStringLiteral("name=badonvif,channel=1,fault=wronglogin"),
                           QStringLiteral("--device"), QStringLiteral("name=silentonvif,channel=1,fault=silent"),
                           QStringLiteral("--device"),
                           QStringLiteral("name=sdk,channel=2,vendor=2,type=8,channels=4,monitors=2,auth=digest")}));
    DevSearch search;
    const struct {
        const char *name;
        int type;
        int code;
    } cases[] = {
        {"onvif", ONVIF_CAMERA, 0},
        {"badonvif", ONVIF_CAMERA, 103},
        {"silentonvif", ONVIF_CAMERA, 102},
        {"sdk", VK_DEVICE_ZELKAN_SDK_NVR, 0},
    };
    for (const auto &c : cases) {
        // Address, ports and login are taken from the simulator, so a failing code comes from the
        // device's fault setting and not from a wrongly filled record.
        const _CONNECTION_INFO_T conn = sim.connection(QLatin1String(c.name));
        TySpDeviceInfo d(new DEVICE_INFO);
        d->SetDeviceType(c.type);
        d->SetAddress(conn.address);
        d->SetHttpPort(conn.port);
        d->SetStreamPort(conn.port);
        d->SetID(conn.loginId);
        d->SetPassword(conn.password);
        d->SetMacAddress(conn.macAddress);
        EXPECT_EQ(deviceprobe::checkDeviceConnection(d, &search), c.code) << c.name;
    }
}

} // namespace
