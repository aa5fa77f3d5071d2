// Framing of what arrives on the RTSP connection, fed in the pieces a TCP
// read may deliver.
#include <rtp/rtsp_framing.h>
#include <rtp_test_util.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include <sys/mman.h>
#include <unistd.h>

using namespace rtptest;

namespace {

Bytes Text(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

// Puts the 4-byte interleaved prefix in front of a packet: '$', the channel and a 16-bit length,
// high byte first. The length counts the packet alone, so 52 bytes of RTP give a frame of 56.
Bytes Interleaved(uint8_t channel, const Bytes &packet)
{
    Bytes out = {'$', channel, static_cast<uint8_t>(packet.size() >> 8), static_cast<uint8_t>(packet.size())};
    out.insert(out.end(), packet.begin(), packet.end());
    return out;
}

// A receive state wired to a recording owner, with each dispatched answer noted in calls. The
// state points into the owner and the callback captures this, so a Fixture has to stay where it
// was built and must not be copied.
struct Fixture
{
    explicit Fixture(const char *sdpText = "m=video 0 RTP/AVP 96\na=rtpmap:96 H264/90000\na=control:rtsp://cam/t1\n")
        : owner(sdpText)
    {
        state.sdp = &owner.sdp;
        state.depacketizer = &owner.depacketizer;
        // An answer is expected to carry CSeq 3, and it is then reported with step 7.
        state.cseq = 3;
        state.step = 7;
        state.dispatch = [this](int step, int result) { calls.emplace_back(step, result); };
    }
    RecordingOwner owner;
    RtspReceiveState state;
    std::vector<std::pair<int, int>> calls;
};

// An aggregation packet (type 24) with three NAL units of 24, 5 and 4 bytes: SPS, PPS and an IDR
// slice. One such packet with the marker set is therefore a complete key frame.
const Bytes kStap = {0x18, 0, 24, 0x67, 0x42, 0xC0, 0x0D, 0xD9, 0x01, 0x41, 0xFB, 0x01, 0x10, 0x00, 0x00, 0x03,
                     0x00, 0x10, 0x00, 0x00, 0x03, 0x03, 0x20, 0xF1, 0x42, 0xA4, 0x80,
                     0, 5, 0x68, 0xCB, 0x83, 0xCB, 0x20, 0, 4, 0x65, 0x88, 0x84, 0x00};

} // namespace

TEST(RtspFraming, SplitInterleavedFramesAcrossReads)
{
    Fixture f;
    Bytes stream;
    for (uint16_t seq = 1; seq <= 3; ++seq) {
        Bytes frame = Interleaved(0, Packet(seq, true, kStap));
        stream.insert(stream.end(), frame.begin(), frame.end());
        Bytes rtcp = Interleaved(1, {0x80, 0xC8, 0, 0});
        stream.insert(stream.end(), rtcp.begin(), rtcp.end());
    }
    // Every split point, the way a socket read can cut the stream.
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        // A fresh fixture for each cut, so no receive state or frame is carried over from the cut
        // before.
        Fixture g;
        Bytes buffer(stream.begin(), stream.begin() + static_cast<long>(cut));
        RunRtspFraming(buffer, g.state);
        buffer.insert(buffer.end(), stream.begin() + static_cast<long>(cut), stream.end());
        // One call may return before the buffer is used up, so framing is repeated until it asks
        // for more data or fewer bytes than an interleaved prefix are left.
        while (buffer.size() >= 4 && RunRtspFraming(buffer, g.state) != kRtspReadIncomplete) {
        }
        ASSERT_EQ(g.owner.frames.size(), 3u) << "cut at " << cut;
        EXPECT_LE(buffer.size(), 4u);
    }

    // Two whole frames and half of a third: two consumed, then wait.
    Bytes two(stream.begin(), stream.begin() + static_cast<long>(2 * (kStap.size() + 16 + 8) + 10));
    // The payload is 40 bytes, its frame 56 and the RTCP frame 8, so a pair takes 64. The 138
    // bytes hold two pairs and the first 10 bytes of the third frame, which have to stay in the
    // buffer.
    EXPECT_EQ(RunRtspFraming(two, f.state), kRtspReadIncomplete);
    EXPECT_EQ(f.owner.frames.size(), 2u);
    EXPECT_EQ(two.size(), 10u);

    // Three bytes are less than the 4-byte prefix, so the length is not yet known and nothing may
    // be consumed.
    Bytes three = {'$', 0, 0};
    EXPECT_EQ(RunRtspFraming(three, f.state), kRtspReadIncomplete);
    EXPECT_EQ(three.size(), 3u);
}

TEST(RtspFraming, AnswerWithBodySplitAcrossReads)
{
    Fixture f;
    // Links the media to the request with CSeq 3, so that the Transport line of this answer is
    // stored in it.
    f.state.sdp->GetMedia(0)->setupSeq = 3;
    const std::string body = "v=0\r\nm=video 0 RTP/AVP 96\r\n";
    // The length header is written in lower case on purpose of the match: header names have to be
    // recognized in any case.
    const std::string answer = "RTSP/1.0 200 OK\r\nCSeq: 3\r\nSession: 1234ABCD;timeout=60\r\n"
                               "Transport: RTP/AVP/TCP;unicast;interleaved=0-1;ssrc=0A0B0C0D\r\n"
                               "RTP-Info: url=rtsp://cam/t1;seq=4711;rtptime=1\r\n"
                               "Content-Base: rtsp://cam/live/\r\ncontent-length: "
        + std::to_string(body.size()) + "\r\n\r\n" + body;
    Bytes all = Text(answer);
    Bytes rtp = Interleaved(0, Packet(1, true, kStap));
    all.insert(all.end(), rtp.begin(), rtp.end());

    // The cut falls 3 bytes before the end of the body. The head is complete, yet nothing is
    // consumed or dispatched until the whole body is there.
    Bytes buffer(all.begin(), all.begin() + static_cast<long>(answer.size() - 3));
    EXPECT_EQ(RunRtspFraming(buffer, f.state), kRtspReadIncomplete);
    EXPECT_EQ(buffer.size(), answer.size() - 3);
    EXPECT_TRUE(f.calls.empty());
    buffer.insert(buffer.end(), all.begin() + static_cast<long>(answer.size() - 3), all.end());
    // One call takes both the answer and the RTP frame that follows it in the same read.
    EXPECT_EQ(RunRtspFraming(buffer, f.state), kRtspReadHandled);
    EXPECT_TRUE(buffer.empty());
    ASSERT_EQ(f.calls.size(), 1u);
    EXPECT_EQ(f.calls[0], std::make_pair(7, 0));
    // The session line is kept without its timeout parameter.
    EXPECT_EQ(f.state.sessionLine, "Session: 1234ABCD");
    // The stored body has one zero byte added at its end, so the comparison stops one byte short
    // and the next line checks the zero.
    EXPECT_EQ(std::string(f.state.body.begin(), f.state.body.end() - 1), body);
    EXPECT_EQ(f.state.body.back(), 0);
    const CSdpMedia *m = f.owner.sdp.GetMedia(0);
    EXPECT_EQ(m->channel1, 0);
    EXPECT_EQ(m->channel2, 1);
    EXPECT_EQ(m->ssrc, 0x0A0B0C0Du);
    EXPECT_EQ(m->rtpInfoSeq, 4711);
    EXPECT_EQ(f.owner.sdp.contentBase(), "rtsp://cam/live/");
    EXPECT_EQ(f.owner.frames.size(), 1u);
}

// Each read resumes the search for the blank line where the last one
// stopped: a head cut anywhere, once or twice, is found once and whole.
TEST(RtspFraming, AHeadCutAnywhereIsFoundWhereTheSearchStopped)
{
    const std::string answer = "RTSP/1.0 200 OK\r\nCSeq: 3\r\nSession: 77;timeout=9\r\n\r\n";
    for (size_t a = 1; a < answer.size(); ++a) {
        // Starting b at a includes an empty second read, which must not disturb the search. Both
        // cuts lie before the last byte, so the first two calls can never see the complete blank
        // line.
        for (size_t b = a; b < answer.size(); ++b) {
            Fixture f;
            Bytes buffer = Text(answer.substr(0, a));
            EXPECT_EQ(RunRtspFraming(buffer, f.state), kRtspReadIncomplete);
            const Bytes second = Text(answer.substr(a, b - a));
            buffer.insert(buffer.end(), second.begin(), second.end());
            EXPECT_EQ(RunRtspFraming(buffer, f.state), kRtspReadIncomplete);
            const Bytes rest = Text(answer.substr(b));
            buffer.insert(buffer.end(), rest.begin(), rest.end());
            ASSERT_EQ(RunRtspFraming(buffer, f.state), kRtspReadHandled) << a << " " << b;
            ASSERT_TRUE(buffer.empty()) << a << " " << b;
            ASSERT_EQ(f.calls.size(), 1u) << a << " " << b;
            EXPECT_EQ(f.state.sessionLine, "Session: 77");
        }
    }

    // A client that drops what it received (a new connection) says so: the
    // next answer's head is searched from its start again.
    Fixture f;
    Bytes partial = Text("RTSP/1.0 200 OK\r\nCSeq: 3\r\nX-Padding: " + std::string(30, 'a'));
    EXPECT_EQ(RunRtspFraming(partial, f.state), kRtspReadIncomplete);
    // Without this call the search would resume near the end of the old 67 bytes and miss the
    // blank line of the new answer, whose head is just 28 bytes long.
    f.state.ForgetReceived();
    Bytes fresh = Text("RTSP/1.0 200 OK\r\nCSeq: 3\r\n\r\n");
    const Bytes frame = Interleaved(0, Packet(1, true, kStap));
    fresh.insert(fresh.end(), frame.begin(), frame.end());
    // The new buffer is longer than the old one, so its length alone does not give away that it
    // holds a different answer.
    ASSERT_GT(fresh.size(), partial.size());
    EXPECT_EQ(RunRtspFraming(fresh, f.state), kRtspReadHandled);
    EXPECT_TRUE(fresh.empty());
    EXPECT_EQ(f.calls.size(), 1u);
    EXPECT_EQ(f.owner.frames.size(), 1u);
}

// While an answer waits for its body, later reads do not go back over its
// head: with the head's page made unreadable in between, a read that
// searched it again would fault.
TEST(RtspFraming, AnAnswerWaitingForItsBodyIsNotReadAgainFromItsHead)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const std::string body(2 * page, 'b');
    const std::string head = "RTSP/1.0 200 OK\r\nCSeq: 3\r\nContent-Length: " + std::to_string(body.size())
                             + "\r\n\r\n";
    // The answer starts four bytes before a page boundary: the page after
    // holds the rest of its head and the body's first bytes.
    const size_t total = head.size() + body.size();
    // Enough whole pages for the answer, rounded up, and two more: one in front, whose last four
    // bytes hold the start of the answer, and one to spare at the end.
    const size_t mapped = (2 + (total + page - 1) / page) * page;
    void *base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(base, MAP_FAILED);
    uint8_t *headPage = static_cast<uint8_t *>(base) + page;
    uint8_t *data = headPage - 4;
    std::memcpy(data, head.data(), head.size());
    std::memcpy(data + head.size(), body.data(), body.size());

    Fixture f;
    size_t consumed = 0;
    // The first call sees the whole head and 10 bytes of the body, so the length of the answer is
    // known before the page is locked.
    ASSERT_EQ(RunRtspFraming(data, head.size() + 10, f.state, &consumed), kRtspReadIncomplete);
    // The first four bytes of the answer lie in the page before and stay readable; the rest of the
    // head and the start of the body do not.
    ASSERT_EQ(mprotect(headPage, page, PROT_NONE), 0);
    // The same data pointer is passed with growing lengths, as if half a page more had arrived
    // each time. The length stays below total, so each call has to ask for more.
    for (size_t length = page; length < total; length += page / 2)
        EXPECT_EQ(RunRtspFraming(data, length, f.state, &consumed), kRtspReadIncomplete) << length;
    // The complete body is copied out in the next call, and its first bytes lie in the locked
    // page, so access has to be given back first.
    ASSERT_EQ(mprotect(headPage, page, PROT_READ | PROT_WRITE), 0);
    EXPECT_EQ(RunRtspFraming(data, total, f.state, &consumed), kRtspReadHandled);
    EXPECT_EQ(consumed, total);
    ASSERT_EQ(f.calls.size(), 1u);
    EXPECT_EQ(std::string(f.state.body.begin(), f.state.body.end() - 1), body);
    munmap(base, mapped);
}

TEST(RtspFraming, ChallengesAndRejectedAnswers)
{
    {
        // A 401 with a body: the body is waited for, not left as garbage.
        Fixture f;
        // Two challenges are offered with Basic first; Digest is the one chosen, so the order of
        // the lines does not decide.
        const std::string a = "RTSP/1.0 401 Unauthorized\r\nCSeq: 3\r\n"
                              "WWW-Authenticate: Basic realm=\"cam\"\r\n"
                              "WWW-Authenticate: Digest realm=\"cam\", nonce=\"abc123\", qop=\"auth\", "
                              "opaque=\"op\"\r\nContent-Length: 5\r\n\r\nhello";
        // Two of the five body bytes are held back, so the answer is incomplete although its head
        // and challenges are all there.
        Bytes buffer = Text(a.substr(0, a.size() - 2));
        EXPECT_EQ(RunRtspFraming(buffer, f.state), kRtspReadIncomplete);
        EXPECT_TRUE(f.calls.empty());
        // The buffer is refilled with the same answer in full, which equals the missing two bytes
        // being appended, so the remembered search position still fits.
        buffer = Text(a);
        EXPECT_EQ(RunRtspFraming(buffer, f.state), kRtspReadChallenge);
        EXPECT_TRUE(buffer.empty());
        EXPECT_EQ(f.state.scheme, "Digest");
        EXPECT_TRUE(f.state.digest);
        EXPECT_EQ(f.state.realm, "cam");
        EXPECT_EQ(f.state.nonce, "abc123");
        EXPECT_EQ(f.state.qop, "auth");
        EXPECT_EQ(f.state.opaque, "op");
        ASSERT_EQ(f.calls.size(), 1u);
        EXPECT_EQ(f.calls[0].second, kRtspReadChallenge);
    }
    {
        Fixture f;
        Bytes buffer = Text("RTSP/1.0 401 Unauthorized\r\nCSeq: 3\r\nWWW-Authenticate: Basic realm=\"x\"\r\n\r\n");
        EXPECT_EQ(RunRtspFraming(buffer, f.state), kRtspReadChallenge);
        EXPECT_EQ(f.state.scheme, "Basic");
        EXPECT_FALSE(f.state.digest);
    }
    struct Case { const char *what; std::string answer; };
    const Case rejected[] = {
        {"stale CSeq", "RTSP/1.0 200 OK\r\nCSeq: 2\r\n\r\n"},
        {"status 454", "RTSP/1.0 454 Session Not Found\r\nCSeq: 3\r\nContent-Length: 2\r\n\r\nxy"},
    };
    // Both answers are taken out of the buffer, the second with its 2-byte body, but neither
    // reaches dispatch. Bytes left behind would be read as the start of the next message.
    for (const Case &c : rejected) {
        Fixture f;
        Bytes buffer = Text(c.answer);
        EXPECT_EQ(RunRtspFraming(buffer, f.state), kRtspReadRejected) << c.what;
        EXPECT_TRUE(buffer.empty()) << c.what;
        EXPECT_TRUE(f.calls.empty()) << c.what;
    }
}

TEST(RtspFraming, TunnelAnswersGarbageAndLimits)
{
    {
        Fixture f;
        // The tunnel's HTTP answer carries no CSeq; it is reported with the step set here, -1.
        f.state.step = -1;
        Bytes buffer = Text("HTTP/1.0 200 OK\r\nContent-Type: application/x-rtsp-tunnelled\r\n\r\n");
        EXPECT_EQ(RunRtspFraming(buffer, f.state), kRtspReadHandled);
        EXPECT_TRUE(buffer.empty());
        ASSERT_EQ(f.calls.size(), 1u);
        EXPECT_EQ(f.calls[0], std::make_pair(-1, 0));
        // A refused tunnel empties the whole buffer, including the bytes after the head.
        buffer = Text("HTTP/1.0 403 Forbidden\r\n\r\nmore");
        EXPECT_EQ(RunRtspFraming(buffer, f.state), kRtspReadTunnelRefused);
        EXPECT_TRUE(buffer.empty());
    }
    {
        Fixture f;
        // 1024 bytes that start no known message are still kept. With one more the limit is
        // passed: they are skipped, and the frame behind them is found and delivered.
        Bytes garbage(1024, 'x');
        EXPECT_EQ(RunRtspFraming(garbage, f.state), kRtspReadHandled);
        EXPECT_EQ(garbage.size(), 1024u);
        garbage.push_back('x');
        Bytes frame = Interleaved(0, Packet(1, true, kStap));
        garbage.insert(garbage.end(), frame.begin(), frame.end());
        RunRtspFraming(garbage, f.state);
        EXPECT_TRUE(garbage.empty());
        EXPECT_EQ(f.owner.frames.size(), 1u);
    }
    {
        Fixture f;
        // The head never ends in a blank line, and at more than 5000 bytes it is given up instead
        // of waiting for the rest.
        Bytes endless = Text("RTSP/1.0 200 OK\r\n" + std::string(5000, 'a'));
        EXPECT_EQ(RunRtspFraming(endless, f.state), kRtspReadUnusable);
        EXPECT_TRUE(endless.empty());
        // A body length this large is refused as soon as the head is read, without waiting for any
        // of the body.
        Bytes huge = Text("RTSP/1.0 200 OK\r\nCSeq: 3\r\nContent-Length: 999999999\r\n\r\n");
        EXPECT_EQ(RunRtspFraming(huge, f.state), kRtspReadUnusable);
    }
}

// The live client keeps several requests in flight: each answer goes to the
// step of the request whose CSeq it carries, and a SETUP answer's Transport
// belongs to that SETUP's media wherever the CSeq line stands.
TEST(RtspFraming, AnswersMatchedToRequestsInFlight)
{
    Fixture f("m=video 0 RTP/AVP 96\na=control:rtsp://cam/t1\nm=audio 0 RTP/AVP 0\na=control:rtsp://cam/t2\n");
    f.owner.sdp.GetMedia(0)->setupSeq = 4;
    f.owner.sdp.GetMedia(1)->setupSeq = 5;
    // Maps CSeq to step: requests 4 and 5 are the SETUPs of the two media and share step 2, while
    // 6 belongs to step 5.
    const std::map<int, int> pending = {{4, 2}, {5, 2}, {6, 5}};
    // Returning false marks a CSeq as unknown, and the answer that carries it is then not
    // dispatched.
    f.state.stepOf = [&pending](int cseq, int *step) {
        const auto it = pending.find(cseq);
        if (it == pending.end())
            return false;
        *step = it->second;
        return true;
    };
    // The CSeq is noted inside the callback, because answerCSeq changes with each further answer
    // in the buffer.
    std::vector<int> cseqs;
    f.state.dispatch = [&](int step, int result) {
        f.calls.emplace_back(step, result);
        cseqs.push_back(f.state.answerCSeq);
    };
    // Five answers in one read, not in the order of the requests. In the second one Transport
    // stands before CSeq, so the media it belongs to is known only once the following line has
    // been read.
    Bytes buffer = Text("RTSP/1.0 200 OK\r\nCSeq: 6\r\n\r\n"
                        "RTSP/1.0 200 OK\r\nTransport: RTP/AVP/TCP;interleaved=2-300;ssrc=BEEF\r\nCSeq: 5\r\n\r\n"
                        "RTSP/1.0 200 OK\r\nCSeq: 9\r\n\r\n"
                        "RTSP/1.0 401 Unauthorized\r\nCSeq: 4\r\n\r\n"
                        "RTSP/1.0 401 Unauthorized\r\nCSeq: 4\r\nWWW-Authenticate:Basic realm=\"a\"\r\n"
                        "WWW-Authenticate: Digest realm=\"a\", nonce=\"n\"\r\nWWW-Authenticate: NTLM\r\n\r\n");
    // A single call works through all five answers and returns the result of the challenge at the
    // end.
    EXPECT_EQ(RunRtspFraming(buffer, f.state), kRtspReadChallenge);
    EXPECT_TRUE(buffer.empty());
    // The unknown CSeq 9 and the 401 without a challenge go nowhere.
    ASSERT_EQ(f.calls.size(), 3u);
    EXPECT_EQ(f.calls[0], std::make_pair(5, 0));
    EXPECT_EQ(f.calls[1], std::make_pair(2, 0));
    EXPECT_EQ(f.calls[2], std::make_pair(2, int(kRtspReadChallenge)));
    EXPECT_EQ(cseqs, (std::vector<int>{6, 5, 4}));
    const CSdpMedia *audio = f.owner.sdp.GetMedia(1);
    EXPECT_EQ(audio->channel1, 2);
    // The upper channel was given as 300, which does not fit the one-byte channel field of an
    // interleaved frame.
    EXPECT_EQ(audio->channel2, -1);  // not a channel
    EXPECT_EQ(audio->ssrc, 0xBEEFu);
    EXPECT_EQ(f.owner.sdp.GetMedia(0)->ssrc, 0u);
    // Basic is accepted without a space after the colon, and the challenges keep the order in
    // which they came; the NTLM line is left out.
    EXPECT_EQ(f.state.challenges,
              (std::vector<std::string>{"Basic realm=\"a\"", "Digest realm=\"a\", nonce=\"n\""}));
    EXPECT_TRUE(f.state.body.empty());
}

// A length that is not a plain number leaves the answer's end unknown: the
// connection is unusable, and nothing is taken as a body or dispatched.
TEST(RtspFraming, ContentLengthMustBeAPlainNumber)
{
    // Signs, trailing letters, a hex prefix, inner spaces and a value too large for 64 bits are
    // all refused. None may be read up to its first bad character, as 5x would then pass for 5.
    const char *bad[] = {"-5", "+5", "5x", "0x10", "", "5 5", "99999999999999999999"};
    for (const char *value : bad) {
        Fixture f;
        Bytes buffer = Text(std::string("RTSP/1.0 200 OK\r\nCSeq: 3\r\nContent-Length: ") + value
                            + "\r\n\r\nhello world");
        EXPECT_EQ(RunRtspFraming(buffer, f.state), kRtspReadUnusable) << value;
        EXPECT_TRUE(f.calls.empty()) << value;
        EXPECT_TRUE(f.state.body.empty()) << value;
    }
    Fixture f;
    // Blanks around the number are allowed, here a tab in front and a space behind.
    Bytes buffer = Text("RTSP/1.0 200 OK\r\nCSeq: 3\r\nContent-Length:\t5 \r\n\r\nhello");
    EXPECT_EQ(RunRtspFraming(buffer, f.state), kRtspReadHandled);
    EXPECT_EQ(std::string(f.state.body.begin(), f.state.body.end() - 1), "hello");
}

// The plug-in's diagnostics go through its logging categories: with the
// program's default rules nothing of a session's routine (SDP lines, RTCP)
// is printed; turned on, every line names its category.
TEST(RtspFraming, DiagnosticsGoThroughLoggingCategories)
{
    const char sdp[] = "m=video 0 RTP/AVP 96\na=rtpmap:96 H264/90000\n"
                       "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=Z0LADdkBQfsBEAAAAwAQAAADAyDxQqSA,aMuDyyA=\n"
                       "a=x-unknown:1\n";
    // The fixture is built inside the lambda, so the lines logged while the SDP is parsed fall
    // into the capture that is active at the time.
    auto session = [&] {
        Fixture f(sdp);
        Bytes buffer = Interleaved(1, {0x80, 0xC8, 0, 0});
        RunRtspFraming(buffer, f.state);
    };
    {
        // The block ends this capture before the next one starts, so the two do not overlap.
        orvtest::LogCapture quiet;
        session();
        EXPECT_TRUE(quiet.messages().isEmpty()) << quiet.messages().value(0).text.toStdString();
    }
    // The rule turns on debug output for all categories, so a line logged without a category of
    // its own would show up under Qt's default one and break the comparison below.
    orvtest::LogCapture all(QStringLiteral("*.debug=true"));
    session();
    QStringList categories;
    for (const auto &m : all.messages())
        categories << m.category;
    // After duplicates are removed the list is the set of categories used, so the check fails both
    // on a foreign category and when nothing was logged.
    categories.removeDuplicates();
    categories.sort();
    EXPECT_EQ(categories, (QStringList{"orv.rtp"}));
}
