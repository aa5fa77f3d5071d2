// The PWT wire format without a socket: login records byte for byte, the
// login reply, the packed date-time, the mask setting, and the record cutter
// with the live session's handlers on byte spans.
#include "recordingowner.h"

#include <devport3/pwt/pwtlivecmdmanager.h>
#include <pdi/pdirecords.h>

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstring>

using namespace devport3;

namespace {

// A mask whose bytes all differ: 11, 48, 85, 122, 159, 196, 233, then 270 - 256 = 14. A field
// scrambled from the wrong mask position therefore gives wrong bytes.
std::array<uint8_t, pwt::kMaskSize> Mask()
{
    std::array<uint8_t, pwt::kMaskSize> m{};
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = uint8_t(i * 37 + 11);
    return m;
}

// A fixed-width text field: longer text is cut, shorter text is padded with zeros. Text that fills
// the width has no zero byte at its end, so "user0008" in a field of 8 is just its eight
// characters.
std::vector<uint8_t> Field(const std::string &text, size_t width)
{
    std::vector<uint8_t> f(width, 0);
    std::memcpy(f.data(), text.data(), std::min(width, text.size()));
    return f;
}

struct LoginCase {
    const char *user;
    bool scrambled;
    uint32_t session;
};

} // namespace

TEST(PwtLoginRecord, GoldenBytesInBothForms)
{
    const std::string password = "pass123456789";  // 13 bytes: cut to 12
    // The names are 8, 12, 16 and 17 characters long. They fill the short name field exactly,
    // overrun it, fill the long field exactly and overrun that one too.
    const LoginCase cases[] = {
        {"user0008", true, 100},          {"user00000012", false, 127}, {"user000000000016", true, 127},
        {"user0000000000017", false, 100}, {"user0000000000017", true, 100},
    };
    const auto mask = Mask();
    for (const LoginCase &c : cases) {
        SCOPED_TRACE(std::string(c.user) + (c.scrambled ? " scrambled" : " plain"));
        pwt::LoginParams p;
        p.user = c.user;
        p.password = password;
        p.sessionCode = c.session;
        p.oemCode = 0x12345678;
        const std::vector<uint8_t> r = pwt::BuildLoginRecord(p, c.scrambled, mask);
        ASSERT_EQ(r.size(), 76u);
        // The expected record is put together by hand from fixed offsets, independent of the
        // builder. Bytes not set below have to be zero in the result as well.
        std::vector<uint8_t> want(76, 0);
        std::memcpy(want.data(), pwt::kMagic, 8);
        want[8] = 1;
        want[12] = 1;
        // The name is sent twice, its first 8 bytes at 16 and its first 16 at 48, with the
        // password between them at 24.
        std::vector<uint8_t> u8 = Field(c.user, 8), pw = Field(password, 12), u16 = Field(c.user, 16);
        // The mask starts over at its first byte for each field, and the padding is scrambled as
        // well. For "user0008" byte 8 of the long field is zero before, so it becomes mask[8] = 8
        // * 37 + 11 - 256 = 51.
        if (c.scrambled) {
            for (size_t i = 0; i < 8; ++i)
                u8[i] ^= mask[i];
            for (size_t i = 0; i < 12; ++i)
                pw[i] ^= mask[i];
            for (size_t i = 0; i < 16; ++i)
                u16[i] ^= mask[i];
        }
        std::copy(u8.begin(), u8.end(), want.begin() + 16);
        std::copy(pw.begin(), pw.end(), want.begin() + 24);
        want[40] = uint8_t(c.session);
        want[44] = 1;
        std::copy(u16.begin(), u16.end(), want.begin() + 48);
        // Four bytes are copied so that the closing zero of the text is included.
        std::memcpy(want.data() + 64, "OEM", 4);
        // Of the code 0x12345678 only the highest byte 0x12 and the lowest byte 0x78 go into the
        // record.
        want[69] = 0x12;
        want[70] = 0x78;
        want[72] = c.scrambled ? 11 : 0;
        EXPECT_EQ(r, want);
    }
}

TEST(PwtLoginReply, ResultNinetyNineCarriesTheInformationOtherResultsTheDefaults)
{
    // A reply built on an accepted login: the command at 12 is 0x1001, three masks stand at 48, 52
    // and 56, the result at 64, five single bytes from 68 on and the marker at 73.
    std::vector<uint8_t> r = pwt::NewRequest(1, 0x1001);
    pwt::PutU32(r.data(), 48, 0xF);
    pwt::PutU32(r.data(), 52, 0xFF);
    pwt::PutU32(r.data(), 56, 0xFFF);
    r[68] = 2, r[69] = 3, r[70] = 4, r[71] = 5, r[72] = 6, r[73] = 11;
    // Both results count as accepted. They differ in whether the information in the reply is used,
    // so the same bytes have to give two different notifications.
    for (uint32_t result : {99u, 98u}) {
        SCOPED_TRACE(result);
        pwt::PutU32(r.data(), 64, result);
        const pwt::LoginReply reply = pwt::ParseLoginReply(r.data());
        EXPECT_TRUE(reply.accepted);
        EXPECT_EQ(reply.marker, 11);
        _PDINOTIFYMSG msg;
        pwt::FillConnectedNotify(msg, reply.info, reply.infoPresent);
        EXPECT_EQ(msg.code, 1);
        // The first byte says that information is present, then come the bytes from 68 to 72, then
        // the three masks with their lowest byte first: 0xFFF becomes FF 0F 00 00.
        const uint8_t present[18] = {1, 2, 3, 4, 5, 6, 0xF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0x0F, 0, 0};
        const uint8_t absent[18] = {};
        EXPECT_EQ(0, std::memcmp(msg.flags, result == 99 ? present : absent, 18));
        // Without the information the parsed reply holds permissive defaults, ones and full masks,
        // while the notification stays zero. The two must not be mixed up.
        if (result != 99) {
            const pwt::LoginInfo defaults;
            EXPECT_EQ(0, std::memcmp(reply.info.flags, "\1\1\1\1", 4));
            EXPECT_EQ(reply.info.flag, 1);
            EXPECT_EQ(reply.info.masks[0], 0xFFFFFFFFu);
            EXPECT_EQ(reply.info.masks[2], defaults.masks[2]);
        }
    }
    // Acceptance depends on the command alone: the result is still 98 here, as in the last round,
    // and the reply is now refused.
    pwt::PutU32(r.data(), 12, 0x1000);
    EXPECT_FALSE(pwt::ParseLoginReply(r.data()).accepted);
}

TEST(PwtDateTime, PacksTheExample)
{
    // From the lowest bit up: year since 2000 in 6 bits, month in 4, day in 5, hour in 5, minute
    // in 6, second in 6. So 18 + (8 << 6) + (23 << 10) + (14 << 15) + (5 << 20) + (9 << 26) is
    // 0x24575E12.
    EXPECT_EQ(pwt::PackDateTime({2018, 8, 23, 14, 5, 9}), 0x24575E12u);
}

TEST(PwtCredentialMask, OnlyOneHundredHexDigitsCount)
{
    std::array<uint8_t, pwt::kMaskSize> m{};
    // Fifty bytes of 0xab give the hundred digits that fill the mask exactly.
    const QString good = QString::fromLatin1(QByteArray(50, '\xab').toHex());
    EXPECT_TRUE(pwt::ParseCredentialMask(good, m));
    EXPECT_EQ(m[49], 0xab);
    // Refused are an empty text, 98 and 102 digits, a letter that is no hex digit, and a blank
    // before a digit, which a lenient number parser would skip.
    for (const QString &bad : {QString(), good.left(98), good + QStringLiteral("00"),
                               good.left(99) + QStringLiteral("g"), good.left(98) + QStringLiteral(" 1")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(pwt::ParseCredentialMask(bad, m));
        // A refused text leaves the mask at zero, although the good one before had filled it with
        // 0xab.
        EXPECT_EQ(m, (std::array<uint8_t, pwt::kMaskSize>{}));
    }
}

namespace {

// A video record: 76 header bytes, then the payload. The picture type stands at 16, the channel at
// 32 and the codec in the last header byte. The payload counts up from fill and wraps at 256, so
// shifted data is noticed.
std::vector<uint8_t> Video(uint32_t length, uint32_t picture, uint32_t channel, uint8_t fill = 0x5a)
{
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindVideo, length, length);
    pwt::PutU32(r.data(), 16, picture);
    pwt::PutU32(r.data(), 32, channel);
    r[75] = 0x40;
    for (uint32_t i = 0; i < length; ++i)
        r[76 + i] = uint8_t(fill + i);
    return r;
}

// An audio record has its channel at 16, where video has the picture type. The first four payload
// bytes are a prefix that is not delivered.
std::vector<uint8_t> Audio(uint32_t length, uint32_t channel)
{
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindAudio, length, length);
    pwt::PutU32(r.data(), 16, channel);
    for (uint32_t i = 0; i < length; ++i)
        r[76 + i] = uint8_t(i);
    return r;
}

// A control record with any body. The extra fields map a byte offset to a value and are written
// last, so they can overwrite what NewRequest put there.
std::vector<uint8_t> Control(uint32_t command, std::vector<uint8_t> body, std::map<size_t, uint32_t> fields = {})
{
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindControl, command, body.size());
    std::copy(body.begin(), body.end(), r.begin() + 76);
    for (const auto &f : fields)
        pwt::PutU32(r.data(), f.first, f.second);
    return r;
}

std::vector<uint8_t> Prefix(std::vector<uint8_t> v, size_t n)
{
    v.resize(n);
    return v;
}

// The closing zero is part of the bytes, so the length given in a record counts it too.
std::vector<uint8_t> Text(const char *text)
{
    return std::vector<uint8_t>(text, text + std::strlen(text) + 1);
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

class LiveSpan : public ::testing::Test {
protected:
    void SetUp() override
    {
        live = CPwtLiveCmdManager::Create();
        live->SetOwner(&RecordingOwner::OnFrame, &owner);
    }
    // Plays one read from a socket. Bytes that are not reported as consumed have to be fed again
    // together with those that follow, since the parser leaves keeping them to the caller.
    PwtCutResult Feed(std::vector<uint8_t> bytes) { return live->ParseBytes(bytes.data(), bytes.size()); }
    // Sends a device-information reply: command 72, 1 at 16 for "text present" and the text length
    // at 20. The check makes sure that header and text were both taken.
    void Announce(const char *text)
    {
        const std::vector<uint8_t> t = Text(text);
        ASSERT_EQ(Feed(Control(72, t, {{16, 1}, {20, uint32_t(t.size())}})).consumed, 76 + t.size());
    }

    RecordingOwner owner;
    std::shared_ptr<CPwtLiveCmdManager> live;
};

} // namespace

TEST_F(LiveSpan, CutsTheStreamIntoRecords)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        size_t consumed;
        bool failed;
        size_t frames;
    };
    // One byte too much: 76 header bytes plus a length of the maximum less 75 make the maximum
    // plus 1. The header alone must be enough to fail, as no payload follows it.
    std::vector<uint8_t> over = pwt::NewRequest(pwt::kKindVideo, uint32_t(pwt::kMaxRecordBytes - 75));
    const std::vector<uint8_t> two = Cat({Video(10, 1, 0), Audio(20, 1)});
    // A header takes 76 bytes, so Video(10) is 86 long and Audio(20) is 96. A record needs its
    // full header to be recognised, so the last 75 bytes of garbage have to wait: of 200 bytes 125
    // are taken, of 30 + 50 only 5.
    const Case cases[] = {
        {"garbage first", Cat({{9, 1, 2, 3, 4, 5, 6, 7, 1, 2, 3}, Video(10, 1, 0)}), 11 + 86, false, 1},
        {"two records in one read", two, two.size(), false, 2},
        {"75 bytes wait", Prefix(Video(10, 1, 0), 75), 0, false, 0},
        {"a record short of its payload waits", Prefix(Video(10, 1, 0), 85), 0, false, 0},
        {"an unknown kind uses its header", Cat({pwt::NewRequest(7, 0), Video(4, 1, 0)}), 76 + 80, false, 1},
        {"a length over the cap fails", over, 0, true, 0},
        {"a short audio record is not delivered", Cat({Audio(3, 0), Audio(4, 0)}), 79 + 80, false, 1},
        {"a control reply without a handler uses its header", Control(7, {}), 76, false, 0},
        {"garbage alone keeps the bytes a record may start in", std::vector<uint8_t>(200, 9), 200 - 75, false, 0},
        {"bytes that only begin like the magic are passed", Cat({std::vector<uint8_t>(90, 1), Video(10, 1, 0)}),
         90 + 86, false, 1},
        {"garbage before a record's first bytes is passed up to a header's room",
         Cat({std::vector<uint8_t>(30, 9), Prefix(Video(10, 1, 0), 50)}), 80 - 75, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The owner keeps its frames over all cases, so a case is judged by what it added.
        const size_t before = owner.FrameCount();
        const PwtCutResult r = Feed(c.bytes);
        EXPECT_EQ(r.consumed, c.consumed);
        EXPECT_EQ(r.failed, c.failed);
        EXPECT_EQ(owner.FrameCount() - before, c.frames);
    }
    const std::vector<RecordedFrame> f = owner.Frames();
    // Frame 0 comes from the first case, frames 1 and 2 from the record pair in the second. The
    // audio payload of 20 bytes arrives as 16.
    ASSERT_GE(f.size(), 3u);
    EXPECT_EQ(f[1].kind, pwt::kKindVideo);
    EXPECT_EQ(f[2].kind, pwt::kKindAudio);
    EXPECT_EQ(f[2].channel, 1u);
    EXPECT_EQ(f[2].payload.size(), 16u);  // without the prefix
}

TEST_F(LiveSpan, AFrameOfOneMegabyteOverManyReadsIsDeliveredOnce)
{
    const std::vector<uint8_t> frame = Video(1 << 20, 0, 3);
    // The parts grow from 1000 bytes in steps of 65536, and each starts at the beginning of the
    // record again. Until the record is complete nothing may be consumed or delivered, otherwise
    // the last call would start in the middle.
    for (size_t have = 1000; have < frame.size(); have += 65536) {
        std::vector<uint8_t> part(frame.begin(), frame.begin() + have);
        ASSERT_EQ(Feed(part).consumed, 0u);
    }
    EXPECT_EQ(Feed(frame).consumed, frame.size());
    const std::vector<RecordedFrame> f = owner.Frames();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].channel, 3u);
    EXPECT_EQ(f[0].payload, std::string(frame.begin() + 76, frame.end()));
}

TEST_F(LiveSpan, ScrambledKeyFramesAreUnscrambledOverTheirLengthOnly)
{
    const auto &mask = pwt::CredentialMask();
    // Key frames are unscrambled only once the device has announced it, so this has to come before
    // the video.
    Announce("VER=2.0 GDPR_ENC=1");
    ASSERT_TRUE(live->HasScrambledKeyFrames());
    struct Case {
        uint32_t length;
        // Picture type 0 is a key frame. The lengths 30 and 80 lie on either side of the 50 mask
        // bytes, and the last case, which is no key frame, has to pass through unchanged.
        uint32_t picture;
    } cases[] = {{30, 0}, {80, 0}, {80, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length * 10 + c.picture);
        std::vector<uint8_t> r = Video(c.length, c.picture, 0);
        // The plain payload is copied before the mask is applied, as it is what the owner should
        // receive.
        const std::vector<uint8_t> plain(r.begin() + 76, r.end());
        if (c.picture == 0)
            pwt::ApplyMask(r.data() + 76, c.length, mask);
        r.push_back(0xEE);  // a byte behind the record stays as it is
        Feed(r);
        EXPECT_EQ(r.back(), 0xEE);
        EXPECT_EQ(owner.Frames().back().payload, std::string(plain.begin(), plain.end()));
    }
}

TEST_F(LiveSpan, StatusRepliesTakeTheirLengthAndKeepTheOwnerInsideTheBlock)
{
    struct Case {
        const char *name;
        uint32_t command;
        uint32_t n;
        size_t body;       // bytes after the header
        size_t available;  // bytes fed (0: all)
        size_t consumed;
        uint32_t count;
        uint32_t form;
    };
    // The plain form has room for at least 32 entries of 88 bytes: 5 entries still take 76 + 4 +
    // 88 * 32 = 2896 bytes, 40 take 3600. The order of the rows matters, because a reply that is
    // short or refused leaves the block of the row before, hence the counts of 40 and 4 that
    // repeat.
    const Case cases[] = {
        {"n 5", 61, 5, 4 + 88 * 32, 0, 2896, 5, 0},
        {"n 40", 61, 40, 4 + 88 * 40, 0, 3600, 40, 0},
        {"n 40, short", 61, 40, 4 + 88 * 40, 3599, 0, 40, 0},
        {"n 5000 uses the header at once", 61, 5000, 4, 0, 76, 40, 0},
        {"extended", 102, 4, 4616, 0, 4692, 4, 1},
        // only the header is taken; the block is then skipped as bytes
        // without the magic, its last 75 waiting
        {"extended over 32 entries", 102, 33, 4616, 0, 4692 - 75, 4, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> body(c.body, 0);
        pwt::PutU32(body.data(), 0, c.n);
        for (size_t i = 4; i < body.size(); ++i)
            body[i] = uint8_t(i);
        std::vector<uint8_t> r = Control(c.command, body);
        if (c.available)
            r.resize(c.available);
        EXPECT_EQ(Feed(r).consumed, c.consumed);
        // The block may be read only under the owner's status mutex, so the lock is held until the
        // last use of the reference. It ends with the round, before the next record is fed.
        QMutexLocker lock(&owner.StatusMutex());
        const PwtChannelStatusBlock &s = live->ChannelStatusLocked();
        EXPECT_EQ(s.count, c.count);
        EXPECT_EQ(s.form, c.form);
        if (s.form == 0) {
            // The stored entries follow the count and not the room in the record: 5 entries keep
            // 440 bytes, not 2816.
            EXPECT_EQ(s.entries.size(), size_t(s.count) * 88);
        } else {
            EXPECT_EQ(s.extended.size(), 4616u);
        }
    }
}

TEST_F(LiveSpan, DeviceInformationSetsTheCapabilities)
{
    Announce("VER=1.2 CONFIG_TXT=Y LOG_SEARCH=Y CAM_STATUS_EX=3 GDPR_ENC=1");
    EXPECT_EQ(live->GetVersion(), QStringLiteral("1.2"));
    EXPECT_TRUE(live->HasConfigText());
    EXPECT_TRUE(live->HasLogSearch());
    EXPECT_EQ(live->GetExtendedStatus(), 3);
    EXPECT_TRUE(live->HasScrambledKeyFrames());
    EXPECT_FALSE(live->HasAutoFocus());
    EXPECT_FALSE(live->HasVcaStatus());
    // a text without its zero byte ends at the record's end
    const char text[] = "AF_ON_OFF=Y  VCA_STAT=Y VER=a=b";
    std::vector<uint8_t> body(text, text + sizeof text - 1);
    // The text comes without its zero byte, and a video record follows directly. Reading past the
    // end of the text would run into that record, and taking too many bytes would lose its frame,
    // which the count below would show.
    Feed(Cat({Control(72, body, {{16, 1}, {20, uint32_t(body.size())}}), Video(4, 1, 0, 'Z')}));
    EXPECT_TRUE(live->HasAutoFocus());
    EXPECT_TRUE(live->HasVcaStatus());
    // A new text replaces the capabilities of the one before, so a flag it does not name is off
    // again. The version stays because this text holds no usable one.
    EXPECT_FALSE(live->HasConfigText());
    EXPECT_EQ(live->GetExtendedStatus(), 0);
    EXPECT_EQ(live->GetVersion(), QStringLiteral("1.2"));  // "VER=a=b" does not split in two
    EXPECT_EQ(owner.FrameCount(), 1u);
    // no text: three flags off, nothing else
    Feed(Control(72, {}, {{16, 0}, {20, 9}}));
    EXPECT_FALSE(live->HasVcaStatus());
    EXPECT_TRUE(live->HasAutoFocus());
}

TEST_F(LiveSpan, CameraConfigurationFindsTheFisheyeLens)
{
    struct Case {
        const char *text;
        bool fisheye;
        const char *lens;
    } cases[] = {
        {"a=1\nfisheye_lens_model=L360\r\nb=2", true, "L360"},
        {"x=1\noptions=Dome,FishEye\n", true, "default"},
        {"options=dome\n", false, ""},
        {"nothing=here", false, ""},
    };
    // The cases share one session, so the last two also show that a configuration without a
    // fisheye lens clears what an earlier one had set. The name "FishEye" counts in any case and
    // gives "default" when no model is named.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<uint8_t> t = Text(c.text);
        EXPECT_EQ(Feed(Control(76, t, {{20, uint32_t(t.size())}})).consumed, 76 + t.size());
        EXPECT_EQ(live->IsFisheye(), c.fisheye);
        EXPECT_EQ(live->GetLensText(), QString::fromLatin1(c.lens));
        // The reply was handled inside Feed, so a wait of zero has to succeed at once.
        EXPECT_TRUE(live->WaitReply(0));
    }
}
