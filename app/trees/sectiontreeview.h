// What every tree of the side panel's sections shares: the item model of
// its kind behind the kit's filter proxy (the container's shared one,
// made by the first tree of the kind; a tree without a container owns its
// own), the proxy a child of the tree; the section header whose count label "volumeLabel" shows the model's count (nothing
// for 0); the window's container; and the header-button slot. Each
// section's tree adds its title, its signals and, as it grows, its rows,
// menus and drag and drop.
#pragma once

#include <widgets/ovcontainer.h>
#include <widgets/vktreeview.h>

#include <QString>

#include <functional>

class QStandardItem;

namespace UI {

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
    // The source item of a view (or source) index; null for none.
    QStandardItem *sourceItem(const QModelIndex &viewIndex) const;

public slots:
    // text: the object name of the header button clicked; no tree acts on
    // one yet.
    virtual void slotHeaderButtonClicked(const QString &text);

protected:
    // name: the tree's object name; title: the one column header of a
    // model this tree makes.
    VkSectionTreeView(QWidget *parent, OvContainer *container, OvContainer::TreeKind kind,
                      const QString &name, const QString &title);

    // What each tree's count slot does: count into the header's
    // "volumeLabel", the empty text for 0.
    void showItemCount(int count);

    // Runs the view's drag unless the container locks drags. Qt removes a
    // move's old rows only when the drag ends, so a reorder asked for
    // meanwhile (reorderWaitsForDrag) runs then, through reorder.
    void runDrag(Qt::DropActions actions, const std::function<void()> &reorder);
    // True while a drag runs; the reorder is then noted for its end.
    bool reorderWaitsForDrag();

    // A left press right of the indentation is taken as one on the row.
    void mousePressEvent(QMouseEvent *event) override;
    // The trees decide drops themselves, without the kit's drag handling.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;

private:
    OvContainer *m_container;
    QVkTreeItemModel *m_model = nullptr;
    QVkTreeItemProxyModel *m_proxy = nullptr;
    QVkToolBoxHeader *m_header = nullptr;
    bool m_dragRunning = false;
    bool m_reorderAfterDrag = false;
};

} // namespace UI
