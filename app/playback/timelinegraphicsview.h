// The timeline under the playback video: the time scale with the record
// bars, the play handle, bookmarks, a strip of 32 thumbnails and the export
// range. The scene turns mouse and wheel input into seeks, pans, zooms and
// bookmark actions on the control manager, which keeps all playback state;
// the manager's signals move the scene's items.
#pragma once

#include "bookmarkregisterwidget.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMap>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRectF>

#include <array>

class BookmarkGraphicsItem;
class LineGraphicItem;
class PixmapGraphicItem;
class QAction;
class QGraphicsSceneWheelEvent;
class QMenu;
class QTimeLine;
class ThumbnailItem;
class TimeLineBKGraphicsItem;
class TimeLineExportRangeItem;
class VKTPlayBackCtrlManager;
namespace GUI_SKIN {
class CSkinEntry;
}

// Scene coordinates are pixels from the view's top left corner, and time maps to x through the
// manager's view range. The view range and the play time are not stored here but read from the
// manager when needed, so a handler has to go through the manager to change them.
class TimeLineGraphicsScene : public QGraphicsScene
{
    Q_OBJECT

public:
    // 32 slots of 126 pixels make 4032. The first one starts up to 189 pixels left of the scene,
    // so the strip reaches at least to about x 3843.
    static constexpr int kThumbnailCount = 32;
    // updateThumbnailItems also uses half of this as a plain 63, so both have to change together.
    static constexpr int kSlotWidth = 126;
    // Divides the pointer areas: above it a press pans or takes the play handle, below it a press
    // can seek.
    static constexpr int kScaleBottom = 60;
    static constexpr int kThumbnailTop = 61;
    static constexpr int kThumbnailBottom = 139;
    static constexpr int kBookmarkTop = 44;
    static constexpr int kHandleTop = 27;

    TimeLineGraphicsScene(VKTPlayBackCtrlManager *manager, GUI_SKIN::CSkinEntry *skin);
    ~TimeLineGraphicsScene() override;

    TimeLineBKGraphicsItem *background() const { return m_background; }
    TimeLineExportRangeItem *exportRange() const { return m_exportRange; }
    PixmapGraphicItem *playHandle() const { return m_playHandle; }
    LineGraphicItem *playLine() const { return m_playLine; }
    ThumbnailItem *thumbnail(int i) const { return m_thumbnails[size_t(i)]; }
    QTimeLine *zoomTimeLine() const { return m_zoomTimeLine; }
    QTimeLine *thumbnailTimeLine() const { return m_thumbnailTimeLine; }
    BookMarkRegisterWidget *registerDialog() const { return m_registerDialog; }
    QAction *deleteAction() const { return m_deleteAction; }
    QMenu *bookmarkMenu() const { return m_bookmarkMenu; }
    quint64 zoomTargetSpan() const { return m_zoomTargetSpan; }
    int rangeIndex() const { return m_rangeIndex; }
    QRectF currentRect() const { return m_sceneRect; }
    int cursorState() const { return m_cursorState; }

signals:
    void setPlayTime(qulonglong time);
    // Shares its name with the slot that takes an index, so a connect by member pointer has to
    // pick the overload.
    void updateViewRange(qulonglong start, qulonglong end);
    void scenechangeRect(QRectF rect);
    void removeBookmarkItem();

public slots:
    void rectChange(QRectF rect);
    void playHandleFlagMove(qulonglong time);
    void recinfoUpdate(qulonglong start, qulonglong end);
    void receviceThumbnailData(qulonglong time, uchar *raw, int size);
    qulonglong getThumbnailTimeoffset();
    // The event may be null; the zoom is then centred.
    void zoomStart(int delta, QGraphicsSceneWheelEvent *mev);
    void addBookMark();
    void prepareExport(qulonglong start, qulonglong end);
    void prepareEndExport();
    void updateViewRange(int rangeindex);

private slots:
    void moveTimeRange(qulonglong start, qulonglong end);
    void zoomChange(int frame);
    void zoomChangeFinish();
    void blinkBookMarkProc(bool ok);
    void deleteBookmark();
    void slotDeleteBookmarkItem();
    void slotRequestThumbnailData();
    void clearThumbnailItem();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void wheelEvent(QGraphicsSceneWheelEvent *event) override;

private:
    bool hasSpan() const;
    double timeToPos(quint64 t) const;
    quint64 posToTime(double x) const;
    void updateBookmarkItems();
    void updateThumbnailItems();
    bool overHandle(const QPointF &pos) const;
    void setCursorState(int state);
    void startZoom(quint64 target, double anchor);
    void wheelZoom(int delta, double sceneX);

    // A key into the manager's bookmark map, with 0 meaning none.
    quint64 m_pendingBookmarkTime = 0;
    TimeLineBKGraphicsItem *m_background;
    PixmapGraphicItem *m_playHandle;
    LineGraphicItem *m_playLine;
    TimeLineExportRangeItem *m_exportRange;
    // Position in the manager's list of spans, moved by one for each accepted wheel step.
    int m_rangeIndex = 0;
    // The view at the moment the running zoom was started or redirected; each animation frame is
    // calculated from it, so rounding errors don't add up.
    quint64 m_zoomFromStart = 0;
    quint64 m_zoomFromEnd = 0;
    quint64 m_zoomTargetSpan;
    // Share of the view left of the fixed point, from 0 at the left edge to 1 at the right; 0.5
    // zooms around the middle.
    double m_zoomAnchor = 0.5;
    QPixmap m_newBookmarkPixmap;
    QPixmap m_savedBookmarkPixmap;
    QTimeLine *m_zoomTimeLine;
    QRectF m_sceneRect;
    VKTPlayBackCtrlManager *m_manager;
    GUI_SKIN::CSkinEntry *m_skin;
    // The dialog is a child of the owner panel and can be deleted with it; the guarded pointer
    // then turns null, which addBookMark checks.
    QPointer<BookMarkRegisterWidget> m_registerDialog;
    // Created without a parent and shared by the pins, so the scene's destructor deletes it.
    QMenu *m_bookmarkMenu;
    QAction *m_deleteAction;
    // Set between the menu action and the queued slot; the pin is then out of the scene but still
    // in the manager's map. A second delete is refused while it is set.
    BookmarkGraphicsItem *m_bookmarkToDelete = nullptr;
    // A ring, not left to right order: which item comes first depends on the start of the view.
    std::array<ThumbnailItem *, kThumbnailCount> m_thumbnails{};
    QTimeLine *m_thumbnailTimeLine;
    // Last pointer position of a pan, moved along with each step; an x of 0 means no pan.
    QPointF m_panAnchor;
    int m_cursorState = 0;
};

class TimeLineGraphicsView : public QGraphicsView
{
    Q_OBJECT

public:
    TimeLineGraphicsView(VKTPlayBackCtrlManager *manager, GUI_SKIN::CSkinEntry *skin, QWidget *parent = nullptr);
    ~TimeLineGraphicsView() override;

    TimeLineGraphicsScene *timelineScene() const { return m_scene; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Owned by the view and valid until its destructor.
    TimeLineGraphicsScene *m_scene;
};
