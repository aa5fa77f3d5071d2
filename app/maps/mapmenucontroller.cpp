/*
 * Builds the map view's context menu and carries out what is chosen from it, along with double
 * clicks and selection changes of items. The actions are made once by createActions(), which has
 * to run before the first showContextMenu(); each showing then refills the menu from the
 * selection, the access mode and the commander's switches. The slots read the selection anew when
 * they run. Group changes are written to the configuration as modified copies of the records, map
 * and mode changes go to the commander, and display switches, snapshots and full screen leave as
 * signals.
 */
#include "mapmenucontroller.h"

#include "mapalertcontroller.h"
#include "mapclustercontroller.h"
#include "mapcommander.h"
#include "mapeditcontroller.h"
#include "mapgraphicsitems.h"
#include "mapviewhost.h"
#include "mapitemdescription.h"
#include "mapitemdialogs.h"
#include "mapslog.h"

#include <config/globalconfig.h>
#include <widgets/panelseams.h>
#include <widgets/tipaction.h>
#include <widgets/vkmenu.h>

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QGraphicsView>

MapMenuController::MapMenuController(MapViewHost *view) : m_view(view)
{
    m_contextMenu = new QVkMenu(view->graphicsView());
    m_groupMenu = new QVkMenu(view->graphicsView());
}

// Needs the view's alert controller to exist already, since Quick View and Multi View are
// connected straight to it. The remaining actions end in slots of this class.
void MapMenuController::createActions()
{
    // The texts keep the view's translation context.
    const auto action = [this](const char *text, bool checkable, auto *receiver, auto slot) {
        QAction *a = UI::tipAction(QCoreApplication::translate("MapGraphicsView", text), m_view->graphicsView(),
                                   receiver, slot);
        a->setCheckable(checkable);
        return a;
    };
    // Fixes the receiver to this controller. The two alert actions use the general form above
    // because their slots belong to another class.
    const auto make = [&](const char *text, bool checkable, void (MapMenuController::*slot)()) {
        return action(text, checkable, this, slot);
    };
    MapAlertController *alerts = m_view->alerts();
    m_actDeleteItem = make("Delete Item(s)", false, &MapMenuController::sltActDeleteItem);
    m_actSetGroup = make("Set Group", false, &MapMenuController::sltActSetGroup);
    m_actRemoveGroup = make("Remove Group(s)", false, &MapMenuController::sltActRemoveGroup);
    m_actQuickView = action("Quick View", false, alerts, &MapAlertController::sltActQuickView);
    m_actMultiView = action("Multi View", false, alerts, &MapAlertController::sltActMultiView);
    m_actCloseMap = make("Close Map", false, &MapMenuController::sltActCloseMap);
    m_actCloseFullScreen = make("Close Full Screen", false, &MapMenuController::sltActCloseFullMode);
    m_actGoToLinkMap = make("Go To Link Map", false, &MapMenuController::sltActGoToLinkMap);
    m_actSnapShot = make("SnapShot", false, &MapMenuController::sltActSnapShot);
    m_actShowGroupColor = make("Show Group Color", true, &MapMenuController::sltActShowGroupColor);
    m_actShowDeviceName = make("Show Device Name", true, &MapMenuController::sltActShowDeviceName);
    m_actShowSideMenu = make("Show Side Menu", true, &MapMenuController::sltActSideToggle);
    m_actFullScreen = make("Full Screen", false, &MapMenuController::sltActFullMode);
    m_actModeChange = make("Mode Change", false, &MapMenuController::sltActAccessModeToggle);
}

// The part shared by the menus with and without a selection. It uses the commander unchecked,
// relying on showContextMenu() to have returned early without one. With no map open, only the
// snapshot and the full screen entry appear.
void MapMenuController::addMenuTail()
{
    const bool hasMap = m_view->commander()->getMap();
    const int mode = m_view->commander()->getAccessMode();
    m_contextMenu->addAction(m_actSnapShot);
    if (hasMap) {
        // The marks are read from the commander on each showing. A click flips a checkable action
        // by itself, while the slots only emit a request, so without this the mark could drift
        // from the real state.
        m_actShowGroupColor->setChecked(m_view->commander()->isShowGroupColor());
        m_actShowDeviceName->setChecked(m_view->commander()->isShowName());
        m_actShowSideMenu->setChecked(m_view->commander()->isShowSide());
        m_contextMenu->addAction(m_actShowGroupColor);
        m_contextMenu->addAction(m_actShowDeviceName);
        m_contextMenu->addAction(m_actShowSideMenu);
    }
    m_contextMenu->addAction(m_view->commander()->isFullMode() ? m_actCloseFullScreen : m_actFullScreen);
    if (hasMap) {
        // The entry names the mode it leads to, not the current one: in edit mode it reads "Go To
        // View Mode". Any other mode gets no such entry. Text and tooltip are both replaced
        // because the action was created with a general text.
        if (mode == eMapAccessEdit || mode == eMapAccessView) {
            const QString text = mode == eMapAccessEdit ? QCoreApplication::translate("MapGraphicsView", "Go To View Mode")
                                                   : QCoreApplication::translate("MapGraphicsView", "Go To Edit Mode");
            m_actModeChange->setText(text);
            m_actModeChange->setToolTip(text);
            m_contextMenu->addAction(m_actModeChange);
        }
        m_contextMenu->addSeparator();
        m_contextMenu->addAction(m_actCloseMap);
    }
}

// First finds out what kinds of item are selected, then adds the entries that fit. Keys without a
// record are passed over but still count in the size, so "one" means one selected key. For
// example, a watchable camera together with a link gives Multi View only: Quick View and Go To
// Link Map both want a single item. Outside edit mode the delete and group entries are left out.
void MapMenuController::fillContextMenu(const QStringList &selected)
{
    const QGlobalConfig *hub = m_view->config();
    const bool editing = m_view->commander()->getAccessMode() == eMapAccessEdit;
    bool video = false;
    bool link = false;
    for (const QString &key : selected) {
        const tySpMapItem record = hub ? hub->getMapItem(key) : tySpMapItem();
        if (!record)
            continue;
        if (record->_type == MapDescription::kCamType) {
            // The hub needs no check here: a record can only have come from it.
            const TySpDeviceInfo device =
                hub->getDeviceInfoByUniqueKey(MapDescription::camDeviceKey(record->_ext_info));
            // Only video a quick view can show, to a user who may watch it.
            if (m_view->alerts()->mayWatch(device))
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

// The position is in the graphics view's own coordinates and is mapped to the screen for the menu.
// Without a commander there is no menu at all, as both ways of filling it depend on one.
void MapMenuController::showContextMenu(const QPoint &pos)
{
    qCDebug(lcMaps) << "contextMenu pos : " << pos << m_view->graphicsView()->mapToGlobal(pos);
    if (!m_view->commander())
        return;
    const QStringList selected = m_view->selectedItemKeys();
    qCDebug(lcMaps) << (selected.isEmpty() ? "showContextZero"
                                           : selected.size() == 1 ? "showContextOne" : "showContextMany");
    // The menu object is reused, so the entries of the last showing have to go first or they would
    // pile up.
    m_contextMenu->clear();
    if (selected.isEmpty())
        addMenuTail();
    else
        fillContextMenu(selected);
    ORVALITEV2::seams::execMenu(m_contextMenu, m_view->graphicsView()->mapToGlobal(pos));
}

// ---- menu actions

void MapMenuController::sltActDeleteItem()
{
    if (m_view->commander())
        m_view->commander()->deleteMapItems(m_view->selectedItemKeys());
}

void MapMenuController::sltActSetGroup()
{
    // The dialog is shown without waiting and deletes itself on closing, so its answer can only
    // arrive by the signal. The items that get the group are those selected when OK is pressed,
    // not those selected when the dialog was opened.
    auto *dialog = new SetMapItemGroupDialog(m_view->commander(), m_view->graphicsView());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &SetMapItemGroupDialog::sigSetMapItemGroup, this, &MapMenuController::sltSetMapItemGroup);
    dialog->show();
}

// Membership is kept on both sides, in the item's _group_key and in the group's _item_keys, and
// the two must agree. Take item a in group G1 and item b in none, both put into G2: a leaves G1's
// list, which is stored, then a's record names G2 and G2's list gains a; b needs no removal and is
// added next. Items without a record are skipped.
void MapMenuController::sltSetMapItemGroup(tySpMapItemGroup spMapItemGroup)
{
    QGlobalConfig *hub = m_view->config();
    if (!spMapItemGroup || !hub)
        return;
    // One copy serves the whole loop, so its key list grows with each item and the last upsert
    // holds them all.
    tySpMapItemGroup group(new st_map_item_group(*spMapItemGroup));
    for (const QString &key : m_view->selectedItemKeys()) {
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
        // An item already in the group is not listed a second time.
        if (!group->_item_keys.contains(key))
            group->_item_keys << key;
        hub->upsertMapItem(record, true);
        hub->upsertMapItemGroup(group, true);
    }
}

// Undoes both sides of the membership: the key is taken out of the group's list and the item's
// _group_key is emptied. An item whose group cannot be found still has its own key cleared. The
// selected items may belong to different groups, so the group is looked up for each of them.
void MapMenuController::sltActRemoveGroup()
{
    QGlobalConfig *hub = m_view->config();
    if (!hub)
        return;
    for (const QString &key : m_view->selectedItemKeys()) {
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
    if (m_view->commander())
        m_view->commander()->setSelectedMapItem(m_view->commander()->getSelectedMapItem());
}

void MapMenuController::sltActShowGroupColor()
{
    // Asks for the opposite of the commander's state, not of the action's check mark, which the
    // click has already flipped. Nothing is changed here; the receiver of the signal does the
    // switching.
    if (m_view->commander())
        emit sigShowGroupColor(!m_view->commander()->isShowGroupColor());
}

void MapMenuController::sltActShowDeviceName()
{
    if (m_view->commander())
        emit sigShowDeviceName(!m_view->commander()->isShowName());
}

void MapMenuController::sltActAccessModeToggle()
{
    // Only view mode leads to edit mode; every other mode goes back to view mode.
    if (m_view->commander())
        m_view->commander()->setAccessMode(m_view->commander()->getAccessMode() == eMapAccessView ? eMapAccessEdit
                                                                                  : eMapAccessView);
}

// These three read nothing from the commander and so pass the request on without checking for one.
void MapMenuController::sltActSnapShot() { emit sigSnapShot(); }
void MapMenuController::sltActSideToggle() { emit sigShowSideToggle(); }
void MapMenuController::sltActFullMode() { emit sigFullScreen(); }

void MapMenuController::sltActCloseFullMode()
{
    if (m_view->commander())
        emit sigCloseFullScreen();
}

void MapMenuController::sltActCloseMap()
{
    if (m_view->commander())
        m_view->commander()->clearMap();
}

// Collects the target map of each selected link and hands them over in one call. Items of another
// type, and links whose target is not in the configuration, add nothing to the list.
void MapMenuController::sltActGoToLinkMap()
{
    const QGlobalConfig *hub = m_view->config();
    if (!m_view->commander() || !hub)
        return;
    QList<tySpMap> maps;
    for (const QString &key : m_view->selectedItemKeys()) {
        const tySpMapItem record = hub->getMapItem(key);
        if (!record || record->_type != MapDescription::kLinkMapType)
            continue;
        if (const tySpMap map = hub->getMap(MapDescription::linkMapKey(record->_ext_info)))
            maps << map;
    }
    m_view->commander()->assignMaps(maps);
}

// Opens the target of a double-clicked link; other items do nothing. Here a link whose map cannot
// be found leaves the shown maps as they are, since assignMaps() is reached only with a map in
// hand.
void MapMenuController::sltItemDblClicked(QString sKey)
{
    const QGlobalConfig *hub = m_view->config();
    const tySpMapItem record = hub ? hub->getMapItem(sKey) : tySpMapItem();
    if (!m_view->commander() || !record || record->_type != MapDescription::kLinkMapType)
        return;
    if (const tySpMap map = hub->getMap(MapDescription::linkMapKey(record->_ext_info)))
        m_view->commander()->assignMaps({map});
}

// The key may name a cluster or a single item, and the cluster is looked up first. A cluster
// offers its members in a menu at the cursor, while an item becomes the commander's selected item.
// Deselection is ignored, and so is a selection made while the edit controller reports the cursor
// as clamped.
void MapMenuController::sltItemSelectedChange(QString sKey, bool bSelected)
{
    if (!bSelected || m_view->edit()->cursorClamped())
        return;
    const QGlobalConfig *hub = m_view->config();
    if (!hub)
        return;
    if (MapGraphicsGroupItem *g = m_view->clusters()->groupItemByGroupKey(sKey)) {
        m_groupMenu->clear();
        int added = 0;
        for (const QString &key : g->members()) {
            const tySpMapItem record = hub->getMapItem(key);
            if (!record) {
                // One member without a record cancels the whole menu: with three members and the
                // third unknown, the count falls from 2 to 0 and nothing is shown, rather than an
                // incomplete list.
                added = 0;
                break;
            }
            QAction *a = m_groupMenu->addAction(record->_name);
            // The key is captured by value because the loop's reference is gone by the time an
            // entry is chosen.
            connect(a, &QAction::triggered, this, [this, key] { m_view->selectItemByKey(key); });
            ++added;
        }
        if (added > 0)
            ORVALITEV2::seams::execMenu(m_groupMenu, QCursor::pos());
        // Leaves even when no menu was shown, so a cluster's key is never looked up as an item's.
        return;
    }
    if (const tySpMapItem record = hub->getMapItem(sKey); record && m_view->commander())
        m_view->commander()->setSelectedMapItem(record);
}
