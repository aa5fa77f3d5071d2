// What the device tree and the decoder tree share: rows of devices with
// their channels built from the hub and kept up to date by their items,
// connect and disconnect requests (double click, menu), drags into the
// display panels, the administrator's reordering in edit mode, renaming
// on the device, the device's web page and the snapshot tool tips.
//
// Every row keeps its record's key in role 260; the record is always looked
// up again in the hub through it, so a row of a removed device stays as it
// was and no freed record is read.
#pragma once

#include "sectiontreeview.h"
#include "sidetreelook.h"

#include <database/records.h>
#include <devices/deviceinfo.h>

#include <QList>
#include <QModelIndex>

namespace UI {

class QVkTreeViewStyledItemDelegate;

class VkDeviceRowTreeView : public VkDeviceSectionTreeView
{
    Q_OBJECT

public:
    ~VkDeviceRowTreeView() override;

    // Selects the top-level row whose key is the device's.
    void selectDevice(TySpDeviceInfo device);
    int deviceCount() const { return itemCount(); }
    QVkTreeViewStyledItemDelegate *delegate() const { return m_look.delegate; }

    // The registered record of a source item's key; null when it has none
    // or the hub no longer knows it.
    TySpDeviceInfo registeredRecord(const QStandardItem *item) const;
    // The text the tool tip of a kind-1 row shows; empty for a disabled or
    // unregistered row.
    QString toolTipText(const QStandardItem *item) const;

    void setOpacity(double opacity) override;

    bool acceptsDragAt(const QMimeData *data, QObject *source, const QPoint &pos) const override;
    bool dropRowsFrom(QDropEvent *event, QObject *source) override;

public slots:
    void slotExpandIndex(QModelIndex index, bool expand) override;
    void showContextMenu(QPoint point, QModelIndex index) override;
    void slotChangeConfig(int nFlag);
    // Clears the model and lists the hub's devices of this tree, by sequence.
    void rebuildTree();

private slots:
    void slotActDeviceSetup();
    void slotActDeviceRename();
    void slotReorderItems() override;

protected:
    void rebuildRows() override { rebuildTree(); }
    // The rows come from devices, the rights from users, the look from
    // preferences' skin.
    VkDeviceRowTreeView(QWidget *parent, OvContainer *container, OvContainer::TreeKind kind,
                        const QString &name, const QString &title, IHubDevices *devices, IHubUsers *users,
                        IHubPreferences *preferences);

    IHubDevices *devices() const { return m_devices; }

    // Whether a top-level record of the hub's list gets a row here.
    virtual bool listsDevice(const TySpDeviceInfo &device) const = 0;
    // Whether a channel record of a listed recorder gets a row.
    virtual bool listsChannel(const TySpDeviceInfo &channel) const { Q_UNUSED(channel); return true; }
    // The skin icon a new row starts with.
    virtual quint16 initialIcon(const TySpDeviceInfo &device) const = 0;
    // Anything more a new row carries.
    virtual void decorateRow(QStandardItem *item, const TySpDeviceInfo &device) const
    {
        Q_UNUSED(item);
        Q_UNUSED(device);
    }
    // Whether a new row takes its record's state when it is made, rather
    // than at the record's next update.
    virtual bool startsFromRecordState() const { return true; }

    // Appends the row of device under parent, with its channels.
    void appendDeviceRow(QStandardItem *parent, const TySpDeviceInfo &device, int kind);
    // The groups and devices of the selected rows, up to the first one
    // whose object is no longer registered.
    void collectSelection(QList<TySpDeviceGroupInfo> &groups, QList<TySpDeviceInfo> &devices) const override;
    // The registered records of a drag from this process's trees.
    QList<TySpDeviceInfo> decodeDraggedDevices(const QMimeData *data, QObject *source) const;
    // Whether the logged-in user may reorder now: an administrator in edit mode.
    bool mayReorder() const;

    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void setupView();

    IHubDevices *const m_devices;
    SideTreeLook m_look;
    QAction *m_actSetup = nullptr;
    QAction *m_actRename = nullptr;
};

} // namespace UI
