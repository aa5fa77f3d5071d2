/*
 * Copies a plug-in's stream packet into memory the host owns, and gives that memory back. Allocate
 * takes a record from its pool, CopyFrom fills it and takes a payload block by size, and
 * ReleaseBlock returns both. The bucket index found on the way in stays beside the buffer, because
 * it alone decides on the way out whether a pool or the heap gets the block. The pools lock with a
 * mutex and the counters are atomic, so one thread may take a block and another return it.
 */
#include "streamdata.h"

#include <boost/pool/singleton_pool.hpp>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define ORV_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORV_POOL_ASAN 1
#endif
#endif
#ifdef ORV_POOL_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

struct streamDataTag {};
struct stream10KTag {};
struct stream20KTag {};
struct stream40KTag {};
struct stream60KTag {};
struct stream200KTag {};
struct streamTag400K {};
struct streamTag600K {};
struct streamTag1MB {};

// The first chunk of every pool holds 60 blocks; pools never shrink while
// the process runs, so blocks are reused rather than returned to the heap.
template <class Tag, unsigned Size>
using Pool = boost::singleton_pool<Tag, Size, boost::default_user_allocator_new_delete, std::mutex, 60, 0>;

// A block back in its pool must not be touched: under AddressSanitizer its
// bytes are poisoned, all but the pool's own free-list link at its start.
void PoisonFree(void *block, std::size_t size)
{
#ifdef ORV_POOL_ASAN
    if (block && size > sizeof(void *))
        ASAN_POISON_MEMORY_REGION(static_cast<char *>(block) + sizeof(void *), size - sizeof(void *));
#else
    (void)block;
    (void)size;
#endif
}

// Must run before the first write into a block taken from a pool, since its bytes may still be
// poisoned from its last return.
void UnpoisonTaken(void *block, std::size_t size)
{
#ifdef ORV_POOL_ASAN
    if (block)
        ASAN_UNPOISON_MEMORY_REGION(block, size);
#else
    (void)block;
    (void)size;
#endif
}

// A payload pool behind plain function pointers, so that a pool type fixed at compile time can be
// picked by an index at run time.
struct Bucket
{
    std::size_t size;
    void *(*take)();
    void (*give)(void *);
};

template <class P>
void *Take()
{
    return P::malloc();
}
template <class P>
void Give(void *block)
{
    P::free(block);
}
#define ORV_BUCKET(Tag, Size) {Size, &Take<Pool<Tag, Size>>, &Give<Pool<Tag, Size>>}

// The four 60K-tagged pools are distinct pools: their block sizes differ.
const Bucket kBuckets[StreamPools::kBucketCount] = {
    ORV_BUCKET(stream10KTag, 10240),   ORV_BUCKET(stream20KTag, 20480),
    ORV_BUCKET(stream40KTag, 40960),   ORV_BUCKET(stream60KTag, 61440),
    ORV_BUCKET(stream60KTag, 81920),   ORV_BUCKET(stream60KTag, 102400),
    ORV_BUCKET(stream60KTag, 153600),  ORV_BUCKET(stream200KTag, 204800),
    ORV_BUCKET(streamTag400K, 409600), ORV_BUCKET(streamTag600K, 614400),
    ORV_BUCKET(streamTag1MB, 1048576),
};
#undef ORV_BUCKET

using RecordPool = Pool<streamDataTag, sizeof(_PDISTREAMDATA2)>;

// Heap buffers for payloads above the largest bucket carry this much slack.
constexpr std::size_t kHeapSlack = 64;

std::atomic<long> g_inUse[StreamPools::kBucketCount + 1];  // the last: heap buffers
std::atomic<long> g_recordsInUse{0};
std::atomic<long> g_recordsTaken{0};

// Any negative bucket maps to the slot after the pools, so the heap counter is g_inUse[11].
std::atomic<long> &InUse(int bucket)
{
    return g_inUse[bucket < 0 ? StreamPools::kBucketCount : bucket];
}

// Sets *bucket even when it returns null. A payload of 30000 bytes gets a 40960-byte block from
// bucket 2; one of 2000000 bytes is above the largest bucket and gets a heap buffer of 2000064.
unsigned char *TakeBuffer(std::size_t length, int *bucket)
{
    *bucket = StreamPools::BucketFor(length);
    void *block = nullptr;
    if (*bucket >= 0) {
        block = kBuckets[*bucket].take();
        UnpoisonTaken(block, kBuckets[*bucket].size);
    } else {
        block = new (std::nothrow) unsigned char[length + kHeapSlack];
    }
    // Only a block that was really taken is counted, to match GiveBuffer, which returns on null
    // before it counts down.
    if (block)
        ++InUse(*bucket);
    return static_cast<unsigned char *>(block);
}

void GiveBuffer(unsigned char *buffer, int bucket)
{
    if (!buffer)
        return;
    --InUse(bucket);
    if (bucket >= 0) {
        // Poisoning comes before the return: once the block is in the pool another thread may take
        // it, and poisoning it then would hit live data.
        PoisonFree(buffer, kBuckets[bucket].size);
        kBuckets[bucket].give(buffer);
    } else {
        delete[] buffer;
    }
}

template <class T>
T *CopyMediaRecord(const void *source)
{
    T *copy = new (std::nothrow) T();
    if (copy)
        PDICopyTo(source, copy);
    return copy;
}

} // namespace

namespace StreamPools {

std::size_t BucketSize(int bucket)
{
    return bucket >= 0 && bucket < kBucketCount ? kBuckets[bucket].size : 0;
}

int BucketFor(std::size_t length)
{
    for (int i = 0; i < kBucketCount; ++i) {
        if (kBuckets[i].size >= length)
            return i;
    }
    return -1;
}

long BlocksInUse(int bucket)
{
    return bucket >= -1 && bucket < kBucketCount ? InUse(bucket).load() : 0;
}

long RecordsInUse()
{
    return g_recordsInUse.load();
}

long RecordsTaken()
{
    return g_recordsTaken.load();
}

} // namespace StreamPools

_PDISTREAMDATA2 *_PDISTREAMDATA2::Allocate()
{
    void *block = RecordPool::malloc();
    if (!block)
        return nullptr;
    // The constructor below writes to the block, so the poison has to be lifted first.
    UnpoisonTaken(block, sizeof(_PDISTREAMDATA2));
    ++g_recordsInUse;
    ++g_recordsTaken;
    return new (block) _PDISTREAMDATA2();
}

_PDISTREAMDATA2::~_PDISTREAMDATA2()
{
    ReleaseOwned();
}

void _PDISTREAMDATA2::ReleaseBlock()
{
    // The destructor runs first, while the record is still readable, as it needs m_buffer and
    // m_bucket to return the payload.
    this->~_PDISTREAMDATA2();
    --g_recordsInUse;
    PoisonFree(this, sizeof(_PDISTREAMDATA2));
    RecordPool::free(this);
}

// Leaves every owned pointer null, so a second run, such as CopyFrom followed by the destructor,
// releases nothing twice.
void _PDISTREAMDATA2::ReleaseOwned()
{
    delete m_vaState;
    m_vaState = nullptr;
    GiveBuffer(m_buffer, m_bucket);
    m_buffer = nullptr;
    m_bucket = -1;
    delete m_video;
    m_video = nullptr;
    delete m_audio;
    m_audio = nullptr;
    data = nullptr;
    dataLength = 0;
    mediaHeader = nullptr;
    vaState = nullptr;
}

void _PDISTREAMDATA2::CopyFrom(const _PDISTREAMDATA &source)
{
    // The source is read only after this, so it must not point into anything this record owns.
    ReleaseOwned();
    // Resets the plain base part only; afterGap keeps its value.
    _PDISTREAMDATA &plain = *this;
    plain = _PDISTREAMDATA();
    PDICopyTo(&source, &plain);

    // Read through the copy: fields beyond the source's size stay at their defaults.
    const void *sourceVA = vaState;
    // These still point into the plug-in's memory. The fields are cleared at once, so a copy that
    // fails below leaves null rather than a pointer that dies with the handler call.
    const unsigned char *sourceData = data;
    const void *sourceMedia = mediaHeader;
    data = nullptr;
    mediaHeader = nullptr;
    vaState = nullptr;

    if (sourceVA) {
        m_vaState = new (std::nothrow) CVAState(*static_cast<const CVAState *>(sourceVA));
        vaState = m_vaState;
    }

    if (dataLength > 0 && sourceData) {
        ownsBuffer = 1;
        m_buffer = TakeBuffer(std::size_t(dataLength), &m_bucket);
        if (m_buffer) {
            std::memcpy(m_buffer, sourceData, std::size_t(dataLength));
            data = m_buffer;
        }
    }
    // Covers an empty payload, a null source pointer and a failed allocation alike: a reader never
    // finds a length without data.
    if (!data)
        dataLength = 0;

    if (sourceMedia) {
        // Any other media type leaves mediaHeader null, even when the source had a media record.
        if (mediaType == 1)
            mediaHeader = m_video = CopyMediaRecord<_PDIDATAVIDEO>(sourceMedia);
        else if (mediaType == 2)
            mediaHeader = m_audio = CopyMediaRecord<_PDIDATAAUDIO>(sourceMedia);
    }
}
