#include "mapgraphicsview.h"

#include "keymapgraphicsview.h"
#include "mapcommander.h"
#include "mapgraphicsitems.h"
#include "mapgraphicsscene.h"
#include "mapitemdialogs.h"
#include "mapalerts.h"
#include "mapitemdescription.h"
#include "mapslog.h"

#include <config/globalconfig.h>
#include <config/snapshotpath.h>
#include <skin/skinentry.h>
#include <widgets/dragitems.h>
#include <widgets/iquickview.h>
#include <widgets/ivorabutton.h>
#include <widgets/ovcontainer.h>
#include <widgets/panelseams.h>
#include <widgets/skinlook.h>
#include <widgets/vkmenu.h>
#include <widgets/widgetfactory.h>

#include <QAction>
#include <QCursor>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsProxyWidget>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QScrollBar>
#include <QSet>
#include <QStandardItem>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

constexpr qreal kOverlayZ = 4294967295.0;
constexpr int kKindRole = 257;
constexpr int kObjectRole = 258;
const QString kGroupPicture = QStringLiteral(":/OrvaliteV2/images/map_ic_group_nor.png");

QColor skinColor(int id, const QColor &fallback = QColor())
{
    GUI_SKIN::CSkinEntry *skin = UI::currentSkin();
    const QColor *c = skin ? skin->get_define_color(quint16(id)) : nullptr;
    return c ? *c : fallback;
}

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
        return t >= QEvent::GraphicsSceneMouseMove && t <= QEvent::GraphicsSceneWheel;
    }
}

std::string stdKey(const QString &key) { return key.toStdString(); }

// The scene box an item covers for clustering: from its position to the
// bottom-right of its background.
QRectF clusterBox(MapGraphicsBaseItem *item)
{
    return QRectF(item->scenePos(), item->getBgBottomRight()).normalized();
}

// The hub's record a tree item carries, looked up again by its key. A
// plain pointer is never followed, only compared with the hub's records.
template <typename Shared>
Shared carriedShared(const QVariant &value)
{
    return value.canConvert<Shared>() ? value.value<Shared>() : Shared();
}

template <typename Plain, typename Shared>
Shared carriedPlain(const QVariant &value, const QList<Shared> &records)
{
    if (!value.canConvert<Plain>())
        return Shared();
    const Plain carried = value.value<Plain>();
    for (const Shared &r : records)
        if (carried && r.data() == carried)
            return r;
    return Shared();
}

TySpDeviceInfo droppedDevice(const QGlobalConfig *hub, const QVariant &value)
{
    const TySpDeviceInfo d = carriedShared<TySpDeviceInfo>(value);
    return d ? hub->getDeviceInfo(d->GetUuid()) : TySpDeviceInfo();
}

TySpDeviceGroupInfo droppedDeviceGroup(const QGlobalConfig *hub, const QVariant &value)
{
    const TySpDeviceGroupInfo g = carriedPlain<LPDEVICE_GROUP_INFO>(value, hub->getDeviceGroupList(true));
    return g ? hub->getDeviceGroupInfo(g->group_key) : TySpDeviceGroupInfo();
}

tySpMap droppedMap(const QGlobalConfig *hub, const QVariant &value)
{
    tySpMap m = carriedShared<tySpMap>(value);
    if (!m)
        m = carriedPlain<pst_map>(value, hub->getMapList());
    return m ? hub->getMap(m->_key) : tySpMap();
}

tySpMapGroup droppedMapGroup(const QGlobalConfig *hub, const QVariant &value)
{
    tySpMapGroup g = carriedShared<tySpMapGroup>(value);
    if (!g)
        g = carriedPlain<pst_map_group>(value, hub->getMapGroupList());
    return g ? hub->getMapGroup(g->_key) : tySpMapGroup();
}

} // namespace

// ---- zoom buttons

MapGraphicsViewZoomWidget::MapGraphicsViewZoomWidget(MapCommander *commander, MapGraphicsView *view,
                                                     QWidget *parent)
    : QWidget(parent), m_commander(commander), m_view(view)
{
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
    if (GUI_SKIN::CSkinEntry *skin = UI::currentSkin())
        if (const GUI_SKIN::BUTTONIMG *b = skin->get_button_image(106); b && b->normal) {
            middle->setPixmap(*b->normal);
            middle->setFixedSize(b->normal->size());
        }
    m_zoomOut = createButton(8, 24, 23, QString(), 107, kImageButton, this);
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
    registerMapMetaTypes();
    if (!m_scene)
        m_scene = new MapGraphicsScene(this);
    setScene(m_scene);
    setCacheMode(QGraphicsView::CacheBackground);
    setMouseTracking(true);
    setDragMode(QGraphicsView::ScrollHandDrag);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    m_contextMenu = new QVkMenu(this);
    m_groupMenu = new QVkMenu(this);
    setContextMenuPolicy(Qt::CustomContextMenu);
    addBackgroundItem();
    createOverlays();

    const QGlobalConfig *hub = config();
    const QString branded = hub ? hub->getClientInfo()->background_image : QString();
    if (!branded.isEmpty())
        m_defaultPixmap = QPixmap(branded);
    else
        m_defaultPixmap = QPixmap(QStringLiteral(":/OrvaliteV2/images/logo.png"));
    setBackgroundImage(m_defaultPixmap);

    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalScrollBar()->hide();
    verticalScrollBar()->hide();
    setBackgroundBrush(QBrush(skinColor(10, Qt::black), Qt::SolidPattern));

    applyAccessMode(m_commander ? m_commander->getAccessMode() : eMapAccessView);
    update();

    createActions();
    connect(this, &QWidget::customContextMenuRequested, this, &MapGraphicsView::showContextMenu);
    if (MapCommander *c = m_commander) {
        connect(c, &MapCommander::sigAssignedMap, this, &MapGraphicsView::sltAssignedMap, Qt::DirectConnection);
        connect(c, &MapCommander::sigClearMap, this, &MapGraphicsView::sltClearMap, Qt::DirectConnection);
        connect(c, &MapCommander::sigAccessModeChange, this, &MapGraphicsView::sltAccessModeChange,
                Qt::DirectConnection);
        connect(c, &MapCommander::sigViewModeChange, this, &MapGraphicsView::sltViewModeChange,
                Qt::DirectConnection);
        connect(c, &MapCommander::sigSelectMapItem, this, &MapGraphicsView::sltSelectMapItem,
                Qt::DirectConnection);
        connect(c, &MapCommander::sigAddMapItem, this, &MapGraphicsView::sltAddMapItem, Qt::DirectConnection);
        connect(c, &MapCommander::sigChangeMap, this, &MapGraphicsView::sltChangeMap, Qt::DirectConnection);
        connect(c, &MapCommander::sigChangeMapItem, this, &MapGraphicsView::sltChangeMapItem,
                Qt::DirectConnection);
        connect(c, &MapCommander::sigDeleteMapItem, this, &MapGraphicsView::sltDeleteMapItem,
                Qt::DirectConnection);
        connect(c, &MapCommander::sigChangeMapItemGroup, this, &MapGraphicsView::sltChangeMapItemGroup,
                Qt::DirectConnection);
        connect(c, &MapCommander::sigDeleteMapItemGroup, this, &MapGraphicsView::sltDeleteMapItemGroup,
                Qt::DirectConnection);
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
        connect(c, &MapCommander::sigEventOccur, this, &MapGraphicsView::sltEventOccur, Qt::QueuedConnection);
    }
    refitKeepZoom();
    installEventFilter(this);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setAcceptDrops(true);
}

MapGraphicsView::~MapGraphicsView()
{
    m_closing = true;
    sltClearMap();
    {
        QMutexLocker locker(&m_quickViewMutex);
        m_quickViews.clear();
    }
    // Quick views from the menu go with the view.
    for (const QSharedPointer<IQuickView> &view : qAsConst(m_menuQuickViews))
        if (view)
            view->closeWindow();
    m_menuQuickViews.clear();
    clearGroups();
    QWriteLocker locker(&m_itemsLock);
    m_items.clear();
}

QGlobalConfig *MapGraphicsView::config() const
{
    return m_commander ? m_commander->config() : QGlobalConfig::instance();
}

void MapGraphicsView::addBackgroundItem()
{
    m_bgItem = m_scene->addPixmap(m_bgPixmap);
    m_bgItem->setZValue(0);
    m_bgItem->setFlag(QGraphicsItem::ItemIsSelectable, false);
    m_bgItem->setFlag(QGraphicsItem::ItemIsFocusable, false);
}

void MapGraphicsView::createOverlays()
{
    if (!m_zoomProxy) {
        auto *zoom = new MapGraphicsViewZoomWidget(m_commander, this);
        connect(zoom, &MapGraphicsViewZoomWidget::sigZoomIn, this, &MapGraphicsView::sltZoomIn,
                Qt::QueuedConnection);
        connect(zoom, &MapGraphicsViewZoomWidget::sigZoomOut, this, &MapGraphicsView::sltZoomOut,
                Qt::QueuedConnection);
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

KeyMapGraphicsView *MapGraphicsView::miniMap() const
{
    return m_miniMapProxy ? qobject_cast<KeyMapGraphicsView *>(m_miniMapProxy->widget()) : nullptr;
}

MapGraphicsViewZoomWidget *MapGraphicsView::zoomWidget() const
{
    return m_zoomProxy ? qobject_cast<MapGraphicsViewZoomWidget *>(m_zoomProxy->widget()) : nullptr;
}

void MapGraphicsView::createActions()
{
    const auto make = [this](const char *text, bool checkable, void (MapGraphicsView::*slot)()) {
        auto *a = new QAction(tr(text), this);
        a->setToolTip(tr(text));
        a->setCheckable(checkable);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    m_actDeleteItem = make("Delete Item(s)", false, &MapGraphicsView::sltActDeleteItem);
    m_actSetGroup = make("Set Group", false, &MapGraphicsView::sltActSetGroup);
    m_actRemoveGroup = make("Remove Group(s)", false, &MapGraphicsView::sltActRemoveGroup);
    m_actQuickView = make("Quick View", false, &MapGraphicsView::sltActQuickView);
    m_actMultiView = make("Multi View", false, &MapGraphicsView::sltActMultiView);
    m_actCloseMap = make("Close Map", false, &MapGraphicsView::sltActCloseMap);
    m_actCloseFullScreen = make("Close Full Screen", false, &MapGraphicsView::sltActCloseFullMode);
    m_actGoToLinkMap = make("Go To Link Map", false, &MapGraphicsView::sltActGoToLinkMap);
    m_actSnapShot = make("SnapShot", false, &MapGraphicsView::sltActSnapShot);
    m_actShowGroupColor = make("Show Group Color", true, &MapGraphicsView::sltActShowGroupColor);
    m_actShowDeviceName = make("Show Device Name", true, &MapGraphicsView::sltActShowDeviceName);
    m_actShowSideMenu = make("Show Side Menu", true, &MapGraphicsView::sltActSideToggle);
    m_actFullScreen = make("Full Screen", false, &MapGraphicsView::sltActFullMode);
    m_actModeChange = make("Mode Change", false, &MapGraphicsView::sltActAccessModeToggle);
}

// ---- picture and zoom

void MapGraphicsView::setBackgroundImage(const QPixmap &pixmap)
{
    m_bgPixmap = pixmap;
    if (m_bgItem)
        m_bgItem->setPixmap(m_bgPixmap);
    m_scene->setSceneRect(0, 0, pixmap.width(), pixmap.height());
    m_imageWidth = pixmap.width();
    m_imageHeight = pixmap.height();
    resetZoomToFit();
}

void MapGraphicsView::resetZoomToFit()
{
    m_zoom = 1.0;
    fitInView(sceneRect(), Qt::KeepAspectRatio);
    emit sigScaleChange();
}

void MapGraphicsView::refitKeepZoom()
{
    const double old = m_zoom;
    resetZoomToFit();
    scale(old, old);
    m_zoom = old;
    emit sigScaleChange();
    updateOverlays(true);
    if (m_miniMapProxy)
        m_miniMapProxy->setVisible(m_zoom != 1.0);
    regroupItems();
}

void MapGraphicsView::zoomBy(int direction, double factor)
{
    if (direction > 0) {
        if (m_zoom < m_maxZoom) {
            scale(factor, factor);
            m_zoom *= factor;
        }
    } else if (m_zoom > m_minZoom) {
        m_zoom /= factor;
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
    regroupItems();
}

void MapGraphicsView::updateOverlays(bool reportVisibleRect)
{
    if (m_zoomProxy)
        m_zoomProxy->setPos(mapToScene(pos() + QPoint(12, 12)));
    if (m_miniMapProxy) {
        if (QWidget *w = m_miniMapProxy->widget())
            w->setFixedSize(kMiniMapWidth, kMiniMapHeight);
        const QRect r = viewport()->rect();
        m_miniMapProxy->setPos(mapToScene(r.right() - kMiniMapWidth, r.bottom() - kMiniMapHeight));
    }
    if (reportVisibleRect && m_commander) {
        const QRectF visible = mapToScene(viewport()->rect()).boundingRect();
        emit m_commander->sigMiniMapCropChangeByView(visible.topLeft(), visible.size());
    }
}

void MapGraphicsView::sltFitImage()
{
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
    setInteractive(false);
    fitInView(QRectF(pos, size), Qt::KeepAspectRatio);
    emit sigScaleChange();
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
    const bool fine = event->modifiers() & Qt::ControlModifier;
    zoomBy(event->angleDelta().y(), fine ? m_fineZoomStep : m_zoomStep);
    if (m_zoom != 1.0) {
        const QPointF shift = mapFromScene(anchor) - QPointF(at);
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + qRound(shift.x()));
        verticalScrollBar()->setValue(verticalScrollBar()->value() + qRound(shift.y()));
        updateOverlays(true);
    }
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    event->accept();
}

void MapGraphicsView::showEvent(QShowEvent *event)
{
    if (m_fitOnShow) {
        resetZoomToFit();
        m_fitOnShow = false;
    }
    QGraphicsView::showEvent(event);
}

void MapGraphicsView::resizeEvent(QResizeEvent *event)
{
    if (event->oldSize().width() == -1 || event->oldSize().height() == -1)
        return;
    refitKeepZoom();
    updateOverlays(true);
    regroupItems();
}

bool MapGraphicsView::overlayEvent(QEvent *event)
{
    if (event && movesPicture(event->type()))
        updateOverlays(true);
    return false;
}

bool MapGraphicsView::eventFilter(QObject *watched, QEvent *event)
{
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
    drawImageOverlay(painter, m_imageWidth, m_imageHeight);
    painter->save();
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

// ---- modes and input

void MapGraphicsView::setDragAndMovable(QGraphicsView::DragMode mode)
{
    setDragMode(mode);
    setInteractive(true);
    setItemsMovable(false);
}

void MapGraphicsView::applyAccessMode(int mode)
{
    bool regrouped = false;
    if (mode == eMapAccessView) {
        if (m_accessMode == eMapAccessEdit) {
            qCDebug(lcMaps) << "TODO : NEED MSG BOX - SAVE CHECK!!";
            QGlobalConfig *hub = config();
            // Every position in one transaction: one commit, not one per item.
            QList<tySpMapItem> records;
            // The items' states are read here; the XML round trips need no GUI.
            QVector<MapDescription::WriteBackJob> writeBacks;
            QList<tySpMapItem> written;
            {
                QReadLocker locker(&m_itemsLock);
                for (auto it = m_items.cbegin(); hub && it != m_items.cend(); ++it) {
                    const tySpMapItem stored = hub->getMapItem(it.key());
                    if (!stored)
                        continue;
                    tySpMapItem record(new st_map_item(*stored));
                    MapDescription::WriteBackJob job;
                    if (it.value()->descriptionState(job.state)) {
                        job.text = &record->_ext_info;
                        job.lookType = record->_type;
                        writeBacks << job;
                        written << record;
                    } else {
                        record->_ext_info = it.value()->toExtInfo(record->_ext_info);
                    }
                    records << record;
                }
            }
            // The looks are read in the writing threads, before the records
            // come back through the commander.
            std::vector<MapDescription::ItemLook> looks(size_t(writeBacks.size()));
            for (int i = 0; i < writeBacks.size(); ++i)
                writeBacks[i].look = &looks[size_t(i)];
            setDragAndMovable(m_ctrlHeld ? QGraphicsView::RubberBandDrag : QGraphicsView::ScrollHandDrag);
            // The clusters are made of the items as they stand, not of the
            // texts: they are made while the other threads write.
            MapDescription::writeBackEach(writeBacks, [this] { regroupItems(); });
            regrouped = true;
            {
                QMutexLocker primed(&m_primedLock);
                m_primedLooks.clear();
                m_primedLooks.reserve(written.size());
                for (int i = 0; i < written.size(); ++i)
                    m_primedLooks.insert(written.at(i)->_key, {written.at(i)->_ext_info, written.at(i)->_type,
                                                               std::move(looks[size_t(i)])});
            }
            if (hub && !records.isEmpty())
                hub->upsertMapItems(records, true);
        } else {
            setDragAndMovable(m_ctrlHeld ? QGraphicsView::RubberBandDrag : QGraphicsView::ScrollHandDrag);
        }
    } else if (mode == eMapAccessEdit) {
        setDragMode(QGraphicsView::ScrollHandDrag);
        setInteractive(true);
        setItemsMovable(true);
    }
    m_accessMode = mode;
    if (!regrouped)
        regroupItems();
}

void MapGraphicsView::setItemsMovable(bool movable)
{
    {
        QReadLocker locker(&m_itemsLock);
        for (MapGraphicsBaseItem *item : qAsConst(m_items)) {
            item->setImageMovable(movable);
            if (item->itemKind() == MapGraphicsBaseItem::kCamKind)
                static_cast<MapGraphicsCamItem *>(item)->setRangeEditable(movable);
        }
    }
    if (m_bgItem) {
        m_bgItem->setFlag(QGraphicsItem::ItemIsSelectable, false);
        m_bgItem->setFlag(QGraphicsItem::ItemIsFocusable, false);
    }
}

void MapGraphicsView::keyPressEvent(QKeyEvent *event)
{
    if ((event->modifiers() & Qt::ControlModifier) || event->key() == Qt::Key_Control) {
        m_ctrlHeld = true;
        if (m_accessMode == eMapAccessView)
            setDragAndMovable(QGraphicsView::RubberBandDrag);
    }
    QGraphicsView::keyPressEvent(event);
}

void MapGraphicsView::keyReleaseEvent(QKeyEvent *event)
{
    if ((event->modifiers() & Qt::ControlModifier) || event->key() == Qt::Key_Control) {
        m_ctrlHeld = false;
        if (m_accessMode == eMapAccessView)
            setDragAndMovable(QGraphicsView::ScrollHandDrag);
    }
    QGraphicsView::keyReleaseEvent(event);
}

void MapGraphicsView::mousePressEvent(QMouseEvent *event)
{
    m_mouseDown = true;
    if (event->button() == Qt::LeftButton) {
        if (m_miniMapProxy && m_miniMapProxy->isVisible()
            && m_miniMapProxy->sceneBoundingRect().contains(mapToScene(event->pos()))) {
            m_pressOnMiniMap = true;
            setDragMode(QGraphicsView::NoDrag);
        }
    } else if (dragMode() == QGraphicsView::ScrollHandDrag) {
        event->accept();
        return;
    }
    QGraphicsView::mousePressEvent(event);
    if (QWidget *p = parentWidget()) {
        QMouseEvent copy(event->type(), p->mapFromGlobal(event->globalPos()), event->windowPos(),
                         event->screenPos(), event->button(), event->buttons(), event->modifiers(),
                         Qt::MouseEventSynthesizedByApplication);
        QCoreApplication::sendEvent(p, &copy);
    }
}

void MapGraphicsView::mouseMoveEvent(QMouseEvent *event)
{
    m_ctrlHeld = event->modifiers() & Qt::ControlModifier;
    if (m_accessMode == eMapAccessView && !m_pressOnMiniMap)
        setDragAndMovable(m_ctrlHeld ? QGraphicsView::RubberBandDrag : QGraphicsView::ScrollHandDrag);
    if (m_mouseDown) {
        m_cursorClamped = true;
        const QPoint tl = mapToGlobal(rect().topLeft());
        const QPoint br = mapToGlobal(rect().bottomRight());
        QPoint g = QCursor::pos();
        bool clamped = false;
        if (event->x() < 0) {
            g.setX(tl.x() + 1);
            clamped = true;
        } else if (event->x() > width()) {
            g.setX(br.x());
            clamped = true;
        }
        if (event->y() < 0) {
            g.setY(tl.y() + 1);
            clamped = true;
        } else if (event->y() > height()) {
            g.setY(br.y());
            clamped = true;
        }
        if (clamped) {
            QCursor::setPos(g);
            event->ignore();
            return;
        }
    } else if (event->buttons() == Qt::NoButton) {
        m_cursorClamped = false;
    }
    QGraphicsView::mouseMoveEvent(event);
}

void MapGraphicsView::mouseReleaseEvent(QMouseEvent *event)
{
    m_mouseDown = false;
    if (m_pressOnMiniMap)
        applyAccessMode(m_accessMode);
    m_pressOnMiniMap = false;
    QGraphicsView::mouseReleaseEvent(event);
}

// ---- registry and clustering

QList<MapGraphicsBaseItem *> MapGraphicsView::mapItems() const
{
    QReadLocker locker(&m_itemsLock);
    return m_items.values();
}

MapGraphicsBaseItem *MapGraphicsView::mapItem(const QString &key) const
{
    QReadLocker locker(&m_itemsLock);
    return m_items.value(key);
}

QList<MapGraphicsGroupItem *> MapGraphicsView::groupItems() const
{
    QList<MapGraphicsGroupItem *> groups;
    for (const GroupMembership &m : m_groups.get<ByRecord>())
        if (m.group && !groups.contains(m.group))
            groups << m.group;
    // By first member, so the order does not follow the fresh keys.
    std::sort(groups.begin(), groups.end(), [](MapGraphicsGroupItem *a, MapGraphicsGroupItem *b) {
        return a->members().value(0) < b->members().value(0);
    });
    return groups;
}

MapGraphicsGroupItem *MapGraphicsView::groupItemOf(const QString &itemKey) const
{
    const auto &byMember = m_groups.get<ByMember>();
    const auto it = byMember.lower_bound(stdKey(itemKey));
    return it != byMember.end() && it->memberKey == stdKey(itemKey) ? it->group : nullptr;
}

MapGraphicsGroupItem *MapGraphicsView::groupItemByGroupKey(const QString &groupKey) const
{
    const auto &byGroup = m_groups.get<ByGroup>();
    const auto it = byGroup.find(stdKey(groupKey));
    return it != byGroup.end() ? it->group : nullptr;
}

MapGraphicsGroupItem *MapGraphicsView::createGroupItem()
{
    auto *g = new MapGraphicsGroupItem(m_commander, this, m_scene);
    g->setKey(createUuidString());
    g->setImageMovable(false);
    g->setImagePath(kGroupPicture);
    g->setImagePos(0, 0);
    g->setImageSize(QSizeF(16.8, 16.8));
    g->setNameFont(skinFont(36));
    g->setBadgeFont(skinFont(32));
    g->setNameBgColor(QColor(8, 8, 8, 255));
    g->setNameColor(QColor(180, 0, 8, 255));
    g->setBorderColor(QColor(16, 168, 42, 255));
    g->setBgColor(QColor(146, 18, 120, 255));
    g->setBgSize(QSizeF(25.2, 25.2));
    g->setName(QString());
    g->setNameVisible(false);
    g->setToolTip(QStringLiteral("<font color=#aabece>%1</font>").arg(QStringLiteral("Group")));
    connect(g, &MapGraphicsBaseItem::sigSelectChange, this, &MapGraphicsView::sltItemSelectedChange,
            Qt::QueuedConnection);
    connect(g, &MapGraphicsBaseItem::sigDblClicked, this, &MapGraphicsView::sltItemDblClicked,
            Qt::QueuedConnection);
    return g;
}

void MapGraphicsView::clearGroups()
{
    // Each cluster's members go at once (one at a time recounted the badge
    // per member); the emptied ones go in the order they would empty.
    struct Leaving {
        QSet<QString> keys;
        int last = 0;
    };
    QHash<MapGraphicsGroupItem *, Leaving> leaving;
    QList<MapGraphicsGroupItem *> order;
    int index = 0;
    for (const GroupMembership &m : m_groups.get<ByRecord>()) {
        ++index;
        if (!m.group)
            continue;
        auto it = leaving.find(m.group);
        if (it == leaving.end()) {
            it = leaving.insert(m.group, Leaving());
            order << m.group;
        }
        it->keys.insert(QString::fromStdString(m.memberKey));
        it->last = index;
    }
    QList<MapGraphicsGroupItem *> emptied;
    for (MapGraphicsGroupItem *g : qAsConst(order)) {
        g->removeMembers(leaving.value(g).keys);
        if (g->memberCount() == 0)
            emptied << g;
    }
    std::sort(emptied.begin(), emptied.end(), [&leaving](MapGraphicsGroupItem *a, MapGraphicsGroupItem *b) {
        return leaving.value(a).last < leaving.value(b).last;
    });
    m_groups.clear();
    for (MapGraphicsGroupItem *g : qAsConst(emptied)) {
        g->setAllVisible(false);
        m_scene->removeItem(g);
        delete g;
    }
}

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
    if (!m_commander || m_commander->getItemGroupFilter().isEmpty())
        return true;
    const QGlobalConfig *hub = config();
    return record && hub && isInGroupFilter(hub->getMapItemGroup(record->_group_key));
}

void MapGraphicsView::regroupItems()
{
    m_regroupPending = false;
    m_regroupDirty = false;
    if (!m_scene)
        return;
    QReadLocker locker(&m_itemsLock);
    clearGroups();
    const bool showName = m_commander && m_commander->isShowName();
    const bool editing = m_commander && m_commander->getAccessMode() == eMapAccessEdit;
    const QGlobalConfig *hub = config();
    const int count = m_items.size();
    std::vector<MapGraphicsBaseItem *> walkItems;
    walkItems.reserve(size_t(count));
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
        walkItems.push_back(it.value());
    // Items the group filter hides take no part in clustering.
    std::vector<char> filtered(static_cast<size_t>(count), 0);
    if (hub) {
        int i = 0;
        for (auto it = m_items.cbegin(); it != m_items.cend(); ++it, ++i)
            if (const tySpMapItem r = hub->getMapItem(it.key()); r && !passesFilter(r))
                filtered[size_t(i)] = 1;
    }
    // The walk decides what shows; the items are shown or hidden once it is
    // over, so shown[] stands for each item's visibility as the walk leaves
    // it: all but the filtered ones at the start, each shown at its turn and
    // hidden when a cluster takes it.
    std::vector<char> shown(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        shown[size_t(i)] = !filtered[size_t(i)];
    // The cluster each item joined first (the one groupItemOf gives).
    std::vector<MapGraphicsGroupItem *> firstCluster(static_cast<size_t>(count), nullptr);
    struct Cluster {
        MapGraphicsGroupItem *group = nullptr;
        std::string key;
        QSet<int> members;
        QStringList memberKeys;  // in the order they joined
        QRectF box;
    };
    std::vector<Cluster> clusters;
    QHash<MapGraphicsGroupItem *, int> clusterIndex;
    QSet<QString> clusterKeys;
    // Membership records need keys of their own only: a count does.
    quint64 record = 0;
    if (!editing) {
        // The items' boxes do not move during the walk: taken once, and
        // sorted by left edge, so each item meets only the boxes that can
        // reach it instead of every other item.
        std::vector<QRectF> walkBoxes;
        walkBoxes.reserve(size_t(count));
        for (MapGraphicsBaseItem *item : walkItems)
            walkBoxes.push_back(item->sceneBoundingRect());
        std::vector<int> byLeft(walkItems.size());
        std::iota(byLeft.begin(), byLeft.end(), 0);
        std::sort(byLeft.begin(), byLeft.end(),
                  [&](int a, int b) { return walkBoxes[a].left() < walkBoxes[b].left(); });
        qreal widest = 0;
        for (const QRectF &b : walkBoxes)
            widest = std::max(widest, b.width());
        std::vector<std::string> memberKeys(static_cast<size_t>(count));
        std::vector<int> overlaps;
        for (int index = 0; index < count; ++index) {
            if (filtered[size_t(index)])
                continue;
            shown[size_t(index)] = 1;
            bool clustered = false;
            const QRectF box = walkBoxes[size_t(index)];
            // A box left of box.left() - widest ends before this one starts.
            overlaps.clear();
            auto from = std::lower_bound(byLeft.cbegin(), byLeft.cend(), box.left() - widest,
                                         [&](int a, qreal left) { return walkBoxes[a].left() < left; });
            for (; from != byLeft.cend() && walkBoxes[*from].left() <= box.right(); ++from)
                if (*from != index && box.intersects(walkBoxes[*from]))
                    overlaps.push_back(*from);
            // Met in the items' own order, as the clusters depend on it.
            std::sort(overlaps.begin(), overlaps.end());
            // Items a cluster took earlier in the walk are hidden and do not
            // collide any more.
            for (const int other : overlaps) {
                if (filtered[size_t(other)] || !shown[size_t(other)])
                    continue;
                if (clusterKeys.contains(walkItems[size_t(other)]->getKey()))
                    continue;
                MapGraphicsGroupItem *g = firstCluster[size_t(other)];
                if (!g)
                    g = firstCluster[size_t(index)];
                int c;
                if (g) {
                    c = clusterIndex.value(g);
                } else {
                    g = createGroupItem();
                    c = int(clusters.size());
                    clusters.push_back({g, stdKey(g->getKey()), {}, {}, {}});
                    clusterIndex.insert(g, c);
                    clusterKeys.insert(g->getKey());
                }
                Cluster &cluster = clusters[size_t(c)];
                for (const int joining : {index, other}) {
                    if (cluster.members.contains(joining))
                        continue;
                    MapGraphicsBaseItem *item = walkItems[size_t(joining)];
                    std::string &memberKey = memberKeys[size_t(joining)];
                    if (memberKey.empty())
                        memberKey = stdKey(item->getKey());
                    cluster.members.insert(joining);
                    cluster.memberKeys << item->getKey();
                    m_groups.insert({std::to_string(++record), memberKey, cluster.key, g});
                    if (!firstCluster[size_t(joining)])
                        firstCluster[size_t(joining)] = g;
                    // As the clusters always grew: the walked item's box is
                    // taken as it is, the other's united with itself.
                    const QRectF joined = clusterBox(item);
                    const bool first = cluster.members.size() == 1;
                    if (joining == index)
                        cluster.box = first ? joined : cluster.box.united(joined);
                    else
                        cluster.box = (first ? joined : cluster.box).united(joined);
                    shown[size_t(joining)] = 0;
                }
                clustered = true;
            }
            shown[size_t(index)] = !clustered;
        }
    }
    // Each cluster stands on the middle of its members' boxes and counts them.
    for (const Cluster &c : clusters) {
        c.group->centerImageOn(c.box.center());
        c.group->addMembers(c.memberKeys);
        c.group->setAllVisible(true);
        c.group->setNameVisible(false);
    }
    // A cluster stands for all its members.
    for (int i = 0; i < count; ++i) {
        MapGraphicsBaseItem *item = walkItems[size_t(i)];
        const bool visible = !filtered[size_t(i)] && !firstCluster[size_t(i)];
        item->setAllVisible(visible);
        item->setNameVisible(visible && showName);
    }
}

void MapGraphicsView::scheduleRegroup(bool changed)
{
    if (changed)
        m_regroupDirty = true;
    if (m_regroupPending)
        return;
    m_regroupPending = true;
    QTimer::singleShot(0, this, [this] {
        if (!m_regroupPending)
            return;
        // Changes that moved, showed or hid nothing leave the clusters the
        // last regrouping made.
        if (m_regroupDirty)
            regroupItems();
        else
            m_regroupPending = false;
    });
}

QStringList MapGraphicsView::selectedItemKeys() const
{
    QStringList keys;
    QReadLocker locker(&m_itemsLock);
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        MapGraphicsGroupItem *g = groupItemOf(it.key());
        if (it.value()->isImageSelected() || (g && g->isImageSelected()))
            keys << it.key();
    }
    return keys;
}

QPointF MapGraphicsView::itemPosition(const QString &key) const
{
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
    return group && filter.contains(group->_key);
}

void MapGraphicsView::selectItemByKey(const QString &key)
{
    qCDebug(lcMaps) << "item key : " << key;
    if (MapGraphicsBaseItem *item = m_items.value(key))
        emit item->sigSelectChange(key, true);
}

int MapGraphicsView::quickViewCount() const
{
    QMutexLocker locker(&m_quickViewMutex);
    return m_quickViews.size();
}

QSharedPointer<IQuickView> MapGraphicsView::quickView(const QString &itemKey) const
{
    QMutexLocker locker(&m_quickViewMutex);
    return m_quickViews.value(itemKey);
}

// ---- synchronisation with the configuration

void MapGraphicsView::sltAccessModeChange(eMapAccessMode eMode) { applyAccessMode(eMode); }
void MapGraphicsView::sltViewModeChange(eMapViewMode) { refitKeepZoom(); }
void MapGraphicsView::sltChangeMap(tySpMap) {}
void MapGraphicsView::sltChangeMapItemGroup(tySpMapItemGroup) {}
void MapGraphicsView::sltDeleteMapItemGroup(tySpMapItemGroup) {}

void MapGraphicsView::sltAssignedMap(tySpMap spMap)
{
    sltClearMap();
    if (!spMap)
        return;
    setBackgroundImage(QPixmap::fromImage(QImage::fromData(spMap->_filedata)));
    const QGlobalConfig *hub = config();
    for (const QString &key : QStringList(spMap->_item_keys)) {
        const tySpMapItem item = hub ? hub->getMapItem(key) : tySpMapItem();
        if (m_commander)
            emit m_commander->sigAddMapItem(item);
    }
    if (m_zoomProxy)
        m_zoomProxy->show();
    if (KeyMapGraphicsView *mini = miniMap())
        mini->assignMap(spMap);
    emit sigScaleChange();
    updateOverlays(true);
    regroupItems();
}

void MapGraphicsView::sltClearMap()
{
    {
        QWriteLocker locker(&m_itemsLock);
        clearGroups();
        m_bgPixmap = QPixmap();
        delete m_bgItem;
        m_bgItem = nullptr;
        delete m_zoomProxy;
        m_zoomProxy = nullptr;
        delete m_miniMapProxy;
        m_miniMapProxy = nullptr;
        for (MapGraphicsBaseItem *item : qAsConst(m_items))
            delete item;
        m_items.clear();
    }
    {
        QMutexLocker primed(&m_primedLock);
        m_primedLooks.clear();
    }
    {
        QMutexLocker locker(&m_quickViewMutex);
        for (const QSharedPointer<IQuickView> &view : qAsConst(m_quickViews))
            if (view)
                QObject::disconnect(view.data(), nullptr, nullptr, nullptr);
        m_quickViews.clear();
    }
    if (m_closing)
        return;
    addBackgroundItem();
    createOverlays();
    setBackgroundImage(m_defaultPixmap);
    sltShowItemGroupFilter(QStringList());
}

QString MapGraphicsView::toolTipFor(const tySpMapItem &record, const TySpDeviceInfo &device) const
{
    const QString frame = QStringLiteral("<font color=#aabece>%1</font>");
    if (!device)
        return frame.arg(record->_name.toHtmlEscaped());
    const QString lines = QStringLiteral("%1<br>%2<br>%3")
                              .arg(record->_name.toHtmlEscaped(), device->GetAddress().toHtmlEscaped(),
                                   device->GetMacAddress().toHtmlEscaped());
    if (device->GetDeviceType() != 2)
        return frame.arg(lines);
    const QString snapshot = snapshotFilePath(device->GetAddress(), device->GetDeviceChannel());
    const QString picture = QFileInfo::exists(snapshot)
                                ? snapshot.toHtmlEscaped()
                                : QStringLiteral("qrc:/OrvaliteV2/images/thumbnail_connecting_image.png");
    return QStringLiteral("<img src='%1' width=108 height=86><br>").arg(picture) + frame.arg(lines);
}

bool MapGraphicsView::takePrimedLook(const tySpMapItem &record, MapDescription::ItemLook &look)
{
    QMutexLocker locker(&m_primedLock);
    const auto it = m_primedLooks.find(record->_key);
    if (it == m_primedLooks.end())
        return false;
    const bool same = it->type == record->_type && it->text == record->_ext_info;
    if (same)
        look = std::move(it->look);
    m_primedLooks.erase(it);
    return same;
}

bool MapGraphicsView::applyRecord(MapGraphicsBaseItem *item, const tySpMapItem &record, bool created)
{
    const bool camera = record->_type == MapDescription::kCamType;
    // One reading of the description serves the device key and the look.
    MapDescription::ItemLook look;
    if (!takePrimedLook(record, look))
        look = MapDescription::readLook(record->_ext_info, record->_type);
    TySpDeviceInfo device;
    if (camera) {
        const QGlobalConfig *hub = config();
        device = hub ? hub->getDeviceInfoByUniqueKey(look.deviceKey) : TySpDeviceInfo();
        if (!device) {
            qCDebug(lcMaps) << "not exist device info!!";
            return false;
        }
    }
    const bool movable = m_commander && m_commander->getAccessMode() == eMapAccessEdit;
    item->setMapItemRecord(record);
    item->setKey(record->_key);
    item->setImageMovable(movable);
    if (auto *cam = qobject_cast<MapGraphicsCamItem *>(item))
        cam->setRangeEditable(movable);
    applyItemLook(item, look);
    if (created)
        item->setNameFont(skinFont(36));
    item->setName(record->_name);
    item->setToolTip(toolTipFor(record, device));
    return true;
}

void MapGraphicsView::sltAddMapItem(tySpMapItem spMapItem)
{
    if (!spMapItem)
        return;
    MapGraphicsBaseItem *item = nullptr;
    if (spMapItem->_type == MapDescription::kCamType) {
        const QGlobalConfig *hub = config();
        if (!hub || !hub->getDeviceInfoByUniqueKey(MapDescription::camDeviceKey(spMapItem->_ext_info))) {
            qCDebug(lcMaps) << "not exist device info!!";
            scheduleRegroup();
            return;
        }
        item = new MapGraphicsCamItem(m_commander, this, m_scene);
    } else if (spMapItem->_type == MapDescription::kLinkMapType) {
        item = new MapGraphicsLinkMapItem(m_commander, this, m_scene);
    } else {
        scheduleRegroup();
        return;
    }
    {
        QWriteLocker locker(&m_itemsLock);
        // A second record with the key replaces the item it had.
        delete m_items.take(spMapItem->_key);
    }
    applyRecord(item, spMapItem, true);
    connect(item, &MapGraphicsBaseItem::sigSelectChange, this, &MapGraphicsView::sltItemSelectedChange,
            Qt::QueuedConnection);
    connect(item, &MapGraphicsBaseItem::sigDblClicked, this, &MapGraphicsView::sltItemDblClicked,
            Qt::QueuedConnection);
    // The item comes with the call: sender() would walk the connections of
    // every item on the map, once per moved item.
    const QPointer<MapGraphicsBaseItem> moved(item);
    connect(
        item, &MapGraphicsBaseItem::sigPosChange, this, [this, moved](QPointF pos) { posChanged(moved.data(), pos); },
        Qt::QueuedConnection);
    if (m_commander && spMapItem->_type == MapDescription::kCamType) {
        // The device's events come from the event manager's thread.
        if (const TySpDeviceInfo device = config()->getDeviceInfoByUniqueKey(
                MapDescription::camDeviceKey(spMapItem->_ext_info)))
            connect(device.data(), &DEVICE_INFO::sigEventOccur, item, &MapGraphicsBaseItem::sltEventOccur,
                    Qt::QueuedConnection);
        connect(item, &MapGraphicsBaseItem::sigEventOccur, m_commander, &MapCommander::sigEventOccur,
                Qt::QueuedConnection);
    }
    {
        QWriteLocker locker(&m_itemsLock);
        m_items.insert(spMapItem->_key, item);
    }
    const bool shown = passesFilter(spMapItem);
    item->setAllVisible(shown);
    item->setNameVisible(shown && m_commander && m_commander->isShowName());
    scheduleRegroup();
}

void MapGraphicsView::sltChangeMapItem(tySpMapItem spMapItem)
{
    if (!spMapItem || !m_commander)
        return;
    const tySpMap map = m_commander->getMap();
    if (!m_commander->listsItem(map, spMapItem->_key))
        return;
    bool found = false;
    bool changed = true;
    {
        QReadLocker locker(&m_itemsLock);
        // Keys are unique and compared exactly, so the entry is found by key.
        const auto it = m_items.constFind(spMapItem->_key);
        if (it != m_items.cend()) {
            found = true;
            MapGraphicsBaseItem *item = it.value();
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
            changed = item->sceneBoundingRect() != box || item->isVisible() != shown
                      || item->isNameVisible() != named || !before
                      || before->_group_key != spMapItem->_group_key;
        }
    }
    if (!found)
        emit m_commander->sigAddMapItem(spMapItem);
    scheduleRegroup(changed);
}

void MapGraphicsView::sltDeleteMapItem(tySpMapItem spMapItem)
{
    if (!spMapItem)
        return;
    {
        QWriteLocker locker(&m_itemsLock);
        MapGraphicsBaseItem *item = m_items.take(spMapItem->_key);
        if (!item)
            return;
        delete item;
    }
    // A cluster must not keep a member that is gone.
    scheduleRegroup();
}

void MapGraphicsView::sltShowItemGroupFilter(QStringList)
{
    {
        QReadLocker locker(&m_itemsLock);
        const bool showName = m_commander && m_commander->isShowName();
        const QGlobalConfig *hub = config();
        for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
            const tySpMapItem record = hub ? hub->getMapItem(it.key()) : tySpMapItem();
            if (!record && m_commander && !m_commander->getItemGroupFilter().isEmpty())
                continue;
            const bool shown = !record || passesFilter(record);
            it.value()->setAllVisible(shown);
            it.value()->setNameVisible(shown && showName);
        }
    }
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
        if (!record)
            continue;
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
        if (groupItemOf(it.key()))
            it.value()->setNameVisible(false);
    }
}

void MapGraphicsView::sltPosChange(QPointF pos)
{
    posChanged(qobject_cast<MapGraphicsBaseItem *>(sender()), pos);
}

void MapGraphicsView::posChanged(MapGraphicsBaseItem *item, QPointF pos)
{
    const QGlobalConfig *hub = config();
    if (!item || !hub || !m_commander)
        return;
    if (const tySpMapItem record = hub->getMapItem(item->getKey()))
        emit m_commander->sigPosChange(record, pos);
}

// ---- menu actions

void MapGraphicsView::sltActDeleteItem()
{
    if (m_commander)
        m_commander->deleteMapItems(selectedItemKeys());
}

void MapGraphicsView::sltActSetGroup()
{
    auto *dialog = new SetMapItemGroupDialog(m_commander, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &SetMapItemGroupDialog::sigSetMapItemGroup, this, &MapGraphicsView::sltSetMapItemGroup);
    dialog->show();
}

void MapGraphicsView::sltSetMapItemGroup(tySpMapItemGroup spMapItemGroup)
{
    QGlobalConfig *hub = config();
    if (!spMapItemGroup || !hub)
        return;
    tySpMapItemGroup group(new st_map_item_group(*spMapItemGroup));
    for (const QString &key : selectedItemKeys()) {
        const tySpMapItem stored = hub->getMapItem(key);
        if (!stored)
            continue;
        // The hub keeps a group's relation rows as its key list says, so the
        // former group gives the item up, or it would stand in two groups.
        if (!stored->_group_key.isEmpty() && stored->_group_key != group->_key)
            if (const tySpMapItemGroup former = hub->getMapItemGroup(stored->_group_key)) {
                tySpMapItemGroup left(new st_map_item_group(*former));
                left->_item_keys.removeAll(key);
                hub->upsertMapItemGroup(left, true);
            }
        tySpMapItem record(new st_map_item(*stored));
        record->_group_key = group->_key;
        if (!group->_item_keys.contains(key))
            group->_item_keys << key;
        hub->upsertMapItem(record, true);
        hub->upsertMapItemGroup(group, true);
    }
}

void MapGraphicsView::sltActRemoveGroup()
{
    QGlobalConfig *hub = config();
    if (!hub)
        return;
    for (const QString &key : selectedItemKeys()) {
        const tySpMapItem stored = hub->getMapItem(key);
        if (!stored)
            continue;
        if (const tySpMapItemGroup former = hub->getMapItemGroup(stored->_group_key)) {
            tySpMapItemGroup group(new st_map_item_group(*former));
            group->_item_keys.removeOne(key);
            hub->upsertMapItemGroup(group, true);
        }
        tySpMapItem record(new st_map_item(*stored));
        record->_group_key.clear();
        hub->upsertMapItem(record, true);
    }
    if (m_commander)
        m_commander->setSelectedMapItem(m_commander->getSelectedMapItem());
}

void MapGraphicsView::sltActShowGroupColor()
{
    if (m_commander)
        emit sigShowGroupColor(!m_commander->isShowGroupColor());
}

void MapGraphicsView::sltActShowDeviceName()
{
    if (m_commander)
        emit sigShowDeviceName(!m_commander->isShowName());
}

void MapGraphicsView::sltActAccessModeToggle()
{
    if (m_commander)
        m_commander->setAccessMode(m_commander->getAccessMode() == eMapAccessView ? eMapAccessEdit
                                                                                  : eMapAccessView);
}

void MapGraphicsView::sltActSnapShot() { emit sigSnapShot(); }
void MapGraphicsView::sltActSideToggle() { emit sigShowSideToggle(); }
void MapGraphicsView::sltActFullMode() { emit sigFullScreen(); }

void MapGraphicsView::sltActCloseFullMode()
{
    if (m_commander)
        emit sigCloseFullScreen();
}

void MapGraphicsView::sltActCloseMap()
{
    if (m_commander)
        m_commander->clearMap();
}

void MapGraphicsView::sltCloseByTitle()
{
    sltClearMap();
    if (m_commander)
        m_commander->clearMap();
}

void MapGraphicsView::sltActGoToLinkMap()
{
    const QGlobalConfig *hub = config();
    if (!m_commander || !hub)
        return;
    QList<tySpMap> maps;
    for (const QString &key : selectedItemKeys()) {
        const tySpMapItem record = hub->getMapItem(key);
        if (!record || record->_type != MapDescription::kLinkMapType)
            continue;
        if (const tySpMap map = hub->getMap(MapDescription::linkMapKey(record->_ext_info)))
            maps << map;
    }
    m_commander->assignMaps(maps);
}

void MapGraphicsView::sltItemDblClicked(QString sKey)
{
    const QGlobalConfig *hub = config();
    const tySpMapItem record = hub ? hub->getMapItem(sKey) : tySpMapItem();
    if (!m_commander || !record || record->_type != MapDescription::kLinkMapType)
        return;
    if (const tySpMap map = hub->getMap(MapDescription::linkMapKey(record->_ext_info)))
        m_commander->assignMaps({map});
}

void MapGraphicsView::sltItemSelectedChange(QString sKey, bool bSelected)
{
    if (!bSelected || m_cursorClamped)
        return;
    const QGlobalConfig *hub = config();
    if (!hub)
        return;
    if (MapGraphicsGroupItem *g = groupItemByGroupKey(sKey)) {
        m_groupMenu->clear();
        int added = 0;
        for (const QString &key : g->members()) {
            const tySpMapItem record = hub->getMapItem(key);
            if (!record) {
                added = 0;
                break;
            }
            QAction *a = m_groupMenu->addAction(record->_name);
            connect(a, &QAction::triggered, this, [this, key] { selectItemByKey(key); });
            ++added;
        }
        if (added > 0)
            ORVALITEV2::seams::execMenu(m_groupMenu, QCursor::pos());
        return;
    }
    if (const tySpMapItem record = hub->getMapItem(sKey); record && m_commander)
        m_commander->setSelectedMapItem(record);
}

// ---- alerts, quick views and the multi-view window

namespace {
constexpr qreal kQuickViewOffset = 25;
constexpr int kQuickViewWidth = 232;
constexpr int kQuickViewHeight = 202;
} // namespace

QPoint MapGraphicsView::quickViewPosition(const QString &itemKey) const
{
    const qreal scale = transform().m11() > 0 ? transform().m11() : 1.0;
    const QPointF at = itemPosition(itemKey) + QPointF(kQuickViewOffset / scale, kQuickViewOffset / scale);
    return viewport()->mapToGlobal(mapFromScene(at));
}

bool MapGraphicsView::mayWatch(const TySpDeviceInfo &device) const
{
    const QGlobalConfig *hub = config();
    return hub && device && DEVICE_INFO::IsVideoChannelType(device->GetDeviceType())
           && hub->loginUserMay(Rights::kLive, device);
}

QSharedPointer<IQuickView> MapGraphicsView::makeQuickView(const TySpDeviceInfo &device, const QString &itemKey,
                                                          int seconds, const QPoint &at)
{
    // Every user may open maps; not every user may watch their cameras.
    if (!mayWatch(device))
        return {};
    OvContainer *container = config() ? config()->getContainer() : nullptr;
    const QSharedPointer<IQuickView> view =
        container ? container->createQuickView(device, true, QDateTime::currentDateTime())
                  : QSharedPointer<IQuickView>();
    QWidget *dialog = view ? view->widget() : nullptr;
    if (!dialog)
        return {};
    view->setItemKey(itemKey);
    view->setKeepOpenOnFocus(true);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // An alert must not take the focus from what the operator is doing.
    dialog->setAttribute(Qt::WA_ShowWithoutActivating, true);
    dialog->setFocusPolicy(Qt::ClickFocus);
    dialog->resize(kQuickViewWidth, kQuickViewHeight);
    dialog->move(at);
    view->showWithTimeout(seconds);
    connect(view.data(), &IQuickView::signalClosed, this, &MapGraphicsView::sltQuickViewClose,
            Qt::QueuedConnection);
    return view;
}

void MapGraphicsView::sltEventOccur(QString sKey, VKDEVICE_EVENT_INFO_T evt)
{
    QGlobalConfig *hub = config();
    if (!hub || !m_commander)
        return;
    const TySpDeviceInfo device = hub->getDeviceInfoByUniqueKey(evt.device);
    if (!device || !hub->m_preference.event_alert || m_commander->getAccessMode() == eMapAccessEdit
        || !isMapAlertEvent(evt.type) || !testAttribute(Qt::WA_WState_Visible)
        || !DEVICE_INFO::IsVideoChannelType(device->GetDeviceType()))
        return;
    const tySpMapItem record = hub->getMapItem(sKey);
    if (!record)
        return;
    const MapDescription::ItemAlert alert =
        MapDescription::readAlert(record->_ext_info, hub->m_preference.event_alert_sec);
    if (!alert.useAlert)
        return;
    const QPoint at = quickViewPosition(sKey);
    {
        QMutexLocker locker(&m_quickViewMutex);
        const QSharedPointer<IQuickView> open = m_quickViews.value(sKey);
        if (open && open->widget()) {
            // Kept where it was first placed; only its time starts again.
            open->showWithTimeout(alert.alertSec);
            open->widget()->show();
            return;
        }
    }
    const QSharedPointer<IQuickView> view = makeQuickView(device, sKey, alert.alertSec, at);
    if (!view)
        return;
    QMutexLocker locker(&m_quickViewMutex);
    m_quickViews.insert(sKey, view);
}

void MapGraphicsView::sltSelectMapItem(tySpMapItem spMapItem)
{
    QGlobalConfig *hub = config();
    if (!spMapItem || !hub || !m_commander)
        return;
    const TySpDeviceInfo device =
        hub->getDeviceInfoByUniqueKey(MapDescription::camDeviceKey(spMapItem->_ext_info));
    if (!device || m_commander->getAccessMode() == eMapAccessEdit
        || !DEVICE_INFO::IsVideoChannelType(device->GetDeviceType()))
        return;
    const int seconds =
        MapDescription::readAlert(spMapItem->_ext_info, hub->m_preference.event_alert_sec).alertSec;
    const QString key = spMapItem->_key;
    QMutexLocker locker(&m_quickViewMutex);
    const auto it = m_quickViews.constFind(key);
    if (it == m_quickViews.cend()) {
        if (const QSharedPointer<IQuickView> view = makeQuickView(device, key, seconds, quickViewPosition(key)))
            m_quickViews.insert(key, view);
    } else if (it.value() && it.value()->widget()) {
        it.value()->showWithTimeout(seconds);
        it.value()->widget()->show();
    }
}

TySpDeviceInfo MapGraphicsView::selectedCameraDevice(const QString &key) const
{
    const QGlobalConfig *hub = config();
    const tySpMapItem record = hub ? hub->getMapItem(key) : tySpMapItem();
    if (!record || record->_type != MapDescription::kCamType)
        return {};
    return hub->getDeviceInfoByUniqueKey(MapDescription::camDeviceKey(record->_ext_info));
}

void MapGraphicsView::sltActQuickView()
{
    const QStringList selected = selectedItemKeys();
    if (selected.size() != 1)
        return;
    const TySpDeviceInfo device = selectedCameraDevice(selected.first());
    OvContainer *container = config() ? config()->getContainer() : nullptr;
    if (!container || !mayWatch(device))
        return;
    const QSharedPointer<IQuickView> view = container->createQuickView(device, true, QDateTime::currentDateTime());
    QWidget *dialog = view ? view->widget() : nullptr;
    if (!dialog)
        return;
    dialog->setAttribute(Qt::WA_DeleteOnClose, true);
    // Lives until it is closed, or until the view goes.
    m_menuQuickViews << view;
    connect(view.data(), &IQuickView::signalClosed, this, [this, raw = view.data()] {
        for (int i = 0; i < m_menuQuickViews.size(); ++i)
            if (m_menuQuickViews.at(i).data() == raw) {
                m_menuQuickViews.removeAt(i);
                return;
            }
    }, Qt::QueuedConnection);
    dialog->show();
}

void MapGraphicsView::sltActMultiView()
{
    OvContainer *container = config() ? config()->getContainer() : nullptr;
    if (!container)
        return;
    QList<TySpDeviceInfo> devices;
    for (const QString &key : selectedItemKeys())
        if (const TySpDeviceInfo device = selectedCameraDevice(key); mayWatch(device))
            devices << device;
    if (!devices.isEmpty())
        container->openMultiView(devices);
}

void MapGraphicsView::sltQuickViewClose()
{
    auto *closed = qobject_cast<IQuickView *>(sender());
    if (!closed)
        return;
    const QString key = closed->itemKey();
    QMutexLocker locker(&m_quickViewMutex);
    const auto it = m_quickViews.find(key);
    if (it == m_quickViews.end() || it.value().data() != closed)
        return;
    QObject::disconnect(closed, nullptr, nullptr, nullptr);
    // Erasing the entry releases the dialog once the last holder lets go.
    const QSharedPointer<IQuickView> last = it.value();
    m_quickViews.erase(it);
    locker.unlock();
}

// ---- drops from the trees

void MapGraphicsView::dragEnterEvent(QDragEnterEvent *event) { event->acceptProposedAction(); }
void MapGraphicsView::dragMoveEvent(QDragMoveEvent *event) { event->acceptProposedAction(); }
void MapGraphicsView::dragLeaveEvent(QDragLeaveEvent *event) { event->accept(); }

QPointF MapGraphicsView::clampToScene(const QPointF &p) const
{
    const QRectF r = sceneRect();
    return QPointF(std::clamp(p.x(), 0.0, std::max(0.0, r.width() - kDropMargin)),
                   std::clamp(p.y(), 0.0, std::max(0.0, r.height() - kDropMargin)));
}

QPointF MapGraphicsView::dropPoint(const QPoint &viewPos) const
{
    const QPointF p = mapToScene(viewPos);
    const QRectF r = sceneRect();
    if (p.x() < 0 || p.x() > r.width() - kDropMargin || p.y() < 0 || p.y() > r.height() - kDropMargin)
        return mapFromScene(QPointF(0, 0));
    return viewPos;
}

void MapGraphicsView::dropEvent(QDropEvent *event)
{
    // A drop from another program has no source.
    if (!event->source() || !dropFrom(event->source(), event->mimeData(), event->pos()))
        return;
    QGraphicsView::dropEvent(event);
    regroupItems();
}

bool MapGraphicsView::dropFrom(QObject *source, const QMimeData *data, const QPoint &viewPos)
{
    if (!source)
        return false;
    const QString from = source->objectName();
    qCDebug(lcMaps) << "MapGraphicsView::dropEvent - from : " << from;
    const bool mapDrop = from == QLatin1String("VkMapTreeView");
    const bool deviceDrop = from == QLatin1String("VkDeviceTreeView");
    if (from == QLatin1String("VkFavoriteTreeView"))
        qCDebug(lcMaps) << from;
    if (!mapDrop && !deviceDrop)
        return false;

    const QGlobalConfig *hub = config();
    QList<TySpDeviceGroupInfo> deviceGroups;
    QList<TySpDeviceInfo> devices;
    QList<TySpDeviceInfo> channels;
    QList<tySpMap> maps;
    QList<tySpMapGroup> mapGroups;
    const QList<QStandardItem *> dragged =
        UI::draggedItems(data, source, QString::fromLatin1(UI::kTreeItemDragFormat));
    for (QStandardItem *treeItem : dragged) {
        if (!hub)
            break;
        const QVariant object = treeItem->data(kObjectRole);
        switch (treeItem->data(kKindRole).toInt()) {
        case 0:
            if (const TySpDeviceGroupInfo found = droppedDeviceGroup(hub, object))
                deviceGroups << found;
            break;
        case 1:
            if (const TySpDeviceInfo found = droppedDevice(hub, object))
                devices << found;
            break;
        case 2:
            if (const TySpDeviceInfo found = droppedDevice(hub, object))
                channels << found;
            break;
        case 4:
            if (const tySpMap found = droppedMap(hub, object))
                maps << found;
            break;
        case 5:
            if (const tySpMapGroup found = droppedMapGroup(hub, object))
                mapGroups << found;
            break;
        default:
            break;
        }
    }
    // A channel whose recorder is dropped too comes with the recorder.
    QSet<QString> deviceIds;
    for (const TySpDeviceInfo &d : qAsConst(devices))
        deviceIds.insert(d->GetUuid());
    for (const TySpDeviceInfo &c : qAsConst(channels)) {
        if (c->GetParentDeviceIndex() != 0) {
            const TySpDeviceInfo parent = hub->getDeviceInfo(c->GetParentUuid());
            if (parent && deviceIds.contains(parent->GetUuid()))
                continue;
        }
        devices << c;
    }
    // So does a device of a dropped group, and a map of a dropped map group.
    QSet<QString> groupKeys;
    for (const TySpDeviceGroupInfo &g : qAsConst(deviceGroups))
        groupKeys.insert(g->group_key);
    devices.erase(std::remove_if(devices.begin(), devices.end(),
                                 [&](const TySpDeviceInfo &d) {
                                     for (const TySpDeviceGroupInfo &g : d->GetGroupList())
                                         if (g && groupKeys.contains(g->group_key))
                                             return true;
                                     return false;
                                 }),
                  devices.end());
    QSet<QString> mapGroupKeys;
    for (const tySpMapGroup &g : qAsConst(mapGroups))
        mapGroupKeys.insert(g->_key);
    maps.erase(std::remove_if(maps.begin(), maps.end(),
                              [&](const tySpMap &m) {
                                  for (const QString &k : m->_group_keys)
                                      if (mapGroupKeys.contains(k))
                                          return true;
                                  return false;
                              }),
               maps.end());

    if (mapDrop)
        dropMaps(viewPos, maps, mapGroups);
    else
        dropDevices(viewPos, devices);
    return true;
}

void MapGraphicsView::dropDevices(const QPoint &viewPos, const QList<TySpDeviceInfo> &devices)
{
    if (!m_commander || m_commander->getAccessMode() != eMapAccessEdit)
        return;
    QPointF at = dropPoint(viewPos);
    const auto place = [&](const TySpDeviceInfo &device) {
        m_commander->addCamMapItem(device, clampToScene(mapToScene(at.toPoint())));
        at += QPointF(2, 2);
    };
    for (const TySpDeviceInfo &device : devices) {
        if (DEVICE_INFO::IsRecorderType(device->GetDeviceType())) {
            for (const TySpDeviceInfo &channel : device->GetChildren())
                if (channel)
                    place(channel);
        } else {
            place(device);
        }
    }
}

void MapGraphicsView::dropMaps(const QPoint &viewPos, QList<tySpMap> maps, const QList<tySpMapGroup> &groups)
{
    const QGlobalConfig *hub = config();
    if (!m_commander || !hub)
        return;
    QSet<QString> listed;
    for (const tySpMap &m : qAsConst(maps))
        listed.insert(m->_key);
    // Child groups first, then the group's own maps; an imported database may
    // hold a cycle, so every group is walked once.
    QSet<QString> visited;
    std::function<void(const tySpMapGroup &)> walk = [&](const tySpMapGroup &group) {
        if (!group || visited.contains(group->_key))
            return;
        visited.insert(group->_key);
        for (const QString &child : group->_child_keys)
            walk(hub->getMapGroup(child));
        for (const QString &key : group->_map_keys) {
            const tySpMap map = hub->getMap(key);
            if (map && !listed.contains(map->_key)) {
                listed.insert(map->_key);
                maps << map;
            }
        }
    };
    for (const tySpMapGroup &g : groups)
        walk(g);
    if (m_commander->getAccessMode() == eMapAccessView) {
        m_commander->assignMaps(maps);
    } else if (m_commander->getAccessMode() == eMapAccessEdit) {
        const QPointF at = clampToScene(mapToScene(dropPoint(viewPos).toPoint()));
        for (const tySpMap &map : qAsConst(maps))
            m_commander->addLinkMapItem(map, at);
    }
}

// ---- context menu

void MapGraphicsView::addMenuTail()
{
    const bool hasMap = m_commander->getMap();
    const int mode = m_commander->getAccessMode();
    m_contextMenu->addAction(m_actSnapShot);
    if (hasMap) {
        m_actShowGroupColor->setChecked(m_commander->isShowGroupColor());
        m_actShowDeviceName->setChecked(m_commander->isShowName());
        m_actShowSideMenu->setChecked(m_commander->isShowSide());
        m_contextMenu->addAction(m_actShowGroupColor);
        m_contextMenu->addAction(m_actShowDeviceName);
        m_contextMenu->addAction(m_actShowSideMenu);
    }
    m_contextMenu->addAction(m_commander->isFullMode() ? m_actCloseFullScreen : m_actFullScreen);
    if (hasMap) {
        if (mode == eMapAccessEdit || mode == eMapAccessView) {
            const QString text = mode == eMapAccessEdit ? tr("Go To View Mode") : tr("Go To Edit Mode");
            m_actModeChange->setText(text);
            m_actModeChange->setToolTip(text);
            m_contextMenu->addAction(m_actModeChange);
        }
        m_contextMenu->addSeparator();
        m_contextMenu->addAction(m_actCloseMap);
    }
}

void MapGraphicsView::fillContextMenu(const QStringList &selected)
{
    const QGlobalConfig *hub = config();
    const bool editing = m_commander->getAccessMode() == eMapAccessEdit;
    bool video = false;
    bool link = false;
    for (const QString &key : selected) {
        const tySpMapItem record = hub ? hub->getMapItem(key) : tySpMapItem();
        if (!record)
            continue;
        if (record->_type == MapDescription::kCamType) {
            const TySpDeviceInfo device =
                hub->getDeviceInfoByUniqueKey(MapDescription::camDeviceKey(record->_ext_info));
            // Only video a quick view can show, to a user who may watch it.
            if (mayWatch(device))
                video = true;
        } else if (record->_type == MapDescription::kLinkMapType) {
            link = true;
        }
    }
    const bool one = selected.size() == 1;
    if (editing) {
        m_contextMenu->addAction(m_actDeleteItem);
        m_contextMenu->addSeparator();
        m_contextMenu->addAction(m_actSetGroup);
        m_contextMenu->addAction(m_actRemoveGroup);
        m_contextMenu->addSeparator();
    }
    if (video && one)
        m_contextMenu->addAction(m_actQuickView);
    if (video)
        m_contextMenu->addAction(m_actMultiView);
    m_contextMenu->addSeparator();
    if (one) {
        if (link)
            m_contextMenu->addAction(m_actGoToLinkMap);
        m_contextMenu->addSeparator();
    }
    addMenuTail();
}

void MapGraphicsView::showContextMenu(const QPoint &pos)
{
    qCDebug(lcMaps) << "contextMenu pos : " << pos << mapToGlobal(pos);
    if (!m_commander)
        return;
    const QStringList selected = selectedItemKeys();
    qCDebug(lcMaps) << (selected.isEmpty() ? "showContextZero"
                                           : selected.size() == 1 ? "showContextOne" : "showContextMany");
    m_contextMenu->clear();
    if (selected.isEmpty())
        addMenuTail();
    else
        fillContextMenu(selected);
    ORVALITEV2::seams::execMenu(m_contextMenu, mapToGlobal(pos));
}
