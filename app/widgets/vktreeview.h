// The see-through base of the kit's trees: row selection, a background
// picture chosen by focus, hover and press, a context-menu signal with the
// index under the pointer and a name filter through the kit's tree proxy.
// No branch lines or expand arrows are drawn.
#pragma once

#include "viewstatelook.h"

#include <QString>
#include <QTreeView>

class QPixmap;

namespace UI {

class QVkViewHeader;

class QVkTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit QVkTreeView(QWidget *parent = nullptr);
    ~QVkTreeView() override;

    // Borrowed: normal, hover, focus; no repaint.
    void setStateImages(QPixmap *normal, QPixmap *hover, QPixmap *focus);
    // Left, top, right, bottom of normal, then hover, then focus.
    void setStateMargins(int normalLeft, int normalTop, int normalRight, int normalBottom,
                         int hoverLeft, int hoverTop, int hoverRight, int hoverBottom,
                         int focusLeft, int focusTop, int focusRight, int focusBottom);
    void setTextColor(const QColor &color);
    void setHighlightColor(const QColor &color);
    void setHighlightedTextColor(const QColor &color);
    void setDisabledTextColor(const QColor &color);

    // The bar laid over the top of the viewport; borrowed, may be null.
    void setViewHeader(QVkViewHeader *header);
    QVkViewHeader *viewHeader() const { return m_viewHeader; }
    bool editMode() const { return m_editMode; }
    QString searchText() const { return m_searchText; }
    // The number of valid ancestors of index (0 for a top-level row).
    static int indexDepth(const QAbstractItemModel *model, const QModelIndex &index);

    QModelIndexList selectedIndexes() const override;
    // Also sets the view's and the viewport's window opacity, and repaints.
    virtual void setOpacity(double opacity);

signals:
    // point: the global cursor position.
    void signalShowContextMenu(QPoint point, QModelIndex index);

public slots:
    void slotlEditBtnSelChange(bool bSelect);
    // Case-insensitive regular expression on the kit's tree proxy.
    void slotKeyboardSearch(QString search);

private slots:
    void slotExpanded(QModelIndex index);
    void slotCollapsed(QModelIndex index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                 const QModelIndex &index) const override;
    void drawBranches(QPainter *painter, const QRect &rect,
                      const QModelIndex &index) const override;
    void drawTree(QPainter *painter, const QRegion &region) const;


private:
    void placeViewHeader();
    void scaleColumns(int width);

    QVkViewHeader *m_viewHeader = nullptr;
    double m_opacity = 1.0;
    bool m_editMode = false;
    QString m_searchText;
    ViewStateLook m_look;
};

} // namespace UI
