// What Smart Discovery makes of a checked device: the brand's filter, the
// device type and catalogue ids, channel and monitor records, streams; and
// the provisional record of a found one.
#include <config/globalconfig.h>
#include <setup/discovery/easyinstall.h>

#include <devices/devicetype.h>

#include <QSet>

#include <gtest/gtest.h>

namespace {

struct Made {
    QList<TySpDeviceInfo> records;
};

// Makes the input of makeDeviceInfo, a device as it stands after its check. Address, ports and
// login are fixed, and the parameters are what the filter and the type tables below vary.
TySpQDeviceInfo Checked(_DEVICE_VENDOR vendor, const QString &modelType, int channels,
                        const QString &model = QStringLiteral("M-100"))
{
    auto d = std::make_shared<QDeviceInfo>();
    d->setModelVendor(vendor);
    d->setModelName(model);
    d->setMaxChannel(channels);
    d->setModelFullName(QStringLiteral("Lobby"));
    d->setIpAddress(QStringLiteral("127.0.1.9"));
    d->setMacName(QStringLiteral("00:1A:2B:00:00:09"));
    // The three ports differ so that a mix-up shows: the records must carry 8080 as webserver port
    // and 8554 as stream port.
    d->setHttpPort(8080);
    d->setHttpsPort(8443);
    d->setRTSPPort(8554);
    d->setUserName(QStringLiteral("admin"));
    d->setUserPassword(QStringLiteral("4321a"));
    d->SetStringModelType(modelType);
    return d;
}

// The records one makeDeviceInfo call signals.
QList<TySpDeviceInfo> Make(quint32 brand, const TySpQDeviceInfo &info)
{
    // The engine is not started. makeDeviceInfo is called directly, so no search or network takes
    // part.
    QEasyInstallEx engine(QGlobalConfig::instance());
    // Must be set before the call, because the brand decides whether the device is kept and how
    // many channels remain.
    engine.m_brandCode = brand;
    QList<TySpDeviceInfo> out;
    // A lambda connected without a context object runs inside the emit, so the list is complete
    // when makeDeviceInfo returns, without an event loop.
    QObject::connect(&engine, &QEasyInstall::signalGetDeviceInfo, [&](TySpDeviceInfo r) { out << r; });
    engine.makeDeviceInfo(info);
    return out;
}

// The highest byte holds the brand number: 0x0D is 13.
constexpr quint32 kBrand13 = 0x0D000002u;

TEST(SmartDiscoveryRecords, BrandFilter)
{
    struct Case {
        const char *what;
        quint32 brand;
        _DEVICE_VENDOR vendor;
        int channels;
        const char *model;
        bool kept;
    };
    // Brand 0 drops a vendor 0 device with 64 channels or a "ZWQ-" model, and a vendor 2 device
    // with 16 channels. Brand 13 keeps the last two. The rows fix the outcome at these counts, not
    // the exact limits between them.
    const Case cases[] = {
        {"64-channel vendor 0", 0, DEVICE_VENDOR_PARAM, 64, "N-64", false},
        {"32-channel vendor 0", 0, DEVICE_VENDOR_PARAM, 32, "N-32", true},
        {"ZWQ- model", 0, DEVICE_VENDOR_PARAM, 4, "ZWQ-400", false},
        {"16-channel vendor 2", 0, DEVICE_VENDOR_SDK, 16, "S-16", false},
        {"64-channel vendor 2", 0, DEVICE_VENDOR_SDK, 64, "S-64", true},
        {"ZWQ- model, brand 13", kBrand13, DEVICE_VENDOR_PARAM, 4, "ZWQ-400", true},
        {"16-channel vendor 2, brand 13", kBrand13, DEVICE_VENDOR_SDK, 16, "S-16", true},
    };
    // A kept device signals one record and a dropped one none, so the size of the list is the
    // answer.
    for (const Case &c : cases)
        EXPECT_EQ(Make(c.brand, Checked(c.vendor, QStringLiteral("SNModel2"), c.channels, QLatin1String(c.model)))
                      .size(),
                  c.kept ? 1 : 0)
            << c.what;
}

TEST(SmartDiscoveryRecords, Brand13CutsWideRecordersTo32Channels)
{
    // The same 64 channels that brand 0 refuses are accepted here and cut. The count and the child
    // records have to agree on 32.
    const QList<TySpDeviceInfo> made = Make(kBrand13, Checked(DEVICE_VENDOR_PARAM, QStringLiteral("SNModel2"), 64));
    ASSERT_EQ(made.size(), 1);
    const TySpDeviceInfo r = made.first();
    EXPECT_EQ(r->GetDeviceMaxChannel(), 32);
    const QList<TySpDeviceInfo> children = r->GetChildren();
    ASSERT_EQ(children.size(), 32);
    // Names count from 1 with two digits, while the channel numbers of the children start at 0.
    EXPECT_EQ(children.first()->GetDeviceName(), QStringLiteral("Cam 01"));
    EXPECT_EQ(children.last()->GetDeviceName(), QStringLiteral("Cam 32"));
}

TEST(SmartDiscoveryRecords, DeviceTypesChildrenAndIdentifiers)
{
    struct Child {
        const char *name;
        int type;
        int channel;
    };
    struct Case {
        const char *what;
        TySpQDeviceInfo info;
        int type;
        const char *modelType;
        int modelId;
        int protocolId;
        int maxChannel;
        QList<Child> children;
    };
    // The model type text is empty, so the decoder is recognised by its type code instead. The two
    // monitors become child records behind the cameras, with channels starting again at 0, and
    // don't add to the channel count.
    auto decoder = Checked(DEVICE_VENDOR_SDK, QString(), 2);
    decoder->setModelType(DISCOVERY_DEV_DECODER);
    decoder->setMaxMonitor(2);
    // A reported count of 0 is raised to 1, yet no child is made for it. A camera with one channel
    // has no children either, whereas an "SNModel" recorder with one channel has "Cam 01".
    const QList<Case> cases = {
        {"SDK decoder", decoder, VK_DEVICE_ZELKOR_SDK_DECODER, "SModel3", 11, 6, 2,
         {{"Cam 01", 16, 0}, {"Cam 02", 16, 1}, {"Monitor 01", 23, 0}, {"Monitor 02", 23, 1}}},
        {"SNModel2 recorder", Checked(DEVICE_VENDOR_PARAM, QStringLiteral("SNModel2"), 4), NVR, "SNModel2", 8, 3, 4,
         {{"Cam 01", 8, 0}, {"Cam 02", 8, 1}, {"Cam 03", 8, 2}, {"Cam 04", 8, 3}}},
        {"SNModel recorder", Checked(DEVICE_VENDOR_PARAM, QStringLiteral("SNModel"), 1), ZELKOR_NVR, "SNModel", 7, 2, 1,
         {{"Cam 01", 5, 0}}},
        {"recorder reporting 0 channels", Checked(DEVICE_VENDOR_PARAM, QStringLiteral("SNModel2"), 0), NVR, "SNModel2",
         8, 3, 1, {}},
        {"camera", Checked(DEVICE_VENDOR_PARAM, QStringLiteral("SModel"), 1), ZELKOR_CAMERA, "SModel", 6, 1, 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Brand 13 keeps the small SDK device.
        const QList<TySpDeviceInfo> made = Make(kBrand13, c.info);
        // An assertion rather than an expectation, since first() on an empty list is not allowed.
        // The same holds for the child count below, as the loop indexes both lists.
        ASSERT_EQ(made.size(), 1);
        const TySpDeviceInfo r = made.first();
        EXPECT_EQ(r->GetDeviceType(), c.type);
        EXPECT_EQ(r->GetModelType(), QLatin1String(c.modelType));
        EXPECT_EQ(r->GetPdiModelID(), c.modelId);
        EXPECT_EQ(r->GetPdiProtocolID(), c.protocolId);
        EXPECT_EQ(r->GetManufactureID(), 1);
        EXPECT_EQ(r->GetDeviceMaxChannel(), c.maxChannel);
        EXPECT_EQ(r->GetProtocolType(), 3);
        EXPECT_EQ(r->GetAddress(), QStringLiteral("127.0.1.9"));
        EXPECT_EQ(r->GetWebserverPort(), 8080);
        EXPECT_EQ(r->GetStreamPort(), 8554);
        const QList<TySpDeviceInfo> children = r->GetChildren();
        ASSERT_EQ(children.size(), c.children.size());
        // A set swallows duplicates: a recorder with 4 children must end with 5 identifiers, and a
        // shared one would leave fewer.
        QSet<QString> ids{r->GetUuid()};
        for (int i = 0; i < children.size(); ++i) {
            const TySpDeviceInfo &ch = children.at(i);
            EXPECT_EQ(ch->GetDeviceName(), QLatin1String(c.children.at(i).name));
            EXPECT_EQ(ch->GetModelName(), QLatin1String(c.children.at(i).name));
            EXPECT_EQ(ch->GetDeviceType(), c.children.at(i).type);
            EXPECT_EQ(ch->GetDeviceChannel(), c.children.at(i).channel);
            // The parent's identifier is what ties a child to its recorder, so it has to be final
            // before the children take it.
            EXPECT_EQ(ch->GetParentUuid(), r->GetUuid());
            EXPECT_TRUE(ch->GetStreamUrlXml().isEmpty());
            EXPECT_EQ(ch->GetChildCount(), 0);
            ids << ch->GetUuid();
        }
        EXPECT_FALSE(r->GetUuid().isEmpty());
        EXPECT_EQ(ids.size(), children.size() + 1) << "every record has its own identifier";
    }
}

TEST(SmartDiscoveryRecords, CameraStreamsTakeTheirCodecIds)
{
    auto cam = Checked(DEVICE_VENDOR_PARAM, QStringLiteral("SModel"), 1);
    // The order matters, as the results are compared by position. H265 gets id 0 here, and its
    // codec text is still kept.
    const struct {
        const char *codec;
        int id;
    } streams[] = {{"H264", 3}, {"MJPEG", 1}, {"MPEG4", 2}, {"H265", 0}};
    for (const auto &s : streams) {
        _STREAMINFO info;
        info.url = QStringLiteral("rtsp://127.0.1.9/%1").arg(QLatin1String(s.codec));
        info.codec = QLatin1String(s.codec);
        // 0x11e is 286, and its low byte 0x1e gives the 30 expected below.
        info.fps = 0x11e;  // the low byte is kept
        info.bitrate = 2048;
        cam->addStreamInfo(info);
    }
    const QList<TySpDeviceInfo> made = Make(0, cam);
    ASSERT_EQ(made.size(), 1);
    // A QMap is walked in ascending key order, so entry i matches streams[i] only if the keys rise
    // in the order the streams were added.
    const QMap<int, DEVICE_STREAM_ENTRY> entries = made.first()->GetStreams();
    ASSERT_EQ(entries.size(), 4);
    int i = 0;
    for (const DEVICE_STREAM_ENTRY &e : entries) {
        EXPECT_EQ(e.codecText, QLatin1String(streams[i].codec));
        EXPECT_EQ(e.codecId, streams[i].id) << streams[i].codec;
        EXPECT_EQ(e.fps, 0x1e);
        EXPECT_EQ(e.bitrate, 2048);
        ++i;
    }
    EXPECT_FALSE(made.first()->GetStreamUrlXml().isEmpty());
    EXPECT_EQ(made.first()->GetChildCount(), 0);
}

TEST(SmartDiscoveryRecords, FoundDeviceGivesOneProvisionalRecordPerChannel)
{
    QEasyInstallEx engine(QGlobalConfig::instance());
    QList<TySpDeviceInfo> found;
    QObject::connect(&engine, &QEasyInstall::signalDiscoveryDevice, [&](TySpDeviceInfo r) { found << r; });
    // Each call reports a new structure with the same MAC address, so the channel alone tells the
    // reports apart.
    auto report = [&](int channel) {
        auto t = std::make_shared<DEVICE_INFO_T>(MakeEmptyDeviceInfoT());
        SetDeviceInfoText(t->macAddress, QStringLiteral("00:1A:2B:00:00:05"));
        SetDeviceInfoText(t->ipAddress, QStringLiteral("127.0.1.5"));
        SetDeviceInfoText(t->zeroConfAddress, QStringLiteral("127.0.2.5"));
        SetDeviceInfoText(t->modelName, QStringLiteral("IPC-A100"));
        SetDeviceInfoText(t->deviceName, QStringLiteral("Gate"));
        t->httpPort = 80;
        t->httpsPort = 443;
        t->rtspPort = 554;
        t->ssl = 1;
        t->channel = quint8(channel);
        engine.onDeviceFound(t);
    };
    report(0);
    report(0);
    // Three reports give two records: the second for channel 0 is a repeat, while channel 2 counts
    // as a new find. onDeviceFound signals before it returns, so no events need processing.
    report(2);
    ASSERT_EQ(found.size(), 2);
    const TySpDeviceInfo r = found.first();
    // The type stays 0 at this stage, and the discovery family carries the channel the device was
    // found on.
    EXPECT_EQ(r->GetDeviceType(), 0);
    EXPECT_EQ(r->GetDiscoveryFamily(), 0);
    EXPECT_EQ(found.last()->GetDiscoveryFamily(), 2);
    EXPECT_EQ(r->GetDeviceName(), QStringLiteral("Gate"));
    EXPECT_EQ(r->GetAddress(), QStringLiteral("127.0.1.5"));
    EXPECT_EQ(r->GetZeroConfAddress(), QStringLiteral("127.0.2.5"));
    EXPECT_EQ(r->GetWebserverPort(), 443);  // SSL: the HTTPS port
    EXPECT_EQ(r->GetSetupPort(), 443);
    EXPECT_EQ(r->GetStreamPort(), 554);
    // The plain HTTP port survives in its own field although the webserver and setup ports took
    // 443.
    EXPECT_EQ(r->GetHttpPort(), 80);
}

} // namespace
