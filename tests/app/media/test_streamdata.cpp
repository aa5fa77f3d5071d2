
#include <common/threadpool.h>
#include <media/streamdata.h>

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEST_ASAN 1
#endif
#endif
#ifdef TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Blocks in use per bucket (index 0 the heap), to compare before and after.
std::vector<long> InUseNow()
{
    std::vector<long> v;
    for (int b = -1; b < StreamPools::kBucketCount; ++b)
        v.push_back(StreamPools::BlocksInUse(b));
    return v;
}

struct Source
{
    explicit Source(int length, int mediaType = 1)
    {
        payload.resize(length);
        for (int i = 0; i < length; ++i)
            payload[i] = char(i * 7 + 3);
        record.mediaType = mediaType;
        record.channel = 5;
        record.data = reinterpret_cast<unsigned char *>(payload.data());
        record.dataLength = length;
        record.captureTime = 1700000000;
        record.ownsBuffer = 0;
        video.codec = 3;
        video.width = 1280;
        video.height = 720;
        video.frameType = 4;
        audio.codec = 2;
        audio.clockRate = 8000;
        audio.config[0] = 9;
        record.mediaHeader = mediaType == 1 ? static_cast<void *>(&video)
                                            : mediaType == 2 ? static_cast<void *>(&audio) : nullptr;
    }
    QByteArray payload;
    _PDIDATAVIDEO video;
    _PDIDATAAUDIO audio;
    _PDISTREAMDATA record;
};

_PDISTREAMDATA2 *CopyOf(const _PDISTREAMDATA &source)
{
    _PDISTREAMDATA2 *copy = _PDISTREAMDATA2::Allocate();
    if (copy)
        copy->CopyFrom(source);
    return copy;
}

} // namespace

// Each payload length takes the first bucket that holds it, or a heap
// buffer above 1 MiB, and goes back exactly there on release.
TEST(StreamData, PayloadTakesTheSmallestBucketThatHoldsItAndReturnsThere)
{
    const struct {
        int length;
        int bucket;
    } cases[] = {
        {1, 0}, {10240, 0}, {10241, 1}, {61441, 4}, {153600, 6}, {1048576, 10}, {1048577, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        ASSERT_EQ(StreamPools::BucketFor(std::size_t(c.length)), c.bucket);
        const std::vector<long> before = InUseNow();
        Source source(c.length);
        _PDISTREAMDATA2 *copy = CopyOf(source.record);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(StreamPools::BlocksInUse(c.bucket), before[c.bucket + 1] + 1);
        ASSERT_NE(copy->data, nullptr);
        EXPECT_NE(copy->data, source.record.data);
        EXPECT_EQ(copy->dataLength, c.length);
        EXPECT_EQ(copy->ownsBuffer, 1);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(copy->data), c.length), source.payload);
        ASSERT_NE(copy->Video(), nullptr);
        EXPECT_EQ(copy->Video()->width, 1280);
        EXPECT_EQ(copy->Video()->frameType, 4);
        copy->ReleaseBlock();
        EXPECT_EQ(InUseNow(), before);
    }
}

// Without a payload nothing is taken from any pool; a length the source
// claims without a data pointer gives no payload either.
TEST(StreamData, EmptyOrMissingPayloadTouchesNoPool)
{
    const std::vector<long> before = InUseNow();
    for (int length : {0, -5, 100}) {
        Source source(length > 0 ? length : 0);
        source.record.dataLength = length;
        if (length == 100)
            source.record.data = nullptr;
        _PDISTREAMDATA2 *copy = CopyOf(source.record);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->data, nullptr);
        EXPECT_EQ(copy->dataLength, 0);
        EXPECT_EQ(InUseNow(), before);
        copy->ReleaseBlock();
    }
    EXPECT_EQ(InUseNow(), before);
}

// The copy gets its own media record of the packet's kind, and none for a
// kind without one.
TEST(StreamData, MediaRecordIsCopiedByMediaType)
{
    Source video(10, 1), audio(10, 2), other(10, 7), bare(10, 1);
    bare.record.mediaHeader = nullptr;
    other.record.mediaHeader = &other.video;

    _PDISTREAMDATA2 *v = CopyOf(video.record);
    _PDISTREAMDATA2 *a = CopyOf(audio.record);
    _PDISTREAMDATA2 *o = CopyOf(other.record);
    _PDISTREAMDATA2 *b = CopyOf(bare.record);
    ASSERT_TRUE(v && a && o && b);

    ASSERT_NE(v->Video(), nullptr);
    EXPECT_EQ(v->mediaHeader, v->Video());
    EXPECT_EQ(v->Video()->size, int(sizeof(_PDIDATAVIDEO)));
    EXPECT_EQ(v->Audio(), nullptr);

    ASSERT_NE(a->Audio(), nullptr);
    EXPECT_EQ(a->mediaHeader, a->Audio());
    EXPECT_EQ(a->Audio()->size, int(sizeof(_PDIDATAAUDIO)));
    EXPECT_EQ(a->Audio()->clockRate, 8000);
    EXPECT_EQ(a->Audio()->config[0], 9);

    EXPECT_EQ(o->mediaHeader, nullptr);
    EXPECT_EQ(b->mediaHeader, nullptr);
    for (_PDISTREAMDATA2 *c : {v, a, o, b})
        c->ReleaseBlock();
}

// A record's size says how much of it is valid: an older, shorter record
// is read only that far, a longer one only as far as this side knows.
TEST(StreamData, SourceIsReadOnlyAsFarAsBothSizesReach)
{
    Source shorter(64);
    shorter.record.size = int(offsetof(_PDISTREAMDATA, data));  // ends before the payload
    _PDISTREAMDATA2 *copy = CopyOf(shorter.record);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->channel, 5);
    EXPECT_EQ(copy->data, nullptr);
    EXPECT_EQ(copy->mediaHeader, nullptr);
    copy->ReleaseBlock();

    struct Longer
    {
        _PDISTREAMDATA record;
        unsigned char tail[64];
    } longer;
    Source source(32);
    longer.record = source.record;
    longer.record.size = int(sizeof longer);
    std::memset(longer.tail, 0xAB, sizeof longer.tail);
    copy = CopyOf(longer.record);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->size, int(sizeof(_PDISTREAMDATA)));
    EXPECT_EQ(copy->dataLength, 32);
    copy->ReleaseBlock();
}

// The VA state is the copy's own: later changes of the session's state do
// not reach a queued packet, and the release frees it (LeakSanitizer).
TEST(StreamData, VAStateIsCopiedDeep)
{
    CVAState state;
    state.time = 3;
    state.inputWidth = 2;
    state.objects << VcaObject() << VcaObject();
    state.lastSeen[4] = 1234;
    Source source(16);
    source.record.vaState = &state;
    _PDISTREAMDATA2 *copy = CopyOf(source.record);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->VAState(), nullptr);
    EXPECT_NE(copy->VAState(), &state);
    EXPECT_EQ(copy->vaState, copy->VAState());
    state.objects.clear();
    state.lastSeen[4] = 99;
    EXPECT_EQ(copy->VAState()->time, 3);
    EXPECT_EQ(copy->VAState()->inputWidth, 2);
    EXPECT_EQ(copy->VAState()->objects.size(), 2);
    EXPECT_EQ(copy->VAState()->lastSeen.value(4), 1234);
    copy->ReleaseBlock();
}

// The decoder receives the plain record and may write to it; the release
// still returns the buffer to the bucket it came from.
TEST(StreamData, ReleaseDoesNotTrustFieldsTheDecoderCanWrite)
{
    const std::vector<long> before = InUseNow();
    Source source(30000);
    _PDISTREAMDATA2 *copy = CopyOf(source.record);
    ASSERT_NE(copy, nullptr);
    _PDISTREAMDATA *plain = copy->Record();
    plain->dataLength = 5;
    plain->ownsBuffer = 0;
    plain->mediaType = 2;
    copy->ReleaseBlock();
    EXPECT_EQ(InUseNow(), before);
}

// CopyFrom on a record that already holds a packet releases the old one.
TEST(StreamData, CopyingAgainReleasesWhatTheRecordHeld)
{
    const std::vector<long> before = InUseNow();
    Source big(500000), small(100, 2);
    _PDISTREAMDATA2 *copy = CopyOf(big.record);
    ASSERT_NE(copy, nullptr);
    copy->CopyFrom(small.record);
    EXPECT_EQ(StreamPools::BlocksInUse(StreamPools::BucketFor(500000)),
              before[StreamPools::BucketFor(500000) + 1]);
    EXPECT_EQ(copy->dataLength, 100);
    EXPECT_EQ(copy->Video(), nullptr);
    EXPECT_NE(copy->Audio(), nullptr);
    copy->ReleaseBlock();
    EXPECT_EQ(InUseNow(), before);
}

#ifdef TEST_ASAN
// A block back in its pool is poisoned, so a use after release is caught.
TEST(StreamData, ReleasedBlocksArePoisoned)
{
    Source source(2000);
    _PDISTREAMDATA2 *copy = CopyOf(source.record);
    ASSERT_NE(copy, nullptr);
    unsigned char *payload = copy->data;
    copy->ReleaseBlock();
    EXPECT_TRUE(__asan_address_is_poisoned(payload + 100));
    EXPECT_TRUE(__asan_address_is_poisoned(reinterpret_cast<char *>(copy) + 40));
    // Taking the blocks again makes them usable.
    copy = CopyOf(source.record);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(__asan_address_is_poisoned(copy->data + 100));
    copy->ReleaseBlock();
}
#endif

// Copies made on several threads and released on others, some of them by a
// worker pool clearing its queues, all come back exactly once; the blocks
// in use never exceed what is outstanding, however long the run.
TEST(StreamData, CopiesComeBackExactlyOnceAcrossThreads)
{
    const std::vector<long> before = InUseNow();
    const long recordsBefore = StreamPools::RecordsInUse();
    CThreadPool pool;
    pool.Start(4, 0);
    std::atomic<long> decoded{0};
    std::atomic<long> peak{0};
    auto task = [](void *user, int, IStreamBlock *block, int) -> bool {
        static_cast<std::atomic<long> *>(user)->fetch_add(1);
        block->ReleaseBlock();
        return true;
    };
    constexpr int kThreads = 4;
    constexpr int kPerThread = 3000;
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([&, t] {
            Source source(1000 + t * 40000);
            for (int i = 0; i < kPerThread; ++i) {
                _PDISTREAMDATA2 *copy = CopyOf(source.record);
                if (!copy)
                    continue;
                long inUse = StreamPools::RecordsInUse() - recordsBefore;
                long seen = peak.load();
                while (inUse > seen && !peak.compare_exchange_weak(seen, inUse)) {
                }
                if (pool.AddStreamTask(t, task, &decoded, 0, copy) == 0)
                    copy->ReleaseBlock();
                if (i % 500 == 0)
                    pool.ClearQueue(t);
                // Bound what is outstanding, as a live stream's worker keeps up.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (pool.QueueLength(t) > 64 && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    for (std::thread &p : producers)
        p.join();
    pool.Stop();
    EXPECT_GT(decoded.load(), 0);
    EXPECT_EQ(StreamPools::RecordsInUse(), recordsBefore);
    EXPECT_EQ(InUseNow(), before);
    EXPECT_LE(peak.load(), kThreads * 70L);
}
