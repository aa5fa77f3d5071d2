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
    // Builds the tab; without a skin it stays empty.
    void initUI() override;

    LayoutWidget *grid() const { return m_grid; }
    MapPanelBottom *bottomBar() const { return m_bottom; }
    MapWidget *mapView(int cell) const;

    // What the favourites keep of a map tab.
    QMap<int, QWidget *> getMapViewMap() const;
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

    QVBoxLayout *m_layout = nullptr;
    LayoutWidget *m_grid = nullptr;
    MapPanelBottom *m_bottom = nullptr;
};

} // namespace ORVALITEV2
