/*
 * Shows one map: its picture, the items on it, and two overlays, zoom buttons and mini map, that
 * keep their place on screen. The commander's signals drive the view. Assigning a map clears the
 * old one, sets the new picture and sends the item records through the commander to sltAddMapItem,
 * which fills m_items and asks for clusters. m_itemsLock guards m_items and must not be held
 * across an emit that ends in a slot locking it for writing. Zoom is counted from the fit of the
 * whole picture, where m_zoom is 1.0. Editing, clusters, drops, alerts and menus are handed to
 * five controllers made in the constructor.
 */
#include "mapgraphicsview.h"

#include "keymapgraphicsview.h"
#include "mapalertcontroller.h"
#include "mapclustercontroller.h"
#include "mapcommander.h"
#include "mapdropcontroller.h"
#include "mapeditcontroller.h"
#include "mapfollowers.h"
#include "mapgraphicsitems.h"
#include "mapgraphicsscene.h"
#include "mapitemdescription.h"
#include "mapmenucontroller.h"
#include "mapslog.h"

#include <config/globalconfig.h>
#include <config/snapshotpath.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/iquickview.h>
#include <widgets/ivorabutton.h>
#include <widgets/skinlook.h>
#include <widgets/widgetfactory.h>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsProxyWidget>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QPointer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Far above 0.5, the highest stacking value of a map item's parts, so the zoom buttons and the
// mini map cover them.
constexpr qreal kOverlayZ = 4294967295.0;

// The fallback is used both when no skin is loaded and when the skin lacks the id. Without one
// given, the result is an invalid QColor.
QColor skinColor(int id, const QColor &fallback = QColor())
{
    GUI_SKIN::CSkinEntry *skin = UI::currentSkin();
    const QColor *c = skin ? skin->get_define_color(quint16(id)) : nullptr;
    return c ? *c : fallback;
}

// Without a skin, or when the skin lacks the id, the result is the application's default font.
QFont skinFont(int id)
{
    GUI_SKIN::CSkinEntry *skin = UI::currentSkin();
    const QFont *f = skin ? skin->get_font(quint16(id)) : nullptr;
    return f ? *f : QFont();
}

// The events after which the picture may have moved under the overlays.
bool movesPicture(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::Paint:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Create:
    case QEvent::Show:
    case QEvent::Wheel:
    case QEvent::GraphicsSceneResize:
    case QEvent::GraphicsSceneMove:
        return true;
    default:
        // Qt numbers the scene's mouse, hover, drag and wheel events consecutively, so one range
        // test covers them.
        return t >= QEvent::GraphicsSceneMouseMove && t <= QEvent::GraphicsSceneWheel;
    }
}

} // namespace

// ---- zoom buttons

MapGraphicsViewZoomWidget::MapGraphicsViewZoomWidget(MapCommander *commander, MapGraphicsView *view,
                                                     QWidget *parent)
    : QWidget(parent), m_commander(commander), m_view(view)
{
    // The widget lies on the map picture, so its own background must stay unpainted or a filled
    // box would show around the buttons.
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, Qt::transparent);
    setPalette(pal);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_zoomIn = createButton(8, 24, 23, QString(), 105, kImageButton, this);
    auto *middle = new QLabel(this);
    // Without a skin, or without this picture in it, the label between the buttons stays empty.
    if (GUI_SKIN::CSkinEntry *skin = UI::currentSkin())
        if (const GUI_SKIN::BUTTONIMG *b = skin->get_button_image(GUI_SKIN::kButtonMapZoomScale); b && b->normal) {
            middle->setPixmap(*b->normal);
            middle->setFixedSize(b->normal->size());
        }
    m_zoomOut = createButton(8, 24, 23, QString(), 107, kImageButton, this);
    // A button that could not be made is left out of the layout and has nothing to connect.
    if (m_zoomIn) {
        layout->addWidget(m_zoomIn);
        connect(m_zoomIn, &QAbstractButton::clicked, this, &MapGraphicsViewZoomWidget::sigZoomIn);
    }
    layout->addWidget(middle);
    if (m_zoomOut) {
        layout->addWidget(m_zoomOut);
        connect(m_zoomOut, &QAbstractButton::clicked, this, &MapGraphicsViewZoomWidget::sigZoomOut);
    }
    setFixedSize(24, 47);
}

// ---- construction

MapGraphicsView::MapGraphicsView(MapCommander *commander, QWidget *parent)
    : QGraphicsView(parent), m_commander(commander)
{
    // Comes before the connections are made: Qt can queue a signal only if it knows the argument
    // types, and several connections in this class are queued.
    registerMapMetaTypes();
    if (!m_scene)
        m_scene = new MapGraphicsScene(this);
    setScene(m_scene);
    setCacheMode(QGraphicsView::CacheBackground);
    setMouseTracking(true);
    setDragMode(QGraphicsView::ScrollHandDrag);
    // Foreground drawings and overlays hold their place on screen while the picture scrolls
    // beneath them. Repainting just the scrolled-in strip would leave shifted copies of them
    // behind.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    // The controllers have to exist before the calls further down: applyAccessMode goes to m_edit,
    // and refitKeepZoom ends in m_clusters.
    m_edit = std::make_unique<MapEditController>(this);
    m_clusters = std::make_unique<MapClusterController>(this);
    m_drops = std::make_unique<MapDropController>(this);
    m_alerts = std::make_unique<MapAlertController>(this);
    // The menu holder makes the context menu, then the cluster menu.
    m_menus = std::make_unique<MapMenuController>(this);
    // With this policy Qt emits customContextMenuRequested instead of opening a menu itself; the
    // signal is connected to showContextMenu below.
    setContextMenuPolicy(Qt::CustomContextMenu);
    addBackgroundItem();
    createOverlays();

    const QGlobalConfig *hub = config();
    const QString branded = hub ? hub->getClientInfo()->background_image : QString();
    // This picture stands in while no map is assigned, and sltClearMap goes back to it. A branded
    // image from the client info wins over the built-in logo.
    if (!branded.isEmpty())
        m_defaultPixmap = QPixmap(branded);
    else
        m_defaultPixmap = QPixmap(QStringLiteral(":/OrvaliteV2/images/logo.png"));
    setBackgroundImage(m_defaultPixmap);

    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalScrollBar()->hide();
    verticalScrollBar()->hide();
    setBackgroundBrush(QBrush(skinColor(GUI_SKIN::kColorGround, Qt::black), Qt::SolidPattern));

    applyAccessMode(m_commander ? m_commander->getAccessMode() : eMapAccessView);
    update();

    m_menus->createActions();
    connect(m_menus.get(), &MapMenuController::sigSnapShot, this, &MapGraphicsView::sigSnapShot);
    connect(m_menus.get(), &MapMenuController::sigShowGroupColor, this, &MapGraphicsView::sigShowGroupColor);
    connect(m_menus.get(), &MapMenuController::sigShowDeviceName, this, &MapGraphicsView::sigShowDeviceName);
    connect(m_menus.get(), &MapMenuController::sigShowSideToggle, this, &MapGraphicsView::sigShowSideToggle);
    connect(m_menus.get(), &MapMenuController::sigFullScreen, this, &MapGraphicsView::sigFullScreen);
    connect(m_menus.get(), &MapMenuController::sigCloseFullScreen, this, &MapGraphicsView::sigCloseFullScreen);
    connect(this, &QWidget::customContextMenuRequested, this, &MapGraphicsView::showContextMenu);
    connectCommander();
    refitKeepZoom();
    // The view filters its own events, so that eventFilter also sees those that go to the view
    // rather than to its viewport, such as Move and Show.
    installEventFilter(this);
    // Layouts may give the view any size; the size hint, which for a graphics view follows the
    // scene, is not consulted.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setAcceptDrops(true);
}

// Except for sigEventOccur, the connections written out here are direct: the slot has finished
// when the emit returns. sltAssignedMap counts on this, as it emits sigAddMapItem for each item
// and expects the items to be in m_items when it regroups.
void MapGraphicsView::connectCommander()
{
    if (MapCommander *c = m_commander) {
        MapFollow::mapSwitch(c, this);
        connect(c, &MapCommander::sigViewModeChange, this, &MapGraphicsView::sltViewModeChange,
                Qt::DirectConnection);
        MapFollow::mapItems(c, this);
        connect(c, &MapCommander::sigAddMapItem, this, &MapGraphicsView::sltAddMapItem, Qt::DirectConnection);
        connect(c, &MapCommander::sigChangeMap, this, &MapGraphicsView::sltChangeMap, Qt::DirectConnection);
        MapFollow::itemGroups(c, this);
        connect(c, &MapCommander::sigShowItemGroupFilter, this, &MapGraphicsView::sltShowItemGroupFilter,
                Qt::DirectConnection);
        connect(c, &MapCommander::sigShowGroupColorChanged, this,
                &MapGraphicsView::sltShowGroupColorChanged, Qt::DirectConnection);
        connect(c, &MapCommander::sigShowNameChanged, this, &MapGraphicsView::sltShowNameChanged,
                Qt::DirectConnection);
        connect(c, &MapCommander::sigMiniMapCropChangeByMiniMap, this,
                &MapGraphicsView::sltMiniMapCropChangeByMiniMap, Qt::DirectConnection);
        connect(c, &MapCommander::sigZoomInByMiniMap, this, &MapGraphicsView::sltZoomInByMiniMap,
                Qt::DirectConnection);
        connect(c, &MapCommander::sigZoomOutByMiniMap, this, &MapGraphicsView::sltZoomOutByMiniMap,
                Qt::DirectConnection);
        // Queued, so an alert is handled from the view's event loop and not inside the emit that
        // reported it.
        connect(c, &MapCommander::sigEventOccur, this, &MapGraphicsView::sltEventOccur, Qt::QueuedConnection);
    }
}

MapGraphicsView::~MapGraphicsView()
{
    // Makes sltClearMap stop once everything is deleted, before it would build a new background
    // item, new overlays and the default picture.
    m_closing = true;
    // Must run while m_edit, m_clusters and m_alerts still exist, since it calls all three. That
    // is why m_alerts is reset after it.
    sltClearMap();
    // Quick views from the menu go with the view.
    m_alerts.reset();
    m_clusters->clearGroups();
    QWriteLocker locker(&m_itemsLock);
    m_items.clear();
}

MapCommander *MapGraphicsView::commander() const { return m_commander; }

// Null without a commander, so callers test the result before they use it.
QGlobalConfig *MapGraphicsView::config() const
{
    return m_commander ? m_commander->config() : nullptr;
}

// Called by the constructor and again by sltClearMap, which deletes the old item. At 0 the picture
// lies beneath the map item parts, the lowest of which is at 0.1.
void MapGraphicsView::addBackgroundItem()
{
    m_bgItem = m_scene->addPixmap(m_bgPixmap);
    m_bgItem->setZValue(0);
    m_bgItem->setFlag(QGraphicsItem::ItemIsSelectable, false);
    m_bgItem->setFlag(QGraphicsItem::ItemIsFocusable, false);
}

// Makes just the overlay that is missing, so it serves both the constructor and sltClearMap, which
// deletes them and sets the pointers to null. Both start hidden: sltAssignedMap shows the zoom
// buttons, and a zoom other than 1.0 shows the mini map. Since they ignore transformations they
// keep their pixel size at any zoom, but updateOverlays has to place them again after each move of
// the picture.
void MapGraphicsView::createOverlays()
{
    if (!m_zoomProxy) {
        auto *zoom = new MapGraphicsViewZoomWidget(m_commander, this);
        // Queued, because zooming moves the proxy that holds the clicked button; the click is
        // finished first.
        connect(zoom, &MapGraphicsViewZoomWidget::sigZoomIn, this, &MapGraphicsView::sltZoomIn,
                Qt::QueuedConnection);
        connect(zoom, &MapGraphicsViewZoomWidget::sigZoomOut, this, &MapGraphicsView::sltZoomOut,
                Qt::QueuedConnection);
        // In Qt a proxy and its widget are deleted together, so deleting the proxy in sltClearMap
        // also removes the buttons.
        m_zoomProxy = m_scene->addWidget(zoom);
        m_zoomProxy->setFlag(QGraphicsItem::ItemIgnoresTransformations, true);
        m_zoomProxy->setZValue(kOverlayZ);
        m_zoomProxy->hide();
    }
    if (!m_miniMapProxy) {
        auto *mini = new KeyMapGraphicsView(m_commander);
        mini->setFixedSize(kMiniMapWidth, kMiniMapHeight);
        m_miniMapProxy = m_scene->addWidget(mini);
        m_miniMapProxy->setAcceptHoverEvents(true);
        m_miniMapProxy->setOpacity(0.8);
        m_miniMapProxy->setFlag(QGraphicsItem::ItemIgnoresTransformations, true);
        m_miniMapProxy->setFlag(QGraphicsItem::ItemIsSelectable, true);
        m_miniMapProxy->setZValue(kOverlayZ);
        m_miniMapProxy->hide();
    }
}

// Null while the overlay does not exist, as in the middle of sltClearMap; callers test for it.
KeyMapGraphicsView *MapGraphicsView::miniMap() const
{
    return m_miniMapProxy ? qobject_cast<KeyMapGraphicsView *>(m_miniMapProxy->widget()) : nullptr;
}

MapGraphicsViewZoomWidget *MapGraphicsView::zoomWidget() const
{
    return m_zoomProxy ? qobject_cast<MapGraphicsViewZoomWidget *>(m_zoomProxy->widget()) : nullptr;
}

// ---- picture and zoom

void MapGraphicsView::setBackgroundImage(const QPixmap &pixmap)
{
    m_bgPixmap = pixmap;
    if (m_bgItem)
        m_bgItem->setPixmap(m_bgPixmap);
    // One scene unit is one picture pixel, with the origin at the top left. A picture of 1920 by
    // 1080 gives the scene rectangle 0, 0, 1920, 1080, and item positions are picture pixels. A
    // picture that could not be decoded is a null pixmap and gives an empty rectangle.
    m_scene->setSceneRect(0, 0, pixmap.width(), pixmap.height());
    m_imageWidth = pixmap.width();
    m_imageHeight = pixmap.height();
    resetZoomToFit();
}

void MapGraphicsView::resetZoomToFit()
{
    // A zoom of 1.0 stands for the whole picture fitted into the view, not for one picture pixel
    // per screen pixel. fitInView replaces the scale built up so far, so m_zoom has to restart
    // with it.
    m_zoom = 1.0;
    fitInView(sceneRect(), Qt::KeepAspectRatio);
    emit sigScaleChange();
}

void MapGraphicsView::refitKeepZoom()
{
    // Fits the picture to the present view size and puts the old zoom on top. If the fit gave a
    // scale of 0.5 before a resize and gives 0.8 after it, a zoom of 2 goes from a scale of 1.0 to
    // 1.6. The old value is saved first because resetZoomToFit sets m_zoom to 1.0. Listeners get
    // sigScaleChange twice, the first time while m_zoom is still 1.0.
    const double old = m_zoom;
    resetZoomToFit();
    scale(old, old);
    m_zoom = old;
    emit sigScaleChange();
    updateOverlays(true);
    // At 1.0 the whole picture is in view, so the mini map would have nothing to add.
    if (m_miniMapProxy)
        m_miniMapProxy->setVisible(m_zoom != 1.0);
    regroupItems();
}

// Takes one step per call. The size of direction does not matter: wheel deltas of 120 and 240 both
// zoom in by a single factor. The view's scale and m_zoom must change by the same factor, or
// refitKeepZoom would later restore a different scale.
void MapGraphicsView::zoomBy(int direction, double factor)
{
    if (direction > 0) {
        // The limit is tested before the step, so the last step may end above it, by less than one
        // factor.
        if (m_zoom < m_maxZoom) {
            scale(factor, factor);
            m_zoom *= factor;
        }
    } else if (m_zoom > m_minZoom) {
        m_zoom /= factor;
        // A step that would pass the lower limit becomes a fit. With a limit of 1.0 and a factor
        // of 1.25, a zoom of 1.1 would become 0.88 and is set to 1.0 instead. The fit gives
        // exactly 1.0, the value that the tests deciding on the mini map compare with.
        if (m_zoom < m_minZoom)
            resetZoomToFit();
        else
            scale(1.0 / factor, 1.0 / factor);
    } else {
        resetZoomToFit();
    }
    emit sigScaleChange();
    updateOverlays(true);
    if (m_miniMapProxy)
        m_miniMapProxy->setVisible(m_zoom != 1.0);
    // Icons keep or change their distance on screen with the scale, so the clusters are worked out
    // again after each step.
    regroupItems();
}

// The overlays are scene items, so a fixed place on screen is a different scene position after
// each scroll or zoom and has to be computed anew. With reportVisibleRect the part of the scene in
// view is also sent out through the commander for the mini map's crop frame.
void MapGraphicsView::updateOverlays(bool reportVisibleRect)
{
    if (m_zoomProxy)
        m_zoomProxy->setPos(mapToScene(pos() + QPoint(12, 12)));
    if (m_miniMapProxy) {
        if (QWidget *w = m_miniMapProxy->widget())
            w->setFixedSize(kMiniMapWidth, kMiniMapHeight);
        const QRect r = viewport()->rect();
        // QRect::right() and bottom() name the last pixel, not the one after it: in a viewport 800
        // wide the mini map starts at 799 less its width.
        m_miniMapProxy->setPos(mapToScene(r.right() - kMiniMapWidth, r.bottom() - kMiniMapHeight));
    }
    if (reportVisibleRect && m_commander) {
        const QRectF visible = mapToScene(viewport()->rect()).boundingRect();
        emit m_commander->sigMiniMapCropChangeByView(visible.topLeft(), visible.size());
    }
}

void MapGraphicsView::sltFitImage()
{
    // A visible scroll bar takes space from the viewport and would make the fit smaller, so both
    // are switched off for the fit and their policies put back afterwards.
    const Qt::ScrollBarPolicy h = horizontalScrollBarPolicy();
    const Qt::ScrollBarPolicy v = verticalScrollBarPolicy();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fitInView(sceneRect(), Qt::KeepAspectRatio);
    emit sigScaleChange();
    setHorizontalScrollBarPolicy(h);
    setVerticalScrollBarPolicy(v);
    m_zoom = 1.0;
}

void MapGraphicsView::sltZoomIn() { zoomBy(1, m_zoomStep); }
void MapGraphicsView::sltZoomOut() { zoomBy(-1, m_zoomStep); }
void MapGraphicsView::sltZoomInByMiniMap() { zoomBy(1, m_zoomStep); }
void MapGraphicsView::sltZoomOutByMiniMap() { zoomBy(-1, m_zoomStep); }

void MapGraphicsView::sltMiniMapCropChangeByMiniMap(QPointF pos, QSizeF size)
{
    qCDebug(lcMaps) << "sltMiniMapCropChangeByMiniMap : " << QRectF(pos, size);
    // While not interactive, the view passes no mouse events to the scene, so no item reacts to
    // the picture jumping under the pointer.
    setInteractive(false);
    fitInView(QRectF(pos, size), Qt::KeepAspectRatio);
    emit sigScaleChange();
    // Passing false keeps this call from reporting back the rectangle that the mini map has just
    // sent.
    updateOverlays(false);
    setInteractive(true);
}

void MapGraphicsView::wheelEvent(QWheelEvent *event)
{
    QMutexLocker locker(&m_wheelMutex);
    // The scene point under the wheel stays where it is. Qt's own anchor
    // follows the cursor, which need not be where the wheel event is.
    const QPoint at = event->position().toPoint();
    const QPointF anchor = mapToScene(at);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    // With Ctrl held the wheel zooms by the fine step.
    const bool fine = event->modifiers() & Qt::ControlModifier;
    zoomBy(event->angleDelta().y(), fine ? m_fineZoomStep : m_zoomStep);
    // At 1.0 the whole picture is in view and there is nothing to scroll.
    if (m_zoom != 1.0) {
        // Finds where the anchored scene point has gone and scrolls by the difference. With the
        // wheel event at x 300 and the point now at x 345, the scroll bar moves on by 45, which
        // brings the point back to 300. The scroll bars work although they are hidden.
        const QPointF shift = mapFromScene(anchor) - QPointF(at);
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + qRound(shift.x()));
        verticalScrollBar()->setValue(verticalScrollBar()->value() + qRound(shift.y()));
        // zoomBy placed the overlays before the scroll bars moved, so they need placing once more.
        updateOverlays(true);
    }
    // The zoom buttons and other callers of zoomBy rely on Qt's anchor again.
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    event->accept();
}

void MapGraphicsView::showEvent(QShowEvent *event)
{
    // Before the first show the view may not have its final size, so the fit is made here. The
    // flag is then cleared, and showing the view again keeps the user's zoom.
    if (m_fitOnShow) {
        resetZoomToFit();
        m_fitOnShow = false;
    }
    QGraphicsView::showEvent(event);
}

void MapGraphicsView::resizeEvent(QResizeEvent *event)
{
    // Qt gives an old size of -1 by -1 with a widget's first resize. There is no earlier layout
    // whose zoom would have to be carried over.
    if (event->oldSize().width() == -1 || event->oldSize().height() == -1)
        return;
    refitKeepZoom();
    updateOverlays(true);
    regroupItems();
}

// The result is false for any event, as nothing is consumed here; both callers go on to the normal
// Qt handling.
bool MapGraphicsView::overlayEvent(QEvent *event)
{
    if (event && movesPicture(event->type()))
        updateOverlays(true);
    return false;
}

bool MapGraphicsView::eventFilter(QObject *watched, QEvent *event)
{
    // Covers events sent to the view itself. Those of the viewport, among them painting, mouse and
    // wheel, come through viewportEvent.
    if (watched == this)
        overlayEvent(event);
    return QGraphicsView::eventFilter(watched, event);
}

bool MapGraphicsView::viewportEvent(QEvent *event)
{
    overlayEvent(event);
    return QGraphicsView::viewportEvent(event);
}

void MapGraphicsView::drawBackground(QPainter *painter, const QRectF &rect)
{
    QGraphicsView::drawBackground(painter, rect);
}

void MapGraphicsView::drawForeground(QPainter *painter, const QRectF &rect)
{
    // Drawn in scene coordinates, so it scrolls and scales with the picture.
    drawImageOverlay(painter, m_imageWidth, m_imageHeight);
    painter->save();
    // From here one unit is one viewport pixel, for drawings that stay put on screen. The restore
    // below gives the base class its scene transform back.
    painter->resetTransform();
    drawViewportOverlay(painter, viewport()->width(), viewport()->height());
    painter->restore();
    QGraphicsView::drawForeground(painter, rect);
}

void MapGraphicsView::drawItems(QPainter *painter, int numItems, QGraphicsItem *items[],
                                const QStyleOptionGraphicsItem options[])
{
    QGraphicsView::drawItems(painter, numItems, items, options);
}

// ---- registry and clustering

QList<MapGraphicsBaseItem *> MapGraphicsView::mapItems() const
{
    // The lock covers the copying of the list, not the items in it. The pointers hold until
    // sltClearMap, sltDeleteMapItem or a replacing sltAddMapItem deletes the items.
    QReadLocker locker(&m_itemsLock);
    return m_items.values();
}

MapGraphicsBaseItem *MapGraphicsView::mapItem(const QString &key) const
{
    QReadLocker locker(&m_itemsLock);
    // An unknown key gives null.
    return m_items.value(key);
}

// The login user's rights are checked for cameras; other item types pass. A camera whose device
// the configuration does not know is hidden, as there is no device to check the rights for.
bool MapGraphicsView::mayShowToUser(const tySpMapItem &record) const
{
    if (!record || record->_type != MapDescription::kCamType)
        return true;
    const QGlobalConfig *hub = config();
    if (!hub)
        return true;
    const TySpDeviceInfo device = hub->getDeviceInfoByUniqueKey(MapDescription::camDeviceKey(record->_ext_info));
    return device && hub->isDeviceAllowed(hub->getLoginUserId(), device->GetUuid());
}

bool MapGraphicsView::passesFilter(const tySpMapItem &record) const
{
    // A camera the logged-in user may not see shows neither icon nor name.
    if (!mayShowToUser(record))
        return false;
    // An empty filter means no filtering. With a filter set, the record must exist and its group
    // must be one of those listed.
    if (!m_commander || m_commander->getItemGroupFilter().isEmpty())
        return true;
    const QGlobalConfig *hub = config();
    return record && hub && isInGroupFilter(hub->getMapItemGroup(record->_group_key));
}

QStringList MapGraphicsView::selectedItemKeys() const
{
    QStringList keys;
    QReadLocker locker(&m_itemsLock);
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        // A selected cluster stands for its members, so each of them counts as selected.
        MapGraphicsGroupItem *g = groupItemOf(it.key());
        if (it.value()->isImageSelected() || (g && g->isImageSelected()))
            keys << it.key();
    }
    return keys;
}

QPointF MapGraphicsView::itemPosition(const QString &key) const
{
    // An item in a cluster is reported at the cluster's icon, since that is where the user sees
    // it. An unknown key, or an item without an icon, gives the point 0, 0.
    if (MapGraphicsGroupItem *g = groupItemOf(key))
        return g->getImageGraphicsItem() ? g->getImageGraphicsItem()->scenePos() : QPointF();
    QReadLocker locker(&m_itemsLock);
    MapGraphicsBaseItem *item = m_items.value(key);
    return item && item->getImageGraphicsItem() ? item->getImageGraphicsItem()->scenePos() : QPointF();
}

bool MapGraphicsView::isInGroupFilter(const tySpMapItemGroup &group) const
{
    const QStringList filter = m_commander ? m_commander->getItemGroupFilter() : QStringList();
    if (filter.isEmpty())
        return true;
    // Once a filter is set, an item without a known group does not pass.
    return group && filter.contains(group->_key);
}

void MapGraphicsView::watchItem(MapGraphicsBaseItem *item)
{
    // Queued, so the menu controller acts after the item has finished the mouse event that raised
    // the signal.
    connect(item, &MapGraphicsBaseItem::sigSelectChange, m_menus.get(), &MapMenuController::sltItemSelectedChange,
            Qt::QueuedConnection);
    connect(item, &MapGraphicsBaseItem::sigDblClicked, m_menus.get(), &MapMenuController::sltItemDblClicked,
            Qt::QueuedConnection);
}

void MapGraphicsView::selectItemByKey(const QString &key)
{
    qCDebug(lcMaps) << "item key : " << key;
    // Raises the item's own selection signal, as if the item had reported it, and so reaches the
    // menu controller connected in watchItem. An unknown key does nothing.
    if (MapGraphicsBaseItem *item = m_items.value(key))
        emit item->sigSelectChange(key, true);
}

// ---- synchronisation with the configuration

void MapGraphicsView::sltAccessModeChange(eMapAccessMode eMode) { applyAccessMode(eMode); }
void MapGraphicsView::sltViewModeChange(eMapViewMode) { refitKeepZoom(); }
void MapGraphicsView::sltChangeMap(tySpMap) {}
void MapGraphicsView::sltChangeMapItemGroup(tySpMapItemGroup) {}
void MapGraphicsView::sltDeleteMapItemGroup(tySpMapItemGroup) {}

void MapGraphicsView::sltAssignedMap(tySpMap spMap)
{
    // A switch of the commander's map cleared the view a moment ago; a
    // second clear would only build the overlays again.
    const bool cleared = m_clearedForSwitch && m_commander && m_commander->isSwitchingMap();
    // Good for one assignment: whether or not it was used, the next call has to clear the view
    // itself unless sltClearMap sets it again.
    m_clearedForSwitch = false;
    if (!cleared)
        sltClearMap();
    if (!spMap)
        return;
    setBackgroundImage(QPixmap::fromImage(QImage::fromData(spMap->_filedata)));
    const QGlobalConfig *hub = config();
    // The keys are put into a list of their own, so a slot that changes the map's list during the
    // emits does not disturb the loop.
    for (const QString &key : QStringList(spMap->_item_keys)) {
        const tySpMapItem item = hub ? hub->getMapItem(key) : tySpMapItem();
        // Goes through the commander so that its other listeners hear of the item too. A key
        // without a record sends a null item, which sltAddMapItem ignores.
        if (m_commander)
            emit m_commander->sigAddMapItem(item);
    }
    // createOverlays leaves the buttons hidden, so they appear with a map and not over the default
    // picture.
    if (m_zoomProxy)
        m_zoomProxy->show();
    if (KeyMapGraphicsView *mini = miniMap())
        mini->assignMap(spMap);
    emit sigScaleChange();
    updateOverlays(true);
    // Builds the clusters now, with all items in place, instead of waiting for the regrouping that
    // sltAddMapItem scheduled.
    regroupItems();
}

void MapGraphicsView::sltClearMap()
{
    m_clearedForSwitch = false;
    {
        // The write lock must end with this block: sltShowItemGroupFilter further down locks for
        // reading, and the same thread would then wait for itself.
        QWriteLocker locker(&m_itemsLock);
        // The clusters go before the items, so none is left holding a deleted member.
        m_clusters->clearGroups();
        m_bgPixmap = QPixmap();
        delete m_bgItem;
        // The pointers are set to null at once because updateOverlays and miniMap test them, and
        // createOverlays makes a new overlay only where it finds null.
        m_bgItem = nullptr;
        delete m_zoomProxy;
        m_zoomProxy = nullptr;
        delete m_miniMapProxy;
        m_miniMapProxy = nullptr;
        for (MapGraphicsBaseItem *item : qAsConst(m_items))
            delete item;
        m_items.clear();
    }
    m_edit->clearPrimedLooks();
    m_alerts->dropQuickViews();
    if (m_closing)
        return;
    addBackgroundItem();
    createOverlays();
    setBackgroundImage(m_defaultPixmap);
    // m_items is empty by now, so this has no item to show or hide and just regroups. The list
    // passed in is not read.
    sltShowItemGroupFilter(QStringList());
    // Tells sltAssignedMap, which follows during a switch, that the view is already empty.
    m_clearedForSwitch = m_commander && m_commander->isSwitchingMap();
}

QString MapGraphicsView::toolTipFor(const tySpMapItem &record, const TySpDeviceInfo &device) const
{
    const QString frame = QStringLiteral("<font color=#aabece>%1</font>");
    if (!device)
        return frame.arg(record->_name.toHtmlEscaped());
    // Passing all three strings in one arg() call fills the places in a single pass, so a name
    // that contains %2 is not filled with the address. The escaping makes a < in a name show as
    // text instead of starting a tag.
    const QString lines = QStringLiteral("%1<br>%2<br>%3")
                              .arg(record->_name.toHtmlEscaped(), device->GetAddress().toHtmlEscaped(),
                                   device->GetMacAddress().toHtmlEscaped());
    const QGlobalConfig *hub = config();
    if (device->GetDeviceType() != 2 || !hub)
        return frame.arg(lines);
    const QString snapshot = snapshotFilePath(*hub, device->GetAddress(), device->GetDeviceChannel());
    // Until a snapshot file exists for the device and channel, the tool tip shows the picture from
    // the resources.
    const QString picture = QFileInfo::exists(snapshot)
                                ? snapshot.toHtmlEscaped()
                                : QStringLiteral("qrc:/OrvaliteV2/images/thumbnail_connecting_image.png");
    return QStringLiteral("<img src='%1' width=108 height=86><br>").arg(picture) + frame.arg(lines);
}

bool MapGraphicsView::applyRecord(MapGraphicsBaseItem *item, const tySpMapItem &record, bool created)
{
    const bool camera = record->_type == MapDescription::kCamType;
    // One reading of the description serves the device key and the look.
    MapDescription::ItemLook look;
    // The edit controller may hold a look already worked out for this record; reading the
    // description is then skipped.
    if (!m_edit->takePrimedLook(record, look))
        look = MapDescription::readLook(record->_ext_info, record->_type);
    TySpDeviceInfo device;
    if (camera) {
        const QGlobalConfig *hub = config();
        device = hub ? hub->getDeviceInfoByUniqueKey(look.deviceKey) : TySpDeviceInfo();
        // Gives up before the item is touched, so an existing item keeps its old record and look,
        // and sltChangeMapItem learns it from the result.
        if (!device) {
            qCDebug(lcMaps) << "not exist device info!!";
            return false;
        }
    }
    // Items can be dragged, and camera ranges turned, just in edit mode with a commander.
    const bool movable = m_commander && m_commander->getAccessMode() == eMapAccessEdit;
    item->setMapItemRecord(record);
    item->setKey(record->_key);
    item->setImageMovable(movable);
    if (auto *cam = qobject_cast<MapGraphicsCamItem *>(item))
        cam->setRangeEditable(movable);
    applyItemLook(item, look);
    // The skin font is set once, when the item is made; later changes of the record leave the font
    // alone.
    if (created)
        item->setNameFont(skinFont(GUI_SKIN::kFontSchedule));
    item->setName(record->_name);
    item->setToolTip(toolTipFor(record, device));
    return true;
}

void MapGraphicsView::sltAddMapItem(tySpMapItem spMapItem)
{
    if (!spMapItem)
        return;
    MapGraphicsBaseItem *item = nullptr;
    // The device is looked up before the item is made, since applyRecord would refuse a camera
    // without one and leave a bare item on the map.
    if (spMapItem->_type == MapDescription::kCamType) {
        const QGlobalConfig *hub = config();
        if (!hub || !hub->getDeviceInfoByUniqueKey(MapDescription::camDeviceKey(spMapItem->_ext_info))) {
            qCDebug(lcMaps) << "not exist device info!!";
            m_clusters->scheduleRegroup();
            return;
        }
        item = new MapGraphicsCamItem(m_commander, this, m_scene);
    } else if (spMapItem->_type == MapDescription::kLinkMapType) {
        item = new MapGraphicsLinkMapItem(m_commander, this, m_scene);
    } else {
        m_clusters->scheduleRegroup();
        return;
    }
    {
        QWriteLocker locker(&m_itemsLock);
        // A second record with the key replaces the item it had.
        delete m_items.take(spMapItem->_key);
    }
    applyRecord(item, spMapItem, true);
    watchItem(item);
    // The item comes with the call: sender() would walk the connections of
    // every item on the map, once per moved item.
    const QPointer<MapGraphicsBaseItem> moved(item);
    // The queued call can arrive after the item was deleted. The QPointer is null by then, and
    // posChanged returns.
    connect(
        item, &MapGraphicsBaseItem::sigPosChange, this, [this, moved](QPointF pos) { posChanged(moved.data(), pos); },
        Qt::QueuedConnection);
    if (m_commander && spMapItem->_type == MapDescription::kCamType) {
        // The device's events come from the event manager's thread.
        if (const TySpDeviceInfo device = config()->getDeviceInfoByUniqueKey(
                MapDescription::camDeviceKey(spMapItem->_ext_info)))
            connect(device.data(), &DEVICE_INFO::sigEventOccur, item, &MapGraphicsBaseItem::sltEventOccur,
                    Qt::QueuedConnection);
        // Completes the path of a device event: device, item, commander, then sltEventOccur of
        // this view, which hands it to the alert controller.
        connect(item, &MapGraphicsBaseItem::sigEventOccur, m_commander, &MapCommander::sigEventOccur,
                Qt::QueuedConnection);
    }
    {
        // The item enters m_items once its record, look and connections are set, so no reader of
        // the registry meets it half made. The lock is not held while that is done.
        QWriteLocker locker(&m_itemsLock);
        m_items.insert(spMapItem->_key, item);
    }
    const bool shown = passesFilter(spMapItem);
    // The name needs both: the item passes the filter and names are switched on.
    item->setAllVisible(shown);
    item->setNameVisible(shown && m_commander && m_commander->isShowName());
    m_clusters->scheduleRegroup();
}

void MapGraphicsView::sltChangeMapItem(tySpMapItem spMapItem)
{
    if (!spMapItem || !m_commander)
        return;
    const tySpMap map = m_commander->getMap();
    // The configuration reports changes for items of other maps as well; those are ignored.
    if (!m_commander->listsItem(map, spMapItem->_key))
        return;
    bool found = false;
    // Starts as true so that an item not found below, which is then added, counts as a change for
    // the clusters.
    bool changed = true;
    {
        QReadLocker locker(&m_itemsLock);
        // Keys are unique and compared exactly, so the entry is found by key.
        const auto it = m_items.constFind(spMapItem->_key);
        if (it != m_items.cend()) {
            found = true;
            MapGraphicsBaseItem *item = it.value();
            // Kept across applyRecord, which applies the look of the record, and set again
            // afterwards, so an item shown in its group's colour stays in it.
            const bool hadGroupColor = item->hasGroupColor();
            const QColor groupColor = item->getGroupColor();
            // What the clusters are made of: the box, what shows, the group
            // the filter reads.
            const tySpMapItem before = item->getMapItemRecord();
            const QRectF box = item->sceneBoundingRect();
            const bool shown = item->isVisible();
            const bool named = item->isNameVisible();
            if (applyRecord(item, spMapItem, false)) {
                if (hadGroupColor)
                    item->setGroupColor(groupColor);
                item->setImagePos(item->getImagePos());
            }
            // If none of these differ, the clusters would come out as before, and scheduleRegroup
            // is told so. A new device address in the tool tip is such a case.
            changed = item->sceneBoundingRect() != box || item->isVisible() != shown
                      || item->isNameVisible() != named || !before
                      || before->_group_key != spMapItem->_group_key;
        }
    }
    // Emitted after the read lock is released: sltAddMapItem is connected directly and locks for
    // writing, so it would wait for its own thread.
    if (!found)
        emit m_commander->sigAddMapItem(spMapItem);
    m_clusters->scheduleRegroup(changed);
}

void MapGraphicsView::sltDeleteMapItem(tySpMapItem spMapItem)
{
    if (!spMapItem)
        return;
    {
        QWriteLocker locker(&m_itemsLock);
        // Taking the item out of the registry before deleting it leaves no entry with a dead
        // pointer. An unknown key ends here without regrouping.
        MapGraphicsBaseItem *item = m_items.take(spMapItem->_key);
        if (!item)
            return;
        delete item;
    }
    // A cluster must not keep a member that is gone.
    m_clusters->scheduleRegroup();
}

// The list passed in is not read: passesFilter asks the commander for the current filter, so the
// commander must hold the new filter before this runs.
void MapGraphicsView::sltShowItemGroupFilter(QStringList)
{
    {
        QReadLocker locker(&m_itemsLock);
        const bool showName = m_commander && m_commander->isShowName();
        const QGlobalConfig *hub = config();
        for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
            const tySpMapItem record = hub ? hub->getMapItem(it.key()) : tySpMapItem();
            // Without its record an item's group is unknown. Under a filter it keeps its present
            // visibility; with no filter it is shown.
            if (!record && m_commander && !m_commander->getItemGroupFilter().isEmpty())
                continue;
            const bool shown = !record || passesFilter(record);
            it.value()->setAllVisible(shown);
            it.value()->setNameVisible(shown && showName);
        }
    }
    // Which items show has just changed, and the clusters are made from what shows. It runs after
    // the lock is released.
    regroupItems();
}

void MapGraphicsView::sltShowGroupColorChanged(bool bShow)
{
    QReadLocker locker(&m_itemsLock);
    const QGlobalConfig *hub = config();
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        MapGraphicsBaseItem *item = it.value();
        if (!bShow) {
            item->clearGroupColor();
            continue;
        }
        const tySpMapItem record = hub ? hub->getMapItem(it.key()) : tySpMapItem();
        // A record can come only from the hub, so past this test hub is not null.
        if (!record)
            continue;
        // fromRgba keeps the alpha of the stored colour, which the plain QColor constructor would
        // set to opaque. An item without a known group loses its group colour.
        if (const tySpMapItemGroup group = hub->getMapItemGroup(record->_group_key))
            item->setGroupColor(QColor::fromRgba(group->_rgba));
        else
            item->clearGroupColor();
    }
}

void MapGraphicsView::sltShowNameChanged(bool bShow)
{
    QReadLocker locker(&m_itemsLock);
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        it.value()->setNameVisible(bShow);
        // The cluster stands in for its members, so their own labels stay hidden even when names
        // are switched on.
        if (groupItemOf(it.key()))
            it.value()->setNameVisible(false);
    }
}

void MapGraphicsView::sltPosChange(QPointF pos)
{
    // sender() is set while a signal is being delivered. In a plain call outside any slot it is
    // null, and posChanged does nothing.
    posChanged(qobject_cast<MapGraphicsBaseItem *>(sender()), pos);
}

void MapGraphicsView::posChanged(MapGraphicsBaseItem *item, QPointF pos)
{
    const QGlobalConfig *hub = config();
    if (!item || !hub || !m_commander)
        return;
    // Sends on the record the configuration holds now, not the one stored in the item. An item
    // whose record has been removed reports nothing.
    if (const tySpMapItem record = hub->getMapItem(item->getKey()))
        emit m_commander->sigPosChange(record, pos);
}

void MapGraphicsView::sltCloseByTitle()
{
    // The view empties itself first, so closing also works without a commander.
    sltClearMap();
    if (m_commander)
        m_commander->clearMap();
}

// ---- what the controllers answer

void MapGraphicsView::applyAccessMode(int mode) { m_edit->applyAccessMode(mode); }
int MapGraphicsView::accessMode() const { return m_edit->accessMode(); }
void MapGraphicsView::regroupItems() { m_clusters->regroupItems(); }

// Null for an item that is in no cluster; callers use this to tell the two cases apart.
MapGraphicsGroupItem *MapGraphicsView::groupItemOf(const QString &itemKey) const
{
    return m_clusters->groupItemOf(itemKey);
}

MapGraphicsGroupItem *MapGraphicsView::groupItemByGroupKey(const QString &groupKey) const
{
    return m_clusters->groupItemByGroupKey(groupKey);
}

QList<MapGraphicsGroupItem *> MapGraphicsView::groupItems() const { return m_clusters->groupItems(); }
int MapGraphicsView::quickViewCount() const { return m_alerts->quickViewCount(); }

QSharedPointer<IQuickView> MapGraphicsView::quickView(const QString &itemKey) const
{
    return m_alerts->quickView(itemKey);
}

QVkMenu *MapGraphicsView::contextMenu() const { return m_menus->contextMenu(); }

void MapGraphicsView::showContextMenu(const QPoint &pos) { m_menus->showContextMenu(pos); }

void MapGraphicsView::sltSelectMapItem(tySpMapItem spMapItem) { m_alerts->sltSelectMapItem(spMapItem); }

// Reached through the queued connection made in connectCommander, so it runs in the view's thread.
void MapGraphicsView::sltEventOccur(QString sKey, VKDEVICE_EVENT_INFO_T evt)
{
    m_alerts->sltEventOccur(sKey, evt);
}

bool MapGraphicsView::dropFrom(QObject *source, const QMimeData *data, const QPoint &viewPos)
{
    return m_drops->dropFrom(source, data, viewPos);
}

// ---- input: the edit controller first

void MapGraphicsView::keyPressEvent(QKeyEvent *event)
{
    // The controller sees the key first but cannot hold it back: Qt's handling follows in each
    // case, unlike with mouse presses and moves.
    m_edit->keyEvent(event, true);
    QGraphicsView::keyPressEvent(event);
}

void MapGraphicsView::keyReleaseEvent(QKeyEvent *event)
{
    m_edit->keyEvent(event, false);
    QGraphicsView::keyReleaseEvent(event);
}

void MapGraphicsView::mousePressEvent(QMouseEvent *event)
{
    // A false result means the controller has used up the press; then neither the scene nor the
    // hosting widget gets it.
    if (!m_edit->mousePress(event))
        return;
    QGraphicsView::mousePressEvent(event);
    // The widget hosting the view sees every press the view handled.
    if (QWidget *p = parentWidget()) {
        // The position is converted to the parent's coordinates: with the view at 40, 30 in its
        // parent, a press at 10, 10 in the view arrives as 50, 40. The copy is marked as
        // synthesized so a receiver can tell it from a real press. It may live on the stack
        // because sendEvent returns after delivery.
        QMouseEvent copy(event->type(), p->mapFromGlobal(event->globalPos()), event->windowPos(),
                         event->screenPos(), event->button(), event->buttons(), event->modifiers(),
                         Qt::MouseEventSynthesizedByApplication);
        QCoreApplication::sendEvent(p, &copy);
    }
}

void MapGraphicsView::mouseMoveEvent(QMouseEvent *event)
{
    // A move the controller keeps for itself must not reach Qt, which would scroll the picture or
    // drag an item along with it.
    if (m_edit->mouseMove(event))
        QGraphicsView::mouseMoveEvent(event);
}

void MapGraphicsView::mouseReleaseEvent(QMouseEvent *event)
{
    m_edit->mouseRelease();
    // The release goes on to Qt in each case, as Qt must end a hand drag or the mouse grab of an
    // item that began with the press.
    QGraphicsView::mouseReleaseEvent(event);
}

// ---- drops from the trees

void MapGraphicsView::dragEnterEvent(QDragEnterEvent *event) { event->acceptProposedAction(); }
// Whatever is dragged in is accepted; its source and data are examined when it is dropped.
void MapGraphicsView::dragMoveEvent(QDragMoveEvent *event) { event->acceptProposedAction(); }
void MapGraphicsView::dragLeaveEvent(QDragLeaveEvent *event) { event->accept(); }

void MapGraphicsView::dropEvent(QDropEvent *event)
{
    // A drop from another program has no source.
    if (!event->source() || !m_drops->dropFrom(event->source(), event->mimeData(), event->pos()))
        return;
    QGraphicsView::dropEvent(event);
    // A drop that was taken may have changed what is on the map, so the clusters are worked out
    // again at once.
    regroupItems();
}

