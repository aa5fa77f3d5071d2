/*
 * Carries pictures and sound from render threads to the GUI thread, and keeps the layout that
 * decides which views are shown. RenderVideo stores a picture in its view's slot, sets a dirty bit
 * and writes to a pipe; the notifier on the GUI thread then runs OnWake and Flush, which takes the
 * newest pictures and paints. Atomics, small mutexes and a life lock guard what the threads share.
 * Create must succeed before rendering, and Destroy waits for renders in progress.
 */
#include "dz_surface.h"

#include "dizezarudawindow.h"

#include <QDebug>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>

namespace dizezaruda {

namespace {

// The view number must be below 64, the width of the dirty mask.
constexpr quint64 Bit(int view) { return quint64(1) << view; }

// Paint passes come at most once per display frame.
constexpr int kFrameMs = 16;

} // namespace

CDzSurface::CDzSurface(CDizezarUda *owner) : m_owner(owner)
{
    m_font.setPixelSize(12);
}

CDzSurface::~CDzSurface()
{
    Destroy();
    for (int &fd : m_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

bool CDzSurface::Create(int viewCount, const QRect &rect, bool live, QWidget *parent,
                        bool recording)
{
    // A surface that is alive must be destroyed before it can be created again.
    if (Alive() || viewCount < 1 || viewCount > kViews)
        return false;
    const bool gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    if (!gui && !recording)
        return false; // a window needs a GUI application
    if (!QCoreApplication::instance())
        return false; // the wake-up needs an event loop
    // Non-blocking ends let OnWake read until the pipe is empty and keep Wake from stalling a
    // render thread when it is full.
    if (::pipe2(m_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        m_pipe[0] = m_pipe[1] = -1;
        return false;
    }
    m_viewCount = viewCount;
    m_live = live;
    Q_UNUSED(parent); // the panel embeds the window itself
    // Without a window, in recording mode, this size stands in for the window's in every layout.
    m_headlessSize = rect.size().isValid() ? rect.size() : QSize(0, 0);
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { OnWake(); });
    m_paintTimer = new QTimer;
    m_paintTimer->setSingleShot(true);
    m_paintTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_paintTimer, &QTimer::timeout, m_paintTimer, [this] { Flush(); });
    if (gui) {
        m_window = new QDizezarUdaWindow(this);
        m_window->setSurfaceType(QSurface::RasterSurface);
        m_window->setFlags(Qt::FramelessWindowHint);
        if (!rect.size().isEmpty())
            m_window->resize(rect.size());
    }
    // Set once the notifier and timer exist, so a wake-up that finds the surface alive can use
    // them.
    m_alive.store(true, std::memory_order_release);
    ApplyLayout(m_code, 1);
    return true;
}

void CDzSurface::Destroy()
{
    {
        // Renders in progress finish first; later ones see the surface gone.
        std::unique_lock<std::shared_mutex> lock(m_lifeLock);
        if (!m_alive.exchange(false))
            return;
    }
    m_shownRange.store(0);
    m_audioOut.reset();
    // The window may already be gone with the container that embedded it.
    delete m_window.data();
    m_window.clear();
    delete m_notifier;
    m_notifier = nullptr;
    delete m_paintTimer;
    m_paintTimer = nullptr;
    // The pipe stays until the object goes: a setter on another thread may
    // still wake it, and nothing reads it any more.
}

// ---- layout, page, geometry ------------------------------------------------

QSize CDzSurface::SurfaceSize() const
{
    return m_window ? m_window->size() : m_headlessSize;
}

qreal CDzSurface::Dpr() const
{
    return m_window ? m_window->devicePixelRatio() : 1.0;
}

// Nothing is changed until the layout is found and valid, so a false result leaves the previous
// layout and page in place. The page is clamped into range rather than refused.
bool CDzSurface::ApplyLayout(int code, int page, bool keepMaximized)
{
    CLayoutItem item;
    if (!m_book.Get(code, item))
        return false;
    const CDzGrid grid = CDzGrid::FromItem(item);
    if (!grid.IsValid())
        return false;
    if (!keepMaximized)
        m_maximized = -1;
    m_code = code;
    m_grid = grid;
    m_page = std::clamp(page, 1, PageCount());
    Relayout();
    return true;
}

int CDzSurface::PageCount() const
{
    const int n = ViewsPerPage();
    // Rounds up: 20 views at 16 per page give (20 + 15) / 16 = 2 pages. There is at least one
    // page, even without a valid count per page.
    return n > 0 ? std::max(1, (m_viewCount + n - 1) / n) : 1;
}

int CDzSurface::FirstShown() const
{
    return int(m_shownRange.load(std::memory_order_relaxed) >> 32);
}

int CDzSurface::ShownCount() const
{
    return int(m_shownRange.load(std::memory_order_relaxed) & 0xffffffffu);
}

bool CDzSurface::IsShown(int view) const
{
    // First view and count share one 64-bit value, loaded once here. Two separate loads could mix
    // the old first view with the new count while the page turns.
    const quint64 range = m_shownRange.load(std::memory_order_acquire);
    const int first = int(range >> 32);
    const int count = int(range & 0xffffffffu);
    return view >= first && view < first + count;
}

void CDzSurface::Relayout(bool full)
{
    // Places the grid twice: in window coordinates for painting and mouse hits, and in device
    // pixels for the size pictures are prepared in.
    const QSize size = SurfaceSize();
    const qreal dpr = Dpr();
    const QSize device(qRound(size.width() * dpr), qRound(size.height() * dpr));
    m_placed = m_grid.Place(size);
    const QVector<QRect> devicePlaced = m_grid.Place(device);
    const int n = ViewsPerPage();
    {
        std::lock_guard<std::mutex> lock(m_geoMutex);
        // Views on other pages get a rectangle too: with 16 per page, view 17 takes cell 1.
        for (int v = 0; v < kViews; ++v)
            m_deviceRects[size_t(v)] = n > 0 && v < m_viewCount ? devicePlaced[v % n] : QRect();
    }
    const int first = (m_page - 1) * n;
    // The last page may be short: of 20 views at 16 per page, page two starts at view 16 and shows
    // 4.
    const int count = std::clamp(m_viewCount - first, 0, n);
    m_shownRange.store(quint64(first) << 32 | quint64(count), std::memory_order_release);
    for (int v = 0; v < m_viewCount; ++v)
        UpdateTarget(v);
    if (full) {
        // Set before the wake-up, so the pass it causes sees the flag.
        m_fullPaint.store(true);
        MarkAllDirty();
    }
}

QRect CDzSurface::ViewRect(int view) const
{
    if (!IsShown(view))
        return {};
    const int local = view - FirstShown();
    return local >= 0 && local < m_placed.size() ? m_placed[local] : QRect();
}

int CDzSurface::ViewAt(const QPoint &pos) const
{
    const int first = FirstShown();
    for (int i = 0; i < ShownCount() && i < m_placed.size(); ++i)
        if (m_placed[i].contains(pos))
            return first + i;
    return -1;
}

void CDzSurface::UpdateTarget(int view)
{
    QSize size;
    if (IsShown(view)) {
        std::lock_guard<std::mutex> lock(m_geoMutex);
        size = m_deviceRects[size_t(view)].size();
    }
    // An odd quarter turn swaps the target's sides, because the picture is turned while painting:
    // a 400x300 view wants 300x400. A view not shown gets an empty target.
    const int quarterTurns = int(std::lround(m_ui[size_t(view)].angle / 90.0f));
    if (quarterTurns % 2 != 0)
        size.transpose();
    m_slots[size_t(view)].SetTarget(size, m_ui[size_t(view)].aspect);
}

void CDzSurface::ReportPage(bool follow)
{
    if (m_window)
        emit m_window->signalUpdatePage(m_code, m_page, follow);
}

void CDzSurface::ToggleMaximize(int view)
{
    if (m_maximized >= 0) {
        // If the remembered layout can no longer be applied, the 4x4 layout takes its place.
        const int code = m_restoreCode, page = m_restorePage;
        m_maximized = -1;
        if (!ApplyLayout(code, page))
            ApplyLayout(CDizezarUda::kLayout4x4, 1);
    } else {
        m_restoreCode = m_code;
        m_restorePage = m_page;
        // With one view per page, view 5 is on page 6.
        if (!ApplyLayout(CDizezarUda::kLayout1x1, view + 1))
            return;
        // Must follow ApplyLayout, which resets m_maximized to -1.
        m_maximized = view;
    }
    ReportPage(true);
}

void CDzSurface::TurnPage(int delta)
{
    const int pages = PageCount();
    if (pages <= 1)
        return;
    // Wraps in both directions. The added page count is needed because C++ remainders can be
    // negative: from page 1 of 3, a delta of -1 gives (-1 + 3) % 3 + 1 = 3.
    const int page = ((m_page - 1 + delta) % pages + pages) % pages + 1;
    m_maximized = -1;
    ApplyLayout(m_code, page);
    ReportPage(true);
}

// ---- rendering ---------------------------------------------------------------

bool CDzSurface::RenderVideo(int view, const CDzPlanes &planes, const CDzPictureMeta &meta,
                             int fisheye)
{
    // The shared lock lets several threads render at once, while Destroy needs it exclusively and
    // so waits for them.
    std::shared_lock<std::shared_mutex> life(m_lifeLock);
    if (!ViewOk(view) || !IsShown(view))
        return false; // a view not shown costs nothing
    {
        std::lock_guard<std::mutex> lock(m_shared[size_t(view)].mutex);
        m_shared[size_t(view)].pictureFisheye = fisheye;
    }
    CDzFrameSlot::Result r;
    if (m_stampArrivals.load(std::memory_order_relaxed)) {
        CDzPictureMeta stamped = meta;
        stamped.arrivedNs = SteadyNs();
        r = m_slots[size_t(view)].Store(planes, stamped);
    } else {
        r = m_slots[size_t(view)].Store(planes, meta);
    }
    // Replaced means the new picture was stored over one never shown, so it counts as both dropped
    // and rendered.
    switch (r) {
    case CDzFrameSlot::Replaced:
        m_dropped.fetch_add(1, std::memory_order_relaxed);
        [[fallthrough]];
    case CDzFrameSlot::Stored:
        m_rendered.fetch_add(1, std::memory_order_relaxed);
        if (m_recorder)
            m_recorder->KeepFrame(view, m_slots[size_t(view)].Newest());
        MarkDirty(view);
        return true;
    case CDzFrameSlot::NoBuffer:
        m_dropped.fetch_add(1, std::memory_order_relaxed);
        MarkDirty(view); // the GUI thread gives the slot its pictures
        return false;
    case CDzFrameSlot::Busy:
        m_dropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    case CDzFrameSlot::Discarded:
        MarkDirty(view);
        return false;
    }
    return false;
}

bool CDzSurface::RenderAudio(int view, const int16_t *pcm, int frames, int channels, int rate)
{
    std::shared_lock<std::shared_mutex> life(m_lifeLock);
    if (!ViewOk(view))
        return false;
    CDzPcmRing *ring = nullptr;
    {
        CDzViewShared &s = m_shared[size_t(view)];
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.audio)
            return false;
        ring = s.ring.get();
    }
    if (!ring)
        return false;
    ring->Write(pcm, frames, channels, rate);
    return true;
}

void CDzSurface::MarkDirty(int view)
{
    if (view < 0 || view >= kViews)
        return;
    m_dirty.fetch_or(Bit(view), std::memory_order_acq_rel);
    Wake();
}

void CDzSurface::MarkAllDirty()
{
    // Flush treats a mask with every bit set as a full paint.
    m_dirty.store(~quint64(0), std::memory_order_release);
    Wake();
}

void CDzSurface::Wake()
{
    // Only the first caller since the last pass writes a byte; later ones find the flag set and
    // rely on that pass.
    if (m_pipe[1] < 0 || m_wakePending.exchange(true, std::memory_order_acq_rel))
        return;
    const char byte = 1;
    // A full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t n = ::write(m_pipe[1], &byte, 1);
}

void CDzSurface::WantAudio()
{
    // Only a request: Flush opens the output on the GUI thread, and does not while a recorder is
    // set.
    m_audioWanted.store(true);
    Wake();
}

int CDzSurface::PullAudio(void *self, int16_t *out, int frames)
{
    return static_cast<CDzSurface *>(self)->Mix(out, frames);
}

int CDzSurface::Mix(int16_t *out, int frames)
{
    std::lock_guard<std::mutex> mix(m_mixMutex);
    CDzPcmRing *rings[kViews] = {};
    bool on[kViews] = {};
    for (int v = 0; v < kViews; ++v) {
        CDzViewShared &s = m_shared[size_t(v)];
        std::lock_guard<std::mutex> lock(s.mutex);
        on[v] = s.audio;
        rings[v] = s.ring.get();
    }
    return m_mixer.Mix(out, frames, rings, on, kViews, m_audioVolume.load(), m_audioMute.load());
}

void CDzSurface::OnWake()
{
    char drain[64];
    // The pipe must be emptied, or the notifier would fire again at once.
    while (m_pipe[0] >= 0 && ::read(m_pipe[0], drain, sizeof drain) > 0) {
    }
    if (!Alive())
        return;
    // Within a display frame of the last pass the work waits for the timer;
    // the wake stays pending meanwhile, so the render threads write nothing.
    if (m_sincePaint.isValid() && m_sincePaint.elapsed() < kFrameMs && !m_fullPaint.load()) {
        // Waits for the rest of the frame: 5 ms after the last pass, the timer gets 11. A full
        // paint does not wait.
        if (!m_paintTimer->isActive())
            m_paintTimer->start(int(kFrameMs - m_sincePaint.elapsed()));
        return;
    }
    Flush();
}

void CDzSurface::Flush()
{
    // Cleared before the masks are read: work posted from now on wakes again.
    m_wakePending.store(false, std::memory_order_release);
    if (!Alive())
        return;
    m_sincePaint.start();
    // Reading and clearing in one step loses no bit set at the same moment by a render thread.
    const quint64 dirty = m_dirty.exchange(0, std::memory_order_acq_rel);
    const bool full = m_fullPaint.exchange(false);
    if (m_audioWanted.load() && !m_audioOut && !m_recorder) {
        m_audioOut.reset(new CDzAudioOutput(&CDzSurface::PullAudio, this));
        m_audioOut->Start();
    }
    quint64 waiting = 0;
    for (int v = 0; v < m_viewCount; ++v) {
        bool more = false;
        // Slots are emptied of new pictures before painting, so Paint draws the latest one; more
        // tells that another is queued behind it.
        if ((dirty & Bit(v)) && m_slots[size_t(v)].TakeNewest(&more))
            m_shownPictures.fetch_add(1, std::memory_order_relaxed);
        if (more)
            waiting |= Bit(v);
    }
    if (dirty || full)
        Paint(full || dirty == ~quint64(0), dirty);
    // A picture that came within the same paint interval as the one just
    // shown gets the next pass.
    if (waiting) {
        m_dirty.fetch_or(waiting, std::memory_order_acq_rel);
        if (m_paintTimer && !m_paintTimer->isActive())
            m_paintTimer->start(kFrameMs);
    }
}

void CDzSurface::Record(const QString &call) const
{
    if (m_recorder)
        m_recorder->Record(call);
}

// ---- recorded arguments ------------------------------------------------------

QString RecordArg(int v) { return QString::number(v); }
QString RecordArg(unsigned int v) { return QString::number(v); }
QString RecordArg(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
QString RecordArg(float v) { return QString::number(double(v)); }
QString RecordArg(const QString &v) { return v; }
// Includes the alpha value, so colours that differ just in transparency stay distinct.
QString RecordArg(const QColor &v) { return v.name(QColor::HexArgb); }
// Gives position and size, such as "10,20 320x240".
QString RecordArg(const QRect &v)
{
    return QStringLiteral("%1,%2 %3x%4").arg(v.x()).arg(v.y()).arg(v.width()).arg(v.height());
}
// UTC keeps the recorded text independent of the machine's time zone.
QString RecordArg(const QDateTime &v) { return v.toUTC().toString(Qt::ISODateWithMs); }
QString RecordArg(const QImage &v)
{
    return QStringLiteral("%1x%2").arg(v.width()).arg(v.height());
}
// The address itself would differ from run to run, so just its presence is recorded.
QString RecordArg(const void *v) { return v ? QStringLiteral("set") : QStringLiteral("null"); }

} // namespace dizezaruda
