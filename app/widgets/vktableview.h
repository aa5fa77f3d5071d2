// The see-through base of the kit's list tables and their self-painted
// header. The view picks a fill colour and a background picture by focus,
// hover and press, signals context menus, presses and double clicks, and
// filters through the kit's table proxy; the header paints its section texts
// with optional separator lines and no style-drawn section faces.
#pragma once

#include "viewstatelook.h"

#include <QColor>
#include <QHeaderView>
#include <QTableView>

class QPixmap;

namespace UI {

class QVkTableView : public QTableView
{
    Q_OBJECT

public:
    explicit QVkTableView(QWidget *parent = nullptr);
    ~QVkTableView() override;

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
    // Added by the owners' delegates to a cell's left edge for its text.
    void setTextIndent(int indent) { m_textIndent = indent; }
    int textIndent() const { return m_textIndent; }
    // The view's window opacity and the painter's; no repaint.
    void setOpacity(double opacity);
    // The widget laid over the top of the viewport; borrowed, may be null.
    void setTopWidget(QWidget *widget);
    QWidget *topWidget() const { return m_topWidget; }
    bool editMode() const { return m_editMode; }

    // The selected indexes of column, in selection order.
    QModelIndexList selectedItems(int column) const;
    QModelIndexList selectedIndexes() const override;
    // Scales every column by width / the sum of the column widths.
    void scaleColumnWidths(int width);
    static bool stateMarginsEmpty(const QMargins &margins) { return margins.isNull(); }

signals:
    // point: the global cursor position.
    void signalShowContextMenu(QPoint point, QModelIndex index);
    void signalMousePressEvent();
    void signalMouseDblClickEvent();

public slots:
    void slotlEditBtnSelChange(bool bSelect);

private slots:
    // Case-insensitive regular expression on the kit's table proxy.
    void slotKeyboardSearch(QString search);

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
    void showEvent(QShowEvent *event) override;


private:
    void placeTopWidget();

    QWidget *m_topWidget = nullptr;
    double m_opacity = 1.0;
    int m_textIndent = 0;
    bool m_editMode = false;
    ViewStateLook m_look;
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
