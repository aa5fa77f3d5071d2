/*
 * Feeds small SDP texts to CSdpSession and checks what the parser stored. Text goes in through the
 * constructor or through Parse, and each m= line becomes one media entry, read back by index or
 * found by payload type, control URL or setup number. Where a content base matters, it is set
 * before Parse, and the stored control is then already resolved. The parameter set tests rely on
 * slot 0 holding the joined data and the later slots the single sets.
 */
#include <rtp/sdp.h>

#include <gtest/gtest.h>

TEST(Sdp, MediaLinesCodecsAndInterleavedBases)
{
    CSdpSession s("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=Stream\r\nc=IN IP4 0.0.0.0/16/2\r\nt=5 9\r\n"
                  "a=control:rtsp://cam/live\r\ni=current:2026-12-16 10:00:00\r\na=tool:cam-1\r\n"
                  "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:track1\r\n"
                  "m=audio 5000/2 RTP/AVP 0\r\na=sendonly\r\na=x-extra\r\n"
                  "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 L16/16000/2\r\n"
                  "m=video 0 RTP/AVP 98\r\na=rtpmap:98 h264/90000\r\n");
    ASSERT_EQ(s.GetMediaCount(), 4);
    const CSdpMedia *v = s.GetMedia(0);
    EXPECT_EQ(v->mediaType, "video");
    EXPECT_EQ(v->mediaKind, 0);
    EXPECT_EQ(v->codec, kSdpCodecH264);
    EXPECT_EQ(v->clockRate, 90000);
    EXPECT_EQ(v->port, 0);
    EXPECT_EQ(v->portCount, 1);
    EXPECT_EQ(v->payloadTypes, std::vector<uint16_t>{96});
    EXPECT_EQ(v->interleavedBase, 0);
    EXPECT_EQ(v->address, "0.0.0.0");
    const CSdpMedia *a = s.GetMedia(1);
    // Each media takes two interleaved channels, so index 1 starts at 1 * 2 = 2.
    EXPECT_EQ(a->interleavedBase, 2);
    // No rtpmap here: codec and clock rate follow from static payload type 0 alone.
    EXPECT_EQ(a->codec, kSdpCodecPcmu);
    EXPECT_EQ(a->audioFigure, 16);
    EXPECT_EQ(a->clockRate, 8000);
    EXPECT_EQ(a->port, 5000);
    EXPECT_EQ(a->portCount, 2);
    EXPECT_TRUE(a->sendOnly);
    EXPECT_EQ(a->otherAttributes, std::vector<std::string>{"x-extra"});
    EXPECT_EQ(s.GetMedia(2)->codec, kSdpCodecLinearPcm);
    EXPECT_EQ(s.GetMedia(2)->audioFigure, 16);
    EXPECT_EQ(s.GetMedia(2)->clockRate, 16000);
    // The encoding name is matched by case: h264 stays unknown while H264 above is recognised.
    EXPECT_EQ(s.GetMedia(3)->codec, kSdpCodecUnknown);
    EXPECT_EQ(s.FindMediaByPayloadType(0), a);
    EXPECT_EQ(s.FindMediaByPayloadType(99), nullptr);
    EXPECT_EQ(s.info()->name, "Stream");
    EXPECT_EQ(s.info()->ttl, 16);
    EXPECT_EQ(s.info()->addressCount, 2);
    EXPECT_EQ(s.startTime(), 5u);
    EXPECT_EQ(s.stopTime(), 9u);
    EXPECT_EQ(s.tool(), "cam-1");
    // The value has colons of its own, so only the one after "current" separates.
    EXPECT_EQ(s.currentTime(), "2026-12-16 10:00:00");
    EXPECT_EQ(s.GetMedia(4), nullptr);
    EXPECT_EQ(s.GetMedia(-1), nullptr);
}

TEST(Sdp, ControlUrlsResolve)
{
    struct Case { const char *base; const char *session; const char *media; const char *expected; };
    // A relative control is joined with exactly one slash, whether or not the base ends in one.
    // Absolute URLs (scheme in either case), "/abs" and "1" stay as they are. With no content
    // base, the session's control serves as the base.
    const Case cases[] = {
        {"rtsp://cam/live/", "", "track1", "rtsp://cam/live/track1"},
        {"rtsp://cam/live", "", "track1", "rtsp://cam/live/track1"},
        {"", "", "track1", "track1"},
        {"rtsp://cam/", "", "RTSP://other/x", "RTSP://other/x"},
        {"rtsp://cam/", "", "/abs", "/abs"},
        {"rtsp://cam/", "", "1", "1"},
        {"", "rtsp://cam/s", "*", "rtsp://cam/s/*"},
        {"", "rtsp://cam/s/", "*", "rtsp://cam/s/*"},
        {"", "*", "*", "/*"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.media);
        CSdpSession s;
        s.SetContentBase(c.base);
        std::string text = std::string("v=0\na=control:") + c.session + "\nm=video 0 RTP/AVP 96\na=control:"
            + c.media + "\n";
        s.Parse(text.c_str());
        ASSERT_EQ(s.GetMediaCount(), 1);
        EXPECT_EQ(s.GetMedia(0)->control, c.expected);
        // Lookup goes by the resolved control, not by the text in the SDP.
        EXPECT_EQ(s.FindMediaByControl(c.expected), s.GetMedia(0));
    }
}

TEST(Sdp, H264ParameterSetListsAreDecodedWhole)
{
    // SPS, PPS and a second PPS: every set is kept.
    CSdpSession s("m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                  "a=fmtp:96 packetization-mode=1;profile-level-id=42e01f;"
                  "sprop-parameter-sets=Z0LgH9oFB+hAAAADAEAAAAwjxgyg,aM48gA==,aM4BgA==\r\n");
    const CSdpMedia *m = s.GetMedia(0);
    // The explicit length is needed: the literal starts with a NUL, so without it the string would
    // be empty.
    const std::string sc("\0\0\0\1", 4);
    ASSERT_EQ(m->parameterSets[1].substr(0, 5), sc + "\x67");
    ASSERT_EQ(m->parameterSets[2], sc + std::string("\x68\xce\x3c\x80", 4));
    // Slot 2 keeps only the first PPS; the second one appears only in the joined slot 0, behind
    // its own start code.
    EXPECT_EQ(m->parameterSets[0], m->parameterSets[1] + m->parameterSets[2] + sc
                                       + std::string("\x68\xce\x01\x80", 4));

    // The list must end at the semicolon, though the base64 padding before it also contains "=".
    CSdpSession two("m=video 0 RTP/AVP 96\na=rtpmap:96 H264/90000\n"
                    "a=fmtp:96 sprop-parameter-sets=Z0LgH9oFB+hAAAADAEAAAAwjxgyg,aM48gA==;x=1\n");
    EXPECT_EQ(two.GetMedia(0)->parameterSets[0],
              two.GetMedia(0)->parameterSets[1] + two.GetMedia(0)->parameterSets[2]);
    CSdpSession broken("m=video 0 RTP/AVP 96\na=rtpmap:96 H264/90000\n"
                       "a=fmtp:96 sprop-parameter-sets=!!!,aM48gA==\n");
    // The undecodable entry leaves nothing behind, not even a start code, and the valid one after
    // it is still kept.
    EXPECT_EQ(broken.GetMedia(0)->parameterSets[0], sc + std::string("\x68\xce\x3c\x80", 4));
}

TEST(Sdp, H265AndAacParameters)
{
    CSdpSession s("m=video 0 RTP/AVP 96\r\na=rtpmap:96 H265/90000\r\n"
                  "a=fmtp:96 sprop-vps=AAAAAUAB; sprop-sps=QgE=; sprop-pps=RAE=; sprop-max-don-diff=2; "
                  "sprop-depack-buf-nalus=3\r\n"
                  "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 mpeg4-generic/44100/2\r\n"
                  "a=fmtp:97 streamtype=5; mode=AAC-hbr; config=1210; SizeLength=13; IndexLength=3; "
                  "IndexDeltaLength=3; bitrate=64000\r\n");
    const CSdpMedia *v = s.GetMedia(0);
    const std::string sc("\0\0\0\1", 4);
    EXPECT_EQ(v->parameterSets[1], sc + "\x40\x01"); // already had a start code
    EXPECT_EQ(v->parameterSets[2], sc + "\x42\x01");
    EXPECT_EQ(v->parameterSets[3], sc + "\x44\x01");
    EXPECT_EQ(v->parameterSets[0], v->parameterSets[1] + v->parameterSets[2] + v->parameterSets[3]);
    EXPECT_TRUE(v->donPresent);
    EXPECT_EQ(v->depackBufNalus, 3);
    const CSdpMedia *a = s.GetMedia(1);
    EXPECT_EQ(a->codec, kSdpCodecAac);
    EXPECT_EQ(a->aacMode, "AAC-hbr");
    // config=1210 is 00010 0100 0010 000 in bits: object type 2, rate index 4 (44100 Hz), 2
    // channels.
    EXPECT_EQ(a->aacObjectType, 2);
    EXPECT_EQ(a->aacSampleRate, 44100);
    EXPECT_EQ(a->aacChannels, 2);
    // For AAC, slot 0 is the raw config bytes without a start code.
    EXPECT_EQ(a->parameterSets[0], std::string("\x12\x10", 2));
    EXPECT_EQ(a->sizeLength, 13);
    EXPECT_EQ(a->indexLength, 3);
    EXPECT_EQ(a->indexDeltaLength, 3);
    // Here the figure comes from the bitrate parameter, unlike the 16 of the PCM entries in the
    // first test.
    EXPECT_EQ(a->audioFigure, 64000);
}

TEST(Sdp, LineEndsAndReparse)
{
    const char *lf = "v=0\nm=video 0 RTP/AVP 26\na=control:t\n";
    const char *crlf = "v=0\r\nm=video 0 RTP/AVP 26\r\na=control:t\r\n";
    CSdpSession a(lf), b(crlf);
    EXPECT_EQ(a.GetMedia(0)->control, b.GetMedia(0)->control);
    EXPECT_EQ(a.GetMedia(0)->codec, kSdpCodecJpeg);

    CSdpSession s;
    s.SetContentBase("rtsp://cam/");
    s.Parse(lf);
    // A second Parse replaces the media list but keeps the content base, so payload type 26 is no
    // longer found.
    s.Parse("m=audio 0 RTP/AVP 8\nm=audio 0 RTP/AVP 0\n");
    EXPECT_EQ(s.contentBase(), "rtsp://cam/");
    ASSERT_EQ(s.GetMediaCount(), 2);
    EXPECT_EQ(s.FindMediaByPayloadType(26), nullptr);
    EXPECT_EQ(s.GetMedia(0)->codec, kSdpCodecPcma);
    // The caller writes the setup number through the returned pointer, and the lookup then sees
    // it.
    s.GetMedia(1)->setupSeq = 4;
    EXPECT_EQ(s.FindMediaBySetupSeq(4), s.GetMedia(1));
}
