/*
 * Draws a scroll bar purely from borrowed pictures and fits such bars to item views. The mouse
 * handlers record which part is held, and the paint handler combines those flags with the live
 * cursor position to choose a normal, hover or pressed picture. The rectangles of the parts come
 * from the widget's style, for painting and hit testing alike, so a style that changes the extent
 * moves both together. The picture setters keep only pointers, so the pixmaps must stay alive as
 * long as the bar may paint them.
 */
#include "vkscrollbar.h"

#include "kitstates.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>

#include <QAbstractItemView>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionSlider>

namespace UI {

QVkScrollBar::QVkScrollBar(Qt::Orientation orientation, QWidget *parent)
    : KitHover(orientation, parent)
{
    setUp();
    installEventFilter(this);
}

QVkScrollBar::QVkScrollBar(QWidget *parent) : KitHover(parent) { setUp(); }

QVkScrollBar::~QVkScrollBar() = default;

void QVkScrollBar::setUp()
{
    // The flags first: changing them re-parents the widget.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // QScrollBar marks itself as painting its whole area. This bar can leave pixels untouched,
    // where a picture is absent or see-through, so Qt has to draw what lies behind first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setRoleBrush(this, backgroundRole(), QBrush(Qt::transparent));
}

void QVkScrollBar::setGroovePixmaps(QPixmap *normal, QPixmap *hover, QPixmap *pressed)
{
    m_groove = {normal, hover, pressed};
}

void QVkScrollBar::setAddLinePixmaps(QPixmap *normal, QPixmap *hover, QPixmap *pressed)
{
    m_addLine = {normal, hover, pressed};
}

void QVkScrollBar::setSubLinePixmaps(QPixmap *normal, QPixmap *hover, QPixmap *pressed)
{
    m_subLine = {normal, hover, pressed};
}

void QVkScrollBar::setSliderPixmaps(QPixmap *normal, QPixmap *hover, QPixmap *pressed)
{
    m_slider = {normal, hover, pressed};
}

void QVkScrollBar::setSliderMargins(int left, int top, int right, int bottom)
{
    m_sliderLeft = left;
    m_sliderTop = top;
    m_sliderRight = right;
    m_sliderBottom = bottom;
}

void QVkScrollBar::setOpacity(double opacity) { m_opacity = opacity; }

QRect QVkScrollBar::partRect(QStyle::SubControl part) const
{
    // A fresh option is filled on each call so that the rectangle follows the bar's current value,
    // range and size.
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, part, this);
}

QPixmap *QVkScrollBar::pick(const Pictures &pictures, bool active) const
{
    // m_pressed belongs to the whole bar: while a button is held, any part under the cursor shows
    // its pressed picture, not just the part where the press began.
    if (!active)
        return pictures.normal;
    return m_pressed ? pictures.pressed : pictures.hover;
}

void QVkScrollBar::mousePressEvent(QMouseEvent *event)
{
    // The hit tests run before QScrollBar's handler gets the event, since that handler can move
    // the slider and so change the rectangles being tested.
    m_pressed = true;
    const QPoint at = event->pos();
    m_addLinePressed = partRect(QStyle::SC_ScrollBarAddLine).contains(at);
    m_subLinePressed = partRect(QStyle::SC_ScrollBarSubLine).contains(at);
    m_sliderPressed = partRect(QStyle::SC_ScrollBarSlider).contains(at);
    passMouseEvent(event, true, [this](QMouseEvent *copy) { QScrollBar::mousePressEvent(copy); });
}

void QVkScrollBar::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    m_addLinePressed = false;
    m_subLinePressed = false;
    m_sliderPressed = false;
    passMouseEvent(event, true, [this](QMouseEvent *copy) { QScrollBar::mouseReleaseEvent(copy); });
}

void QVkScrollBar::mouseMoveEvent(QMouseEvent *event)
{
    passMouseEvent(event, true, [this](QMouseEvent *copy) { QScrollBar::mouseMoveEvent(copy); });
}

void QVkScrollBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.save();
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setOpacity(m_opacity);
    QStyleOptionSlider option;
    initStyleOption(&option);
    // The position is read from the pointer, not from the last mouse event, so a repaint with any
    // cause picks the right part.
    const QPoint cursor = mapFromGlobal(QCursor::pos());

    auto draw = [&painter](const QRect &rect, const QPixmap *pixmap) {
        if (pixmap && !pixmap->isNull())
            painter.drawPixmap(rect, *pixmap);
    };
    // The groove covers the whole bar, so it goes by the bar's own hover state instead of a part's
    // rectangle.
    QPixmap *groove = m_pressed ? m_groove.pressed : isHovered() ? m_groove.hover : m_groove.normal;
    draw(rect(), groove);

    // The order is the stacking order: the slider comes last and lies over the groove and the line
    // buttons.
    const struct {
        QStyle::SubControl part;
        const Pictures &pictures;
        bool pressed;
        QMargins margins;
    } parts[] = {
        {QStyle::SC_ScrollBarAddLine, m_addLine, m_addLinePressed, {}},
        {QStyle::SC_ScrollBarSubLine, m_subLine, m_subLinePressed, {}},
        {QStyle::SC_ScrollBarSlider, m_slider, m_sliderPressed,
         QMargins(m_sliderLeft, m_sliderTop, m_sliderRight, m_sliderBottom)},
    };
    for (const auto &part : parts) {
        QRect r = style()->subControlRect(QStyle::CC_ScrollBar, &option, part.part, this);
        // Tested before the margins are applied, so they shrink the picture but not the sensitive
        // area. On a 14-pixel bar the default margins draw the slider from x = 2 to 11, yet it
        // still reacts at x = 0. The pressed flag keeps a held part active when the cursor is
        // dragged off it.
        const bool active = r.contains(cursor) || part.pressed;
        r.adjust(part.margins.left(), part.margins.top(), part.margins.right(),
                 part.margins.bottom());
        draw(r, pick(part.pictures, active));
    }
    painter.restore();
}

QVkScrollBarStyle::QVkScrollBarStyle(QStyle *style) : QProxyStyle(style) {}

QVkScrollBarStyle::QVkScrollBarStyle(const QString &key) : QProxyStyle(key) {}

QVkScrollBarStyle::~QVkScrollBarStyle() = default;

// Only stores the number; a bar already laid out keeps its thickness until it asks for the metric
// again.
void QVkScrollBarStyle::setExtent(int extent) { m_extent = extent; }

int QVkScrollBarStyle::pixelMetric(PixelMetric metric, const QStyleOption *option,
                                   const QWidget *widget) const
{
    if (metric == PM_ScrollBarExtent)
        return m_extent;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

namespace {

using PictureSetter = void (QVkScrollBar::*)(QPixmap *, QPixmap *, QPixmap *);

void setPictures(QVkScrollBar *bar, GUI_SKIN::CSkinEntry *skin, quint32 id, PictureSetter setter,
                 bool normalOnly)
{
    const GUI_SKIN::BUTTONIMG *image = skin ? skin->get_button_image(id) : nullptr;
    if (!image)
        return;
    if (normalOnly)
        (bar->*setter)(image->normal, image->normal, image->normal);
    else
        (bar->*setter)(image->normal, image->hover, image->pressed);
}

} // namespace

void dressScrollBar(QVkScrollBar *bar, GUI_SKIN::CSkinEntry *skin, int insetWithoutSkin)
{
    const bool vertical = bar->orientation() == Qt::Vertical;
    setPictures(bar, skin, GUI_SKIN::kButtonScrollGroove, &QVkScrollBar::setGroovePixmaps, true);
    // A horizontal bar's add end shows the left arrow and its sub end the right one.
    setPictures(bar, skin, vertical ? GUI_SKIN::kButtonScrollDown : GUI_SKIN::kButtonScrollLeft,
                &QVkScrollBar::setAddLinePixmaps, false);
    setPictures(bar, skin, vertical ? GUI_SKIN::kButtonScrollUp : GUI_SKIN::kButtonScrollRight,
                &QVkScrollBar::setSubLinePixmaps, false);
    setPictures(bar, skin, GUI_SKIN::kButtonScrollSlider, &QVkScrollBar::setSliderPixmaps, false);
    // One inset serves both sides: 2 becomes (2, 0, -2, 0). It acts along x in both orientations,
    // so it narrows a vertical slider and shortens a horizontal one.
    const int inset = skin ? skin->get_coordinate_size(GUI_SKIN::kSizeSliderInset) : insetWithoutSkin;
    bar->setSliderMargins(inset, 0, -inset, 0);
}

void dressScrollBars(QAbstractItemView *view, GUI_SKIN::CSkinEntry *skin)
{
    auto *horizontal = new QVkScrollBar(Qt::Horizontal, view);
    auto *vertical = new QVkScrollBar(Qt::Vertical, view);
    for (QVkScrollBar *bar : {horizontal, vertical})
        dressScrollBar(bar, skin);
    // The view takes ownership of each bar and deletes the one it replaces, so pointers to the
    // former bars must not be kept.
    view->setHorizontalScrollBar(horizontal);
    view->setVerticalScrollBar(vertical);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

int availableWidth(const QAbstractScrollArea *area)
{
    // isVisible() is also false while the window itself is hidden, so a call before showing gives
    // the full width. With the bar shown, 300 less 14 gives 286.
    int width = area->width();
    if (area->verticalScrollBar()->isVisible())
        width -= area->verticalScrollBar()->width();
    return width;
}

} // namespace UI
