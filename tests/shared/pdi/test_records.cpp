#include <pdi/pdirecords.h>

#include <gtest/gtest.h>

#include <vector>

TEST(PDIRecords, ConstructorsSetOwnSizeAndDefaults)
{
    _PDISTREAMDATA stream;
    EXPECT_EQ(stream.size, int(sizeof(_PDISTREAMDATA)));
    EXPECT_EQ(stream.channel, -1);
    EXPECT_EQ(stream.mediaHeader, nullptr);
    EXPECT_EQ(stream.captureTime, 0);
    EXPECT_EQ(stream.localTime, 0);
    EXPECT_EQ(stream.ownsBuffer, 1);

    _PDIEVENTDATA event;
    EXPECT_EQ(event.subKind, -1);
    EXPECT_EQ(event.channel, -1);
    _PDIDECODEDATA decoded;
    EXPECT_EQ(decoded.cspType, 4);
    _PDIDATAVIDEO video;
    EXPECT_EQ(video.display, 1);
    EXPECT_EQ(video.reserved1, 1);
    _PDINOTIFYMSG msg;
    for (std::uint8_t flag : msg.flags)
        EXPECT_EQ(flag, 0);
    _PDIMSGSTREAMPARAM param;
    EXPECT_EQ(param.channel, -1);

    _PDIPTZPANTILT pantilt;
    _PDIPTZPRESET preset;
    _PDIPTZTOUR tour;
    _PDIPTZAUX aux;
    const _PDIPTZBASE *heads[] = {reinterpret_cast<_PDIPTZBASE *>(&pantilt),
                                  reinterpret_cast<_PDIPTZBASE *>(&preset),
                                  reinterpret_cast<_PDIPTZBASE *>(&tour),
                                  reinterpret_cast<_PDIPTZBASE *>(&aux)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(heads[i]->ptzKind, i + 1);
        EXPECT_EQ(heads[i]->channel, -1);
        EXPECT_EQ(heads[i]->result, 0);
    }
    _PDITRIGGERBASE trigger;
    EXPECT_EQ(trigger.size, int(sizeof(_PDITRIGGERBASE)));
}

// A shorter record copied into a longer one fills only its own bytes and
// leaves its size there; a longer one fills a shorter one completely and
// never claims more bytes than the shorter one has.
TEST(PDIRecords, CopyToTakesTheSmallerSize)
{
    _PDINOTIFYMSG msg;
    msg.code = 7;
    msg.value = 9;
    _PDISTREAMDATA stream;
    stream.captureTime = 1234;
    stream.ownsBuffer = 0;
    PDICopyTo(&msg, &stream);
    EXPECT_EQ(stream.size, int(sizeof(_PDINOTIFYMSG)));
    EXPECT_EQ(stream.streamId, 7);          // the bytes of msg.code
    EXPECT_EQ(stream.captureTime, 1234);    // beyond the copied bytes: unchanged
    EXPECT_EQ(stream.ownsBuffer, 0);

    _PDISTREAMDATA big;
    big.channel = 3;
    _PDIPTZBASE small;
    EXPECT_EQ(PDICopyTo(&big, &small), &small);
    EXPECT_EQ(small.size, int(sizeof(_PDIPTZBASE)));
    EXPECT_EQ(small.result, 3);             // channel sits where result does

    _PDITRIGGERBASE negative;
    negative.size = -5;
    negative.triggerNumber = 11;
    _PDITRIGGERBASE target;
    PDICopyTo(&negative, &target);
    EXPECT_EQ(target.size, int(sizeof(_PDITRIGGERBASE)));
    EXPECT_EQ(target.triggerNumber, 0);
}

// What a plug-in does with a record from an older, shorter or a newer,
// longer host: read the bytes both know, default the rest.
TEST(PDIRecords, ReadRecordKeepsDefaultsBeyondTheSendersSize)
{
    _PDIPTZPANTILT sent;
    sent.direction = 5;
    sent.panSpeed = 3;
    sent.tiltSpeed = 4;
    sent.size = offsetof(_PDIPTZPANTILT, panSpeed);  // an older sender
    _PDIPTZPANTILT got;
    ASSERT_TRUE(PDIReadRecord(&sent, &got));
    EXPECT_EQ(got.size, int(sizeof(_PDIPTZPANTILT)));
    EXPECT_EQ(got.direction, 5);
    EXPECT_EQ(got.panSpeed, 0);
    EXPECT_EQ(got.tiltSpeed, 0);
    EXPECT_FALSE(PDIHasFullRecord<_PDIPTZPANTILT>(&sent));
    EXPECT_TRUE(PDIHasFullRecord<_PDIPTZBASE>(&sent));

    std::vector<unsigned char> longer(sizeof(_PDIPTZPRESET) + 16, 0xAB);
    _PDIPTZPRESET preset;
    preset.presetIndex = 42;
    preset.size = int(longer.size());
    std::memcpy(longer.data(), &preset, sizeof preset);
    _PDIPTZPRESET readBack;
    ASSERT_TRUE(PDIReadRecord(longer.data(), &readBack));
    EXPECT_EQ(readBack.presetIndex, 42);
    EXPECT_EQ(readBack.size, int(sizeof(_PDIPTZPRESET)));

    _PDIPTZPRESET none;
    EXPECT_FALSE(PDIReadRecord(static_cast<const void *>(nullptr), &none));
    EXPECT_FALSE(PDIHasFullRecord<_PDIPTZBASE>(nullptr));
    std::int32_t tiny = 2;
    EXPECT_FALSE(PDIReadRecord(&tiny, &none));
}

static void notifyFn(PDIHANDLE, _PDINOTIFYMSG *, void *) {}
static void streamFn(PDIHANDLE, _PDISTREAMDATA *, void *) {}

TEST(PDIRecords, HandlerPointersRoundTrip)
{
    EXPECT_EQ(PDIToNotifyHandler(PDIHandlerPtr(&notifyFn)), &notifyFn);
    EXPECT_EQ(PDIToStreamHandler(PDIHandlerPtr(&streamFn)), &streamFn);
}
