// What the kit's base table and tree share on top of the Qt view: no
// frame, see-through, rows selected and dragged, Escape clears the
// selection, the three looks picked by focus, hover and press and painted
// under the cells at the view's opacity, a widget laid over the top of the
// viewport, the mouse passed on as copies, and a context-menu hook for a
// valid index under the pointer. The table and the tree are this over
// QTableView and over QTreeView.
#pragma once

#include "viewstatelook.h"

#include <QColor>
#include <QModelIndex>
#include <QPoint>
#include <QTableView>
#include <QTreeView>

class QPixmap;

namespace UI {

template <class View>
class ViewLook : public View
{
public:
    // Borrowed: normal, hover, focus; no repaint.
    void setStateImages(QPixmap *normal, QPixmap *hover, QPixmap *focus);
    // Left, top, right, bottom of normal, then hover, then focus.
    void setStateMargins(int normalLeft, int normalTop, int normalRight, int normalBottom,
                         int hoverLeft, int hoverTop, int hoverRight, int hoverBottom,
                         int focusLeft, int focusTop, int focusRight, int focusBottom);
    // Fill colours normal, hover, focus; an invalid one fills nothing.
    void setColors(const QColor &normal, const QColor &hover, const QColor &focus);
    void setTextColor(const QColor &color);
    void setHighlightColor(const QColor &color);
    void setHighlightedTextColor(const QColor &color);
    void setDisabledTextColor(const QColor &color);
    bool editMode() const { return m_editMode; }

    QModelIndexList selectedIndexes() const override;

protected:
    explicit ViewLook(QWidget *parent);

    // The view's window opacity and the painter's; no repaint.
    void setLookOpacity(double opacity);
    double lookOpacity() const { return m_opacity; }
    // Borrowed, may be null; becomes the view's child and is placed.
    void setOverlay(QWidget *widget);
    QWidget *overlay() const { return m_overlay; }
    void setEditMode(bool on) { m_editMode = on; }
    // Scales every column by width / the sum of the column widths.
    void scaleColumns(int width);

    // After focus or hover changed the look; nothing here.
    virtual void lookChanged() {}
    // A context menu on the valid index; point: the global cursor position.
    virtual void contextMenuAt(QPoint point, QModelIndex index) = 0;

    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // With an overlay, places it instead of the view's own handling.
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void placeOverlay();

    QWidget *m_overlay = nullptr;
    double m_opacity = 1.0;
    bool m_editMode = false;
    ViewStateLook m_look;
};

extern template class ViewLook<QTableView>;
extern template class ViewLook<QTreeView>;

} // namespace UI
