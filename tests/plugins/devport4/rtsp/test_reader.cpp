// What Devport4's client makes of an address, and of the bytes that arrive
// on its connection: the reader during the set-up and while streaming, and
// the RTP dispatch by the description's codec kind.
#include <devport4/rtsp/crtsp4.h>
#include <devport4/rtsp/rtp4dispatch.h>
#include <devport4/rtsp/rtsp4reader.h>
#include <rtp_test_util.h>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cstring>
#include <string>
#include <vector>

using namespace devport4;

using namespace rtptest;

namespace {

Bytes Text(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

// Builds one RTSP interleaved frame: a dollar sign, the channel, the length as two bytes with the
// high one first, then the packet. A 300-byte packet gets 0x01 0x2C. The length has 16 bits, so a
// packet must stay below 65536 bytes.
Bytes Interleaved(uint8_t channel, const Bytes &packet)
{
    Bytes out = {'$', channel, static_cast<uint8_t>(packet.size() >> 8), static_cast<uint8_t>(packet.size())};
    out.insert(out.end(), packet.begin(), packet.end());
    return out;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A baseline SPS, PPS and IDR slice as one STAP-A: a whole key frame.
const Bytes kKeyFrame = {0x18, 0x00, 0x18, 0x67, 0x42, 0xC0, 0x0D, 0xD9, 0x01, 0x41, 0xFB, 0x01, 0x10, 0x00,
                         0x00, 0x03, 0x00, 0x10, 0x00, 0x00, 0x03, 0x03, 0x20, 0xF1, 0x42, 0xA4, 0x80,
                         0x00, 0x05, 0x68, 0xCB, 0x83, 0xCB, 0x20, 0x00, 0x06, 0x65, 0x88, 0x84, 0x00, 0x33, 0xFF};

// The payload types 96, 0, 107 and 98 differ on purpose: a packet finds its media by that number,
// which is how the tests below reach the metadata (107) and the H.265 (98) handling.
const char kSdp[] = "m=video 0 RTP/AVP 96\na=rtpmap:96 H264/90000\na=control:rtsp://cam/t0\n"
                    "m=audio 0 RTP/AVP 0\na=rtpmap:0 PCMU/8000\na=control:rtsp://cam/t1\n"
                    "m=application 0 RTP/AVP 107\na=rtpmap:107 vnd.onvif.metadata/90000\na=control:rtsp://cam/t2\n"
                    "m=video 0 RTP/AVP 98\na=rtpmap:98 H265/90000\na=control:rtsp://cam/t3\n";

// The client's receive road without its socket: reader, dispatch, the
// RTP library's depacketiser and the records that come out.
struct Road {
    // The callbacks capture this, so a Road must stay where it was built and must not be copied or
    // moved.
    Road()
        : owner(kSdp),
          dispatcher(&owner.sdp, &owner.depacketizer, [this] { return running; },
                     [this](_PDISTREAMDATA *r) {
                         metadata.emplace_back(reinterpret_cast<const char *>(r->data), size_t(r->dataLength));
                         kinds.push_back(r->mediaType);
                     }),
          reader(&owner.sdp, [this](const uint8_t *p, int n) {
              // Counted before the dispatcher judges the packet, so a packet it rejects still
              // shows up here while no frame comes out.
              ++rtpPackets;
              return dispatcher.Input(p, n);
          })
    {
    }
    bool Stream(const Bytes &b) { return reader.TakeStream(b.data(), b.size()); }

    // Declared ahead of the dispatcher and the reader, which hold pointers into it: members are
    // built in this order and destroyed in reverse.
    RecordingOwner owner;
    // Read through the lambda at each query, so a test can stop the client between two packets.
    bool running = true;
    std::vector<std::string> metadata;
    std::vector<int> kinds;
    int rtpPackets = 0;
    CRtp4Dispatcher dispatcher;
    CRtsp4Reader reader;
};

} // namespace

TEST(Rtsp4Url, AddressAndPortBecomeTheRequestUrl)
{
    struct Row {
        const char *address;
        uint16_t port;
        const char *url;
        // The bare host: an IPv6 literal loses its brackets here but keeps them in the URL.
        const char *host;
        uint16_t usedPort;
    };
    const Row rows[] = {
        {"cam.local/onvif/media?profile=1&x=2", 554, "rtsp://cam.local:554/onvif/media?profile=1&x=2", "cam.local",
         554},
        {"10.0.0.7:8554/stream/", 0, "rtsp://10.0.0.7:8554/stream", "10.0.0.7", 8554},
        {"10.0.0.7:8554/stream/", 9000, "rtsp://10.0.0.7:9000/stream", "10.0.0.7", 9000},
        {"cam.local?profile=1", 0, "rtsp://cam.local:554", "cam.local", 554},  // no path: no query either
        {"rtsp://[fe80::1]:7070/live", 0, "rtsp://[fe80::1]:7070/live", "fe80::1", 7070},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.address);
        std::string url, host;
        // No row expects 0, so a port that BuildUrl leaves unset fails the comparison.
        uint16_t port = 0;
        EXPECT_TRUE(CRTSP4::BuildUrl(r.address, r.port, &url, &host, &port));
        EXPECT_EQ(url, r.url);
        EXPECT_EQ(host, r.host);
        EXPECT_EQ(port, r.usedPort);
    }
    std::string url;
    // An address without a host is refused. The host and port outputs may be left out of the call.
    EXPECT_FALSE(CRTSP4::BuildUrl(":554/path", 0, &url));
}

// The path keeps its query and loses a trailing slash; a URL without a path comes back whole.
TEST(Rtsp4Url, TheTunnelNamesThePathAndTheCookieIsFreshHex)
{
    EXPECT_EQ(CRTSP4::TunnelPath("rtsp://cam:554/onvif/media?profile=1"), "/onvif/media?profile=1");
    EXPECT_EQ(CRTSP4::TunnelPath("rtsp://cam:554/live/"), "/live");
    EXPECT_EQ(CRTSP4::TunnelPath("rtsp://cam:554"), "rtsp://cam:554");
    const QRegularExpression hex(QStringLiteral("^[0-9a-f]{23}$"));
    // The cookie is what ties a tunnel's GET and POST connections together, so two tunnels must
    // not share one.
    const std::string a = CRTSP4::MakeSessionCookie(), b = CRTSP4::MakeSessionCookie();
    EXPECT_TRUE(hex.match(QString::fromStdString(a)).hasMatch()) << a;
    EXPECT_TRUE(hex.match(QString::fromStdString(b)).hasMatch()) << b;
    EXPECT_NE(a, b);
}

// Set-up replies, fed in the pieces a read may deliver.
TEST(Rtsp4Reader, AReplyIsTakenOnlyWhenItsWholeBodyIsThere)
{
    Road road;
    const std::string body = "v=0\r\ns=cam\r\nm=video 0 RTP/AVP 96\r\n";
    const Bytes reply = Text("RTSP/1.0 200 OK\r\nCSeq: 3\r\nContent-Base: rtsp://cam/base/\r\nContent-Length: "
                             + std::to_string(body.size()) + "\r\n\r\n" + body);
    road.reader.ExpectReply(3);
    // The cuts fall inside the status line, exactly between the head and the body, and one byte
    // before the end. The second is the delicate one: the head is complete, yet the reply must
    // still count as incomplete.
    for (size_t cut : {size_t(5), reply.size() - body.size(), reply.size() - 1}) {
        SCOPED_TRACE(cut);
        // A fresh reader for each cut, so nothing buffered carries over. It needs no packet
        // callback because no interleaved frame is fed.
        CRtsp4Reader r(&road.owner.sdp, nullptr);
        r.ExpectReply(3);
        EXPECT_EQ(r.TakeReply(reply.data(), cut), CRtsp4Reader::kReplyIncomplete);
        EXPECT_TRUE(r.State().body.empty());
        EXPECT_EQ(r.TakeReply(reply.data() + cut, reply.size() - cut), CRtsp4Reader::kReplyOk);
        // The stored body is one byte longer than Content-Length, 35 for these 34 bytes. The extra
        // byte is a terminating zero, which the next check relies on when it builds a string from
        // the bare pointer.
        ASSERT_EQ(r.State().body.size(), body.size() + 1);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(r.State().body.data())), body);
        EXPECT_EQ(r.Buffered(), 0u);
    }
    // The reader writes Content-Base into the description it was given, not into its own state, so
    // it is looked up in the shared owner.
    EXPECT_EQ(road.owner.sdp.contentBase(), "rtsp://cam/base/");
}

TEST(Rtsp4Reader, SetUpRepliesTable)
{
    struct Row {
        const char *name;
        std::string bytes;
        int result;
    };
    // All rows are read with CSeq 2 expected, so an answer to 1 is an error, while the HTTP
    // answers of the tunnel pass or fail without any CSeq. The oversized body is refused on its
    // declared length, with only three bytes of it present, and the endless head is an error
    // instead of an incomplete reply.
    const Row rows[] = {
        {"ok", "RTSP/1.0 200 OK\r\nCSeq: 2\r\nSession: 77;timeout=60\r\n\r\n", CRtsp4Reader::kReplyOk},
        {"digest challenge",
         "RTSP/1.0 401 Unauthorized\r\nCSeq: 2\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n1\"\r\n\r\n",
         CRtsp4Reader::kReplyLoginRequired},
        {"basic challenge", "RTSP/1.0 401 Unauthorized\r\nCSeq: 2\r\nWWW-Authenticate: Basic realm=\"r\"\r\n\r\n",
         CRtsp4Reader::kReplyLoginRequired},
        {"401 without a challenge", "RTSP/1.0 401 Unauthorized\r\nCSeq: 2\r\n\r\n", CRtsp4Reader::kReplyError},
        {"other status", "RTSP/1.0 454 Session Not Found\r\nCSeq: 2\r\n\r\n", CRtsp4Reader::kReplyError},
        {"stale cseq", "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n", CRtsp4Reader::kReplyError},
        {"body over the bound",
         "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: " + std::to_string(kRtspMaxBodyBytes + 1) + "\r\n\r\nv=0",
         CRtsp4Reader::kReplyError},
        {"head without end", "RTSP/1.0 200 OK\r\nCSeq: 2\r\n" + std::string(5000, 'x'), CRtsp4Reader::kReplyError},
        {"tunnel ok", "HTTP/1.0 200 OK\r\nContent-Type: application/x-rtsp-tunnelled\r\n\r\n",
         CRtsp4Reader::kReplyOk},
        {"tunnel refused", "HTTP/1.0 403 Forbidden\r\n\r\n", CRtsp4Reader::kReplyError},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Road road;
        road.reader.ExpectReply(2);
        const Bytes b = Text(r.bytes);
        EXPECT_EQ(road.reader.TakeReply(b.data(), b.size()), r.result);
    }
    Road road;
    road.reader.ExpectReply(2);
    const Bytes ok = Text(rows[0].bytes);
    road.reader.TakeReply(ok.data(), ok.size());
    // The timeout parameter is cut off, and the header name stays in front of the session id.
    EXPECT_EQ(road.reader.State().sessionLine, "Session: 77");
}

// The streaming reader: media, keep-alive replies and whatever else a
// camera sends, in one buffer that stays bounded.
TEST(Rtsp4Reader, StreamingTable)
{
    const Bytes key = Interleaved(0, Packet(1, true, kKeyFrame));
    const Bytes key2 = Interleaved(0, Packet(2, true, kKeyFrame));
    Bytes rtcp = Interleaved(1, {0x80, 200, 0, 6, 0, 0, 0x12, 0x34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Only letters, so no byte can pass for the start of a frame, and long enough to span several
    // pieces in all but the last cut size.
    Bytes garbage(2000);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>('a' + i % 26);
    Bytes version1 = Packet(1, true, kKeyFrame);
    // The RTP version sits in the top two bits of the first byte: 0x80 is version 2, 0x40 is
    // version 1.
    version1[0] = 0x40;
    const Bytes keepAlive = Text("RTSP/1.0 200 OK\r\nCSeq: 9\r\nSession: 77\r\n\r\n");
    // None of the announced 300000 bytes follow, so the reader has to give up on the head alone.
    const Bytes bigBody = Text("RTSP/1.0 200 OK\r\nCSeq: 9\r\nContent-Length: 300000\r\n\r\n");

    struct Row {
        const char *name;
        Bytes bytes;
        int rtpPackets;  // reaching the dispatch
        size_t frames;   // leaving the depacketiser
        uint64_t replies;
        bool usable;
    };
    // In the version 1 row both packets reach the dispatcher and neither yields a frame, yet the
    // stream stays usable: a rejected packet does not end the connection.
    const Row rows[] = {
        {"rtcp is dropped before the dispatch", Join({rtcp, key}), 1, 1, 0, true},
        {"garbage before a $ is dropped, parsing resumes", Join({garbage, key, key2}), 2, 2, 0, true},
        {"a keep-alive reply between frames", Join({key, keepAlive, key2}), 2, 2, 1, true},
        {"rtp version 1 is dropped", Join({Interleaved(0, version1), Interleaved(2, {0x40, 0x60, 0, 1})}), 2, 0, 0,
         true},
        {"a reply body over the bound is unusable", Join({key, bigBody}), 1, 1, 0, false},
    };
    for (const Row &r : rows) {
        // Pieces of 1 and 7 bytes split frame headers and reply lines at many places; the last
        // size feeds everything at once. The outcome must not depend on the cut.
        for (size_t cut : {size_t(1), size_t(7), size_t(1000), r.bytes.size()}) {
            SCOPED_TRACE(std::string(r.name) + ", pieces of " + std::to_string(cut));
            Road road;
            bool usable = true;
            // Stream stands before the && so that pieces after a failure are still fed, while one
            // failure keeps usable false to the end.
            for (size_t at = 0; at < r.bytes.size(); at += cut)
                usable = road.Stream(Bytes(r.bytes.begin() + at, r.bytes.begin() + std::min(at + cut, r.bytes.size())))
                         && usable;
            EXPECT_EQ(usable, r.usable);
            EXPECT_EQ(road.rtpPackets, r.rtpPackets);
            EXPECT_EQ(road.owner.frames.size(), r.frames);
            EXPECT_EQ(road.reader.StreamReplies(), r.replies);
            if (r.usable)
                EXPECT_LE(road.reader.Buffered(), 4u);
        }
    }
}

TEST(Rtsp4Reader, BytesWithoutADollarNeverGrowTheBufferPastItsBound)
{
    Road road;
    const Bytes noise(CRtsp4Reader::kReadBytes, 'z');
    size_t most = 0;
    for (int i = 0; i < 64; ++i) {
        EXPECT_TRUE(road.Stream(noise));
        // The peak is taken after each read, since a buffer that grows and is later trimmed would
        // go unnoticed at the end.
        most = std::max(most, road.reader.Buffered());
    }
    EXPECT_LT(most, 1025u);
    // And a head that never ends is given up at its bound.
    Road head;
    // Unlike the noise above, this opens a reply head, so the reader has to hold the bytes and
    // wait for the blank line that never comes.
    EXPECT_TRUE(head.Stream(Text("RTSP/1.0 200 OK\r\nCSeq: 4\r\n")));
    bool usable = true;
    // Offers up to 32768 bytes and stops at the first refusal, so the buffer is then looked at
    // right after the reader gave up.
    for (int i = 0; i < 64 && usable; ++i)
        usable = head.Stream(Text(std::string(512, 'h')));
    EXPECT_FALSE(usable);
    EXPECT_EQ(head.reader.Buffered(), 0u);
}

// Metadata go out as they came, as records of kind 8 while the client
// runs; H.265 goes to the depacketiser's H.265 handler.
TEST(Rtp4Dispatch, MetadataAreDeliveredWhileRunningAndH265IsDepacketised)
{
    Road road;
    const std::string xml = "<tt:MetadataStream><tt:Event/></tt:MetadataStream>";
    const Bytes meta = Packet(5, true, Bytes(xml.begin(), xml.end()), 107);
    EXPECT_EQ(road.dispatcher.Input(meta.data(), int(meta.size())), 0);
    road.running = false;
    // A stopped client still gets 0 from Input: the packet is counted but no record goes out,
    // hence two metadata packets and one record below.
    EXPECT_EQ(road.dispatcher.Input(meta.data(), int(meta.size())), 0);
    ASSERT_EQ(road.metadata.size(), 1u);
    EXPECT_EQ(road.metadata[0], xml);
    EXPECT_EQ(road.kinds[0], CRtp4Dispatcher::kMetadataKind);
    EXPECT_EQ(road.dispatcher.MetadataPackets(), 2u);
    EXPECT_TRUE(road.owner.frames.empty());

    // VPS, SPS, PPS and an IDR slice, each a single NAL unit packet.
    const Bytes vps = {0x40, 0x01, 0x0C, 0x01, 0xFF, 0xFF, 0x01, 0x60, 0x00, 0x00, 0x03, 0x00, 0x90, 0x00,
                       0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x3C, 0x95, 0x98, 0x09};
    const Bytes sps = {0x42, 0x01, 0x01, 0x01, 0x60, 0x00, 0x00, 0x03, 0x00, 0x90, 0x00, 0x00, 0x03, 0x00, 0x00,
                       0x03, 0x00, 0x3C, 0xA0, 0x0A, 0x08, 0x0F, 0x16, 0x59, 0x59, 0xA4, 0x93, 0x2B, 0xC0, 0x5A,
                       0x02, 0x00, 0x00, 0x03, 0x00, 0x02, 0x00, 0x00, 0x03, 0x00, 0x32, 0x10};
    const Bytes pps = {0x44, 0x01, 0xC1, 0x72, 0xB4, 0x62, 0x40};
    const Bytes idr = {0x26, 0x01, 0xAF, 0x06, 0xB8, 0x20};
    uint16_t seq = 10;
    // The units go out under consecutive sequence numbers with one shared last argument, 9000.
    // Comparing addresses makes the flag true for the IDR slice alone, the unit that completes the
    // frame.
    for (const Bytes *unit : {&vps, &sps, &pps, &idr}) {
        const Bytes p = Packet(seq++, unit == &idr, *unit, 98, 9000);
        EXPECT_EQ(road.dispatcher.Input(p.data(), int(p.size())), 0);
    }
    // Has to be an ASSERT, because calling back() on an empty vector is undefined.
    ASSERT_FALSE(road.owner.frames.empty());
    EXPECT_EQ(road.owner.frames.back().video.codec, kRtpVideoH265);
    EXPECT_EQ(road.owner.frames.back().mediaKind, kRtpMediaVideo);

    // Not RTP version 2, or shorter than a header: dropped and counted.
    Bytes v1 = Packet(20, true, kKeyFrame);
    v1[0] = 0x40;
    // Version 2, but two bytes are less than the 12 of a fixed RTP header.
    const Bytes shortOne = {0x80, 0x60};
    const size_t before = road.owner.frames.size();
    EXPECT_EQ(road.dispatcher.Input(v1.data(), int(v1.size())), -1);
    EXPECT_EQ(road.dispatcher.Input(shortOne.data(), int(shortOne.size())), -1);
    // Exactly these two: the metadata packet withheld while the client was stopped does not count
    // as dropped.
    EXPECT_EQ(road.dispatcher.Dropped(), 2u);
    EXPECT_EQ(road.owner.frames.size(), before);
}
