// Recording the live stream on the PC against the DVR simulator: AVI files
// per camera read back by FFmpeg, the self-playing program read back at the
// player's length, its parts, the refusals, and the player's download.
#include "dvr_peer.h"
#include "dvr_test_util.h"
#include "h264_subset_encoder.h"
#include "rec_test_util.h"

#include <qel_live.h>
#include <vrk_ra.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

using namespace qelint;

using namespace dvrtest;

namespace {

using Frames = std::vector<std::pair<bool, QByteArray>>;

// Two delta frames in front of the encoder's stream: nothing may be recorded
// before a camera's first key frame.
Frames streamFrames(int count, uint32_t seed)
{
    h264sim::Params p;
    p.frames = count;
    p.idrInterval = 4;
    p.seed = seed;
    Frames out;
    for (const h264sim::Frame &f : h264sim::encodeRandom(p)) {
        const auto bytes = f.annexB();
        out.emplace_back(f.idr, QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size())));
    }
    Frames lead = {{false, out[1].second}, {false, out[2].second}};
    lead.insert(lead.end(), out.begin(), out.end());
    return lead;
}

QString md5(const QByteArray &b) { return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex()); }

// One ffprobe run: the streams ("key=value" maps) and the checksums of the
// non-empty video packets, in order.
struct Probe {
    QList<QMap<QString, QString>> streams;
    QStringList videoMd5s;
};
Probe probe(const QString &file)
{
    const auto r = orvtest::runProcess("ffprobe", {"-v", "error", "-show_data_hash", "MD5", "-show_entries",
                                                   "packet=stream_index,size,data_hash:stream=index,codec_type,"
                                                   "codec_name,sample_rate",
                                                   "-of", "compact=p=0", file},
                                       {}, 60000);
    Probe out;
    QMap<int, QString> kinds;
    QList<QMap<QString, QString>> packets;
    for (const QByteArray &line : r.out.trimmed().split('\n')) {
        const QMap<QString, QString> m = rectest::compactFields(line);
        if (m.contains("codec_type"))
            out.streams.append(m);
        else if (m.contains("data_hash"))
            packets.append(m);
    }
    for (const auto &m : out.streams)
        kinds[m["index"].toInt()] = m["codec_type"];
    for (const auto &p : packets)
        if (kinds.value(p["stream_index"].toInt()) == "video" && p["size"].toInt() > 0)
            out.videoMd5s << p["data_hash"].mid(4);
    return out;
}

// Frames and sound blocks the session delivered to the host: a sound block
// is delivered after its hand-over to the recording.
std::atomic<int> g_frames{0}, g_sounds{0};
// The DVR's date from its first status: before it, a recording would be
// dated by the PC's clock.
std::atomic<int> g_statusDate{0};
int noteStatusDate(void *, const qel_time_stamp *stamp, int, int, const char *)
{
    if (stamp)
        g_statusDate = stamp->year * 10000 + stamp->month * 100 + stamp->day;
    return 0;
}

int countFrames(void *, int, const qel_time_stamp *, const qel_picture *, const qel_frame_info *info,
                const qel_audio *audio)
{
    if (info)
        ++g_frames;
    if (audio)
        ++g_sounds;
    return 0;
}

// A session recording one camera without a DVR (25 fps unless told):
// AVI files (kind 1) or a program after the player (kind 2).
struct AviSession {
    AviSession(const QString &target, int audioRate = 0, int kind = 1, const QString &player = QString(),
               int32_t fps1000 = 25000)
        : guard(qel_live_new(1, 0)), s(reinterpret_cast<qel_live_record *>(guard.s))
    {
        vrk_ra *ra = s->head.connection;
        ra->big_endian = 1;
        ra->authority = 0x4;
        ra->cameras = 1;
        s->st.video_kind = 1;
        s->st.current_date = 20261219;
        s->st.fps_table[0] = fps1000;
        s->st.audio_flags = audioRate ? 0x20000000u : 0u;
        s->st.audio_rate = audioRate;
        qel_live_set_backup_name(guard.s, player.toUtf8().constData(), target.toUtf8().constData());
        vrk_msg m{};
        m.op = kLiveOpStartBackup;
        m.args[0] = kind;
        qel_live_record_start(m, s);
    }
    void video(int32_t timeMs, bool key)
    {
        static const uint8_t frame[12] = {0, 0, 0, 1, 0x65, 1, 2, 3, 4, 5, 6, 7};
        qel_live_rec_video(s, 0, key, true, 0, 352, 240, timeMs, frame, int32_t(sizeof frame));
    }
    LiveGuard guard;
    qel_live_record *s;
};

class PcRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteSettings());
        ASSERT_EQ(qel_init(), 0);
        m_dir = orvtest::makeTempDir("pcrec");
    }
    void TearDown() override { qel_exit(); }

    // A running live session on sim; the worker's connect awaited.
    qel_session begin(DvrSim &sim, Events &events, LiveGuard &guard)
    {
        guard.s = LoggedInLive(sim.port(), events);
        qel_live_set_dec_mode(guard.s, 1);
        g_frames = g_sounds = 0;
        g_statusDate = 0;
        qel_live_set_av_cb(guard.s, &countFrames, nullptr);
        qel_live_set_event_cb(guard.s, &noteStatusDate, nullptr);
        if (qel_live_start(guard.s) != 0 || !events.waitFor(QEL_EV_CONNECT))
            return nullptr;
        return guard.s;
    }
    // Frames flow once the DVR's date is known, whatever the PC's date.
    static bool letFramesGo(const QString &go)
    {
        return orvtest::waitUntil([] { return g_statusDate.load() == 20261219; }, 10000)
               && orvtest::writeFile(go, "go");
    }
    static int reason(qel_session s)
    {
        char text[256] = {};
        return qel_get_reason(s, text, sizeof text);
    }

    QString m_dir;
    ClockScope m_clock{4};
};

} // namespace

// Four cameras for 20 s (a frame every 200 ms of DVR time) with G.711 sound
// on camera 1, a 3 s gap and, from round 80 on, another picture size.
TEST_F(PcRecord, AviPerCameraReadBackByFfmpeg)
{
    const Frames frames = streamFrames(100, 7);
    const QString file = WriteLiveFrames(frames, "pcrec_avi.frames");
    ASSERT_FALSE(file.isEmpty());
    QByteArray sound(1600 * int(frames.size()), 0);
    for (int i = 0; i < sound.size(); ++i)
        sound[i] = char(uint8_t(i * 7));
    const QString soundFile = m_dir + "/sound.mulaw";
    ASSERT_TRUE(orvtest::writeFile(soundFile, sound));
    const QString go = m_dir + "/go";
    const QString target = m_dir + "/avi/out";  // the start makes the folder

    DvrSim sim;
    ASSERT_TRUE(sim.start({"--framing", "be", "--model", "XR-1600", "--version", "2.1.4.7", "--cameras", "4",
                           "--live-frames", file, "--live-streams", "4", "--live-second-form", "0xC",
                           "--live-audio", soundFile, "--live-audio-piece", "1600", "--live-step-ms", "200",
                           "--live-gap-at", "52:3000", "--live-size-at", "82", "--live-go-file", go,
                           "--live-interval-ms", "0"}));
    Events events;
    LiveGuard guard(nullptr);
    qel_session s = begin(sim, events, guard);
    ASSERT_NE(s, nullptr);
    QDir().mkpath(m_dir + "/avi");
    ASSERT_EQ(qel_live_set_backup_name(s, nullptr, target.toUtf8().constData()), 0);
    ASSERT_EQ(qel_live_start_backup(s, 1), 0);
    ASSERT_TRUE(events.waitFor(QEL_EV_LIVE_PC_START));
    EXPECT_EQ(events.values(QEL_EV_LIVE_PC_START), std::vector<int64_t>{0});
    ASSERT_TRUE(letFramesGo(go));
    // Every frame from the first key frame on, and the sound of every second
    // but the last, which is written at the stop.
    double video = 0;
    for (size_t k = 2; k < frames.size(); ++k)
        video += 4.0 * frames[k].second.size();
    const double soundBytes = 1600.0 * frames.size();
    const double lastSecondSound = 2 * 1600.0;
    double bytes = 0;
    qel_time_stamp first{}, last{};
    ASSERT_TRUE(orvtest::waitUntil(
        [&] {
            qel_live_get_backup_info(s, &bytes, &first, &last);
            return bytes >= video + soundBytes - lastSecondSound && g_sounds >= int(frames.size());
        },
        20000))
        << bytes << " of " << video + soundBytes - lastSecondSound;
    ASSERT_EQ(qel_live_stop_backup(s), 0);
    ASSERT_TRUE(events.waitFor(QEL_EV_LIVE_PC_STOP));
    EXPECT_EQ(events.values(QEL_EV_LIVE_PC_STOP), std::vector<int64_t>{0});
    EXPECT_EQ(qel_live_stop(s), 0);
    qel_live_get_backup_info(s, &bytes, &first, &last);
    EXPECT_EQ(bytes, video + soundBytes);
    const int lastSecond = 36000 + (200 * 101 + 3000) / 1000;

    // Progress each time another 500000 bytes are in.
    const int progress = events.count(QEL_EV_LIVE_PC_BYTES);
    EXPECT_GE(progress, 1);
    EXPECT_LE(progress, int(bytes / 500000));
    EXPECT_EQ(first.hour, 10);
    EXPECT_EQ(first.minute, 0);
    EXPECT_EQ(first.second, 0);
    EXPECT_EQ(last.hour * 3600 + last.minute * 60 + last.second, lastSecond);

    // Two files a camera: the stream up to the size change, and from it.
    const QStringList names = QDir(target).entryList({"*.avi"}, QDir::Files, QDir::Name);
    ASSERT_EQ(names.size(), 8) << names.join(" ").toStdString();
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        const QString prefix = QStringLiteral("ch%1_").arg(n + 1, 2, 10, QChar('0'));
        const QStringList mine = names.filter(QRegularExpression("^" + prefix + "\\d{14}\\.avi$"));
        ASSERT_EQ(mine.size(), 2);
        // The first key frame came at 10:00:00.4, the new size at 10:00:19.4.
        EXPECT_EQ(mine[0], prefix + "20261219100000.avi");
        EXPECT_EQ(mine[1], prefix + "20261219100019.avi");
        for (int part = 0; part < 2; ++part) {
            SCOPED_TRACE(part);
            const QString path = target + "/" + mine[part];
            const Probe pr = probe(path);
            const auto &st = pr.streams;
            ASSERT_GE(st.size(), 2);
            EXPECT_EQ(st[0]["codec_type"], "video");
            EXPECT_EQ(st[0]["codec_name"], "h264");
            QStringList kinds;
            for (const auto &m : st)
                kinds << m["codec_type"] + ":" + m["codec_name"] + ":" + m["sample_rate"];
            EXPECT_TRUE(kinds.filter(QRegularExpression("^subtitle:|^data:")).size() == 1) << kinds.join(" ").toStdString();
            EXPECT_TRUE(kinds.contains("audio:pcm_s16le:8000")) << kinds.join(" ").toStdString();
            QStringList want;
            const size_t from = part == 0 ? 2 : 82, to = part == 0 ? 82 : frames.size();
            for (size_t k = from; k < to; ++k)
                want << md5(frames[k].second);
            EXPECT_EQ(pr.videoMd5s, want);
        }
    }
}

// The self-playing program: two cameras for 6 s with sound and a text-in
// "A" at 10:00:00 ended at 10:00:01, with the part size lowered so that the
// recording goes on in "_01.exe" and "_02.exe". Every part begins with the
// player and reads back at the player's length.
TEST_F(PcRecord, ProgramWithPartsReadsBackAtThePlayersLength)
{
    const Frames frames = streamFrames(30, 11);
    const QString file = WriteLiveFrames(frames, "pcrec_exe.frames");
    ASSERT_FALSE(file.isEmpty());
    QByteArray sound(1600 * int(frames.size()), 0);
    for (int i = 0; i < sound.size(); ++i)
        sound[i] = char(uint8_t(i * 5 + 1));
    const QString soundFile = m_dir + "/sound2.mulaw";
    ASSERT_TRUE(orvtest::writeFile(soundFile, sound));
    QByteArray playerBytes(3000, 0);
    for (int i = 0; i < playerBytes.size(); ++i)
        playerBytes[i] = char(uint8_t(i * 3));
    const QString player = m_dir + "/BackupPlayer.exe";
    ASSERT_TRUE(orvtest::writeFile(player, playerBytes));
    const QString go = m_dir + "/go2";
    const QString target = m_dir + "/rec.exe";

    double video = 0;
    for (size_t k = 2; k < frames.size(); ++k)
        video += 2.0 * frames[k].second.size();
    const double total = video + sound.size() + 1.0;  // the held "A" counts once
    struct Limit {
        double saved = g_live_pc_split_bytes;
        ~Limit() { g_live_pc_split_bytes = saved; }
    } limit;
    g_live_pc_split_bytes = total / 3 + 1;

    DvrSim sim;
    ASSERT_TRUE(sim.start({"--framing", "be", "--model", "XR-1600", "--version", "2.1.4.7", "--cameras", "2",
                           "--live-frames", file, "--live-streams", "2", "--live-second-form", "0x2",
                           "--live-audio", soundFile, "--live-audio-piece", "1600", "--live-step-ms", "200",
                           "--live-text-at", "0:0:A", "--live-text-at", "5:0:", "--live-go-file", go,
                           "--live-interval-ms", "0"}));
    Events events;
    LiveGuard guard(nullptr);
    qel_session s = begin(sim, events, guard);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(qel_live_set_backup_name(s, player.toUtf8().constData(), target.toUtf8().constData()), 0);
    ASSERT_EQ(qel_live_start_backup(s, 2), 0);
    ASSERT_TRUE(events.waitFor(QEL_EV_LIVE_PC_START));
    EXPECT_EQ(events.values(QEL_EV_LIVE_PC_START), std::vector<int64_t>{0});
    EXPECT_TRUE(QFileInfo::exists(target + ".tmp"));
    ASSERT_TRUE(letFramesGo(go));
    // All but the last second's sound, which the stop writes.
    double bytes = 0;
    ASSERT_TRUE(orvtest::waitUntil(
        [&] {
            qel_live_get_backup_info(s, &bytes, nullptr, nullptr);
            return bytes >= total - 5 * 1600 && g_sounds >= int(frames.size());
        },
        20000))
        << bytes << " of " << total;
    EXPECT_EQ(qel_live_stop(s), 0);  // the worker's end stops the recording
    ASSERT_TRUE(events.waitFor(QEL_EV_LIVE_PC_STOP));
    qel_live_get_backup_info(s, &bytes, nullptr, nullptr);
    EXPECT_EQ(bytes, total);
    EXPECT_FALSE(QFileInfo::exists(target + ".tmp"));

    const QStringList parts = {target, m_dir + "/rec_01.exe", m_dir + "/rec_02.exe"};
    EXPECT_FALSE(QFileInfo::exists(m_dir + "/rec_03.exe"));
    std::map<QString, QJsonObject> got;  // "camera/second/slot"
    QList<QJsonObject> events2;
    for (const QString &part : parts) {
        SCOPED_TRACE(part.toStdString());
        const QByteArray bytesOf = orvtest::readFile(part);
        ASSERT_GT(bytesOf.size(), playerBytes.size());
        EXPECT_EQ(bytesOf.left(playerBytes.size()), playerBytes);
        const QJsonObject dump =
            QJsonDocument::fromJson(rectest::gen({"dumpdmd", part, QString::number(playerBytes.size())})).object();
        EXPECT_EQ(dump["version"].toInt(), 1568);
        const QJsonArray days = dump["days"].toArray();
        ASSERT_EQ(days.size(), 1);
        EXPECT_EQ(days[0].toObject()["date"].toArray(), (QJsonArray{2026, 12, 19}));
        // The stream description from the camera information: rates i x 1000,
        // video kind 1, frame skipping allowed, G.711 at 8000.
        const QJsonObject info = days[0].toObject()["info"].toObject();
        EXPECT_EQ(info["fps"].toInt(), 59);
        EXPECT_EQ(info["rates"].toArray()[25].toInt(), 25000);
        EXPECT_EQ(info["video"].toInt(), 1);
        EXPECT_EQ(info["order"].toInt(), 1);
        EXPECT_EQ(info["audio"].toDouble(), double(0x08000000u));
        EXPECT_EQ(info["rate"].toInt(), 8000);
        for (const QJsonValue &f : days[0].toObject()["frames"].toArray()) {
            const QJsonObject o = f.toObject();
            const QString key = QStringLiteral("%1/%2/%3").arg(o["camera"].toInt()).arg(o["second"].toInt()).arg(
                o["slot"].toInt());
            EXPECT_EQ(got.count(key), 0u) << key.toStdString();
            got[key] = o;
        }
        for (const QJsonValue &e : days[0].toObject()["events"].toArray())
            events2.append(e.toObject());
    }
    // Every video frame at its second and place in it, with its key flag,
    // size and rate.
    size_t videoFrames = 0;
    for (size_t k = 2; k < frames.size(); ++k) {
        const int ms = 36000000 + 200 * int(k);
        for (int n = 0; n < 2; ++n) {
            SCOPED_TRACE(QStringLiteral("frame %1 camera %2").arg(k).arg(n).toStdString());
            const QString key = QStringLiteral("%1/%2/%3").arg(n).arg(ms / 1000).arg((ms % 1000) * 1000 / 16949);
            ASSERT_EQ(got.count(key), 1u) << key.toStdString();
            const QJsonObject &o = got[key];
            EXPECT_EQ(o["md5"].toString(), md5(frames[k].second));
            EXPECT_EQ(o["key"].toInt(), frames[k].first ? 1 : 0);
            EXPECT_EQ(o["rate"].toInt(), 25);
            EXPECT_EQ(o["width"].toInt(), n == 0 ? 352 : 704);
            EXPECT_EQ(o["height"].toInt(), n == 0 ? 240 : 576);
            ++videoFrames;
        }
    }
    // The sound as one record a second, the text as "A" for two seconds.
    size_t audio = 0, text = 0;
    for (const auto &[key, o] : got) {
        if (o["slot"].toInt() == 60) {
            const int second = o["second"].toInt();
            const int from = (second - 36000) * 5;
            EXPECT_EQ(o["md5"].toString(), md5(sound.mid(from * 1600, 5 * 1600))) << key.toStdString();
            EXPECT_EQ(o["camera"].toInt(), 0);
            ++audio;
        } else if (o["slot"].toInt() == 61) {
            EXPECT_EQ(o["text"].toString(), "A");
            EXPECT_EQ(o["camera"].toInt(), 0);
            EXPECT_TRUE(o["second"].toInt() == 36000 || o["second"].toInt() == 36001) << key.toStdString();
            ++text;
        }
    }
    EXPECT_EQ(videoFrames + audio + text, got.size());
    EXPECT_EQ(audio, (frames.size() + 4) / 5);
    EXPECT_EQ(text, 2u);
    ASSERT_EQ(events2.size(), 1);
    EXPECT_EQ(events2[0]["kind"].toInt(), 128);
    EXPECT_EQ(events2[0]["second"].toInt(), 36000);
    EXPECT_EQ(events2[0]["duration"].toInt(), 2);
    EXPECT_EQ(events2[0]["text"].toString(), "A");
}

// Starts that are refused: each reports 0x70030 with -1, leaves the reason
// and records nothing.
TEST_F(PcRecord, RefusedStarts)
{
    const QString empty = m_dir + "/empty.exe";
    ASSERT_TRUE(orvtest::writeFile(empty, QByteArray()));
    const QString player = m_dir + "/player.exe";
    ASSERT_TRUE(orvtest::writeFile(player, QByteArray(100, 'P')));
    struct Row {
        const char *name;
        QString authority;
        int kind;
        QString player, target;
        int reason;  // -1: unchanged (0 after the connect)
    };
    const QString target = m_dir + "/refused.exe";
    const Row rows[] = {
        {"no backup right", "0xB", 1, "", m_dir + "/refused", 63},
        {"no backup right, kind 2", "0xB", 2, player, target, 63},
        {"kind 0", "0xF", 0, player, target, -1},
        {"kind 3", "0xF", 3, player, target, -1},
        {"kind 2 without player", "0xF", 2, "", target, 38},
        {"kind 2 with an empty player", "0xF", 2, empty, target, 29},
        {"kind 2 with a missing player", "0xF", 2, m_dir + "/missing.exe", target, 29},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        DvrSim sim;
        ASSERT_TRUE(sim.start({"--framing", "be", "--model", "XR-1600", "--version", "2.1.4.7", "--cameras", "4",
                               "--authority", row.authority}));
        Events events;
        LiveGuard guard(nullptr);
        qel_session s = begin(sim, events, guard);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(qel_live_set_backup_name(s, row.player.toUtf8().constData(), row.target.toUtf8().constData()), 0);
        ASSERT_EQ(qel_live_start_backup(s, row.kind), 0);
        ASSERT_TRUE(events.waitFor(QEL_EV_LIVE_PC_START));
        EXPECT_EQ(events.values(QEL_EV_LIVE_PC_START), std::vector<int64_t>{-1});
        EXPECT_EQ(reason(s), row.reason < 0 ? 0 : row.reason);
        if (row.reason == 38) {
            char text[256] = {};
            qel_get_reason(s, text, sizeof text);
            EXPECT_STREQ(text, "reason:38");
        }
        EXPECT_EQ(qel_live_stop(s), 0);
        // A refused start is no recording: the worker's end reports no stop.
        EXPECT_EQ(events.count(QEL_EV_LIVE_PC_STOP), 0);
        EXPECT_FALSE(QFileInfo::exists(row.target)) << row.target.toStdString();
        EXPECT_FALSE(QFileInfo::exists(row.target + ".tmp"));
    }
}

// A target too short to lose four characters gets the part's ending added.
TEST(PcRecordNames, SplitParts)
{
    const struct {
        const char *target;
        int n;
        const char *want;
    } rows[] = {
        {"/tmp/rec.exe", 1, "/tmp/rec_01.exe"},
        {"/tmp/rec.exe", 2, "/tmp/rec_02.exe"},
        {"a.ex", 3, "_03.exe"},
        {"abc", 1, "abc_01.exe"},
        {"", 1, "_01.exe"},
    };
    for (const auto &row : rows) {
        char out[300];
        qel_live_split_name(row.target, row.n, out, sizeof out);
        EXPECT_STREQ(out, row.want) << row.target;
    }
}


// The DVR's player fetched on a second connection while live goes on.
TEST_F(PcRecord, PlayerDownload)
{
    const Frames frames = streamFrames(200, 13);
    const QString file = WriteLiveFrames(frames, "pcrec_player.frames");
    ASSERT_FALSE(file.isEmpty());
    QByteArray playerBytes(3 * 32768 + 123, 0);
    for (int i = 0; i < playerBytes.size(); ++i)
        playerBytes[i] = char(uint8_t(i * 11 + 3));
    const QString packed = m_dir + "/packed.exe";
    ASSERT_TRUE(orvtest::writeFile(packed, playerBytes));
    const QStringList be = {"--framing", "be", "--model", "XR-1600", "--version", "2.1.4.7", "--cameras", "1",
                            "--live-frames", file, "--live-streams", "1", "--live-interval-ms", "10"};
    struct Row {
        const char *name;
        QStringList sim;
        bool present;    // the player already unpacked on the DVR
        bool dest;       // a destination is given
        int unpacks;     // tar commands the DVR got
        int reason;
    };
    const Row rows[] = {
        {"already unpacked", be + QStringList{"--live-player", packed}, true, true, 0, 0},
        {"unpacked on request", be + QStringList{"--live-player", packed}, false, true, 1, 0},
        {"still missing", be, false, true, 1, 65},
        {"no destination", be, true, false, 0, 38},
        {"protocol mode 3", {"--model", "WM0", "--version", "1.3.8.0"}, true, true, 0, 65},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString files = orvtest::makeTempDir("dvrfiles");
        if (row.present) {
            QDir().mkpath(files + "/tmp");
            ASSERT_TRUE(orvtest::writeFile(files + "/tmp/BackupPlayer.exe", playerBytes));
        }
        DvrSim sim;
        ASSERT_TRUE(sim.start(row.sim + QStringList{"--files", files}));
        Events events;
        int atStart = -1, atEnd = -1;
        events.onEvent = [&](int code, int64_t) {
            if (code == QEL_EV_LIVE_PLAYER)
                atEnd = g_frames;
            return 0;
        };
        g_frames = 0;
        LiveGuard guard(nullptr);
        guard.s = LoggedInLive(sim.port(), events);
        qel_session s = guard.s;
        qel_live_set_dec_mode(s, 1);
        qel_live_set_av_cb(s, &countFrames, nullptr);
        ASSERT_EQ(qel_live_start(s), 0);
        ASSERT_TRUE(events.waitFor(QEL_EV_CONNECT));
        const bool streams = row.sim.contains("be");
        if (streams)
            ASSERT_TRUE(orvtest::waitUntil([&] { return g_frames > 0; }, 10000));
        atStart = g_frames;
        const QString dest = m_dir + "/got_" + QString::number(&row - rows) + ".exe";
        ASSERT_EQ(qel_live_download_backup_player(s, row.dest ? dest.toUtf8().constData() : ""), 0);
        ASSERT_TRUE(events.waitFor(QEL_EV_LIVE_PLAYER, 1, 15000));
        EXPECT_EQ(events.values(QEL_EV_LIVE_PLAYER), std::vector<int64_t>{-1});
        char text[256] = {};
        EXPECT_EQ(qel_get_reason(s, text, sizeof text), row.reason);
        if (row.reason == 0) {
            EXPECT_STREQ(text, "Success");
            EXPECT_EQ(orvtest::readFile(dest), playerBytes);
        } else {
            EXPECT_FALSE(QFileInfo::exists(dest));
        }
        // The simulator's log may lag: what is expected is awaited.
        if (row.unpacks)
            EXPECT_TRUE(sim.waitFor(QStringLiteral("^RX conn=\\d+ framing=be cmd=0135 "), row.unpacks));
        EXPECT_EQ(sim.count(QStringLiteral("^RX conn=\\d+ framing=be cmd=0135 ")), row.unpacks);
        if (streams && row.reason == 0) {
            // A second connection; live went on meanwhile.
            EXPECT_TRUE(sim.waitFor(QStringLiteral("^LOGIN conn=\\d+ "), 2));
            ASSERT_TRUE(orvtest::waitUntil([&] { return g_frames > atEnd; }, 10000));
            EXPECT_GE(atEnd, atStart);
        }
        qel_live_stop(s);
    }
}

// A protocol-mode-3 DVR has sound only: the program holds it as one audio
// record a second, described as G.726 at 8000.
TEST_F(PcRecord, Mode3SoundIntoTheProgram)
{
    QByteArray sound(120 * 60, 0);
    for (int i = 0; i < sound.size(); ++i)
        sound[i] = char(uint8_t(i * 13 + 7));
    const QString soundFile = m_dir + "/mode3.g726";
    ASSERT_TRUE(orvtest::writeFile(soundFile, sound));
    const QString player = m_dir + "/p3.exe";
    ASSERT_TRUE(orvtest::writeFile(player, QByteArray(500, 'Z')));
    const QString go = m_dir + "/go3";
    const QString target = m_dir + "/m3.exe";
    DvrSim sim;
    ASSERT_TRUE(sim.start({"--model", "WM0", "--version", "1.3.8.0", "--live-le-audio", soundFile,
                           "--live-audio-channel", "1", "--live-interval-ms", "0", "--live-go-file", go}));
    Events events;
    LiveGuard guard(nullptr);
    qel_session s = begin(sim, events, guard);
    ASSERT_NE(s, nullptr);
    qel_live_audio(s, 1);
    ASSERT_EQ(qel_live_set_backup_name(s, player.toUtf8().constData(), target.toUtf8().constData()), 0);
    ASSERT_EQ(qel_live_start_backup(s, 2), 0);
    ASSERT_TRUE(events.waitFor(QEL_EV_LIVE_PC_START));
    EXPECT_EQ(events.values(QEL_EV_LIVE_PC_START), std::vector<int64_t>{0});
    ASSERT_TRUE(letFramesGo(go));
    // 25 pieces a second: seconds 0 and 1 are written before the stop.
    double bytes = 0;
    ASSERT_TRUE(orvtest::waitUntil(
        [&] {
            qel_live_get_backup_info(s, &bytes, nullptr, nullptr);
            return bytes >= 50 * 120 && g_sounds >= 60;
        },
        10000));
    ASSERT_EQ(qel_live_stop_backup(s), 0);
    ASSERT_TRUE(events.waitFor(QEL_EV_LIVE_PC_STOP));
    qel_live_get_backup_info(s, &bytes, nullptr, nullptr);
    EXPECT_EQ(bytes, double(sound.size()));
    EXPECT_EQ(qel_live_stop(s), 0);
    const QJsonObject dump = QJsonDocument::fromJson(rectest::gen({"dumpdmd", target, "500"})).object();
    const QJsonArray days = dump["days"].toArray();
    ASSERT_EQ(days.size(), 1);
    // An NTSC DVR of this protocol: 30 frames a second, G.726 at 8000.
    ASSERT_EQ(reinterpret_cast<qel_live_record *>(s)->head.connection->ntsc, 1);
    const QJsonObject info = days[0].toObject()["info"].toObject();
    EXPECT_EQ(info["fps"].toInt(), 30);
    EXPECT_EQ(info["rates"].toArray()[29].toInt(), 30000);
    EXPECT_EQ(info["rates"].toArray()[30].toInt(), 0);
    EXPECT_EQ(info["video"].toInt(), 1);
    EXPECT_EQ(info["order"].toInt(), 0);
    EXPECT_EQ(info["audio"].toDouble(), double(0x20000000u));
    EXPECT_EQ(info["rate"].toInt(), 8000);
    const QJsonArray got = days[0].toObject()["frames"].toArray();
    ASSERT_EQ(got.size(), 3) << QJsonDocument(got).toJson().constData();
    for (int i = 0; i < 3; ++i) {
        const QJsonObject o = got[i].toObject();
        EXPECT_EQ(o["camera"].toInt(), 1);
        EXPECT_EQ(o["slot"].toInt(), 60);
        EXPECT_EQ(o["second"].toInt(), 36000 + i);
        EXPECT_EQ(o["md5"].toString(), md5(sound.mid(i * 25 * 120, 25 * 120))) << o["length"].toInt();
    }
}

// A DVR that reports rates above 60 frames a second gives places of 60 and
// more within a second: neither an AVI file nor the program takes them (in
// the program they are the second's sound and text slots).
TEST_F(PcRecord, PlacesFromSixtyOnAreNotWritten)
{
    const QString player = m_dir + "/p60.exe";
    ASSERT_TRUE(orvtest::writeFile(player, QByteArray(64, 'Y')));
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        const QString target = m_dir + (kind == 1 ? "/avi60" : "/p60_rec.exe");
        // 100 a second: a frame period of 10 ms.
        AviSession rec(target, 0, kind, player, 100000);
        qel_live_record *s = rec.s;
        ASSERT_EQ(s->st.pc.on, 1);
        const QByteArray data(100, 'v');
        for (int ms : {0, 590, 600, 990, 1000}) {
            const auto *bytes = reinterpret_cast<const uint8_t *>(data.constData());
            qel_live_rec_video(s, 0, true, true, 0, 352, 240, 36000000 + ms, bytes, int32_t(data.size()));
        }
        qel_live_record_stop(s);
        if (kind == 2) {
            const QJsonObject dump = QJsonDocument::fromJson(rectest::gen({"dumpdmd", target, "64"})).object();
            QStringList places;
            for (const QJsonValue &f : dump["days"].toArray()[0].toObject()["frames"].toArray())
                places << QStringLiteral("%1.%2").arg(f.toObject()["second"].toInt()).arg(f.toObject()["slot"].toInt());
            EXPECT_EQ(places, (QStringList{"36000.0", "36000.59", "36001.0"}));
        } else {
            // The recorder refuses 100 slots a second: no file at all.
            EXPECT_TRUE(QDir(target).entryList({"*.avi"}, QDir::Files).isEmpty());
        }
    }
}

// The DVR's clock jumping by 23 hours one way and back between frames: each
// jump starts a new file at its key frame, none fills the gap, and the bytes
// on disk stay within what the frames and their headers take.
TEST_F(PcRecord, AClockJumpStartsANewFileInsteadOfFillingTheGap)
{
    const QString target = m_dir + "/jumps";
    {
        AviSession rec(target);
        ASSERT_EQ(rec.s->st.pc.on, 1);
        const int32_t early = 3600000, late = early + 23 * 3600000;
        for (int i = 0; i < 40; ++i)
            rec.video((i % 2 ? late : early) + (i / 2) * 40, true);
        // A small step back or ahead stays in the same file.
        rec.video(late + 2000, true);
        rec.video(late + 1000, false);
        qel_live_record_stop(rec.s);
    }
    int files = 0;
    const qint64 bytes = rectest::aviFolderBytes(target, &files);
    EXPECT_EQ(files, 40);
    // Per file: 2048 header bytes, the index padding and a second's stamps
    // and empty slots at most.
    EXPECT_LT(bytes, qint64(files) * 16384);
}

// A jump lands on a delta frame: nothing is written up to the next key frame,
// and the file of the earlier time is closed whole.
TEST_F(PcRecord, AJumpToADeltaFrameWaitsForTheNextKeyFrame)
{
    const QString target = m_dir + "/jumpdelta";
    {
        AviSession rec(target);
        rec.video(3600000, true);
        rec.video(3600040, false);
        rec.video(3600000 + 3600000, false);
        int files = 0;
        rectest::aviFolderBytes(target, &files);
        EXPECT_EQ(files, 1);
        EXPECT_EQ(rec.s->st.pc.recorders[0].avi, nullptr);
        rec.video(3600000 + 3600040, true);
        ASSERT_NE(rec.s->st.pc.recorders[0].avi, nullptr);
        EXPECT_EQ(rec.s->st.pc.recorders[0].frames_written, 1);
        qel_live_record_stop(rec.s);
    }
    int files = 0;
    rectest::aviFolderBytes(target, &files);
    EXPECT_EQ(files, 2);
}

// The DVR's sound rate sizes the gathering buffers: a rate no codec of the
// DVRs runs at is refused and the camera is recorded without sound.
TEST_F(PcRecord, ASoundRateNoCodecRunsAtIsRefused)
{
    struct Case {
        int32_t rate;
        uint32_t recorded;
    };
    const Case cases[] = {{8000, 8000}, {48000, 48000}, {48001, 0}, {100000000, 0}, {-8000, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        const QString target = m_dir + QStringLiteral("/rate%1").arg(c.rate);
        AviSession rec(target, c.rate);
        ASSERT_EQ(rec.s->st.pc.on, 1);
        EXPECT_EQ(rec.s->st.pc.info[80], c.recorded);
        EXPECT_EQ(rec.s->st.pc.audio_size, int32_t(4 * c.recorded));
        rec.video(3600000, true);
        const qel_rec_channel &r = rec.s->st.pc.recorders[0];
        ASSERT_NE(r.avi, nullptr);
        EXPECT_EQ(r.sample_rate, int32_t(c.recorded));
        EXPECT_EQ(r.pcm_size, int32_t(4 * c.recorded));
        qel_live_record_stop(rec.s);
    }
}

// Text-in across a jump of the DVR's clock: the held text is written for its
// own second, not for up to ten minutes of the gap; without a jump it still
// covers the seconds up to the next text.
TEST_F(PcRecord, HeldTextIsNotSpreadOverAClockJump)
{
    const QString player = m_dir + "/ptext.exe";
    ASSERT_TRUE(orvtest::writeFile(player, QByteArray(64, 'Y')));
    const QString target = m_dir + "/ptext_rec.exe";
    {
        AviSession rec(target, 0, 2, player);
        qel_live_record *s = rec.s;
        ASSERT_EQ(s->st.pc.on, 1);
        const int32_t early = 3600000, late = 23 * 3600000;
        qel_live_rec_text(s, 0, early, "A");
        qel_live_rec_text(s, 0, late, "B");       // A: its own second only
        qel_live_rec_text(s, 0, late + 3000, "C");  // B: three seconds
        qel_live_rec_text(s, 0, early, "");       // C: back across the jump, once
        qel_live_record_stop(s);
    }
    const QJsonObject dump = QJsonDocument::fromJson(rectest::gen({"dumpdmd", target, "64"})).object();
    QStringList texts;
    for (const QJsonValue &f : dump["days"].toArray()[0].toObject()["frames"].toArray())
        if (f.toObject()["slot"].toInt() == 61)
            texts << QString::number(f.toObject()["second"].toInt());
    EXPECT_EQ(texts, (QStringList{"3600", "82800", "82801", "82802", "82803"}));
}

// Sound stamped with a time the open file does not hold (the DVR's clock
// jumped) is not written: it would come after a filler for the whole gap.
TEST_F(PcRecord, SoundAcrossAClockJumpIsNotFilled)
{
    const QString target = m_dir + "/soundjump";
    {
        AviSession rec(target, 8000);
        rec.s->st.audio_flags = 0x40000000u;  // G.711
        ASSERT_EQ(rec.s->st.pc.on, 1);
        // Restarted with the flags set: the recorders decode G.711.
        qel_live_record_stop(rec.s);
        vrk_msg m{};
        m.op = kLiveOpStartBackup;
        m.args[0] = 1;
        qel_live_record_start(m, rec.s);
        ASSERT_EQ(rec.s->st.pc.on, 1);
        const uint8_t sound[800] = {};
        const int32_t early = 3600000, late = early + 23 * 3600000;
        rec.video(early, true);
        qel_live_rec_audio(rec.s, 0, early, sound, 800);
        qel_live_rec_audio(rec.s, 0, late, sound, 800);   // the early second is written here
        qel_live_rec_audio(rec.s, 0, early + 1000, sound, 800);  // the late one is not
        rec.video(early + 1000, true);
        qel_live_record_stop(rec.s);
    }
    int files = 0;
    const qint64 bytes = rectest::aviFolderBytes(target, &files);
    EXPECT_EQ(files, 1);
    // Two frames, two seconds of sound at most, headers, stamps and index.
    EXPECT_LT(bytes, 2 * 12 + 4 * 16000 + 16384);
}
