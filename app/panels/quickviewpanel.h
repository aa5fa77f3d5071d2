// A live panel cut down to one view, for small windows (the quick view
// popup, the map window's dock). It keeps one device session of its own,
// never registered, for live viewing and for instant playback around a
// start time its creator chose.
//
// At most one private session exists at a time: every new connection ends
// the previous one first. Ending a session never happens under the engine
// lock: the session's notification thread takes that lock in onRecordRange,
// and deleting a session waits for its handler calls to finish.
#pragma once

#include "livepanel.h"

#include <QDateTime>

#include <memory>

class CPDIManageRegistry;
class QFocusEvent;

namespace ORVALITEV2 {

class QuickViewDisplyaWidget : public LivePanel
{
    Q_OBJECT

public:
    // The stream type a new connection asks for (low).
    static constexpr int kQuickStreamType = 1;
    static constexpr int kSingleViewLayout = 10000;
    // A start time outside the recorded range puts the marker this far
    // before the last recorded time.
    static constexpr int kOutsideRangeBackSecs = 10;
    // A marker before the bar's start moves the start this far before it.
    static constexpr int kMarkerLeadSecs = 1800;
    static constexpr int kFisheyeTickMs = 30;

    // instantPlayback 1 opens straight into instant playback at start.
    QuickViewDisplyaWidget(QGlobalConfig *hub, TySpDeviceInfo device, UI::CSkinHolder *container,
                           CPDIManageRegistry *registry, int instantPlayback, QDateTime start,
                           QWidget *parent);
    ~QuickViewDisplyaWidget() override;

    int isInstantPlayback() const { return m_instantPlayback; }
    // The private session; null before the first connection and after it ends.
    CPDIManage *session() const { return m_session; }
    TySpDeviceInfo device() const { return m_device; }
    QDateTime startTime() const { return m_startTime; }
    // False when the skin or the surface was missing, or a device was given
    // and no session resulted.
    bool isBuilt() const { return m_buildResult; }
    // The snapshot save dialog is open: the holder must not delete the panel.
    bool isSaveDialogOpen() const { return viewMenu()->isSaveDialogOpen(); }
    // Replaces the device: ends instant playback and the session, then
    // connects the new device live on a fresh one.
    void showDevice(const TySpDeviceInfo &device);

    // ---- The panel interface ----------------------------------------------
    void initUI() override;
    void dropChannel(int view, const QString &deviceKey) override;
    void hideActions() override {}
    void showActions() override {}
    void disconnectTreeSignals() override {}
    void connectTreeSignals() override {}
    void applyStreamPreference() override {}
    void disconnectView(int view) override;
    void applyViewLayoutToStreams(int viewsPerPage) override;
    void disconnectAllViews() override;
    bool connectChannel(int &view, const TySpDeviceInfo &device, bool manual) override;
    using LivePanel::connectChannel;
    void DoPtzAction(const TySpDeviceInfo &device, int command, int parameter) override;
    void onRecordRange(CPDIManage *session, QDateTime &first, QDateTime &last, QDateTime &limitStart,
                       QDateTime &limitEnd) override;

signals:
    void clicked(int flag);
    void signalUpdateRecInfo();
    void signalChangeLiveClose();

public slots:
    void slotChangeLayout(CLayoutItem *) override {}
    void slotKeyPress(QKeyEvent *) {}
    void slotKeyPressChildWidget() {}
    void sltFocusIn(QFocusEvent *event);
    void sltFocusOut(QFocusEvent *event);
    void slotNeedConnectDevices(QList<TySpDeviceGroupInfo> groups, QList<TySpDeviceInfo> devices, int view);
    void slotActInstPlayExit();
    void slotCloseInstantPlayback(int view);
    void slotTimeJump(int view, QDateTime time);
    void slotFisheyeCtrlTimer();
    void slotFisheyePanomorphCeiling(bool) override;
    void slotFisheyePanomorphWall(bool) override;
    void slotFisheyeQuadCeiling(bool) override;
    void slotFisheyeQuadWall(bool) override;
    void slotFisheyePtzMouseMove(int nChannel, int nBlock, QPointF pt) override;
    void slotFisheyePtzStart() override;
    void slotFisheyePtzStop() override;
    void slotFisheyePtzZoom(int nChannel, int nBlock, int zoom) override;
    void slotContextMenu(QMouseEvent *event) override;
    void slotInstPlayContextMenu(QMouseEvent *pEvent) override;
    void slotVideoDropOtherPanel(QObject *target, QPoint position, int view) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Instant playback on the private session, from the creator's start time.
    int instantPlaybackStartView() const override;
    void startInstantPlayback(int view) override;
    // The view actions work on the one view and the private session.
    int viewMenuView() const override { return selectedView(); }
    CPDIManage *viewMenuSession(const TySpDeviceInfo &) const override { return m_session; }

private:
    bool build();
    void wire();
    // Ends and deletes the private session (no lock held).
    void endSession();
    // The record the stream is opened with: the channel's recorder for a
    // channel of a parent device; empty when that parent is gone.
    TySpDeviceInfo connectionRecord(const TySpDeviceInfo &device) const;
    void showOverlayButtons(int view, const TySpDeviceInfo &device);
    void applyFisheyeMode(unsigned int mode);
    int selectedView() const;
    void createQuickActions();

    TySpDeviceInfo m_device;
    CPDIManage *m_session = nullptr;
    int m_instantPlayback = 0;
    QDateTime m_startTime;
    CPDIManageRegistry *m_registry = nullptr;
    bool m_buildResult = false;
    bool m_quickBuilt = false;


    // The view menu's PTZ entry and the instant-playback menu of the quick
    // view; the other view actions are the view-menu controller's.
    QAction *m_actPtz = nullptr;
    QAction *m_actMoveTime = nullptr;
    QAction *m_actInstSnapshot = nullptr;
    QAction *m_actInstExit = nullptr;
    std::array<QAction *, 4> m_instFisheyeActions{};
};

} // namespace ORVALITEV2
