// Inside of a display surface: the views' shared and GUI-side states, the
// layout and page in force, the wake-up through which render threads ask
// the GUI thread to paint, drawing and input.
#pragma once

#include "dizezaruda.h"
#include "dz_audio.h"
#include "dz_frameslot.h"
#include "dz_layouts.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QSharedPointer>

#include <array>
#include <chrono>
#include <limits>
#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>

class QDizezarUdaWindow;
class QMouseEvent;
class QPainter;
class QSocketNotifier;
class QTimer;
class QWheelEvent;

namespace dizezaruda {

constexpr int kViews = CDizezarUda::kMaxViews;
constexpr qint64 kNoTime = std::numeric_limits<qint64>::min();

// The clock of the paint observer's stamps.
inline qint64 SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What any thread may read or write of a view; guarded by mutex.
struct CDzViewShared {
    mutable std::mutex mutex;
    bool audio = false;
    bool mic = false;
    CDecoderInterface *decoder = nullptr;
    CDecoderInterface *pbDecoder = nullptr;
    qint64 barStart = kNoTime; // ms since 1970 UTC
    qint64 barCursor = kNoTime;
    int speed = 0;             // > 0 forward, < 0 backward
    bool playing = false;      // the play button shows its pause face
    QSharedPointer<const QMap<qint64, bool>> recInfo;
    int pictureFisheye = 0;    // from the pictures: 0 to 4
    std::unique_ptr<CDzPcmRing> ring; // made on the first audio switch, kept
};

// The GUI thread's state of a view.
struct CDzViewUi {
    QString caption;
    QColor captionBg = QColor(0, 0, 0, 153);
    bool control = false;
    // Bit per DisplayButtonType; the sequence button shows only when asked for.
    quint64 hiddenButtons = quint64(1) << DBT_SEQUENCE;
    bool disconnect = false;
    bool videoLoss = false;
    int eventState = 1;
    bool eventChannel = false;
    int statusSignal = 0;
    bool ptz = false;
    bool showPtz = true;
    bool autoFocus = false;
    bool zoom = false;
    QRectF zoomRect = QRectF(0, 0, 1, 1); // part of the picture shown, 0..1
    bool rotationMode = false;
    float angle = 0;
    bool aspect = false;
    int aspectMode = 0;
    bool instPlay = false;
    bool eRecord = false;
    int fisheyeFilter = 0;
    bool vaRule = false;
    bool vaObject = false;
};

// One overlay button as drawn.
struct CDzButton {
    int type = 0;
    QRect rect;
    bool on = false; // second face
};

// What the mouse is doing.
struct CDzPress {
    enum Kind { None, Button, TimeBar, Background, Ptz, Fisheye, Zoom, ViewDrag, EditCells, PageArrow };
    Kind kind = None;
    int view = -1;
    int button = 0;
    QPoint start;
    QPoint last;
    bool dragging = false;
    QRectF zoomAtStart;
    QPoint anchorCell;
};

class CDzSurface
{
public:
    explicit CDzSurface(CDizezarUda *owner);
    ~CDzSurface();

    // ---- life
    bool Create(int viewCount, const QRect &rect, bool live, QWidget *parent, bool recording);
    void Destroy();
    bool Alive() const { return m_alive.load(std::memory_order_acquire); }
    bool ViewOk(int view) const { return Alive() && view >= 0 && view < m_viewCount; }

    // ---- layout, page, geometry (GUI thread)
    bool ApplyLayout(int code, int page, bool keepMaximized = false);
    void Relayout(bool full = true);
    int PageCount() const;
    int ViewsPerPage() const { return m_grid.cells.size(); }
    int FirstShown() const;
    int ShownCount() const;
    bool IsShown(int view) const;
    QRect ViewRect(int view) const;   // logical, on the page shown; null when not shown
    int ViewAt(const QPoint &pos) const;
    QSize SurfaceSize() const;        // logical
    qreal Dpr() const;
    void UpdateTarget(int view);
    void ReportPage(bool follow = true);
    void ToggleMaximize(int view);
    void TurnPage(int delta);

    // ---- rendering (any thread)
    bool RenderVideo(int view, const CDzPlanes &planes, const CDzPictureMeta &meta, int fisheye);
    bool RenderAudio(int view, const int16_t *pcm, int frames, int channels, int rate);
    void MarkDirty(int view);
    void MarkAllDirty();
    void Wake();
    static int PullAudio(void *self, int16_t *out, int frames);
    int Mix(int16_t *out, int frames);
    void WantAudio();

    // ---- GUI thread
    // A field of a view's state: its value (the field type's default for a
    // view that is not there); a new value, which repaints the view.
    template <class T>
    T UiValue(int view, T CDzViewUi::*field) const
    {
        return ViewOk(view) ? m_ui[size_t(view)].*field : T();
    }
    template <class T, class V>
    void SetUiValue(int view, T CDzViewUi::*field, const V &value)
    {
        m_ui[size_t(view)].*field = value;
        MarkDirty(view);
    }
    void OnWake();
    void Flush();
    // Draws the views whose bit is set, or all of the grid.
    void Paint(bool full, quint64 dirty = ~quint64(0));
    void PaintView(QPainter &p, int view);
    // The steps of one view, in drawing order.
    void PaintPicture(QPainter &p, int view, const QImage *picture, const CDzPictureMeta &meta);
    void PaintCaption(QPainter &p, int view, const QVector<CDzButton> &buttons);
    void PaintDateTime(QPainter &p, int view, const CDzPictureMeta &meta);
    void PaintRotationInfo(QPainter &p, int view);
    void PaintPtz(QPainter &p, int view);
    void PaintTimeBar(QPainter &p, int view);
    void PaintRecordedMinutes(QPainter &p, const QRect &bar, qint64 start, const QMap<qint64, bool> &marks);
    void PaintButtons(QPainter &p, int view, const QVector<CDzButton> &buttons);
    void PaintBorders(QPainter &p, int view);
    QVector<CDzButton> Buttons(int view) const;
    QRect TimeBarRect(int view) const;
    QRect PadRect(int view) const;
    bool TimeBarVisible(int view) const;
    QImage ButtonImage(int type, int state) const;
    void Record(const QString &call) const;

    // ---- input (GUI thread)
    void MousePress(QMouseEvent *e);
    void MouseRelease(QMouseEvent *e);
    void MouseMove(QMouseEvent *e);
    void MouseDoubleClick(QMouseEvent *e);
    void Wheel(QWheelEvent *e);
    void Leave();
    void ButtonAction(int view, int type, bool press);
    void SetHover(int view, int button);
    void UpdateCursor();
    int FisheyeRegion(int view, const QPoint &pos) const;

    CDizezarUda *m_owner;
    QPointer<QDizezarUdaWindow> m_window; // a window container takes it over

    std::unique_ptr<CDizezarUdaRecorder> m_recorder;
    int m_viewCount = 0;
    bool m_live = true;
    QSize m_headlessSize; // size without a window (recording)
    std::atomic<bool> m_alive{false};
    std::shared_mutex m_lifeLock; // renders share it; Destroy takes it alone

    // Layout and page.
    CDzLayoutBook m_book;
    int m_code = CDizezarUda::kLayout4x4;
    CDzGrid m_grid;
    int m_page = 1;
    int m_select = 0;
    int m_maximized = -1;         // the view a double click enlarged
    int m_restoreCode = 0;
    int m_restorePage = 1;
    CDzLayoutEditor m_editor;
    int m_editCode = 0;           // the layout the editor started from
    int m_lock = 0;
    QVector<QRect> m_placed;      // logical rectangles of the page's views
    // Any thread: the page shown as first view << 32 | count.
    std::atomic<quint64> m_shownRange{0};
    mutable std::mutex m_geoMutex;
    std::array<QRect, kViews> m_deviceRects; // guarded by m_geoMutex

    // Views.
    std::array<CDzViewShared, kViews> m_shared;
    std::array<CDzFrameSlot, kViews> m_slots;
    std::array<CDzViewUi, kViews> m_ui;

    // Whole surface.
    QHash<int, QString> m_tooltips;
    QString m_disconnectMsg = QStringLiteral("Disconnect");
    QImage m_bgImage;
    QString m_dateTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    bool m_showRecordStatus = true;
    bool m_showChannelName = true;
    bool m_showDateTime = false;
    std::atomic<bool> m_micMute{false};
    std::atomic<bool> m_audioMute{false};
    std::atomic<int> m_micVolume{50};
    std::atomic<int> m_audioVolume{50};
    QHash<qint64, QImage> m_buttonImages; // type << 32 | state
    QImage m_rotInfoBg, m_ptzBg, m_flameTag, m_ptzArrow, m_handOver, m_handClick, m_fingerOver,
        m_fingerClick;
    QFont m_font;
    QColor m_stroke = QColor(0x1b, 0x1d, 0x21);
    QColor m_ground = QColor(0x26, 0x28, 0x2d);

    // Counters.
    std::atomic<quint64> m_rendered{0};
    std::atomic<quint64> m_dropped{0};
    std::atomic<quint64> m_painted{0};
    std::atomic<quint64> m_paints{0};
    std::atomic<quint64> m_shownPictures{0};

    // Paint latency: render threads stamp pictures only while an observer is set.
    std::atomic<bool> m_stampArrivals{false};
    CDizezarUda::PaintObserver m_paintObserver = nullptr; // GUI thread
    void *m_paintObserverUser = nullptr;
    std::array<qint64, kViews> m_reportedArrival{};        // GUI thread
    QVector<QPair<int, qint64>> m_paintedArrivals;         // GUI thread, one paint pass

    // Wake-up of the GUI thread: a pipe whose reading end a socket notifier
    // watches; one byte per batch of dirty views.
    int m_pipe[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
    // Paint passes come at most at the display's pace; work meanwhile adds up.
    QTimer *m_paintTimer = nullptr;
    QElapsedTimer m_sincePaint;
    std::atomic<quint64> m_dirty{0};
    std::atomic<bool> m_wakePending{false};
    std::atomic<bool> m_fullPaint{false};
    std::atomic<bool> m_audioWanted{false};

    // Sound.
    std::mutex m_mixMutex;
    CDzAudioMixer m_mixer;
    std::unique_ptr<CDzAudioOutput> m_audioOut;

    // Input.
    CDzPress m_press;
    int m_hoverView = -1;
    int m_hoverButton = 0;
    int m_dropHover = -1;
    std::atomic<int> m_bgClickView{-1};  // the button is held on this view / its time bar
    std::atomic<int> m_barClickView{-1};
    bool m_hoverArrows = false;
    int m_ptzPan = 0;
    int m_ptzTilt = 0;
};

// Text of one recorded argument.
QString RecordArg(int v);
QString RecordArg(unsigned int v);
QString RecordArg(bool v);
QString RecordArg(float v);
QString RecordArg(const QString &v);
QString RecordArg(const QColor &v);
QString RecordArg(const QRect &v);
QString RecordArg(const QDateTime &v);
QString RecordArg(const QImage &v);
QString RecordArg(const void *v);

template <typename... A>
QString RecordText(const char *name, const A &...args)
{
    QStringList parts{RecordArg(args)...};
    return QLatin1String(name) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace dizezaruda
