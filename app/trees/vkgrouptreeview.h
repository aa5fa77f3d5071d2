// The tree of the side panel's "Group" section: the device groups the user
// may see, nested as they nest, each with its member devices and a
// recorder's channels beneath. It emits the connect and disconnect
// requests the live panels follow; an administrator in edit mode moves
// groups and devices and adds devices dragged from the device tree, and
// every change is stored in the hub's device-group records.
//
// Rows keep their record's key in role 260 and every look-up goes through
// the hub by it; role 258's pointer is never followed.
#pragma once

#include "sectiontreeview.h"
#include "sidetreelook.h"

#include <database/records.h>
#include <devices/deviceinfo.h>

#include <QList>
#include <QModelIndex>

class QMimeData;

namespace UI {

class VkGroupTreeView : public VkDeviceSectionTreeView
{
    Q_OBJECT

public:
    // The groups and devices come from devices, the rights from users, the
    // look from preferences' skin.
    VkGroupTreeView(QWidget *parent, OvContainer *container, IHubDevices *devices, IHubUsers *users,
                    IHubPreferences *preferences);
    ~VkGroupTreeView() override;

    // The hub's record of a row's key; empty when the hub no longer knows it.
    TySpDeviceGroupInfo groupOfItem(const QStandardItem *item) const;
    TySpDeviceInfo deviceOfItem(const QStandardItem *item) const;

    bool acceptsDragAt(const QMimeData *data, QObject *source, const QPoint &pos) const override;
    bool dropRowsFrom(QDropEvent *event, QObject *source) override;
    // Where a drop at pos goes, as the view's own indicator would say.
    DropIndicatorPosition indicatorAt(const QPoint &pos) const;
    // The row a drop at pos lands on; invalid for the top level.
    QModelIndex dropIndexAt(const QPoint &pos) const;

public slots:
    void slotExpandIndex(QModelIndex index, bool expand) override;
    // "Add": an editable "New Groups" row that is never stored.
    void slotHeaderButtonClicked(const QString &text) override;
    void showContextMenu(QPoint point, QModelIndex index) override;
    void slotChangeConfig(bool changed);
    // Clears the model and lists the groups the logged-in user may see.
    void rebuild();

private slots:
    // Stores hierarchy, order and members of every shown group.
    void slotReorderItems() override;

protected:
    void rebuildRows() override { rebuild(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void setupView();
    void addGroupItem(QStandardItem *parent, const TySpDeviceGroupInfo &group);
    void addDeviceItem(QStandardItem *parent, const TySpDeviceInfo &device, int kind);
    void collectSelection(QList<TySpDeviceGroupInfo> &groups, QList<TySpDeviceInfo> &devices) const override;
    // The registered records of a drag from this process's kit trees.
    void readDragItems(const QMimeData *data, QObject *source, QList<TySpDeviceGroupInfo> &groups,
                       QList<TySpDeviceInfo> &devices) const;
    static void collectDescendants(const TySpDeviceGroupInfo &group, QList<TySpDeviceGroupInfo> &out);
    void storeTreeOrder(QStandardItem *item, QList<TySpDeviceGroupInfo> &groups, int &counter);
    bool acceptsInternal(const QMimeData *data, QObject *source, const QPoint &pos) const;
    bool acceptsExternal(const QMimeData *data, QObject *source, const QPoint &pos) const;
    bool dropExternal(QDropEvent *event, QObject *source);

    IHubDevices *const m_devices;
    SideTreeLook m_look;
    int m_groupDepth = 0;
};

} // namespace UI
