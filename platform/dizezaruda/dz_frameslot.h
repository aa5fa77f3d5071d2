// One view's latest-frame slot. Four pictures of the view's size take
// turns: the render thread converts into its own and publishes it as the
// newest; a newest one not yet shown waits behind it, so two pictures that
// arrive within one paint interval are both shown, one pass after the
// other. Only a third one before the first is shown lets the oldest go
// (counted as dropped). The GUI thread swaps the oldest waiting picture with
// the one it shows. Only the GUI thread allocates pictures; a render that
// finds no picture of the right size drops its frame and asks for one.
#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <mutex>

struct SwsContext;

namespace dizezaruda {

// A source picture: planes, strides and a libavutil pixel format.
struct CDzPlanes {
    int format = -1; // AVPixelFormat
    int width = 0;
    int height = 0;
    const uint8_t *data[4] = {};
    int lines[4] = {};
};

// What goes with a converted picture.
struct CDzPictureMeta {
    qint64 timeSeconds = 0;
    int timeMs = 0;
    QSize source; // the picture's own size
    qint64 arrivedNs = 0; // steady clock as it reached the surface; 0 unless a paint observer asks
};

class CDzFrameSlot
{
public:
    enum Result {
        Stored,   // published as the newest picture
        Replaced, // published; the oldest of the pictures waiting went unshown
        NoBuffer, // no picture of the view's size yet: the GUI must provide one
        Busy,     // another render holds the slot's picture
        Discarded // cleared or resized while converting
    };

    CDzFrameSlot() = default;
    ~CDzFrameSlot();
    CDzFrameSlot(const CDzFrameSlot &) = delete;
    CDzFrameSlot &operator=(const CDzFrameSlot &) = delete;

    // GUI thread: the size pictures are converted to (device pixels, empty
    // while the view is not shown) and whether the source keeps its shape.
    // Allocates the pictures the slot lacks; an empty size lets them go.
    void SetTarget(const QSize &size, bool keepAspect);
    QSize Target() const;
    // Any thread: the size a source of the given shape is converted to
    // (the target, or the part of it the shape fills when it keeps its
    // proportions); empty while the view is not shown.
    QSize PictureSize(const QSize &source) const;
    // Changes whenever the target or the shape rule of any slot changes.
    static quint64 TargetEpoch();

    // Any thread: converts src into the slot.
    Result Store(const CDzPlanes &src, const CDzPictureMeta &meta);

    // GUI thread: makes the oldest waiting picture the shown one (true when
    // there was one) and replaces pictures of a stale size; *more tells
    // whether another one still waits for the next pass.
    bool TakeNewest(bool *more = nullptr);
    // GUI thread: the picture shown, null when there is none.
    const QImage *Shown(CDzPictureMeta *meta = nullptr) const;

    // Any thread: a copy of the newest picture (the one waiting, else the one
    // shown); null when the view has none.
    QImage Newest(CDzPictureMeta *meta = nullptr) const;
    // Any thread: forgets the pictures; a conversion under way is dropped.
    void Clear();
    bool HasVideo() const;

private:
    void FixBuffers();

    mutable std::mutex m_mutex;
    QSize m_target;
    bool m_keepAspect = false;
    QImage m_write;            // the render thread's picture
    bool m_writerBusy = false;
    SwsContext *m_sws = nullptr; // travels with m_write
    QImage m_newest;
    CDzPictureMeta m_newestMeta;
    bool m_fresh = false;
    // The picture before the newest, not shown yet; only while m_fresh.
    QImage m_waiting;
    CDzPictureMeta m_waitingMeta;
    bool m_hasWaiting = false;
    bool m_needBuffers = false;
    quint64 m_generation = 0;  // changes on Clear and SetTarget
    bool m_video = false;
    bool m_shownValid = false;
    // GUI thread only, except under m_mutex in Newest.
    QImage m_shown;
    CDzPictureMeta m_shownMeta;
};

} // namespace dizezaruda
