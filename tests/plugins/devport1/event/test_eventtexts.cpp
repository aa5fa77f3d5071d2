// The record splitter of the event stream and the configuration reader.
#include <devport1/event/deviceconfig.h>
#include <devport1/event/eventrecords.h>

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <vector>

using namespace devport1;

namespace {

std::vector<QByteArray> feed(CEventRecordSplitter &s, const QByteArray &stream, const std::vector<int> &cuts)
{
    std::vector<QByteArray> out;
    int pos = 0;
    for (std::size_t i = 0; pos < stream.size(); ++i) {
        const int n = i < cuts.size() ? cuts[i] : stream.size() - pos;
        s.Feed(stream.constData() + pos, std::min(n, int(stream.size()) - pos),
               [&](const QByteArray &r) { out.push_back(r); });
        pos += n;
    }
    return out;
}

} // namespace

// Records come out whole and in order however the stream is cut, zero bytes
// and all; a blank line cut between two chunks still ends its record.
TEST(EventRecordSplitter, CutsAtBlankLinesAcrossAnyChunking)
{
    static const char raw[] = "--b\r\nContent-Type: text/plain\r\n\r\n"
                              "event_time=1\r\nmotion=1\r\n\r\n"
                              "event_time=2\r\nname=a\0b\r\n\r\n"
                              "tail without end";
    const QByteArray stream(raw, sizeof raw - 1);
    const std::vector<QByteArray> expected = {"--b\r\nContent-Type: text/plain\r\n\r\n",
                                              "event_time=1\r\nmotion=1\r\n\r\n",
                                              QByteArray("event_time=2\r\nname=a\0b\r\n\r\n", 26)};
    const std::vector<std::vector<int>> cutsList = {{101}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                                                    {33, 1, 1}, {60, 1}, {58, 2, 1, 1}};
    for (const auto &cuts : cutsList) {
        CEventRecordSplitter s;
        EXPECT_EQ(feed(s, stream, cuts), expected);
        EXPECT_EQ(s.Pending(), 16);  // the unfinished tail waits
    }
    QRandomGenerator rng(7);
    for (int round = 0; round < 50; ++round) {
        std::vector<int> cuts;
        for (int i = 0; i < 101; ++i)
            cuts.push_back(rng.bounded(1, 12));
        CEventRecordSplitter s;
        EXPECT_EQ(feed(s, stream, cuts), expected);
    }
}

// Text without a blank line is held only up to the bound; the rest of that
// record is skipped and the stream goes on with the next one.
TEST(EventRecordSplitter, BoundsARecordWithoutEnd)
{
    CEventRecordSplitter s(100);
    std::vector<QByteArray> out;
    const auto sink = [&](const QByteArray &r) { out.push_back(r); };
    const QByteArray junk(70, 'x');
    s.Feed(junk.constData(), junk.size(), sink);
    s.Feed(junk.constData(), junk.size(), sink);
    EXPECT_TRUE(s.Discarding());
    EXPECT_LE(s.Pending(), 3);
    const QByteArray rest = "yyy\r\n\r\nevent_time=3\r\n\r\n";
    s.Feed(rest.constData(), rest.size(), sink);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], QByteArray("event_time=3\r\n\r\n"));
    EXPECT_FALSE(s.Discarding());

    // A record over the bound in one piece is dropped as well.
    const QByteArray big = QByteArray(150, 'z') + "\r\n\r\nevent_time=4\r\n\r\n";
    s.Feed(big.constData(), big.size(), sink);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1], QByteArray("event_time=4\r\n\r\n"));
}

TEST(EventRecordSplitter, ChoosesTheParserByKeyword)
{
    const QByteArray marker = "--b";
    const struct {
        const char *record;
        const char *marker;
        int kind;
    } cases[] = {
        {"event_time=1\r\nmotion=1\r\n\r\n", "--b", 1},
        {"vca_rule=1\r\nvca_object=1\r\n\r\n", "--b", 2},
        {"event_time=1\r\nvca_rule=1\r\n\r\n", "--b", 1},
        {"--b\r\nContent-Type: text/plain\r\n\r\n", "--b", 0},
        {"other=1\r\n\r\n", "--b", 0},
        {"event_time=1\r\n\r\n", "", 0},  // no boundary declared: nothing goes through
    };
    for (const auto &c : cases)
        EXPECT_EQ(EventRecordKind(c.record, c.marker), c.kind) << c.record;
}

// Known keys fill the record, CR LF line ends included; other fields keep
// what they had.
TEST(DeviceConfig, FillsTheCheckRecordFromItsLines)
{
    DeviceCheckInfo info;
    info.audioCodec = QStringLiteral("kept");
    bool trigger = false;
    const QByteArray text = "ch1_strm1_codec=H.264\r\nch1_strm1_res=1920x1080\r\nch1_strm1_fps=30\r\n"
                            "ch1_strm1_bitrate=4096\r\nsnd1_bitrate=64\r\nsnd1_samplerate=8000\r\n"
                            "firmware=\r\nfirmware=2.4=beta\r\noptions=MANUAL_TRIGGER,fisheye\r\n"
                            "va_iv_option=iv\r\nvca_option=lc\r\nfisheye_lens_model=L1\r\n"
                            "fisheye_lens_model_code= 12 \r\nunknown=1\r\nnoequals\r\n";
    ASSERT_EQ(ParseDeviceConfig(text.constData(), text.size(), info, trigger), 0);
    EXPECT_EQ(info.videoCodec, QStringLiteral("H.264"));
    EXPECT_EQ(info.videoResolution, QStringLiteral("1920x1080"));
    EXPECT_EQ(info.videoFps, QStringLiteral("30"));
    EXPECT_EQ(info.videoBitrate, QStringLiteral("4096"));
    EXPECT_EQ(info.audioCodec, QStringLiteral("kept"));
    EXPECT_EQ(info.audioBitrate, QStringLiteral("64"));
    EXPECT_EQ(info.audioSampleRate, QStringLiteral("8000"));
    EXPECT_EQ(info.firmware, QStringLiteral("2.4"));
    EXPECT_TRUE(trigger);
    EXPECT_TRUE(info.fisheye);
    EXPECT_EQ(info.analyticsKind, 1);
    EXPECT_EQ(info.analyticsOption, QStringLiteral("lc"));
    EXPECT_EQ(info.fisheyeLensModel, QStringLiteral("L1"));
    EXPECT_EQ(info.fisheyeLensModelCode, 12);
    EXPECT_EQ(info.recording, QStringLiteral("0"));

    // A later "options" line without either word clears both flags.
    const QByteArray later = "options=PTZ\nfisheye_lens_model_code=abc\n";
    ASSERT_EQ(ParseDeviceConfig(later.constData(), later.size(), info, trigger), 0);
    EXPECT_FALSE(trigger);
    EXPECT_FALSE(info.fisheye);
    EXPECT_EQ(info.fisheyeLensModelCode, 0);
    EXPECT_EQ(ParseDeviceConfig(nullptr, 5, info, trigger), -1);
    EXPECT_EQ(ParseDeviceConfig(later.constData(), 0, info, trigger), -1);
}
