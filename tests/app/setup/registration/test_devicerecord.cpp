// Device records made from what a device reported: the model family, the
// device type and catalogue ids, the copied values, streams and the channel
// records of recorders.
#include <devices/modellist.h>
#include <devsearch/qdeviceinfo.h>
#include <setup/registration/devicerecord.h>
#include <testsupport.h>

#include <gtest/gtest.h>

namespace {

// Checks makeDeviceInfo, which turns a discovered QDeviceInfo into a device record with the help
// of a model catalogue, and formatMacAddress. The tests share a small catalogue that lists one
// model, ZN-1600, under SNModel, written to a temporary folder. Device supplies a filled-in
// answer, each test changes the few values it is about, and the resulting record is compared field
// by field. An empty record pointer means that no record could be made.
const char kModelList[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><ModelList><Class><ModelTypeList>"
    "<Type id=\"SNModel\"><Name>SN recorder</Name></Type></ModelTypeList></Class><Cameras>"
    "<Camera id=\"1\"><ModelType>SNModel</ModelType><Model name=\"ZN-1600\"/></Camera>"
    "</Cameras></ModelList>";

// The folder and its ModelList.xml are made on the first call and reused by later ones, since the
// static is initialised only once.
QString CatalogueDir()
{
    static const QString dir = [] {
        const QString d = orvtest::makeTempDir(QStringLiteral("catalogue"));
        orvtest::writeFile(d + QStringLiteral("/ModelList.xml"), kModelList);
        return d;
    }();
    return dir;
}

// A device as a CGI answer describes it.
QDeviceInfo Device(_DEVICE_VENDOR vendor, const QString &model, int channels)
{
    QDeviceInfo d;
    d.setModelVendor(vendor);
    d.setModelName(model);
    d.setMaxChannel(channels);
    d.setModelFullName(QStringLiteral("Front door"));
    d.setIpAddress(QStringLiteral("10.0.0.5"));
    // The three ports differ, so a value copied into the wrong field shows up.
    d.setHttpPort(8080);
    d.setHttpsPort(8443);
    d.setRTSPPort(8554);
    d.setUserName(QStringLiteral("admin"));
    d.setUserPassword(QStringLiteral("pw"));
    // Lower case and without colons, so the record's address shows both changes made by the
    // formatting.
    d.setMacName(QStringLiteral("001122aabbcc"));
    d.setVersion(QStringLiteral("3.1"));
    d.setOptions(QStringLiteral("audio=1"));
    return d;
}

} // namespace

TEST(SetupDeviceRecord, FamilyDeviceTypeAndCatalogueIds)
{
    // The rows show which source decides the family. For ZN-1600 the catalogue's SNModel wins over
    // the reported SModel; X-1 is not listed, so its reported name stands. With
    // DEVICE_VENDOR_PARAM the parameter decides, and Q9 falls to SModel3. The unlisted XModel gets
    // a record with one channel but none with two.
    struct Case {
        const char *what;
        _DEVICE_VENDOR vendor;
        const char *model;
        const char *typeName;     // for vendor 1
        const char *modelParam;   // "model_type" for the others
        // Changes only the device type in the DEVICE_VENDOR_SDK rows: 8 gives 22, 0 gives 17, and
        // the unknown 42 gives 0 but still makes a record.
        int sdkKind;
        int channels;
        // Where this is false, the expected values after it are not compared.
        bool made;
        const char *family;
        int deviceType, modelId, protocolId;
    } cases[] = {
        {"catalogue over vendor 1", DEVICE_VENDOR_FAMILY, "ZN-1600", "SModel", "", 0, 4, true, "SNModel", 4, 7, 2},
        {"vendor 1 names its family", DEVICE_VENDOR_FAMILY, "X-1", "SModel", "", 0, 1, true, "SModel", 2, 6, 1},
        {"ONVIF", DEVICE_VENDOR_FAMILY, "Cam", "ONVIF", "", 0, 1, true, "ONVIF", 3, 9, 4},
        {"PNVR", DEVICE_VENDOR_PARAM, "P-8", "", "PNVR", 0, 8, true, "SNModel2", 6, 8, 3},
        {"N1", DEVICE_VENDOR_PARAM, "N-4", "", "N1", 0, 4, true, "SNModel", 4, 7, 2},
        {"another parameter", DEVICE_VENDOR_PARAM, "C-1", "", "Q9", 0, 1, true, "SModel3", 2, 6, 1},
        {"unlisted, two channels", DEVICE_VENDOR_FAMILY, "U-2", "XModel", "", 0, 2, false, "", 0, 0, 0},
        {"unlisted, one channel", DEVICE_VENDOR_FAMILY, "U-1", "XModel", "", 0, 1, true, "XModel", 2, 6, 1},
        {"vendor 2, decoder", DEVICE_VENDOR_SDK, "D-4", "", "", 8, 4, true, "SModel3", 22, 11, 6},
        {"vendor 2, camera", DEVICE_VENDOR_SDK, "C-1", "", "", 0, 1, true, "SModel3", 17, 11, 6},
        {"vendor 2, unknown kind", DEVICE_VENDOR_SDK, "Z-1", "", "", 42, 1, true, "SModel3", 0, 11, 6},
    };
    // Read from the folder each time, or from a catalogue loaded once.
    ModelListCatalog loaded;
    // Stops the test here if loading fails, as half of the comparisons below depend on this
    // catalogue.
    ASSERT_TRUE(loaded.Load(CatalogueDir() + QStringLiteral("/ModelList.xml")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDeviceInfo d = Device(c.vendor, QLatin1String(c.model), c.channels);
        d.setModelTypeName(QLatin1String(c.typeName));
        d.setParam(QStringLiteral("model_type"), QLatin1String(c.modelParam));
        d.setModelType(_DISCOVERY_DEV_TYPE(c.sdkKind));
        // Both overloads must give the same answer, so each row is checked twice.
        for (const TySpDeviceInfo &r : {makeDeviceInfo(&d, CatalogueDir()), makeDeviceInfo(&d, loaded)}) {
            // Has to come before the skip below, or a record that is wrongly missing would pass
            // unnoticed.
            ASSERT_EQ(bool(r), c.made);
            if (!r)
                continue;
            EXPECT_EQ(r->GetModelType(), QLatin1String(c.family));
            EXPECT_EQ(r->GetDeviceType(), c.deviceType);
            EXPECT_EQ(r->GetPdiModelID(), c.modelId);
            EXPECT_EQ(r->GetPdiProtocolID(), c.protocolId);
            EXPECT_EQ(r->GetManufactureID(), 1);
        }
    }
    // A catalogue that was never read makes nothing, as a missing file does.
    const QDeviceInfo listed = Device(DEVICE_VENDOR_FAMILY, QStringLiteral("ZN-1600"), 4);
    // The same model and channel count give a record in the first row of the table, so it is the
    // unread catalogue that makes this one fail.
    EXPECT_FALSE(makeDeviceInfo(&listed, ModelListCatalog()));
    EXPECT_FALSE(makeDeviceInfo(&listed, orvtest::makeTempDir(QStringLiteral("no-catalogue"))));
}

TEST(SetupDeviceRecord, CopiesNamesAddressesPortsAndLogin)
{
    for (bool ssl : {false, true}) {
        QDeviceInfo d = Device(DEVICE_VENDOR_FAMILY, QStringLiteral("X-1"), 1);
        d.setModelTypeName(QStringLiteral("SModel"));
        d.setSSL(ssl);
        const TySpDeviceInfo r = makeDeviceInfo(&d, CatalogueDir());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->GetDeviceName(), QStringLiteral("Front door"));
        EXPECT_EQ(r->GetModelName(), QStringLiteral("X-1"));
        EXPECT_EQ(r->GetAddress(), QStringLiteral("10.0.0.5"));
        EXPECT_EQ(r->GetHttpPort(), 8080);
        EXPECT_EQ(r->GetHttpsPort(), 8443);
        EXPECT_EQ(r->IsSslEnable(), ssl);
        // The web and setup ports follow the SSL switch, 8443 with it and 8080 without, while the
        // HTTP and HTTPS ports above keep their own values either way.
        EXPECT_EQ(r->GetWebserverPort(), ssl ? 8443 : 8080);
        EXPECT_EQ(r->GetSetupPort(), ssl ? 8443 : 8080);
        EXPECT_EQ(r->GetRtspPort(), 8554);
        EXPECT_EQ(r->GetStreamPort(), 8554);
        EXPECT_EQ(r->GetProtocolType(), 3);
        EXPECT_EQ(r->GetID(), QStringLiteral("admin"));
        EXPECT_EQ(r->GetPassword(), QStringLiteral("pw"));
        EXPECT_EQ(r->GetMacAddress(), QStringLiteral("00:11:22:AA:BB:CC"));
        EXPECT_EQ(r->GetFirmware(), QStringLiteral("3.1"));
        // QUuid is null for text that it cannot parse, so this checks that the id is well formed
        // as well as present.
        EXPECT_FALSE(QUuid(r->GetUuid()).isNull());
    }
}

TEST(SetupDeviceRecord, CameraStreamsTakeTheirCodecIds)
{
    QDeviceInfo d = Device(DEVICE_VENDOR_FAMILY, QStringLiteral("X-1"), 1);
    d.setModelTypeName(QStringLiteral("SModel"));
    // Matching depends on case: "H264" gives 3 but "h264" gives 0, the id for no match. A combined
    // "H264/MJPEG" takes the id of H264.
    const struct {
        const char *codec;
        int id;
    } codecs[] = {{"H264", 3}, {"MJPEG", 1}, {"MPEG4", 2}, {"h264", 0}, {"H264/MJPEG", 3}};
    for (int i = 0; i < int(std::size(codecs)); ++i) {
        _STREAMINFO s;
        s.url = QStringLiteral("rtsp://10.0.0.5/s%1").arg(i);
        s.resolution = QStringLiteral("640x360");
        s.codec = QLatin1String(codecs[i].codec);
        s.width = 640;
        s.height = 360;
        s.fps = 0x11E;   // only the low byte is kept
        s.bitrate = 2048;
        s.gop = 30;
        s.streamId = quint8(i);
        // Becomes 0x02 in the record, as only the low byte survives; likewise the frame rate
        // 0x11E, which is 286, becomes 0x1E, which is 30.
        s.channel = 0x102;
        // Each stream must be accepted, or the positions compared below would no longer line up
        // with the codec table.
        ASSERT_TRUE(d.addStreamInfo(s));
    }
    const TySpDeviceInfo r = makeDeviceInfo(&d, CatalogueDir());
    ASSERT_TRUE(r);
    ASSERT_EQ(r->GetStreamCount(), int(std::size(codecs)));
    for (int i = 0; i < int(std::size(codecs)); ++i) {
        SCOPED_TRACE(codecs[i].codec);
        DEVICE_STREAM_ENTRY e;
        ASSERT_TRUE(r->GetStream(i, e));
        EXPECT_EQ(e.codecId, codecs[i].id);
        // The number in the address shows that the streams keep the order in which they were
        // added.
        EXPECT_EQ(e.url, QStringLiteral("rtsp://10.0.0.5/s%1").arg(i));
        EXPECT_EQ(e.resolution, QStringLiteral("640x360"));
        EXPECT_EQ(e.fps, 0x1E);
        EXPECT_EQ(e.bitrate, 2048);
        EXPECT_EQ(e.gop, 30);
        EXPECT_EQ(e.streamId, i);
        EXPECT_EQ(e.channelId, 0x02);
    }
    EXPECT_FALSE(r->GetStreamUrlXml().isEmpty());
    // A one-channel camera holds its streams itself and gets no channel records.
    EXPECT_TRUE(r->GetChildren().isEmpty());
}

TEST(SetupDeviceRecord, RecordersGetTheirChannelAndMonitorRecords)
{
    // The decoder differs from the PNVR in two ways: its channels are of type 16 instead of 8, and
    // it gets a record for each monitor besides those for its channels.
    struct Case {
        const char *what;
        _DEVICE_VENDOR vendor;
        const char *param;
        int kind, channels, monitors;
        int childType;
        int monitorRecords;
    } cases[] = {
        {"PNVR with four channels", DEVICE_VENDOR_PARAM, "PNVR", 0, 4, 0, 8, 0},
        {"decoder with two monitors", DEVICE_VENDOR_SDK, "", 8, 4, 2, 16, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDeviceInfo d = Device(c.vendor, QStringLiteral("R-4"), c.channels);
        d.setParam(QStringLiteral("model_type"), QLatin1String(c.param));
        d.setModelType(_DISCOVERY_DEV_TYPE(c.kind));
        d.setMaxMonitor(c.monitors);
        _STREAMINFO s;
        s.url = QStringLiteral("rtsp://x");
        // Added so that the zero stream count below means something: a recorder's own record
        // leaves out the stream that the device reported.
        d.addStreamInfo(s);
        const TySpDeviceInfo r = makeDeviceInfo(&d, CatalogueDir());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->GetStreamCount(), 0);
        const QList<TySpDeviceInfo> kids = r->GetChildren();
        // Four channels give 4 children for the PNVR, and the decoder's two monitors make 6. The
        // test stops on a wrong count because the loops below index into the list.
        ASSERT_EQ(kids.size(), c.channels + c.monitorRecords);
        for (int i = 0; i < c.channels; ++i) {
            // Names count from 1 and are padded to two digits, while channel numbers count from 0:
            // the first child is "Cam 01" on channel 0.
            EXPECT_EQ(kids[i]->GetDeviceName(), QStringLiteral("Cam %1").arg(i + 1, 2, 10, QLatin1Char('0')));
            EXPECT_EQ(kids[i]->GetModelName(), kids[i]->GetDeviceName());
            EXPECT_EQ(kids[i]->GetDeviceChannel(), i);
            EXPECT_EQ(kids[i]->GetDeviceType(), c.childType);
            // A child points to its recorder through the parent id and has an id of its own,
            // whereas the addresses and options are the recorder's.
            EXPECT_EQ(kids[i]->GetParentUuid(), r->GetUuid());
            EXPECT_NE(kids[i]->GetUuid(), r->GetUuid());
            EXPECT_EQ(kids[i]->GetAddress(), QStringLiteral("10.0.0.5"));
            EXPECT_EQ(kids[i]->GetMacAddress(), r->GetMacAddress());
            EXPECT_EQ(kids[i]->GetConfigOptions(), r->GetConfigOptions());
        }
        for (int i = 0; i < c.monitorRecords; ++i) {
            // Monitors follow the channels in the list, so the decoder's are at 4 and 5, but their
            // own channel numbers start again at 0.
            const TySpDeviceInfo &m = kids[c.channels + i];
            EXPECT_EQ(m->GetDeviceName(), QStringLiteral("Monitor %1").arg(i + 1, 2, 10, QLatin1Char('0')));
            EXPECT_EQ(m->GetDeviceType(), 23);
            EXPECT_EQ(m->GetDeviceChannel(), i);
        }
    }
}

TEST(SetupDeviceRecord, NoModelListGivesNoRecord)
{
    // The same model and type name give a record when the catalogue is there, so the empty folder
    // alone is the cause.
    QDeviceInfo d = Device(DEVICE_VENDOR_FAMILY, QStringLiteral("X-1"), 1);
    d.setModelTypeName(QStringLiteral("SModel"));
    EXPECT_FALSE(makeDeviceInfo(&d, orvtest::makeTempDir(QStringLiteral("empty"))));
    // A null device gives an empty record even with a good catalogue.
    EXPECT_FALSE(makeDeviceInfo(nullptr, CatalogueDir()));
}

TEST(SetupDeviceRecord, FormatMacAddress)
{
    // Pairs are joined with colons up to and including the first that is not hexadecimal:
    // "0011ZZ2233" ends at ZZ and loses 2233. An odd last character is dropped, so the 3 of
    // "0011223" goes.
    const struct {
        const char *in, *out;
    } cases[] = {
        {"001122AABBCC", "00:11:22:AA:BB:CC"},
        {"0011ZZ2233", "00:11:ZZ"},
        {"0011223", "00:11:22"},
        {"", ""},
        {"G0", "G0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatMacAddress(QLatin1String(c.in)), QLatin1String(c.out)) << c.in;
}
