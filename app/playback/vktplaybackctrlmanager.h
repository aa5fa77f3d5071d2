// The time model of one playback panel: the recorded range of the bound
// device, the part of the timeline on screen with its zoom step, the play
// time, the export range, where recordings are per minute, half hour and
// day, the device's bookmarks as timeline markers and the thumbnail
// requests. It owns the playback engine and binds it to the device's
// search session, whose reports it receives; every playback widget draws
// from it and changes it through its slots.
//
// Threads: the manager lives on the GUI thread. The session's reports come
// on the plug-in's threads; each is copied and takes effect on the GUI
// thread, in arrival order, so the time state is only ever touched there.
// Thumbnails are decoded on the reporting thread and handed over as a copy.
// Times are seconds since 1970-01-01 00:00 UTC.
#pragma once

#include "bookmarkgraphicsitem.h"

#include <devices/deviceinfo.h>
#include <session/searchcallback.h>

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QRectF>

#include <array>
#include <map>
#include <memory>

class CPBManage;
class CPDIManage;
class QGlobalConfig;
class ThumbnailDecoder;
class QWidget;
namespace ORVALITEV2 {
class PanelClock;
}
namespace Database {
class QConfigDatabase;
}
namespace GUI_SKIN {
class CSkinEntry;
}

// Where recordings are at one resolution, as the last report gave it.
struct PB_REC_INFO_CACHE
{
    quint64 start = 0;
    quint64 end = 0;
    PB_REC_INFO info;
    quint64 firstCell = 0;
    quint64 lastCell = 0;

    void reset() { *this = PB_REC_INFO_CACHE(); }
    // Takes a report whose arrays hold cells of cellSeconds, spanCount units
    // of unitSeconds long.
    void take(const PB_REC_INFO &report, quint64 cellSeconds, quint64 unitSeconds);
    // The cell of channel at time, or of the first channel with a non-zero
    // one for -1; 0 outside the cells, the table or the channel's own
    // array. dst, when given, receives the channel's DST marker (OR-ed in
    // for -1); it is left alone when nothing is found.
    int cellAt(int channel, quint64 time, quint64 cellSeconds, int *dst, bool orDst) const;
};

class VKTPlayBackCtrlManager : public QObject, public PDISearchMessageCallback
{
    Q_OBJECT

public:
    using ScaleSteps = std::array<quint64, 3>;
    static constexpr int kDefaultChannelCount = 32;
    static constexpr int kPreciseTimerMs = 500;
    static constexpr int kRangeTimerMs = 60000;

    // hub: where devices are looked up (null: the process-wide one);
    // database: where bookmarks are kept (null: the process-wide one).
    explicit VKTPlayBackCtrlManager(QGlobalConfig *hub = nullptr, Database::QConfigDatabase *database = nullptr);
    ~VKTPlayBackCtrlManager() override;

    // ---- the session's reports (plug-in threads) ----
    void onThumbnailData(CPDIManage *session, std::uint64_t time, const unsigned char *data, int size,
                         std::uint8_t codec) override;
    void onConnect(CPDIManage *session) override;
    void onDisconnect(CPDIManage *session) override;
    void onRecordRange(CPDIManage *session, QDateTime &first, QDateTime &last, QDateTime &limitStart,
                       QDateTime &limitEnd) override;
    void onRecInfo1Min(CPDIManage *session, PB_REC_INFO &info) override;
    void onRecInfo30Min(CPDIManage *session, PB_REC_INFO &info) override;
    void onRecInfo1Day(CPDIManage *session, PB_REC_INFO &info) override;
    void onExportSize(CPDIManage *session, std::uint64_t bytes) override;
    void onADUPLogin(CPDIManage *session) override;

    // ---- device binding ----
    // Binds session and shows device in viewSlot; a new session starts the
    // time model afresh. True.
    bool openDevice(const std::shared_ptr<CPDIManage> &session, const TySpDeviceInfo &device, int viewSlot);
    // The same for (view slot, channel key) pairs; false for none.
    bool openChannels(const std::shared_ptr<CPDIManage> &session, const QList<QPair<int, QString>> &pairs);
    void closeDevice();
    // Whether device is served by the bound session.
    bool belongsToSession(const TySpDeviceInfo &device) const;

    // ---- bookmarks ----
    bool hasBookmarkAt(quint64 time) const;
    // Stores a bookmark of the bound device at time named after item; on
    // success item takes the new row's index and becomes the marker there.
    bool addBookmark(quint64 time, BookmarkGraphicsItem *item);
    // Deletes the row and, when that worked, the marker at time.
    bool deleteBookmark(quint64 time, int bookmarkIndex);
    void clearBookmarkItems();
    // A copy of the markers by time; the items stay the manager's.
    QMap<quint64, BookmarkGraphicsItem *> bookmarks() const;
    // Where the bookmarks are kept: the bookmark search reads the same rows.
    Database::QConfigDatabase *bookmarkDatabase() const { return database(); }

    // ---- thumbnails ----
    void requestThumbnails(quint64 start, quint64 end);
    void resetThumbnailState();
    // Forgets the last request, so that the same span is asked again.
    void forgetThumbnailRequest();

    // ---- transport ----
    void fastForward();
    void fastRewind();
    bool playPause();
    int signedSpeed() const;
    void moveFirst();
    void moveLast();
    bool isStopped() const;
    void removeChannel(int viewSlot, bool keepSearch);

    // ---- time model ----
    void resetView();
    void setTimeRange(quint64 start, quint64 end);
    void modifyViewRange();
    void moveViewBy(qint64 delta);
    quint64 setRangeIndex(int index);
    quint64 zoomOutRange();
    quint64 zoomInRange();
    // The time at x of rect, and the x of a time; an empty view maps
    // everything to viewStart and no time to an x (-1).
    quint64 timeAtX(const QRectF &rect, double x) const;
    double xOfTime(const QRectF &rect, quint64 time) const;
    bool isInRange(quint64 time) const { return m_rangeStart <= time && time <= m_rangeEnd; }
    bool isInView(quint64 time) const { return m_viewStart <= time && time <= m_viewEnd; }
    QDateTime rangeStartTime() const;
    QDateTime rangeEndTime() const;
    QDateTime limitStartTime() const;
    QDateTime limitEndTime() const;
    quint64 rangeLength() const { return m_rangeEnd - m_rangeStart; }

    int minuteCell(int channel, quint64 time, int &dst) const;
    bool halfHourCell(int channel, quint64 time) const;
    int dayCell(int channel, quint64 time) const;

    void setDstMode(bool on);
    void setPendingJump(const QDateTime &time);
    void clearPendingJump();

    // ---- accessors ----
    std::shared_ptr<CPDIManage> session() const { return m_session; }
    // The hub the manager was given; null when none.
    QGlobalConfig *hub() const;
    TySpDeviceInfo device() const { return m_rootDevice; }
    CPBManage *pbManage() const { return m_engine.get(); }
    bool isThumbnailShown() const { return m_showThumbnail; }
    bool isChildRecInfoShown() const { return m_showChildRecInfo; }
    const PB_REC_INFO_CACHE &minuteInfo() const { return m_minuteInfo; }
    const PB_REC_INFO_CACHE &halfHourInfo() const { return m_halfHourInfo; }
    const PB_REC_INFO_CACHE &dayInfo() const { return m_dayInfo; }
    const std::array<quint64, 4> &spans() const { return m_spans; }
    int rangeIndex() const { return m_rangeIndex; }
    quint64 rangeStart() const { return m_rangeStart; }
    quint64 rangeEnd() const { return m_rangeEnd; }
    quint64 playTime() const { return m_playTime; }
    quint64 viewStart() const { return m_viewStart; }
    quint64 viewEnd() const { return m_viewEnd; }
    quint64 exportStart() const { return m_exportStart; }
    quint64 exportEnd() const { return m_exportEnd; }
    quint64 limitStart() const { return m_limitStart; }
    quint64 limitEnd() const { return m_limitEnd; }
    bool isStarted() const { return m_started; }
    bool jumpPending() const { return m_jumpPending; }
    QDateTime jumpTime() const { return m_jumpTime; }
    const std::map<quint64, ScaleSteps> &scaleTable() const { return m_scaleTable; }
    GUI_SKIN::CSkinEntry *skin() const { return m_skin; }
    void setSkin(GUI_SKIN::CSkinEntry *skin) { m_skin = skin; }
    // The channel rows of the bound device (32 without one).
    int deviceChannelCount() const { return m_channelCount; }
    void setDeviceChannelCount(int count) { m_channelCount = count; }
    int thumbnailChannel() const { return m_thumbnailChannel; }
    void setThumbnailChannel(int channel) { m_thumbnailChannel = channel; }
    bool followPlay() const { return m_followPlay; }
    void setFollowPlay(bool on) { m_followPlay = on; }
    bool handleDragging() const { return m_handleDragging; }
    void setHandleDragging(bool on) { m_handleDragging = on; }
    // Set by the timeline's background while a shown minute holds the DST marker.
    bool dstSectionVisible() const { return m_dstSectionVisible; }
    void setDstSectionVisible(bool on) { m_dstSectionVisible = on; }
    bool dstMode() const { return m_dstMode; }
    bool timelinePanning() const { return m_timelinePanning; }
    void setTimelinePanning(bool on) { m_timelinePanning = on; }
    bool playHandleVisible() const { return m_playHandleVisible; }
    void setPlayHandleVisible(bool on) { m_playHandleVisible = on; }
    QWidget *ownerPanel() const { return m_ownerPanel; }
    void setOwnerPanel(QWidget *panel) { m_ownerPanel = panel; }
    int preciseTimerId() const { return m_preciseTimerId; }
    int rangeTimerId() const { return m_minuteTimerId; }

signals:
    void changeDevice(TySpDeviceInfo device);
    void changeViewRange(qulonglong start, qulonglong end);
    void changePlayTime(qulonglong time);
    void changeRangeIndex(int index);
    void requestRecInfo(qulonglong start, qulonglong range);
    void updateRecInfo(qulonglong start, qulonglong end);
    void changeExportRange(qulonglong start, qulonglong end);
    // 125 x 78 BGRA bytes, valid during the emission only.
    void receviceThumbnailData(qulonglong time, uchar *data, int size);
    qulonglong getThumbnailTimeoffset();
    void clearThumbnail();
    void signalExportSize(quintptr session, qulonglong bytes);
    void signalDstControlShow(bool visible);
    void signalADUPLogin(CPDIManage *caller);

public slots:
    void setViewTime(qulonglong start, qulonglong end, bool bcalander);
    void setViewTime(qulonglong start, qulonglong end) { setViewTime(start, end, false); }
    void setCurrPlayTime(qulonglong time);
    bool requestDeviceRecInfo(qulonglong time, qulonglong range);
    bool requestDevice1MinRecInfo(qulonglong time, qulonglong range);
    bool requestDevice30MinRecInfo(qulonglong time, qulonglong range);
    bool requestDevice1DayRecInfo(qulonglong time, qulonglong range);
    void pause();
    void resum();
    void setExportRange(qulonglong start, qulonglong end);
    void setShowThumbnail(bool bShow);
    void setChildDeviceRecInfoShow(bool bShow);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    enum Resolution { kPerMinute, kPerHalfHour, kPerDay };

    // The report's effect, on the GUI thread; nothing for a session that
    // is no longer bound.
    void applyRecordRange(CPDIManage *session, quint64 first, quint64 last, quint64 limitStart, quint64 limitEnd);
    void applyRecInfo(CPDIManage *session, Resolution resolution, const PB_REC_INFO &info);
    // Runs work on the GUI thread after what is queued before it.
    template <class F>
    void post(F &&work);
    void preciseTick();
    // The overlapped section to play at time: 1 for the repeated hour of a
    // DST change when the user chose it and the view is a day or less.
    int overlappedSectionAt(quint64 time) const;
    void applyOverlappedSection(quint64 time);
    void bindSession(const std::shared_ptr<CPDIManage> &session, const TySpDeviceInfo &device,
                     const QList<QPair<int, QString>> &pairs);
    TySpDeviceInfo rootOf(const TySpDeviceInfo &device) const;
    void loadBookmarks();
    void moveToEdge(bool first);
    Database::QConfigDatabase *database() const;
    quint64 now() const;
    ORVALITEV2::PanelClock &clock() const;

    std::shared_ptr<CPDIManage> m_session;
    std::unique_ptr<CPBManage> m_engine;
    std::array<quint64, 4> m_spans{{3600, 14400, 43200, 86400}};
    int m_rangeIndex = 0;
    quint64 m_rangeStart = 0;
    quint64 m_rangeEnd = 0;
    quint64 m_playTime = 0;
    quint64 m_viewStart = 0;
    quint64 m_viewEnd = 0;
    quint64 m_exportStart = 0;
    quint64 m_exportEnd = 0;
    quint64 m_limitStart = 0;
    quint64 m_limitEnd = 0;
    PB_REC_INFO_CACHE m_minuteInfo;
    PB_REC_INFO_CACHE m_halfHourInfo;
    PB_REC_INFO_CACHE m_dayInfo;
    bool m_started = false;
    bool m_jumpPending = false;
    QDateTime m_jumpTime;
    bool m_dstSectionVisible = false;
    bool m_dstMode = false;
    mutable QMutex m_bookmarkLock;
    QMap<quint64, BookmarkGraphicsItem *> m_bookmarks;
    std::map<quint64, ScaleSteps> m_scaleTable;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    int m_channelCount = kDefaultChannelCount;
    int m_thumbnailChannel = 0;
    int m_preciseTimerId = 0;
    int m_minuteTimerId = 0;
    bool m_followPlay = true;
    TySpDeviceInfo m_rootDevice;
    bool m_handleDragging = false;
    bool m_timelinePanning = false;
    bool m_playHandleVisible = true;
    QWidget *m_ownerPanel = nullptr;
    bool m_showThumbnail = false;
    // Used on the thread that reports thumbnails only.
    std::unique_ptr<ThumbnailDecoder> m_thumbnailDecoder;
    std::unique_ptr<unsigned char[]> m_thumbnailBuffer;
    struct ThumbnailRequest {
        quint64 from = 0;
        quint64 to = 0;
        quint64 interval = 0;
        int channel = 0;
    } m_thumbnailRequest;
    bool m_showChildRecInfo = false;
    QGlobalConfig *m_hub;
    Database::QConfigDatabase *m_database;
    // The clock the timers were started on, kept so that they stop there.
    std::shared_ptr<ORVALITEV2::PanelClock> m_clock;
};
