// The see-through base of the kit's list tables and their self-painted
// header. The view is the kit's view look over QTableView (viewlook.h)
// without a grid, signals context menus, presses and double clicks, and
// filters through the kit's table proxy; the header paints its section texts
// with optional separator lines and no style-drawn section faces.
#pragma once

#include "viewlook.h"

#include <QColor>
#include <QHeaderView>

class QPixmap;

namespace UI {

class QVkTableView : public ViewLook<QTableView>
{
    Q_OBJECT

public:
    explicit QVkTableView(QWidget *parent = nullptr);
    ~QVkTableView() override;

    // Added by the owners' delegates to a cell's left edge for its text.
    void setTextIndent(int indent) { m_textIndent = indent; }
    int textIndent() const { return m_textIndent; }
    // The view's window opacity and the painter's; no repaint.
    void setOpacity(double opacity) { setLookOpacity(opacity); }
    // The widget laid over the top of the viewport; borrowed, may be null.
    void setTopWidget(QWidget *widget) { setOverlay(widget); }
    QWidget *topWidget() const { return overlay(); }

    // The selected indexes of column, in selection order.
    QModelIndexList selectedItems(int column) const;
    // Scales every column by width / the sum of the column widths.
    void scaleColumnWidths(int width) { scaleColumns(width); }
    static bool stateMarginsEmpty(const QMargins &margins) { return margins.isNull(); }

signals:
    // point: the global cursor position.
    void signalShowContextMenu(QPoint point, QModelIndex index);
    void signalMousePressEvent();
    void signalMouseDblClickEvent();

public slots:
    void slotlEditBtnSelChange(bool bSelect) { setEditMode(bSelect); }

private slots:
    // Case-insensitive regular expression on the kit's table proxy.
    void slotKeyboardSearch(QString search);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuAt(QPoint point, QModelIndex index) override;

private:
    int m_textIndent = 0;
};

class QVkTableViewHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit QVkTableViewHeader(Qt::Orientation orientation, QWidget *parent = nullptr);
    ~QVkTableViewHeader() override;

    // The size hint's height, and its width unless -1.
    void setSectionHeight(int height) { m_sectionHeight = height; }
    void setSectionWidth(int width) { m_sectionWidth = width; }
    void setFillColor(const QColor &color) { m_fillColor = color; }
    // Borrowed; repaints.
    void setBackgroundPixmap(QPixmap *pixmap);
    // Lines one pixel before every section but the first.
    void setSectionLine(bool shown, const QColor &color, int width);
    void setTextIndent(int indent) { m_textIndent = indent; }
    int textIndent() const { return m_textIndent; }
    // The section texts' colour (the viewport's Text role).
    void setViewportTextColor(const QColor &color);

    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_sectionHeight = 24;
    int m_sectionWidth = -1;
    QPixmap *m_backgroundPixmap = nullptr;
    QColor m_fillColor;
    bool m_lineShown = false;
    QColor m_lineColor;
    int m_lineWidth = 1;
    int m_textIndent = 0;
};

} // namespace UI
