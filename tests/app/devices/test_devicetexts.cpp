#include <devices/deviceinfo.h>

#include "qtprint.h"

#include <gtest/gtest.h>
#include <testsupport.h>

#include <QRegularExpression>

namespace {

DEVICE_STREAM_ENTRY Stream(int codecId, const QString &url = QString())
{
    DEVICE_STREAM_ENTRY e;
    e.codecId = codecId;
    e.url = url;
    return e;
}

QStringList g_log;
void Capture(QtMsgType, const QMessageLogContext &, const QString &msg) { g_log << msg; }

} // namespace

TEST(DeviceStreams, FirstStreamChoicePicksHighAndLow)
{
    DEVICE_INFO three;
    for (int i = 0; i < 3; ++i)
        three.AddStream(Stream(1), true);
    EXPECT_EQ(three.GetHighStream(), 0);
    EXPECT_EQ(three.GetLowStream(), 2);

    DEVICE_INFO two;
    two.AddStream(Stream(1), true);
    two.AddStream(Stream(3), true);
    EXPECT_EQ(two.GetLowStream(), 1);

    DEVICE_STREAM_ENTRY out;
    out.url = "untouched";
    EXPECT_FALSE(three.GetStream(5, out));
    EXPECT_EQ(out.url, "untouched");
    EXPECT_EQ(three.GetStreamCount(), 3);
    three.ClearStreams();
    EXPECT_EQ(three.GetStreamCount(), 0);
}

TEST(DeviceStreams, ChannelStreamXmlIsWrittenExactly)
{
    DEVICE_INFO empty;
    EXPECT_EQ(MakeChannelStreamXml(empty),
              "<?xml version = \"1.0\" encoding =\"utf-8\"?>\n<channel id=\"1\" name=\"ch1\"/>\n");

    DEVICE_INFO d;
    DEVICE_STREAM_ENTRY e = Stream(3, "rtsp://10.0.0.1/s0");
    e.streamId = 2;
    e.resolution = "1920x1080";
    e.fps = 30;
    e.bitrate = 4096;
    e.gop = 15;
    d.AddStream(e);
    EXPECT_EQ(MakeChannelStreamXml(d),
              "<?xml version = \"1.0\" encoding =\"utf-8\"?>\n"
              "<channel id=\"1\" name=\"ch1\">\n"
              " <stream id=\"2\" codecid=\"3\" resolution=\"1920x1080\" fps=\"30\" bitrate=\"4096\" "
              "gop=\"15\">rtsp://10.0.0.1/s0</stream>\n"
              "</channel>\n");
}

TEST(DeviceStreams, StreamXmlLogLineMasksCredentials)
{
    DEVICE_INFO d;
    d.AddStream(Stream(3, "rtsp://admin:p@ss:w0rd@10.0.0.1:554/live"));
    d.AddStream(Stream(3, "http://10.0.0.1/plain"));
    g_log.clear();
    const orvtest::ProgramDebugLog debugOn;
    const QtMessageHandler old = qInstallMessageHandler(Capture);
    const QString xml = MakeChannelStreamXml(d);
    qInstallMessageHandler(old);
    ASSERT_EQ(g_log.size(), 1);
    EXPECT_TRUE(g_log.first().startsWith("xml string : "));
    EXPECT_FALSE(g_log.first().contains("admin")) << g_log.first().toStdString();
    EXPECT_FALSE(g_log.first().contains("w0rd"));
    EXPECT_TRUE(g_log.first().contains("rtsp://***:***@10.0.0.1:554/live"));
    EXPECT_TRUE(g_log.first().contains("http://10.0.0.1/plain"));
    // The returned text keeps the credentials the session needs.
    EXPECT_TRUE(xml.contains("rtsp://admin:p@ss:w0rd@10.0.0.1:554/live"));
}

TEST(DeviceStreams, StreamXmlReadsAsTheTableSays)
{
    struct Case {
        const char *xml;
        int count;
        int streamId, codecId, fps, bitrate, gop, channelId;
        const char *resolution, *url;
    };
    const Case cases[] = {
        {"<channel id=\"4\"><stream id=\"2\" codecid=\"3\" resolution=\"1920x1080\" fps=\"30\" "
         "bitrate=\"4096\" gop=\"30\">rtsp://x/1</stream></channel>",
         1, 2, 3, 30, 4096, 30, 4, "1920x1080", "rtsp://x/1"},
        {"<channel><stream/></channel>", 1, 0, 0, 0, 0, 0, 0, "-", ""},
        {"<channel id=\"x\"><group><stream id=\"7\">a</stream></group><stream>b</stream></channel>",
         2, 7, 0, 0, 0, 0, 0, "-", "a"},
        {"<channel><stream id=\"300\" fps=\"abc\">u</stream></channel>", 1, 44, 0, 0, 0, 0, 0, "-", "u"},
        {"<channel><other/></channel>", 0, 0, 0, 0, 0, 0, 0, "", ""},
        {"<channel><stream>", 0, 0, 0, 0, 0, 0, 0, "", ""},
        {"", 0, 0, 0, 0, 0, 0, 0, "", ""},
    };
    for (const Case &c : cases) {
        DEVICE_INFO d;
        d.SetStreamsFromXml(QString::fromUtf8(c.xml));
        ASSERT_EQ(d.GetStreamCount(), c.count) << c.xml;
        if (c.count == 0)
            continue;
        DEVICE_STREAM_ENTRY e;
        ASSERT_TRUE(d.GetStream(0, e));
        EXPECT_EQ(e.streamId, c.streamId) << c.xml;
        EXPECT_EQ(e.codecId, c.codecId) << c.xml;
        EXPECT_EQ(e.fps, c.fps) << c.xml;
        EXPECT_EQ(e.bitrate, c.bitrate) << c.xml;
        EXPECT_EQ(e.gop, c.gop) << c.xml;
        EXPECT_EQ(e.channelId, c.channelId) << c.xml;
        EXPECT_EQ(e.resolution, c.resolution) << c.xml;
        EXPECT_EQ(e.url, c.url) << c.xml;
    }
}

TEST(DeviceStreams, WrittenXmlReadsBack)
{
    DEVICE_INFO d;
    for (int i = 0; i < 3; ++i) {
        DEVICE_STREAM_ENTRY e = Stream(i + 1, QString("rtsp://h/%1?a=1&b=<2>").arg(i));
        e.streamId = quint8(i);
        e.resolution = "640x480";
        e.fps = 25;
        d.AddStream(e);
    }
    DEVICE_INFO back;
    back.SetStreamsFromXml(MakeChannelStreamXml(d));
    ASSERT_EQ(back.GetStreamCount(), 3);
    for (int i = 0; i < 3; ++i) {
        DEVICE_STREAM_ENTRY a, b;
        d.GetStream(i, a);
        back.GetStream(i, b);
        EXPECT_EQ(a.url, b.url);
        EXPECT_EQ(a.codecId, b.codecId);
        EXPECT_EQ(b.channelId, 1);
    }
}

TEST(DeviceTexts, ConfigTextParsesAsTheTableSays)
{
    struct Case { const char *text; QMap<QString, QString> map; };
    const Case cases[] = {
        {"a=1\r\nb=\nc|d=4", {{"a", "1"}, {"b", ""}, {"c", ""}, {"d", "4"}}},
        {"k=v=w", {{"k", "v"}}},
        {"=\n=x\nk=1\nk=2", {{"x", ""}, {"k", "2"}}},
        {"==\n===|a=1", {{"a", "1"}}},
        {"\r\n\r\n", {}},
        {"", {}},
    };
    for (const Case &c : cases) {
        DEVICE_INFO d;
        d.SetConfigTxt("stale=1");
        d.SetConfigTxt(QString::fromUtf8(c.text));
        EXPECT_EQ(d.GetConfigTxt(), c.text);
        for (auto it = c.map.cbegin(); it != c.map.cend(); ++it)
            EXPECT_EQ(d.GetConfigValue(it.key()), it.value()) << c.text << " " << it.key().toStdString();
        EXPECT_EQ(d.GetConfigValue("stale"), "") << c.text;
    }
}

TEST(DeviceTexts, OptionTokensAndManualTrigger)
{
    DEVICE_INFO d;
    d.SetConfigOptions("PTZ manual_trigger");
    EXPECT_EQ(d.GetOptionTokens(), QStringList({"PTZ", "manual_trigger"}));
    EXPECT_TRUE(d.HasManualTrigger());
    // An empty text keeps the previous tokens.
    d.SetConfigOptions("");
    EXPECT_TRUE(d.HasManualTrigger());
    EXPECT_EQ(d.GetConfigOptions(), "");
    d.SetConfigOptions("A  B");
    EXPECT_EQ(d.GetOptionTokens(), QStringList({"A", "", "B"}));
    EXPECT_FALSE(d.HasManualTrigger());
    d.SetConfigOptions("MANUAL_TRIGGERX");
    EXPECT_FALSE(d.HasManualTrigger());
}

TEST(DeviceTexts, InfoXmlCarriesTheRotation)
{
    DEVICE_INFO d;
    d.SetRotationAngle(90);
    const QString xml = d.MakeInfoXml();
    EXPECT_EQ(xml, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r<InfoXml>\n <Rotation angle=\"90\"/>\n</InfoXml>\n");

    struct Case { const char *xml; float angle; };
    const Case cases[] = {
        {"<InfoXml><Rotation angle=\"270\"/></InfoXml>", 270},
        {"<InfoXml><Rotation angle=\"90\"/><Rotation angle=\"180.5\"/></InfoXml>", 180.5f},
        {"<InfoXml><Rotation/></InfoXml>", 0},
        {"<InfoXml><Rotation angle=\"abc\"/></InfoXml>", 0},
        {"<InfoXml><Other angle=\"5\"/></InfoXml>", 33},
        {"not xml", 33},
        {"", 33},
    };
    for (const Case &c : cases) {
        DEVICE_INFO r;
        r.SetRotationAngle(33);
        r.SetInfoXml(QString::fromUtf8(c.xml));
        r.ParseInfoXml();
        EXPECT_FLOAT_EQ(r.GetRotationAngle(), c.angle) << c.xml;
    }
    DEVICE_INFO back;
    back.SetInfoXml(xml);
    back.ParseInfoXml();
    EXPECT_FLOAT_EQ(back.GetRotationAngle(), 90);
}

TEST(DevicePtz, OptionTextsGiveTheFlags)
{
    struct Case { int type; const char *options; bool builtin, ptz, manual, focus; };
    const Case cases[] = {
        {ZELKOR_CAMERA, "PTZ SMART_FOCUS", false, true, false, true},
        {ZELKOR_CAMERA, "M_PTZ", false, false, true, false},
        {ZELKOR_CAMERA, "BUILTIN_PTZ M_PTZ", true, false, true, false},
        {ZELKOR_CAMERA, "ptz", false, false, false, false},
        {ZELKOR_CAMERA, "XSMART_FOCUS", false, false, false, true},
        {ZELKOR_CAMERA, "", false, false, false, false},
        {NVR, "BUILTIN_PTZ M_PTZ", false, true, false, true},
        {NVR, "", false, true, false, true},
    };
    for (const Case &c : cases) {
        DEVICE_INFO d;
        d.SetDeviceType(c.type);
        d.SetBuiltinPtz(true);
        d.SetManualPtz(true);
        d.SetConfigOptions(QString::fromUtf8(c.options));
        d.ParsePtzOptions();
        EXPECT_EQ(d.IsBuiltinPtz(), c.builtin) << c.options;
        EXPECT_EQ(d.IsPtz(), c.ptz) << c.options;
        EXPECT_EQ(d.IsManualPtz(), c.manual) << c.options;
        EXPECT_EQ(d.IsSmartFocus(), c.focus) << c.options;
        EXPECT_EQ(d.IsPtzEnable(), c.builtin || c.ptz || c.manual) << c.options;
    }
}
