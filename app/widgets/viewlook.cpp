/*
 * Focus, hover and press events are recorded as flags in one look object, and painting turns those
 * flags into the background drawn beneath the cells. Focus and hover handlers run the Qt view's
 * own handling first and then call a hook, so a derived view sees the new state. Separately,
 * setting an overlay, showing the view and resizing it lead to one placement routine that reserves
 * room through the viewport margins. The template bodies are compiled here for the table and the
 * tree.
 */
#include "viewlook.h"

#include "kitstates.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>

namespace UI {

namespace {

// The two Qt views name their column header differently; this pair of overloads lets the template
// code ask for it in one way.
QHeaderView *columnHeader(const QTableView *view) { return view->horizontalHeader(); }
QHeaderView *columnHeader(const QTreeView *view) { return view->header(); }

} // namespace

template <class View>
ViewLook<View>::ViewLook(QWidget *parent) : View(parent)
{
    this->setAcceptDrops(true);
    this->setDragDropMode(QAbstractItemView::DragDrop);
    this->setDragEnabled(true);
    this->setDropIndicatorShown(true);
    this->setSelectionMode(QAbstractItemView::ExtendedSelection);
    this->setSelectionBehavior(QAbstractItemView::SelectRows);
    this->setWindowOpacity(m_opacity);
    this->setAttribute(Qt::WA_TranslucentBackground);
    this->setAttribute(Qt::WA_NoSystemBackground);
    this->setFrameShape(QFrame::NoFrame);
    QWidget *viewport = this->viewport();
    // The look is painted on the viewport, so the viewport's own background role gets no brush
    // that would cover what lies behind it.
    setRoleBrush(viewport, viewport->backgroundRole(), QBrush(Qt::NoBrush));
    // The view filters its own events, so eventFilter() sees a key release before the view's
    // normal handling does.
    this->installEventFilter(this);
}

template <class View>
void ViewLook<View>::setStateImages(QPixmap *normal, QPixmap *hover, QPixmap *focus)
{
    m_look.setImages(normal, hover, focus);
}

template <class View>
void ViewLook<View>::setStateMargins(int normalLeft, int normalTop, int normalRight,
                                     int normalBottom, int hoverLeft, int hoverTop,
                                     int hoverRight, int hoverBottom, int focusLeft,
                                     int focusTop, int focusRight, int focusBottom)
{
    m_look.setMargins(normalLeft, normalTop, normalRight, normalBottom, hoverLeft, hoverTop,
                      hoverRight, hoverBottom, focusLeft, focusTop, focusRight, focusBottom);
}

template <class View>
void ViewLook<View>::setColors(const QColor &normal, const QColor &hover, const QColor &focus)
{
    m_look.setColors(normal, hover, focus);
}

template <class View>
void ViewLook<View>::setTextColor(const QColor &color)
{
    setRoleBrush(this, QPalette::Text, QBrush(color));
}

template <class View>
void ViewLook<View>::setHighlightColor(const QColor &color)
{
    setRoleBrush(this, QPalette::Highlight, QBrush(color));
}

template <class View>
void ViewLook<View>::setHighlightedTextColor(const QColor &color)
{
    setRoleBrush(this, QPalette::HighlightedText, QBrush(color));
}

// Writes the Disabled group alone; the text colours of the active and inactive groups stay as they
// are.
template <class View>
void ViewLook<View>::setDisabledTextColor(const QColor &color)
{
    QPalette pal = this->palette();
    pal.setBrush(QPalette::Disabled, QPalette::Text, QBrush(color));
    this->setPalette(pal);
}

// Qt keeps this protected in its table and tree; the override exists to make it callable from
// outside.
template <class View>
QModelIndexList ViewLook<View>::selectedIndexes() const
{
    return View::selectedIndexes();
}

// Window opacity only matters while the view is a top-level window. The stored value is what
// paintEvent() applies to the background, from the next paint on.
template <class View>
void ViewLook<View>::setLookOpacity(double opacity)
{
    m_opacity = opacity;
    this->setWindowOpacity(opacity);
}

template <class View>
void ViewLook<View>::setOverlay(QWidget *widget)
{
    m_overlay = widget;
    // Qt hides a widget when its parent changes, so an overlay that was not yet the view's child
    // needs a show() afterwards. One that already is a child skips this and stays visible.
    if (m_overlay && m_overlay->parentWidget() != this)
        m_overlay->setParent(this);
    if (m_overlay)
        placeOverlay();
}

template <class View>
void ViewLook<View>::scaleColumns(int width)
{
    const int columns = columnHeader(this)->count();
    // Summed in 64 bits, so many wide columns cannot overflow an int.
    qint64 sum = 0;
    for (int c = 0; c < columns; ++c)
        sum += this->columnWidth(c);
    // With no columns, or only zero-width ones, there is nothing to scale and the division below
    // would be by zero.
    if (sum <= 0)
        return;
    const double factor = double(width) / double(sum);
    // Widths are cut to whole pixels, so the sum can end slightly below the target: 33, 33 and 34
    // scaled to 250 use the factor 2.5 and ask for 82, 82 and 85, which is 249.
    for (int c = 0; c < columns; ++c)
        this->setColumnWidth(c, int(this->columnWidth(c) * factor));
}

// Escape acts on release and is not consumed: the event still goes on to the Qt view's filter,
// whose answer is returned.
template <class View>
bool ViewLook<View>::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::KeyRelease
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
        this->clearSelection();
    return View::eventFilter(watched, event);
}

template <class View>
void ViewLook<View>::mousePressEvent(QMouseEvent *event)
{
    m_look.pressed = !m_look.pressed;
    // The lambda is made inside the class because the view's handler is protected and a helper
    // outside could not call it. The qualified call also avoids coming back into this override.
    passMouseEvent(event, true, [this](QMouseEvent *e) { View::mousePressEvent(e); });
}

template <class View>
void ViewLook<View>::mouseReleaseEvent(QMouseEvent *event)
{
    passMouseEvent(event, true, [this](QMouseEvent *e) { View::mouseReleaseEvent(e); });
}

template <class View>
void ViewLook<View>::mouseMoveEvent(QMouseEvent *event)
{
    passMouseEvent(event, true, [this](QMouseEvent *e) { View::mouseMoveEvent(e); });
}

template <class View>
void ViewLook<View>::focusInEvent(QFocusEvent *event)
{
    m_look.focus = true;
    View::focusInEvent(event);
    lookChanged();
}

template <class View>
void ViewLook<View>::focusOutEvent(QFocusEvent *event)
{
    this->clearFocus();
    m_look.focus = false;
    m_look.pressed = false;
    View::focusOutEvent(event);
    lookChanged();
}

template <class View>
void ViewLook<View>::enterEvent(QEvent *event)
{
    // Entering while focused records no hover. If focus is then lost with the pointer still
    // inside, the look becomes Normal and not Hover until the pointer enters again.
    if (m_look.focus) {
        View::enterEvent(event);
        return;
    }
    m_look.hover = true;
    View::enterEvent(event);
    lookChanged();
}

template <class View>
void ViewLook<View>::leaveEvent(QEvent *event)
{
    m_look.hover = false;
    View::leaveEvent(event);
    lookChanged();
}

template <class View>
void ViewLook<View>::paintEvent(QPaintEvent *event)
{
    {
        // This painter must end before the view's own paintEvent() opens another on the same
        // viewport, hence the inner block. Painting first also puts the look under the cells.
        QPainter painter(this->viewport());
        painter.setBackgroundMode(Qt::TransparentMode);
        painter.setOpacity(m_opacity);
        m_look.paint(&painter, event->rect());
    }
    View::paintEvent(event);
}

// Needs an overlay; callers check for null. With a visible header 24 high and an overlay 30 high
// the viewport starts at 54, with the header hidden at 30.
template <class View>
void ViewLook<View>::placeOverlay()
{
    const QHeaderView *header = columnHeader(this);
    // A header does not count as visible until the view itself is shown, so a placement made
    // earlier leaves its height out; showEvent() places again and includes it.
    const int top = (header->isVisible() ? header->sizeHint().height() : 0)
                    + m_overlay->sizeHint().height();
    // The margins go first because they resize the viewport, whose width the overlay then takes.
    this->setViewportMargins(0, top, 0, 0);
    m_overlay->setGeometry(0, 0, this->viewport()->width(), m_overlay->sizeHint().height());
}

template <class View>
void ViewLook<View>::resizeEvent(QResizeEvent *event)
{
    if (m_overlay)
        placeOverlay();
    else
        View::resizeEvent(event);
}

template <class View>
void ViewLook<View>::showEvent(QShowEvent *event)
{
    if (m_overlay)
        placeOverlay();
    else
        View::showEvent(event);
}

template <class View>
void ViewLook<View>::contextMenuEvent(QContextMenuEvent *event)
{
    // A scroll area receives this event from its viewport, so the position is already in the
    // coordinates indexAt() expects.
    const QModelIndex index = this->indexAt(event->pos());
    if (index.isValid())
        contextMenuAt(QCursor::pos(), index);
    // Runs after the hook, and also when the pointer is over no item.
    View::contextMenuEvent(event);
}

// The header declares these two as extern, so the code is generated once, here. Another view type
// needs a line in both places and a columnHeader() overload.
template class ViewLook<QTableView>;
template class ViewLook<QTreeView>;

} // namespace UI
