#include "dz_frameslot.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace dizezaruda {

namespace {

constexpr uint32_t kBlack = 0xff000000u;

std::atomic<quint64> g_targetEpoch{0};

void FillRows(uint8_t *bits, int bpl, int x, int y, int w, int h)
{
    for (int row = y; row < y + h; ++row) {
        auto *p = reinterpret_cast<uint32_t *>(bits + static_cast<size_t>(row) * bpl) + x;
        std::fill(p, p + w, kBlack);
    }
}

// The part of a width x height picture that a source of shape `shape`
// fills when it keeps its proportions; the rest stays black.
QRect FitArea(const QSize &picture, const QSize &shape)
{
    const QSize fitted = shape.scaled(picture, Qt::KeepAspectRatio);
    const int w = std::max(1, fitted.width());
    const int h = std::max(1, fitted.height());
    return QRect((picture.width() - w) / 2, (picture.height() - h) / 2, w, h);
}

// Grid cells of one layout differ by a pixel or two; a picture made for one
// of them serves the others without a scaler.
constexpr int kNearPixels = 2;

bool NearSize(int source, int target)
{
    return source > 0 && std::abs(source - target) <= kNearPixels;
}

// A picture in the surface's format of the area's size, or within a pixel
// or two of it: rows and columns are taken as they are, the nearest one
// where the sizes differ.
void CopyNearest(const CDzPlanes &src, uint8_t *dst, int bpl, const QSize &size)
{
    const int w = size.width(), h = size.height();
    const size_t row = static_cast<size_t>(w) * 4;
    std::vector<int> columns;
    if (src.width != w) {
        columns.resize(size_t(w));
        for (int x = 0; x < w; ++x)
            columns[size_t(x)] = int((2 * qint64(x) + 1) * src.width / (2 * qint64(w)));
    }
    for (int y = 0; y < h; ++y) {
        const int sy = src.height == h ? y : int((2 * qint64(y) + 1) * src.height / (2 * qint64(h)));
        const uint8_t *in = src.data[0] + static_cast<size_t>(sy) * src.lines[0];
        uint8_t *out = dst + static_cast<size_t>(y) * bpl;
        if (columns.empty()) {
            std::memcpy(out, in, row);
        } else {
            auto *o = reinterpret_cast<uint32_t *>(out);
            const auto *i = reinterpret_cast<const uint32_t *>(in);
            for (int x = 0; x < w; ++x)
                o[x] = i[columns[size_t(x)]];
        }
    }
}

bool Convert(SwsContext **sws, const CDzPlanes &src, const QSize &shape, bool keepAspect,
             QImage *dst)
{
    const QRect all(QPoint(0, 0), dst->size());
    const QRect area = keepAspect && !shape.isEmpty() ? FitArea(dst->size(), shape) : all;
    uint8_t *bits = dst->bits();
    const int bpl = dst->bytesPerLine();
    if (area != all) {
        FillRows(bits, bpl, 0, 0, all.width(), area.top());
        FillRows(bits, bpl, 0, area.bottom() + 1, all.width(), all.height() - area.bottom() - 1);
        FillRows(bits, bpl, 0, area.top(), area.left(), area.height());
        FillRows(bits, bpl, area.right() + 1, area.top(), all.width() - area.right() - 1,
                 area.height());
    }
    uint8_t *const first = bits + static_cast<size_t>(area.top()) * bpl + area.left() * 4;
    if (src.format == AV_PIX_FMT_BGRA && src.data[0] && NearSize(src.width, area.width())
        && NearSize(src.height, area.height())) {
        CopyNearest(src, first, bpl, area.size());
        return true;
    }
    *sws = sws_getCachedContext(*sws, src.width, src.height, static_cast<AVPixelFormat>(src.format),
                                area.width(), area.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                nullptr, nullptr, nullptr);
    if (!*sws)
        return false;
    uint8_t *dstData[4] = {first, nullptr, nullptr, nullptr};
    int dstLines[4] = {bpl, 0, 0, 0};
    return sws_scale(*sws, src.data, src.lines, 0, src.height, dstData, dstLines) == area.height();
}

} // namespace

CDzFrameSlot::~CDzFrameSlot()
{
    sws_freeContext(m_sws);
}

void CDzFrameSlot::SetTarget(const QSize &size, bool keepAspect)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (size != m_target) {
            m_target = size;
            ++m_generation;
            g_targetEpoch.fetch_add(1, std::memory_order_release);
        }
        if (keepAspect != m_keepAspect)
            g_targetEpoch.fetch_add(1, std::memory_order_release);
        m_keepAspect = keepAspect;
    }
    FixBuffers();
}

QSize CDzFrameSlot::Target() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_target;
}

QSize CDzFrameSlot::PictureSize(const QSize &source) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_target.isEmpty())
        return {};
    return m_keepAspect && !source.isEmpty() ? FitArea(m_target, source).size() : m_target;
}

quint64 CDzFrameSlot::TargetEpoch()
{
    return g_targetEpoch.load(std::memory_order_acquire);
}

CDzFrameSlot::Result CDzFrameSlot::Store(const CDzPlanes &src, const CDzPictureMeta &meta)
{
    QImage picture;
    SwsContext *sws = nullptr;
    bool keepAspect = false;
    quint64 generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_writerBusy)
            return Busy;
        if (m_target.isEmpty() || m_write.size() != m_target) {
            m_needBuffers = true;
            return NoBuffer;
        }
        m_writerBusy = true;
        picture = std::move(m_write);
        std::swap(sws, m_sws);
        keepAspect = m_keepAspect;
        generation = m_generation;
    }
    const QSize shape = meta.source.isEmpty() ? QSize(src.width, src.height) : meta.source;
    const bool converted = Convert(&sws, src, shape, keepAspect, &picture);

    std::lock_guard<std::mutex> lock(m_mutex);
    m_writerBusy = false;
    m_sws = sws;
    if (!converted || generation != m_generation || picture.size() != m_target) {
        if (picture.size() != m_target)
            m_needBuffers = true;
        m_write = std::move(picture);
        return Discarded;
    }
    // A newest picture not shown yet waits behind this one; the one that
    // waited already goes unshown.
    const bool replaced = m_fresh && m_hasWaiting;
    if (m_fresh) {
        std::swap(m_waiting, m_newest);
        m_waitingMeta = m_newestMeta;
        m_hasWaiting = true;
    }
    std::swap(picture, m_newest);
    m_newestMeta = meta;
    m_fresh = true;
    m_video = true;
    m_write = std::move(picture);
    if (m_write.size() != m_target)
        m_needBuffers = true;
    return replaced ? Replaced : Stored;
}

bool CDzFrameSlot::TakeNewest(bool *more)
{
    bool taken = false;
    bool fix = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_video)
            m_shownValid = false;
        if (m_hasWaiting) {
            std::swap(m_shown, m_waiting);
            m_shownMeta = m_waitingMeta;
            m_hasWaiting = false;
            m_shownValid = true;
            taken = true;
        } else if (m_fresh) {
            std::swap(m_shown, m_newest);
            m_shownMeta = m_newestMeta;
            m_fresh = false;
            m_shownValid = true;
            taken = true;
        }
        if (more)
            *more = m_fresh;
        fix = m_needBuffers
              || (!m_target.isEmpty()
                  && ((!m_writerBusy && m_write.size() != m_target)
                      || (!m_fresh && m_newest.size() != m_target)
                      || (!m_hasWaiting && m_waiting.size() != m_target)));
    }
    if (fix)
        FixBuffers();
    return taken;
}

void CDzFrameSlot::FixBuffers()
{
    QSize target;
    bool needWrite = false;
    bool needNewest = false;
    bool needWaiting = false;
    QImage released[4];
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        target = m_target;
        m_needBuffers = false;
        if (target.isEmpty()) {
            // Not shown: a hidden view keeps no pictures.
            if (!m_writerBusy)
                std::swap(released[0], m_write);
            if (!m_fresh)
                std::swap(released[1], m_newest);
            if (!m_hasWaiting)
                std::swap(released[3], m_waiting);
            std::swap(released[2], m_shown);
            m_shownValid = false;
            return;
        }
        needWrite = !m_writerBusy && m_write.size() != target;
        needNewest = !m_fresh && m_newest.size() != target;
        needWaiting = !m_hasWaiting && m_waiting.size() != target;
    }
    if (!needWrite && !needNewest && !needWaiting)
        return;
    // Allocated outside the lock: a render only ever waits for the swaps.
    QImage write = needWrite ? QImage(target, QImage::Format_RGB32) : QImage();
    QImage newest = needNewest ? QImage(target, QImage::Format_RGB32) : QImage();
    QImage waiting = needWaiting ? QImage(target, QImage::Format_RGB32) : QImage();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_target != target)
        return; // changed again; the next pass fixes it
    if (needWrite && !m_writerBusy && m_write.size() != target)
        std::swap(write, m_write);
    else if (needWrite)
        m_needBuffers = true;
    if (needNewest && !m_fresh && m_newest.size() != target)
        std::swap(newest, m_newest);
    if (needWaiting && !m_hasWaiting && m_waiting.size() != target)
        std::swap(waiting, m_waiting);
}

const QImage *CDzFrameSlot::Shown(CDzPictureMeta *meta) const
{
    if (!m_shownValid || m_shown.isNull())
        return nullptr;
    if (meta)
        *meta = m_shownMeta;
    return &m_shown;
}

QImage CDzFrameSlot::Newest(CDzPictureMeta *meta) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_video)
        return {};
    if (m_fresh) {
        if (meta)
            *meta = m_newestMeta;
        return m_newest.copy();
    }
    if (m_shownValid) {
        if (meta)
            *meta = m_shownMeta;
        return m_shown.copy();
    }
    return {};
}

void CDzFrameSlot::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fresh = false;
    m_hasWaiting = false;
    m_video = false;
    ++m_generation;
}

bool CDzFrameSlot::HasVideo() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_video;
}

} // namespace dizezaruda
