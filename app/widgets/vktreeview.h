// The see-through base of the kit's trees: the kit's view look over
// QTreeView (viewlook.h), repainted as focus and hover change, a
// context-menu signal with the index under the pointer and a name filter
// through the kit's tree proxy. No branch lines or expand arrows are drawn.
#pragma once

#include "viewlook.h"

#include <QString>

class QPixmap;

namespace UI {

class QVkViewHeader;

class QVkTreeView : public ViewLook<QTreeView>
{
    Q_OBJECT

public:
    explicit QVkTreeView(QWidget *parent = nullptr);
    ~QVkTreeView() override;

    // The bar laid over the top of the viewport; borrowed, may be null.
    void setViewHeader(QVkViewHeader *header);
    QVkViewHeader *viewHeader() const;
    QString searchText() const { return m_searchText; }
    // The number of valid ancestors of index (0 for a top-level row).
    static int indexDepth(const QAbstractItemModel *model, const QModelIndex &index);

    // Also sets the viewport's window opacity, and repaints.
    virtual void setOpacity(double opacity);

signals:
    // point: the global cursor position.
    void signalShowContextMenu(QPoint point, QModelIndex index);

public slots:
    void slotlEditBtnSelChange(bool bSelect) { setEditMode(bSelect); }
    // Case-insensitive regular expression on the kit's tree proxy.
    void slotKeyboardSearch(QString search);

private slots:
    void slotExpanded(QModelIndex index);
    void slotCollapsed(QModelIndex index);

protected:
    // Repaints the viewport.
    void lookChanged() override;
    void contextMenuAt(QPoint point, QModelIndex index) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    // Then scales the columns to the new width.
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                 const QModelIndex &index) const override;
    void drawBranches(QPainter *painter, const QRect &rect,
                      const QModelIndex &index) const override;
    void drawTree(QPainter *painter, const QRegion &region) const;

private:
    QString m_searchText;
};

} // namespace UI
