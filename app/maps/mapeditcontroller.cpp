/*
 * Switches a map view between panning and editing by setting its drag mode and the items' movable
 * flags, and filters mouse input on the way. Leaving edit mode goes through storeItems, which
 * snapshots the items under the table's read lock, has their descriptions written while the
 * clusters regroup, and sends the records to the hub. The looks parsed meanwhile wait in
 * m_primedLooks, behind a mutex of their own, until takePrimedLook hands each out once. The mouse
 * methods share the pressed and mini map flags, so a press must be followed by its release.
 */
#include "mapeditcontroller.h"

#include "mapclustercontroller.h"
#include "mapgraphicsitems.h"
#include "mapviewhost.h"
#include "mapslog.h"

#include <config/globalconfig.h>

#include <QCursor>
#include <QGraphicsPixmapItem>
#include <QGraphicsProxyWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QReadLocker>

#include <vector>

MapEditController::MapEditController(MapViewHost *view) : m_view(view) {}

// Despite its name this makes the items immovable; it sets up view mode.
void MapEditController::setDragAndMovable(QGraphicsView::DragMode mode)
{
    m_view->graphicsView()->setDragMode(mode);
    m_view->graphicsView()->setInteractive(true);
    setItemsMovable(false);
}

// Applying the current mode again is allowed and restores the drag mode without storing, which
// mouseRelease relies on. m_accessMode must keep the old value until the branches have run, as
// only a change from edit to view stores.
void MapEditController::applyAccessMode(int mode)
{
    bool regrouped = false;
    if (mode == eMapAccessView) {
        if (m_accessMode == eMapAccessEdit) {
            storeItems();
            regrouped = true;
        } else {
            setDragAndMovable(m_ctrlHeld ? QGraphicsView::RubberBandDrag : QGraphicsView::ScrollHandDrag);
        }
    } else if (mode == eMapAccessEdit) {
        m_view->graphicsView()->setDragMode(QGraphicsView::ScrollHandDrag);
        m_view->graphicsView()->setInteractive(true);
        setItemsMovable(true);
    }
    m_accessMode = mode;
    if (!regrouped)
        m_view->clusters()->regroupItems();
}

void MapEditController::storeItems()
{
    qCDebug(lcMaps) << "TODO : NEED MSG BOX - SAVE CHECK!!";
    QGlobalConfig *hub = m_view->config();
    // Every position in one transaction: one commit, not one per item.
    QList<tySpMapItem> records;
    // The items' states are read here; the XML round trips need no GUI.
    QVector<MapDescription::WriteBackJob> writeBacks;
    QList<tySpMapItem> written;
    {
        // Released before setDragAndMovable, which takes the same lock again.
        QReadLocker locker(&m_view->itemsLock());
        const auto &items = m_view->itemTable();
        for (auto it = items.cbegin(); hub && it != items.cend(); ++it) {
            const tySpMapItem stored = hub->getMapItem(it.key());
            if (!stored)
                continue;
            // A copy, so the hub's record stays unchanged until the upsert.
            tySpMapItem record(new st_map_item(*stored));
            MapDescription::WriteBackJob job;
            if (it.value()->descriptionState(job.state)) {
                // Points into the shared record, which the lists below keep alive while the job
                // runs.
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
    // The looks are read in the writing threads, before the records come
    // back through the commander.
    std::vector<MapDescription::ItemLook> looks(size_t(writeBacks.size()));
    // The vector already has its final size, so these pointers stay valid.
    for (int i = 0; i < writeBacks.size(); ++i)
        writeBacks[i].look = &looks[size_t(i)];
    setDragAndMovable(m_ctrlHeld ? QGraphicsView::RubberBandDrag : QGraphicsView::ScrollHandDrag);
    // The clusters are made of the items as they stand, not of the texts:
    // they are made while the other threads write.
    MapClusterController *clusters = m_view->clusters();
    // The code below reads the texts and looks, so this must not return before the jobs are done.
    MapDescription::writeBackEach(writeBacks, [clusters] { clusters->regroupItems(); });
    {
        // Filled before the upsert that brings the records back, and unlocked before it too, since
        // takePrimedLook needs this mutex. written and looks share their indexes.
        QMutexLocker primed(&m_primedLock);
        m_primedLooks.clear();
        m_primedLooks.reserve(written.size());
        for (int i = 0; i < written.size(); ++i)
            m_primedLooks.insert(written.at(i)->_key,
                                 {written.at(i)->_ext_info, written.at(i)->_type, std::move(looks[size_t(i)])});
    }
    if (hub && !records.isEmpty())
        hub->upsertMapItems(records, true);
}

void MapEditController::setItemsMovable(bool movable)
{
    {
        QReadLocker locker(&m_view->itemsLock());
        for (MapGraphicsBaseItem *item : m_view->itemTable()) {
            item->setImageMovable(movable);
            // The kind stands in for a type check here, so only camera items may carry kCamKind.
            if (item->itemKind() == MapGraphicsBaseItem::kCamKind)
                static_cast<MapGraphicsCamItem *>(item)->setRangeEditable(movable);
        }
    }
    if (QGraphicsPixmapItem *background = m_view->backgroundItem()) {
        background->setFlag(QGraphicsItem::ItemIsSelectable, false);
        background->setFlag(QGraphicsItem::ItemIsFocusable, false);
    }
}

bool MapEditController::takePrimedLook(const tySpMapItem &record, MapDescription::ItemLook &look)
{
    QMutexLocker locker(&m_primedLock);
    const auto it = m_primedLooks.find(record->_key);
    if (it == m_primedLooks.end())
        return false;
    // A look depends on both type and text. If the text was changed elsewhere meanwhile, the
    // answer is false, look stays untouched and the caller has to parse.
    const bool same = it->type == record->_type && it->text == record->_ext_info;
    if (same)
        look = std::move(it->look);
    m_primedLooks.erase(it);
    return same;
}

void MapEditController::clearPrimedLooks()
{
    QMutexLocker primed(&m_primedLock);
    m_primedLooks.clear();
}

// ---- input

void MapEditController::keyEvent(QKeyEvent *event, bool pressed)
{
    // The key itself is tested too, as the modifiers may not include Ctrl while Ctrl is the key
    // going down.
    if (!(event->modifiers() & Qt::ControlModifier) && event->key() != Qt::Key_Control)
        return;
    m_ctrlHeld = pressed;
    if (m_accessMode == eMapAccessView)
        setDragAndMovable(pressed ? QGraphicsView::RubberBandDrag : QGraphicsView::ScrollHandDrag);
}

bool MapEditController::mousePress(QMouseEvent *event)
{
    m_mouseDown = true;
    if (event->button() == Qt::LeftButton) {
        QGraphicsProxyWidget *mini = m_view->miniMapProxy();
        if (mini && mini->isVisible() && mini->sceneBoundingRect().contains(m_view->graphicsView()->mapToScene(event->pos()))) {
            m_pressOnMiniMap = true;
            // Keeps the map from panning under the mini map; mouseRelease restores the mode.
            m_view->graphicsView()->setDragMode(QGraphicsView::NoDrag);
        }
    } else if (m_view->graphicsView()->dragMode() == QGraphicsView::ScrollHandDrag) {
        // A right press neither pans nor reaches the window.
        event->accept();
        return false;
    }
    return true;
}

bool MapEditController::mouseMove(QMouseEvent *event)
{
    // Read from each move, so a Ctrl change that brought no key event here is still noticed.
    m_ctrlHeld = event->modifiers() & Qt::ControlModifier;
    if (m_accessMode == eMapAccessView && !m_pressOnMiniMap)
        setDragAndMovable(m_ctrlHeld ? QGraphicsView::RubberBandDrag : QGraphicsView::ScrollHandDrag);
    if (m_mouseDown) {
        // Set by any move with a button down and kept after the release until a move without
        // buttons, so the release itself still counts as part of the drag.
        m_cursorClamped = true;
        const QPoint tl = m_view->graphicsView()->mapToGlobal(m_view->graphicsView()->rect().topLeft());
        const QPoint br = m_view->graphicsView()->mapToGlobal(m_view->graphicsView()->rect().bottomRight());
        QPoint g = QCursor::pos();
        bool clamped = false;
        // With an 800 pixel wide view whose left edge is at global x 100, x = -5 moves the pointer
        // to 101 and x = 805 to 899. The other axis keeps the cursor's position.
        if (event->x() < 0) {
            g.setX(tl.x() + 1);
            clamped = true;
        } else if (event->x() > m_view->graphicsView()->width()) {
            g.setX(br.x());
            clamped = true;
        }
        if (event->y() < 0) {
            g.setY(tl.y() + 1);
            clamped = true;
        } else if (event->y() > m_view->graphicsView()->height()) {
            g.setY(br.y());
            clamped = true;
        }
        if (clamped) {
            QCursor::setPos(g);
            event->ignore();
            return false;
        }
    } else if (event->buttons() == Qt::NoButton) {
        m_cursorClamped = false;
    }
    return true;
}

void MapEditController::mouseRelease()
{
    m_mouseDown = false;
    // Must come before the flag is cleared; it undoes the NoDrag set by the press.
    if (m_pressOnMiniMap)
        applyAccessMode(m_accessMode);
    m_pressOnMiniMap = false;
}
