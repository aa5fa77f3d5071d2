// The host's own copy of a plug-in's stream packet. A plug-in's record lives
// only for the handler call, so every stream that keeps a packet longer
// (live, record, search) copies it into a _PDISTREAMDATA2: the record from a
// fixed-size pool, the payload from one of eleven size-bucket pools. The
// copy has one owner at a time and is released exactly once, with
// ReleaseBlock, on whichever thread is done with it.
#pragma once

#include "vastate.h"

#include <common/threadpool.h>
#include <pdi/pdirecords.h>

#include <cstddef>

struct _PDISTREAMDATA2 : public _PDISTREAMDATA, public IStreamBlock
{
    // A record from the record pool, constructed; null when the pool cannot grow.
    static _PDISTREAMDATA2 *Allocate();

    _PDISTREAMDATA2() = default;
    ~_PDISTREAMDATA2();
    _PDISTREAMDATA2(const _PDISTREAMDATA2 &) = delete;
    _PDISTREAMDATA2 &operator=(const _PDISTREAMDATA2 &) = delete;

    // Fills this record from a plug-in's: the fields the source's size
    // covers, then copies of its payload, media record and VA state, so
    // nothing points into the source afterwards. What this record owned
    // before is released first.
    void CopyFrom(const _PDISTREAMDATA &source);

    // Destroys the record and returns it to the record pool. Only for
    // records from Allocate.
    void ReleaseBlock() override;

    // The plain record, as the decoder and the writers take it.
    _PDISTREAMDATA *Record() { return this; }
    const _PDISTREAMDATA *Record() const { return this; }

    _PDIDATAVIDEO *Video() const { return m_video; }
    _PDIDATAAUDIO *Audio() const { return m_audio; }
    CVAState *VAState() const { return m_vaState; }

    // Host-only mark of a live copy: a video packet of its stream was
    // dropped before it was queued, so the worker must wait for a key frame.
    bool afterGap = false;

private:
    void ReleaseOwned();

    // What this record owns, kept apart from the plain fields: the plug-in's
    // decoder receives the plain record and may write to it, and a changed
    // length or flag must not pick the wrong pool on release.
    unsigned char *m_buffer = nullptr;
    int m_bucket = -1;
    _PDIDATAVIDEO *m_video = nullptr;
    _PDIDATAAUDIO *m_audio = nullptr;
    CVAState *m_vaState = nullptr;
};

// The payload pools, for the code that releases and for the tests.
namespace StreamPools {

constexpr int kBucketCount = 11;
// Block sizes of the buckets, smallest first.
std::size_t BucketSize(int bucket);
// The first bucket whose blocks hold length bytes; -1 above the largest,
// which takes a heap buffer of length + 64 bytes instead.
int BucketFor(std::size_t length);
// Blocks of a bucket taken and not yet returned (-1: heap buffers).
long BlocksInUse(int bucket);
// Records taken from the record pool and not yet returned.
long RecordsInUse();
// Records ever taken from the record pool.
long RecordsTaken();

} // namespace StreamPools
