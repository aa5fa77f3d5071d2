/*
 * Builds a tab of map views with a bar below it and keeps the grid, the bar's page navigator and
 * the views in step. The grid is made before the bar, which reads its page size; the views follow
 * in posted calls, a few per turn, unless mapView or buildAllViews makes them sooner. Grid signals
 * arrive in sltChannelSelect and sltUpdatePage and go on to the views as sigMapViewModeChange. The
 * last mode and full-screen state are stored, so a view made late is told what the earlier ones
 * heard. Navigator pages count from 0 and grid pages from 1.
 */
#include "mappanel.h"
#include "mainframecallback.h"

#include <config/globalconfig.h>
#include <dialogs/layoutwidget.h>
#include <maps/mapcommander.h>
#include <maps/mapwidget.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivorapagenavi.h>
#include <widgets/panelseams.h>
#include <widgets/skinholder.h>
#include <widgets/skinlook.h>
#include <widgets/widgetfactory.h>

#include <QDebug>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPixmap>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <panels/panelslog.h>

#include <algorithm>

namespace ORVALITEV2 {

namespace {
// Used for the bar's fixed height and for creating its buttons, so both change together.
constexpr int kBarHeight = 42;
constexpr int kToolTipMs = 3000;
} // namespace

// --- bottom bar ---

MapPanelBottom::MapPanelBottom(MapPanel *panel, QWidget *parent)
    : UI::PixmapWidget(parent), m_panel(panel)
{
    build();
}

MapPanelBottom::~MapPanelBottom() = default;

void MapPanelBottom::build()
{
    m_layoutBox = new QHBoxLayout(this);
    m_layoutBox->setContentsMargins(0, 0, 0, 0);
    m_layoutBox->setSpacing(0);
    // Holds the address of the member pointer, so the loop in build can store each new button in
    // its own field.
    struct ButtonRow {
        QIvoraButton **button;
        quint32 image;
        const char *tip;
        void (MapPanelBottom::*slot)();
    };
    const ButtonRow rows[] = {
        {&m_snapshot, GUI_SKIN::kButtonSnapshot, QT_TR_NOOP("SnapShot"),
         &MapPanelBottom::sltClickedSnapShot},
        {&m_layout, GUI_SKIN::kButtonLayout, QT_TR_NOOP("Layout"),
         &MapPanelBottom::sltClickedLayoutBtn},
        {&m_fullScreen, GUI_SKIN::kButtonFullScreen, QT_TR_NOOP("Fullscreen"),
         &MapPanelBottom::sltClickedFullScreenBtn},
        {&m_closeAll, GUI_SKIN::kButtonDisconnectAll, QT_TR_NOOP("Close All"),
         &MapPanelBottom::sltClickedCloseAll},
    };
    for (const ButtonRow &row : rows) {
        *row.button = createButton(8, kBarHeight, kBarHeight, QString(), row.image, kImageButton, this);
        (*row.button)->setToolTip(tr(row.tip), kToolTipMs);
        connect(*row.button, &QPushButton::clicked, this, row.slot);
    }
    m_navi = new QIvoraPageNavi(this);
    // The tooltip with a display time belongs to QIvoraButton; a navigator button of another class
    // is left without one.
    if (auto *prev = qobject_cast<QIvoraButton *>(m_navi->prevButton()))
        prev->setToolTip(tr("Prev Page"), kToolTipMs);
    if (auto *next = qobject_cast<QIvoraButton *>(m_navi->nextButton()))
        next->setToolTip(tr("Next Page"), kToolTipMs);
    // All three signals end in showNaviPage, which reads the navigator's current page instead of
    // counting clicks, so a repeated signal just sets the same page again.
    connect(m_navi, &QIvoraPageNavi::sigClickedPrevBtn, this, &MapPanelBottom::sltClickedPrevBtn);
    connect(m_navi, &QIvoraPageNavi::sigClickedNextBtn, this, &MapPanelBottom::sltClickedNextBtn);
    connect(m_navi, &QIvoraPageNavi::sigCurPageUpdate, this, &MapPanelBottom::sltUpdateCurrentPage);
    if (LayoutWidget *grid = m_panel ? m_panel->grid() : nullptr)
        m_navi->setItemsPerPage(grid->viewCountOf(grid->getSelectIndex()));

    // The expanding spacer keeps the snapshot button at the left edge and pushes the navigator and
    // the other buttons to the right. The order here, not the order of the rows above, decides the
    // placement.
    m_layoutBox->addWidget(m_snapshot);
    m_layoutBox->addSpacing(12);
    m_layoutBox->addSpacerItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
    m_layoutBox->addWidget(m_navi);
    m_layoutBox->addWidget(m_layout);
    m_layoutBox->addWidget(m_fullScreen);
    m_layoutBox->addWidget(m_closeAll);
    m_layoutBox->addSpacing(2);
}

void MapPanelBottom::showNaviPage()
{
    // The navigator counts pages from 0, the grid from 1.
    if (LayoutWidget *grid = m_panel ? m_panel->grid() : nullptr)
        grid->setCurPage(m_navi->currentPage() + 1);
}

void MapPanelBottom::sltClickedPrevBtn() { showNaviPage(); }
void MapPanelBottom::sltClickedNextBtn() { showNaviPage(); }
void MapPanelBottom::sltUpdateCurrentPage() { showNaviPage(); }

QString MapPanelBottom::snapshotName(const QDateTime &time)
{
    // Each number is padded with zeros to a fixed width, so month 3 becomes 03 and names sort by
    // time. The leading slash lets the caller append the name straight to a folder.
    return QStringLiteral("/%1%2%3_%4%5%6.")
               .arg(time.date().year(), 4, 10, QLatin1Char('0'))
               .arg(time.date().month(), 2, 10, QLatin1Char('0'))
               .arg(time.date().day(), 2, 10, QLatin1Char('0'))
               .arg(time.time().hour(), 2, 10, QLatin1Char('0'))
               .arg(time.time().minute(), 2, 10, QLatin1Char('0'))
               .arg(time.time().second(), 2, 10, QLatin1Char('0')) +
           QStringLiteral("bmp");
}

void MapPanelBottom::sltClickedSnapShot()
{
    if (!m_panel)
        return;
    // Without a hub or a configured snapshot path, the dialog starts in the process's current
    // directory.
    const QString configured = m_panel->hub() ? m_panel->hub()->m_preference.snapshot_path : QString();
    const QString folder = configured.isEmpty() ? QDir::currentPath() : configured;
    const QString proposed = folder + snapshotName(seams::now().toLocalTime());
    const QString filter = QStringLiteral("%1 Files (*.%2);;%3 Files (*.%4);;All Files (*)")
                               .arg(QStringLiteral("BMP"), QStringLiteral("bmp"),
                                    QStringLiteral("JPG"), QStringLiteral("jpg"));
    // An empty path means that no file was chosen, and nothing is saved. The picture is taken
    // after the dialog returns, so it shows the tab as it is then.
    const QString path = seams::saveFileName(this, tr("Save As"), proposed, filter);
    if (path.isEmpty())
        return;
    // The format follows the extension; a failed save is not reported.
    seams::grabWidget(m_panel).save(path);
}

void MapPanelBottom::sltClickedLayoutBtn()
{
    if (m_panel)
        m_panel->showLayoutSelector();
}

void MapPanelBottom::sltClickedFullScreenBtn()
{
    if (m_panel && m_panel->frameCallback())
        m_panel->frameCallback()->requestFullScreen(true);
}

void MapPanelBottom::sltClickedCloseAll()
{
    if (!m_panel)
        return;
    // A view not made yet holds no map.
    for (int cell = 0; cell < MapPanel::kMapViews; ++cell) {
        // Runs over all 64 cells, so maps on pages that are not showing are cleared too.
        if (MapWidget *view = m_panel->builtMapView(cell))
            view->getMapCommander()->clearMap();
    }
}

// --- panel ---

MapPanel::MapPanel(QGlobalConfig *hub, QWidget *parent, UI::CSkinHolder *skinContext,
                   MainFrame_callback *frameCallback, int tabIndex)
    : DispPanel(hub, parent, skinContext, frameCallback, tabIndex)
{
    setObjectName(QStringLiteral("MapPanel"));
    // A virtual call from a constructor runs MapPanel's own initUI, even for an object of a
    // derived class.
    initUI();
}

MapPanel::~MapPanel() = default;

void MapPanel::initUI()
{
    // Without a skin the grid and the bar stay null, which is why the other methods test both
    // before use.
    GUI_SKIN::CSkinEntry *skin = beginBuild();
    if (!skin)
        return;
    if (!m_layout) {
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
    }
    if (!m_grid) {
        m_grid = new LayoutWidget(kMapViews, this);
        setLayoutSource(m_grid);
        // What the views were told, for the views made after it.
        connect(this, &MapPanel::sigMapViewModeChange, this, [this](int channel, int several) {
            m_modeTold = true;
            m_toldChannel = channel;
            m_toldSeveral = several;
        });
        connect(this, &MapPanel::sigFullModeChange, this, [this](bool full) {
            m_fullTold = true;
            m_toldFull = full;
        });
        // Sixty-four map windows in one turn would hold the GUI thread for
        // about a second. Each share is a posted call of its own: the event
        // loop handles the window's paints, input and timers in between.
        QMetaObject::invokeMethod(this, &MapPanel::buildSomeViews, Qt::QueuedConnection);
    }
    m_grid->setSelectIndex(m_grid->getSelectIndex());
    if (!m_bottom) {
        m_bottom = new MapPanelBottom(this, this);
        m_bottom->setFixedHeight(kBarHeight);
    }
    m_layout->addWidget(m_grid);
    m_layout->addWidget(createHLine(UI::defineColor(skin, GUI_SKIN::kColorLine), 1));
    m_layout->addWidget(m_bottom);
    setCurrentLayout(m_grid->getSelectIndex());
    connect(m_grid, &LayoutWidget::sigChannelSelect, this, &MapPanel::sltChannelSelect);
    connect(m_grid, &LayoutWidget::sigUpdatePage, this, &MapPanel::sltUpdatePage);
}

// Gives null for a cell whose widget is missing or is not a MapWidget; callers use that as the
// test for a view still to be made.
MapWidget *MapPanel::builtMapView(int cell) const
{
    return m_grid ? qobject_cast<MapWidget *>(m_grid->getViewWidget(cell)) : nullptr;
}

// Cells outside 0 to 63 give null. A view made here is skipped by the posted build, which checks
// each cell again on its turn.
MapWidget *MapPanel::mapView(int cell)
{
    if (!m_grid || cell < 0 || cell >= kMapViews)
        return nullptr;
    if (MapWidget *view = builtMapView(cell))
        return view;
    MapWidget *view = makeView(cell);
    m_grid->updateLayout();
    return view;
}

// Call it only for a cell without a view: m_builtViews goes up on each call, and a second call for
// one cell would end the build with another cell still empty. The caller must run updateLayout
// afterwards, once for however many views it made.
MapWidget *MapPanel::makeView(int cell)
{
    auto *view = new MapWidget(hub());
    view->setIndex(cell);
    m_grid->setViewWidget(cell, view);
    ++m_builtViews;
    connect(this, &MapPanel::sigMapViewModeChange, view, &MapWidget::sltMapViewModeChange);
    connect(this, &MapPanel::sigFullModeChange, view, &MapWidget::sltFullModeChange);
    connect(view, &MapWidget::sigFullView, this, &MapPanel::sltFullView);
    connect(view, &MapWidget::sigCloseFullView, this, &MapPanel::sltCloseFullView);
    connect(view, &MapWidget::sigSnapShot, this, &MapPanel::sltSnapShot);
    // Only a state that was really sent is repeated; before the first signal the view keeps its
    // own defaults.
    if (m_modeTold)
        view->sltMapViewModeChange(m_toldChannel, m_toldSeveral);
    if (m_fullTold)
        view->sltFullModeChange(m_toldFull);
    // The count passes 64 once, so the signal goes out once, whichever path made the last view.
    if (m_builtViews == kMapViews)
        emit sigViewsBuilt();
    return view;
}

void MapPanel::buildSomeViews()
{
    // Also ends a posted call that arrives after buildAllViews has made the rest.
    if (!m_grid || m_builtViews >= kMapViews)
        return;
    // The page on screen first, then the cells in order.
    const int perPage = std::max(1, m_grid->viewCountOf(m_grid->getSelectIndex()));
    // With 4 views per page and grid page 3, the start is (3 - 1) * 4 = 8: cells 8 and 9 come
    // first, 10 and 11 on the next turn, then 0 and 1. The lower bound of 0 covers a grid page
    // below 1.
    const int pageStart = std::max(0, (m_grid->getCurPage() - 1) * perPage);
    QList<int> cells;
    for (int cell = pageStart; cell < std::min(kMapViews, pageStart + perPage) && cells.size() < kViewsPerTurn;
         ++cell) {
        if (!builtMapView(cell))
            cells << cell;
    }
    // Fills what is left of the turn's share from cell 0 up. The contains test is needed because
    // cells picked above have no view yet and would be taken twice.
    for (int cell = 0; cell < kMapViews && cells.size() < kViewsPerTurn; ++cell) {
        if (!cells.contains(cell) && !builtMapView(cell))
            cells << cell;
    }
    bool onPage = false;
    for (int cell : qAsConst(cells)) {
        makeView(cell);
        onPage = onPage || (cell >= pageStart && cell < pageStart + perPage);
    }
    // Placed as they come; the grid re-arranges only for views it shows.
    if (onPage)
        m_grid->updateLayout();
    // Each turn posts the next one, and the chain stops once the count reaches 64.
    if (m_builtViews < kMapViews)
        QMetaObject::invokeMethod(this, &MapPanel::buildSomeViews, Qt::QueuedConnection);
}

void MapPanel::buildAllViews()
{
    if (!m_grid || m_builtViews >= kMapViews)
        return;
    for (int cell = 0; cell < kMapViews; ++cell) {
        if (!builtMapView(cell))
            makeView(cell);
    }
    m_grid->updateLayout();
}

// Gives 1 for a layout of two or more views, and 0 for a single view or without a grid.
int MapPanel::severalViews(int code) const
{
    return m_grid && m_grid->viewCountOf(code) > 1 ? 1 : 0;
}

// The argument is only logged; the channel sent to the views is read from the grid.
void MapPanel::sltChannelSelect(int view)
{
    qCDebug(lcPanels) << "Map Select Channel : " << view;
    if (m_grid)
        emit sigMapViewModeChange(m_grid->getSelectChannel(), severalViews(m_grid->getSelectIndex()));
}

void MapPanel::sltUpdatePage(int layout, int page, bool reset)
{
    setCurrentLayout(layout);
    if (!m_grid)
        return;
    // Only a reset touches the navigator: grid page 3 becomes navigator page 2. Otherwise just the
    // mode goes out to the views.
    if (reset && m_bottom) {
        m_bottom->pageNavi()->setItemsPerPage(m_grid->viewCountOf(layout));
        m_bottom->pageNavi()->setCurrentPage(page - 1);
    }
    emit sigMapViewModeChange(m_grid->getSelectChannel(), severalViews(layout));
}

void MapPanel::slotChangeLayout(CLayoutItem *item)
{
    if (!item || !m_grid)
        return;
    setCurrentLayout(item->ViewLayout);
    m_grid->setSelectIndex(item->ViewLayout);
    if (m_bottom) {
        m_bottom->pageNavi()->setItemsPerPage(int(item->NumberOfView));
        m_bottom->pageNavi()->setCurrentPage(m_grid->getCurPage() - 1);
    }
    setCurrentLayoutItem(*item);
}

void MapPanel::slotSelectLayoutEscPress() { showLayoutSelector(); }

void MapPanel::sltFullView(int)
{
    slotFullScreen();
}

void MapPanel::sltCloseFullView(int)
{
    slotCloseFullScreen();
}

// A snapshot asked for by one view takes the same path as the bar's button, so it shows the whole
// tab, not that view alone.
void MapPanel::sltSnapShot(int)
{
    if (m_bottom)
        m_bottom->sltClickedSnapShot();
}

void MapPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && frameCallback())
        frameCallback()->requestFullScreen(false);
    // Escape is passed on as well, so the base class still gets its default handling.
    QWidget::keyPressEvent(event);
}

void MapPanel::setControlsHidden(bool hidden)
{
    DispPanel::setControlsHidden(hidden);
    if (m_bottom)
        m_bottom->setVisible(!hidden);
    // Reaches the existing views and the stored state that makeView repeats to later ones.
    emit sigFullModeChange(hidden);
}

int MapPanel::getCurrentPage() const
{
    return m_bottom ? m_bottom->pageNavi()->currentPage() : 0;
}

void MapPanel::setCurrentPage(int page)
{
    if (!m_bottom)
        return;
    m_bottom->pageNavi()->setCurrentPage(page);
    // Emitted by hand so that the bar's showNaviPage moves the grid to the new page.
    emit m_bottom->pageNavi()->sigCurPageUpdate();
}

QMap<int, QWidget *> MapPanel::getMapViewMap()
{
    // Makes all missing views in one go, blocking the GUI thread meanwhile, because the returned
    // map must cover each cell.
    buildAllViews();
    return m_grid ? m_grid->getViewMap() : QMap<int, QWidget *>();
}

int MapPanel::getSelectedMapView() const { return m_grid ? m_grid->getSelectChannel() : 0; }

void MapPanel::selectMapView(int cell)
{
    if (m_grid)
        m_grid->setSelectChannel(cell);
}

int MapPanel::getSavedMapLayout() const
{
    return m_grid ? m_grid->getOldViewLayout() : kDefaultLayout;
}

void MapPanel::setSavedMapLayout(int code)
{
    if (m_grid)
        m_grid->setOldViewLayout(code);
}

void MapPanel::setMapLayout(int code)
{
    if (m_grid)
        m_grid->setSelectIndex(code);
}

bool MapPanel::isMapFullView() const { return m_grid && m_grid->isDblClicked(); }

void MapPanel::setMapFullView(bool on)
{
    if (m_grid)
        m_grid->setDblClicked(on);
}

} // namespace ORVALITEV2
