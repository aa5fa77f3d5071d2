// The "Map" tab: a grid of 64 map views arranged by the layout codes of the
// video panels, paged, with a bottom bar that takes a picture of the tab,
// opens the layout chooser, enters full screen, closes every map and turns
// pages. It shows no video.
#pragma once

#include "disppanel.h"

#include <common/customlayout.h>
#include <widgets/pixmapwidget.h>

#include <QDateTime>
#include <QMap>

class LayoutWidget;
class MapWidget;
class QHBoxLayout;
class QIvoraButton;
class QIvoraPageNavi;
class QVBoxLayout;

namespace ORVALITEV2 {

class MapPanel;

class MapPanelBottom : public UI::PixmapWidget
{
    Q_OBJECT

public:
    MapPanelBottom(MapPanel *panel, QWidget *parent);
    ~MapPanelBottom() override;

    QIvoraPageNavi *pageNavi() const { return m_navi; }
    QIvoraButton *snapshotButton() const { return m_snapshot; }
    QIvoraButton *layoutButton() const { return m_layout; }
    QIvoraButton *fullScreenButton() const { return m_fullScreen; }
    QIvoraButton *closeAllButton() const { return m_closeAll; }
    // "/yyyyMMdd_hhmmss.bmp" for time.
    static QString snapshotName(const QDateTime &time);

public slots:
    void sltClickedPrevBtn();
    void sltClickedNextBtn();
    void sltUpdateCurrentPage();
    void sltClickedSnapShot();
    void sltClickedLayoutBtn();
    void sltClickedFullScreenBtn();
    void sltClickedCloseAll();

private:
    void build();
    void showNaviPage();

    MapPanel *m_panel;
    QHBoxLayout *m_layoutBox = nullptr;
    QIvoraPageNavi *m_navi = nullptr;
    QIvoraButton *m_snapshot = nullptr;
    QIvoraButton *m_layout = nullptr;
    QIvoraButton *m_fullScreen = nullptr;
    QIvoraButton *m_closeAll = nullptr;
};

class MapPanel : public DispPanel
{
    Q_OBJECT

public:
    static constexpr int kMapViews = 64;
    // Map views made in one pass of the event loop while the tab builds.
    static constexpr int kViewsPerTurn = 2;

    MapPanel(QGlobalConfig *hub, QWidget *parent, UI::CSkinHolder *skinContext,
             MainFrame_callback *frameCallback, int tabIndex);
    ~MapPanel() override;

    void setControlsHidden(bool hidden) override;
    int getCurrentPage() const override;
    void setCurrentPage(int page) override;
    void setViewCaption(int, const QString &) override {}
    void disconnectTreeSignals() override {}
    void connectTreeSignals() override {}
    void applyUserRights() override {}
    // Builds the tab; without a skin it stays empty. The map views follow a
    // few per turn of the event loop, the current page's first, so the
    // window keeps answering while the tab fills.
    void initUI() override;
    // True until every map view of the grid exists.
    bool isBuildingViews() const { return m_grid && m_builtViews < kMapViews; }

    LayoutWidget *grid() const { return m_grid; }
    MapPanelBottom *bottomBar() const { return m_bottom; }
    // The cell's map view, made now when the build has not reached it yet.
    MapWidget *mapView(int cell);
    // The cell's map view when it exists already.
    MapWidget *builtMapView(int cell) const;

    // What the favourites keep of a map tab: every view, made now if need be.
    QMap<int, QWidget *> getMapViewMap();
    int getSelectedMapView() const;
    void selectMapView(int cell);
    int getSavedMapLayout() const;
    void setSavedMapLayout(int code);
    void setMapLayout(int code);
    bool isMapFullView() const;
    void setMapFullView(bool on);

signals:
    void clicked();
    void sigMapViewModeChange(int selectedView, int severalViews);
    void sigFullModeChange(bool full);
    // Every map view of the grid exists.
    void sigViewsBuilt();

public slots:
    void sltChannelSelect(int view);
    void sltUpdatePage(int layout, int page, bool reset);
    void slotChangeLayout(CLayoutItem *item) override;
    void slotSelectLayoutEscPress() override;
    void sltFullView(int cell);
    void sltCloseFullView(int cell);
    void sltSnapShot(int cell);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    int severalViews(int code) const;
    // Makes the cell's view, wired and told what the views made before it
    // were told.
    MapWidget *makeView(int cell);
    // One turn's share of the views, the current page's first.
    void buildSomeViews();
    void buildAllViews();

    QVBoxLayout *m_layout = nullptr;
    LayoutWidget *m_grid = nullptr;
    MapPanelBottom *m_bottom = nullptr;
    int m_builtViews = 0;
    // The last mode and full-screen state told to the views, for a later one.
    bool m_modeTold = false;
    int m_toldChannel = 0;
    int m_toldSeveral = 0;
    bool m_fullTold = false;
    bool m_toldFull = false;
};

} // namespace ORVALITEV2
