// The tree of the side panel's "Map" section: map groups inside map groups,
// maps inside groups and maps inside maps, as the hub stores them. A user
// with the maps right adds and deletes them (the map dialogs come through
// the window's container); an administrator in edit mode rearranges them
// by drag and drop, and the new order and nesting go back to the hub's map
// records. The count is the number of map rows.
//
// Rows keep their record's key in role 260 and every look-up goes through
// the hub by it; role 258's pointer is never followed.
#pragma once

#include "sectiontreeview.h"
#include "sidetreelook.h"

#include <database/records.h>

#include <QModelIndex>
#include <QPointer>
#include <QSet>
#include <QStringList>

class IHubMaps;
class IHubPreferences;
class IHubUsers;
class QAction;
class QMimeData;
class QStandardItem;
class QVkMenu;

namespace UI {

class VkMapTreeView : public VkSectionTreeView
{
    Q_OBJECT

public:
    // The rows come from maps, the rights from users, the look from
    // preferences' skin.
    VkMapTreeView(QWidget *parent, OvContainer *container, IHubMaps *maps, IHubUsers *users,
                  IHubPreferences *preferences);
    ~VkMapTreeView() override;

    int mapCount() const { return itemCount(); }
    QVkMenu *contextMenu() const { return m_menu; }
    QVkMenu *headerMenu() const { return m_headerMenu; }
    // The hub's record of a row's key; empty for another kind of row or
    // a key the hub no longer knows.
    tySpMapGroup getMapGroup(const QStandardItem *item) const;
    tySpMap getMap(const QStandardItem *item) const;
    // The first row whose key is key, depth first; null for none.
    QStandardItem *findItemByKey(const QString &key) const;

    bool acceptsDragAt(const QMimeData *data, QObject *source, const QPoint &pos) const override;
    bool dropRowsFrom(QDropEvent *event, QObject *source) override;
    DropIndicatorPosition indicatorAt(const QPoint &pos) const;

public slots:
    void slotExpandIndex(QModelIndex index, bool expand) override;
    // "Add": the creation menu, for a logged-in user with the maps right.
    void slotHeaderButtonClicked(const QString &text) override;
    void showContextMenu(QPoint point, QModelIndex index) override;
    void slotMaptreeUpdate();
    void sltActAddMapGroup();
    void sltActAddMap();
    void sltActDelete();
    void sltCreateMapGroup(tySpMapGroup group);
    void sltModifyMapGroup(tySpMapGroup group);
    void sltCreateMap(tySpMap map);
    void sltModifyMap(tySpMap map);
    void slotReorderItems() override;
    void rebuildTree();

protected:
    void rebuildRows() override { rebuildTree(); }
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Any drag it takes is a move.
    void dragMoveEvent(QDragMoveEvent *event) override;

private:
    void setupView();
    void addMapGroupItem(QStandardItem *parent, const tySpMapGroup &group);
    void addMapItem(QStandardItem *parent, const tySpMap &map);
    void reorder(QStandardItem *item, int *groupOrder, int *mapOrder);
    void readDragItems(const QMimeData *data, QObject *source, QList<tySpMap> &maps,
                       QList<tySpMapGroup> &groups) const;
    void collectGroupKeys(const tySpMapGroup &group, QStringList &keys) const;
    // Removes every row whose record the hub no longer holds; the map rows
    // among them lower the count.
    void dropStaleRows(QStandardItem *parent);
    bool mayAddMaps() const;
    QWidget *sidePanel() const { return m_sidePanel; }

    IHubMaps *const m_maps;
    QPointer<QWidget> m_sidePanel;
    SideTreeLook m_look;
    QVkMenu *m_menu = nullptr;
    QVkMenu *m_headerMenu = nullptr;
    QAction *m_actAddGroup = nullptr;
    QAction *m_actAddMap = nullptr;
    QAction *m_actDelete = nullptr;
    int m_depth = 0;
    // Maps the running order pass has numbered.
    QSet<QString> m_reordered;
};

} // namespace UI
