// What every tree of the side panel's sections shares: the item model of
// its kind behind the kit's filter proxy (the container's shared one,
// made by the first tree of the kind; a tree without a container owns its
// own), the proxy a child of the tree; the section header whose count label "volumeLabel" shows the model's count (nothing
// for 0); the window's container; and the header-button slot. Each
// section's tree adds its title, its signals and, as it grows, its rows,
// menus and drag and drop.
#pragma once

#include <database/records.h>
#include <devices/deviceinfo.h>
#include <widgets/ovcontainer.h>
#include <widgets/vktreeview.h>

#include <QList>
#include <QString>

#include <functional>

class IHubDevices;
class IHubPreferences;
class IHubUsers;
class QAction;
class QStandardItem;
class QVkMenu;

namespace UI {

class QVkStandardItem;
class QVkToolBoxHeader;
class QVkTreeItemModel;
class QVkTreeItemProxyModel;

class VkSectionTreeView : public QVkTreeView
{
    Q_OBJECT

public:
    ~VkSectionTreeView() override;

    // Borrowed: the section header whose "volumeLabel" shows the count.
    virtual void setToolBoxHeader(QVkToolBoxHeader *header);
    QVkToolBoxHeader *toolBoxHeader() const { return m_header; }
    int itemCount() const;
    QVkTreeItemModel *itemModel() const { return m_model; }
    QVkTreeItemProxyModel *proxyModel() const { return m_proxy; }
    OvContainer *container() const { return m_container; }
    // Borrowed: the rights of the login user, the look from the skin.
    IHubUsers *users() const { return m_users; }
    IHubPreferences *preferences() const { return m_preferences; }
    // The source item of a view (or source) index; null for none.
    QStandardItem *sourceItem(const QModelIndex &viewIndex) const;
    // The drag handlers' decisions with the drag's source named (Qt names
    // it only while its own drag runs): whether a drag of data from source
    // may drop at pos (viewport coordinates), and a drop's rows from source
    // as the tree takes them, false when refused.
    virtual bool acceptsDragAt(const QMimeData *data, QObject *source, const QPoint &pos) const = 0;
    virtual bool dropRowsFrom(QDropEvent *event, QObject *source) = 0;

signals:
    // Posted after rows moved; the tree then stores its new order.
    void signalReorderItems();

public slots:
    // text: the object name of the header button clicked; no tree acts on
    // one yet.
    virtual void slotHeaderButtonClicked(const QString &text);
    // index: a source index the filter proxy kept for a matching child.
    virtual void slotExpandIndex(QModelIndex index, bool expand) = 0;
    virtual void showContextMenu(QPoint point, QModelIndex index) = 0;
    // Logged out, the count clears at once; the rows are listed again either way.
    void slotChangeLoginStatus(bool loggedIn);

protected slots:
    // Stores the rows' order, after the drag when one still runs.
    virtual void slotReorderItems() = 0;

protected:
    // name: the tree's object name; title: the one column header of a
    // model this tree makes.
    VkSectionTreeView(QWidget *parent, OvContainer *container, OvContainer::TreeKind kind,
                      const QString &name, const QString &title, IHubUsers *users,
                      IHubPreferences *preferences);

    // The count into the header's "volumeLabel", the empty text for 0.
    void showItemCount(int count);
    // Lists the rows of the hub's records the login user may see.
    virtual void rebuildRows() = 0;
    // After a new configuration: no count until the rows are listed again.
    void resetRows();
    // The model's count to the header, the proxy's expand requests, the
    // view's context menu requests and the login changes to the tree.
    void connectSectionSignals();

    // Runs the view's drag unless the container locks drags. Qt removes a
    // move's old rows only when the drag ends, so a reorder asked for
    // meanwhile (reorderWaitsForDrag) runs then, through reorder.
    void runDrag(Qt::DropActions actions, const std::function<void()> &reorder);
    // True while a drag runs; the reorder is then noted for its end.
    bool reorderWaitsForDrag();
    // The view row of a source index the filter proxy asks to expand;
    // invalid for none, or when that row is expanded already.
    QModelIndex rowToExpand(const QModelIndex &index) const;
    // The model a rebuild lists its rows into, emptied and its count 0;
    // null without one.
    QVkTreeItemModel *clearedModel();
    // The model whose order a reorder stores now; null without one, or
    // while a drag runs (the reorder is then noted for its end).
    QVkTreeItemModel *reorderModel();
    // Moves the dropped rows to at and posts the reorder.
    bool moveDroppedRows(QDropEvent *event, const QPoint &at, Qt::DropActions actions);
    // Appends item under parent as a row of kind for a record (object, its
    // pointer) with key: dragged, but neither dropped on nor edited.
    static void appendSectionRow(QStandardItem *parent, QStandardItem *item, int kind, const QVariant &object,
                                 const QString &key);
    // A context menu action of the tree, its tool tip the text unless given.
    QAction *menuAction(const QString &text, const char *slot, const QString &toolTip = QString());
    // Where pos falls on a row drawn in rect as Qt's own indicator takes
    // it: above or below within the edge margin, else inside.
    static DropIndicatorPosition edgeIndicator(const QRect &rect, const QPoint &pos, DropIndicatorPosition inside);
    // Whether the login user is an administrator and the tree in edit mode:
    // who may rearrange the rows.
    bool administratorInEditMode() const;

    // The tree's own drags: reordered rows are stored when the drag ends.
    void startDrag(Qt::DropActions supportedActions) override;
    void dropEvent(QDropEvent *event) override;

    // A left press right of the indentation is taken as one on the row.
    void mousePressEvent(QMouseEvent *event) override;
    // The trees decide drops themselves, without the kit's drag handling.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    // A move within the tree, a copy from elsewhere, taken where
    // acceptsDragAt allows it.
    void dragMoveEvent(QDragMoveEvent *event) override;

private:
    OvContainer *m_container;
    IHubUsers *const m_users;
    IHubPreferences *const m_preferences;
    QVkTreeItemModel *m_model = nullptr;
    QVkTreeItemProxyModel *m_proxy = nullptr;
    QVkToolBoxHeader *m_header = nullptr;
    bool m_dragRunning = false;
    bool m_reorderAfterDrag = false;
};

// A section tree whose rows stand for devices (the device, decoder and
// group trees): its menu asks for the selected groups and devices to be
// connected or disconnected.
class VkDeviceSectionTreeView : public VkSectionTreeView
{
    Q_OBJECT

signals:
    void signalDeviceItemConnect(const QList<TySpDeviceGroupInfo> &lstGroupInfo,
                                 const QList<TySpDeviceInfo> &lstDeviceInfo, int nChannel);
    void signalDeviceItemDisconnect(const QList<TySpDeviceGroupInfo> &lstGroupInfo,
                                    const QList<TySpDeviceInfo> &lstDeviceInfo, int nChannel);

protected slots:
    void slotActDeviceConnect();
    void slotActDeviceDisconnect();

public:
    QVkMenu *contextMenu() const { return m_menu; }

protected:
    using VkSectionTreeView::VkSectionTreeView;

    // The groups and devices of the selected rows.
    virtual void collectSelection(QList<TySpDeviceGroupInfo> &groups, QList<TySpDeviceInfo> &devices) const = 0;

    // The menu with its Connect and Disconnect actions; rows dragged and
    // dropped, several selected at once.
    void setupDeviceRows();
    // The menu cleared down to Connect and Disconnect for a context menu at
    // a source index; false (the menu untouched) for no row or a disabled one.
    bool startDeviceMenu(const QModelIndex &index);
    // The record of a row's key in devices; null for none or one the hub
    // no longer knows.
    static TySpDeviceInfo recordOfKey(IHubDevices *devices, const QStandardItem *item);
    // A new device or channel row of kind for device: it follows the
    // record's updates and the hub's look, it is dragged but neither
    // dropped on nor edited. Appended under parent.
    void appendDeviceItem(QStandardItem *parent, QVkStandardItem *item, IHubDevices *devices,
                          const TySpDeviceInfo &device, int kind);
    // Rows a move brought are new items: every row under parent that
    // recordOf gives a record follows that record again.
    void followRecords(QStandardItem *parent, IHubDevices *devices,
                       const std::function<TySpDeviceInfo(const QStandardItem *)> &recordOf);

    QVkMenu *m_menu = nullptr;
    QAction *m_actConnect = nullptr;
    QAction *m_actDisconnect = nullptr;
};

} // namespace UI
