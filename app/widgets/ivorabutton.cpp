/*
 * Paints a push button from tables holding one colour, font or picture per state. currentState()
 * picks the state, layoutItems() turns flags, item order and widths into rectangles, and
 * paintEvent() draws the layers from that state's entries. A running movie delivers its frames
 * into the same layout. Selection changes store the new value first and then emit their signals.
 * Pictures and fonts passed as bare pointers are not deleted here, so their owner must keep them
 * alive for as long as the button may paint.
 */
#include "ivorabutton.h"

#include "bordersides.h"
#include "kitstates.h"

#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QStyle>

using UI::isKitState;
using UI::storeInSetterOrder;

// The sub-text and overlay rectangles start as the size the button has during construction. They
// are plain copies and do not follow a later resize, so a caller who uses them sets them again.
QIvoraButton::QIvoraButton(QWidget *parent, int flags)
    : KitPushButton(parent), m_flags(flags), m_subTextRect(rect()), m_overlayRect(rect())
{
    setObjectName(QStringLiteral("QIvoraButton"));
    setFlat(true);
    setAutoFillBackground(true);
    // The button has no background of its own.
    UI::setRoleBrush(this, backgroundRole(), QBrush(Qt::NoBrush));
    setContentsMargins(0, 0, 0, 0);
}

QIvoraButton::~QIvoraButton()
{
    // The state table may still point at these pictures, so nothing may paint from it after this.
    m_sharedPixmaps.clear();
    delete m_movie;
    m_movie = nullptr;
}

// The tables are read by UI::State value, so a new per-state setter should go through this helper
// and not assume that argument order is index order.
template <typename T>
void QIvoraButton::storeAndUpdate(T (&to)[5], const T &normal, const T &hover, const T &pressed,
                                  const T &selected, const T &disabled)
{
    storeInSetterOrder(to, normal, hover, pressed, selected, disabled);
    update();
}

void QIvoraButton::setBackgroundColors(const QColor &normal, const QColor &hover,
                                       const QColor &pressed, const QColor &selected,
                                       const QColor &disabled)
{
    storeAndUpdate(m_backgroundColors, normal, hover, pressed, selected, disabled);
}

void QIvoraButton::setBackgroundPixmaps(QPixmap *normal, QPixmap *hover, QPixmap *pressed,
                                        QPixmap *selected, QPixmap *disabled)
{
    storeAndUpdate(m_backgroundPixmaps, normal, hover, pressed, selected, disabled);
}

void QIvoraButton::setBorderColors(const QColor &normal, const QColor &hover,
                                   const QColor &pressed, const QColor &selected,
                                   const QColor &disabled)
{
    storeAndUpdate(m_borderColors, normal, hover, pressed, selected, disabled);
}

void QIvoraButton::setStatePixmaps(QPixmap *normal, QPixmap *hover, QPixmap *pressed,
                                   QPixmap *selected, QPixmap *disabled)
{
    storeAndUpdate(m_statePixmaps, normal, hover, pressed, selected, disabled);
}

void QIvoraButton::setSharedStatePixmaps(const QSharedPointer<QPixmap> &normal,
                                         const QSharedPointer<QPixmap> &hover,
                                         const QSharedPointer<QPixmap> &pressed,
                                         const QSharedPointer<QPixmap> &selected,
                                         const QSharedPointer<QPixmap> &disabled)
{
    // The table keeps bare pointers only; these references are what keeps the pictures alive
    // behind them until the destructor clears the list.
    m_sharedPixmaps << normal << hover << pressed << selected << disabled;
    storeInSetterOrder(m_statePixmaps, normal.data(), hover.data(), pressed.data(),
                       selected.data(), disabled.data());
    update();
}

void QIvoraButton::setOverlayPixmaps(QPixmap *normal, QPixmap *hover, QPixmap *pressed,
                                     QPixmap *selected, QPixmap *disabled)
{
    storeAndUpdate(m_overlayPixmaps, normal, hover, pressed, selected, disabled);
}

void QIvoraButton::setTextFonts(QFont *normal, QFont *hover, QFont *pressed, QFont *selected,
                                QFont *disabled)
{
    storeAndUpdate(m_textFonts, normal, hover, pressed, selected, disabled);
}

void QIvoraButton::setSubTextFonts(QFont *normal, QFont *hover, QFont *pressed, QFont *selected,
                                   QFont *disabled)
{
    storeAndUpdate(m_subTextFonts, normal, hover, pressed, selected, disabled);
}

void QIvoraButton::setTextColors(const QColor &normal, const QColor &hover, const QColor &pressed,
                                 const QColor &selected, const QColor &disabled)
{
    storeInSetterOrder(m_textColors, normal, hover, pressed, selected, disabled);
    // The palette colour is the fallback in paintEvent(), so states given an invalid colour are
    // drawn in the normal one. An invalid normal colour leaves the palette as it was.
    if (normal.isValid())
        UI::setRoleBrush(this, QPalette::ButtonText, QBrush(normal));
    update();
}

void QIvoraButton::setSubTextColors(const QColor &normal, const QColor &hover,
                                    const QColor &pressed, const QColor &selected,
                                    const QColor &disabled)
{
    storeInSetterOrder(m_subTextColors, normal, hover, pressed, selected, disabled);
}

void QIvoraButton::setTextFont(QFont *font) { setTextFonts(font, font, font, font, font); }

void QIvoraButton::setSubTextFont(QFont *font) { setSubTextFonts(font, font, font, font, font); }

void QIvoraButton::setTextColor(const QColor &color)
{
    setTextColors(color, color, color, color, color);
}

// Only stores the value, as do the order, mode, spacing and alignment setters below. The change
// shows at the next repaint, so a caller altering a visible button should follow with something
// that calls update().
void QIvoraButton::setFlags(int flags) { m_flags = flags; }

// Codes are laid out from left to right. A kind needs both its code in this list and its flag set
// to get a place.
void QIvoraButton::setItemOrder(const QList<int> &order) { m_itemOrder = order; }

void QIvoraButton::setImageDrawMode(int mode) { m_imageDrawMode = mode; }

void QIvoraButton::setTextWidthMode(int mode) { m_textWidthMode = mode; }

void QIvoraButton::setSpareWidthMode(int mode) { m_spareWidthMode = mode; }

// The two numbers are shares and need not add up to 1: 1 and 3 put a quarter of the spare width on
// the left. They count only in spare width mode 2 and with a sum above zero.
void QIvoraButton::setSpareWidthRatio(double left, double right)
{
    m_spareRatioLeft = left;
    m_spareRatioRight = right;
}

void QIvoraButton::setImageAlignment(int alignment) { m_imageAlignment = alignment; }

void QIvoraButton::setMovieAlignment(int alignment) { m_movieAlignment = alignment; }

void QIvoraButton::setTextAlignment(int alignment) { m_textAlignment = alignment; }

void QIvoraButton::setSpacing(int spacing) { m_spacing = spacing; }

void QIvoraButton::setBorderWidth(int width) { m_borderWidth = width; }

void QIvoraButton::setSubText(const QString &text) { m_subText = text; }

void QIvoraButton::setSubTextRect(const QRect &rect, int alignment)
{
    m_subTextRect = rect;
    m_subTextAlignment = alignment;
}

void QIvoraButton::setOverlayRect(const QRect &rect, int alignment)
{
    m_overlayRect = rect;
    m_overlayAlignment = alignment;
}

void QIvoraButton::setMargins(const QMargins &margins)
{
    setContentsMargins(margins);
}

void QIvoraButton::setOpacity(double opacity)
{
    // Window opacity affects top-level windows only, so the value is also kept for the painter,
    // which is what fades a button placed inside another widget.
    m_opacity = opacity;
    setWindowOpacity(opacity);
    update();
}

void QIvoraButton::setToolTip(const QString &text, int durationMs)
{
    m_toolTip = text;
    // The class name is needed because this two-argument method hides the one inherited from
    // QWidget.
    QWidget::setToolTip(text);
    setToolTipDuration(durationMs);
}

void QIvoraButton::setPaletteBrush(int role, const QBrush &brush)
{
    UI::setRoleBrush(this, role, brush);
}

void QIvoraButton::setPaletteColor(int role, const QColor &color)
{
    UI::setRoleBrush(this, role, QBrush(color));
}

void QIvoraButton::setSelected(bool selected)
{
    bool changed;
    // The comparison has to come before the assignment. It also stops loops: a slot that sets the
    // same value again causes a repaint but no further signals.
    changed = m_selected != selected;
    m_selected = selected;
    update();
    if (changed) {
        // clicked() is emitted for changes made from code too, so its listeners cannot take it as
        // proof of a mouse click.
        emit clicked(false);
        emit signalSelectChange(selected);
    }
}

void QIvoraButton::resetState()
{
    bool wasSelected;
    wasSelected = m_selected;
    // Hover is cleared as well, so the button does not stay highlighted when it is reset under the
    // cursor. The signals follow only if it was selected.
    setHovered(false);
    m_selected = false;
    update();
    if (wasSelected) {
        emit clicked(false);
        emit signalSelectChange(false);
    }
}

bool QIvoraButton::isSelected() const { return m_selected; }

int QIvoraButton::flags() const { return m_flags; }

int QIvoraButton::spacing() const { return m_spacing; }

int QIvoraButton::currentState() const
{
    // The order of the tests is the priority. A selected button under the mouse shows the selected
    // look and not the hover one, and a held button shows pressed even when selected. The
    // attribute is also set when a parent widget is disabled.
    if (testAttribute(Qt::WA_Disabled))
        return UI::StateDisabled;
    if (isDown())
        return UI::StatePressed;
    // Without the Toggle flag a stored selection has no effect on the look, though isSelected()
    // still reports it.
    if ((m_flags & Toggle) && m_selected)
        return UI::StateSelected;
    return isHovered() ? UI::StateHover : UI::StateNormal;
}

QPixmap *QIvoraButton::statePixmap(int state) const { return UI::kitEntry(m_statePixmaps, state); }

QPixmap *QIvoraButton::overlayPixmap(int state) const { return UI::kitEntry(m_overlayPixmaps, state); }

QPixmap *QIvoraButton::backgroundPixmap(int state) const { return UI::kitEntry(m_backgroundPixmaps, state); }

QColor QIvoraButton::backgroundColor(int state) const { return UI::kitEntry(m_backgroundColors, state); }

QColor QIvoraButton::textColor(int state) const { return UI::kitEntry(m_textColors, state); }

QColor QIvoraButton::borderColor(int state) const { return UI::kitEntry(m_borderColors, state); }

QColor QIvoraButton::subTextColor(int state) const { return UI::kitEntry(m_subTextColors, state); }

QFont *QIvoraButton::textFont(int state) const { return UI::kitEntry(m_textFonts, state); }

QFont *QIvoraButton::subTextFont(int state) const { return UI::kitEntry(m_subTextFonts, state); }

QPair<double, double> QIvoraButton::spareWidthRatio() const
{
    return qMakePair(m_spareRatioLeft, m_spareRatioRight);
}

QList<LayoutItem> QIvoraButton::layoutItems(int state) const
{
    QList<LayoutItem> items;
    // The tables below are indexed directly, so a state from outside has to be checked first; an
    // unknown one gives an empty list.
    if (!isKitState(state))
        return items;
    const QRect contents = contentsRect();
    const QString label = text();

    // All states share the normal image's size, so a state picture shows
    // only beside a normal one.
    const QPixmap *statePix = m_statePixmaps[state];
    const QPixmap *normalPix = m_statePixmaps[UI::StateNormal];
    const bool imageOn = m_flags & ImageItem;
    const bool textOn = m_flags & TextItem;
    const bool movieOn = m_flags & MovieItem;
    const bool imageVisible = imageOn && statePix && !statePix->isNull() && normalPix
                              && !normalPix->isNull();
    const bool textVisible = textOn && !label.isEmpty();
    const bool movieVisible = movieOn && !m_movieFrame.isNull();
    // The normal picture sets the width for every state, so the items do not shift on hover. With
    // a normal picture of 16 pixels and a hover picture of 20, the place stays 16.
    const int imageWidth = imageVisible ? normalPix->width() : 0;
    const int movieWidth = movieVisible ? m_movieFrame.width() : 0;

    int visibleCount = 0;
    for (int code : m_itemOrder) {
        if ((code == ItemImage && imageVisible) || (code == ItemText && textVisible)
            || (code == ItemMovie && movieVisible))
            ++visibleCount;
    }
    // Gaps lie only between visible items: three items with spacing 4 need 8 pixels, and a single
    // item needs none.
    const int spacingTotal = qMax(visibleCount - 1, 0) * m_spacing;

    int textWidth = 0;
    if (textOn) {
        // Mode 2 measures the label in the state's font, and a missing font counts as width 0. Any
        // other mode gives the text what remains: 100 pixels of contents, a 16-pixel image and one
        // gap of 4 leave 80.
        if (m_textWidthMode == 2) {
            const QFont *font = m_textFonts[state];
            textWidth = font ? QFontMetrics(*font).horizontalAdvance(label) : 0;
        } else {
            textWidth = contents.width() - spacingTotal - movieWidth - imageWidth;
        }
    }
    // When the text takes the remainder, this equals the contents width and no spare is left. The
    // ratios therefore matter only with measured text or with the text item off.
    const int used = spacingTotal + movieWidth + imageWidth + textWidth;

    int left = contents.left();
    int right = contents.right();
    const double ratioSum = m_spareRatioLeft + m_spareRatioRight;
    if (m_spareWidthMode == 2 && contents.width() > used && ratioSum > 0) {
        // For contents from 0 to 99, 60 pixels used and ratios 1 and 3, one unit is 10. Left
        // becomes 10 and right 69, which is exactly the 60 pixels needed.
        const double unit = double(contents.width() - used) / ratioSum;
        left += int(unit * m_spareRatioLeft);
        right -= int(unit * m_spareRatioRight);
    }

    int x = left;
    int spacingLeft = spacingTotal;
    // Appends one visible item and moves x past it. With spacing 4, a 16-pixel image at 0 covers 0
    // to 15, its spacer 16 to 19, and the next item starts at 20.
    auto place = [&](int kind, int width, QRect &last) {
        last = QRect(x, contents.top(), width, contents.height());
        items.append({kind, last});
        x += width;
        // One spacer between two visible items.
        if (spacingLeft > 0) {
            items.append({LayoutItem::Spacer, QRect(x, contents.top(), m_spacing, contents.height())});
            x += m_spacing;
            spacingLeft -= m_spacing;
        }
    };
    // A hidden item keeps the place its kind last had (empty before any).
    struct Part
    {
        int code;
        int kind;
        bool on;
        bool visible;
        int width;
        QRect last;
    } parts[] = {
        {ItemImage, LayoutItem::Image, imageOn, imageVisible, imageWidth, QRect()},
        {ItemText, LayoutItem::Text, textOn, textVisible, textWidth, QRect()},
        {ItemMovie, LayoutItem::Movie, movieOn, movieVisible, movieWidth, QRect()},
    };
    for (int code : m_itemOrder) {
        for (Part &part : parts) {
            // The table ties the codes of the item order to the kinds paintEvent() draws. A kind
            // whose flag is off is left out entirely, unlike one that merely has nothing to show.
            if (part.code != code || !part.on)
                continue;
            if (part.visible)
                place(part.kind, part.width, part.last);
            else
                items.append({part.kind, part.last});
        }
    }

    // The last entry takes the pixels left over, including those lost to rounding. With 40 spare
    // and ratios 1 and 2, the sides get 13 and 26, so 61 pixels remain for 60 used and the last
    // item grows by 1.
    const int width = right - left + 1;
    if (!items.isEmpty() && width > used)
        items.last().rect.setRight(items.last().rect.right() + (width - used));
    return items;
}

void QIvoraButton::setMovie(const QString &fileName)
{
    QMovie *movie;
    // A movie already running is kept and the new file ignored; call stopMovie() first to change
    // it.
    if (m_movie)
        return;
    // The member is set before start(), because the first frame can be signalled from inside that
    // call and the slot ignores frames while it is null.
    m_movie = movie = new QMovie(fileName, QByteArray());
    connect(movie, SIGNAL(frameChanged(int)), this, SLOT(slotMoiveFrameChanged(int)));
    movie->start();
}

void QIvoraButton::stopMovie()
{
    QMovie *movie;
    movie = m_movie;
    // Cleared before the delete so that a late frame signal finds no movie. Dropping the frame as
    // well takes the movie's width out of the layout.
    m_movie = nullptr;
    m_movieFrame = QPixmap();
    delete movie;
    update();
}

// Connected by its name as a string, so the spelling here and in setMovie() must stay the same.
void QIvoraButton::slotMoiveFrameChanged(int)
{
    if (!m_movie)
        return;
    m_movieFrame = m_movie->currentPixmap();
    update();
}

void QIvoraButton::onPress()
{
    // Going through setSelected() makes a press emit the selection signals. While the button is
    // held it still paints as pressed, and the new selection shows after that.
    if (flags() & Toggle)
        setSelected(!isSelected());
}

void QIvoraButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.setBackgroundMode(Qt::TransparentMode);
    const int state = currentState();
    const QRect whole = rect();

    const QColor &fill = m_backgroundColors[state];
    // Transparent is used when filling is off or the state has no colour, and painting it leaves
    // what lies below unchanged.
    painter.fillRect(whole, (m_flags & FillBackground) && fill.isValid() ? fill
                                                                         : QColor(Qt::transparent));
    const QPixmap *background = m_backgroundPixmaps[state];
    if ((m_flags & BackgroundPixmap) && background && !background->isNull())
        painter.drawPixmap(whole, *background);

    // Text colours go to the painter's pen; the palette keeps the normal one.
    auto drawText = [&](QFont *font, const QColor &color, const QRect &rect, int alignment,
                        const QString &text) {
        // Saving and restoring keeps one text's font and pen from carrying over to the next.
        // Without a font of its own, the text uses the painter's current one.
        painter.save();
        if (font)
            painter.setFont(*font);
        painter.setPen(color.isValid() ? color : palette().color(QPalette::ButtonText));
        if (!text.isEmpty())
            painter.drawText(rect, alignment, text);
        painter.restore();
    };
    auto drawPicture = [&](const QPixmap &pixmap, const QRect &rect, int alignment) {
        // Mode 1 keeps the picture at its own size and aligns it in the place. Any other mode
        // scales it to fill the place, including extra width given to the last item.
        if (m_imageDrawMode == 1)
            style()->drawItemPixmap(&painter, rect, alignment, pixmap);
        else
            painter.drawPixmap(rect, pixmap);
    };

    // Indexing the tables with this state needs no check, since currentState() returns only
    // UI::State values.
    for (const LayoutItem &item : layoutItems(state)) {
        // An item with nothing to show keeps an empty place; a picture drawn
        // by its alignment would still land on it.
        if (item.rect.isEmpty())
            continue;
        switch (item.kind) {
        case LayoutItem::Image:
            if (m_statePixmaps[state] && !m_statePixmaps[state]->isNull())
                drawPicture(*m_statePixmaps[state], item.rect, m_imageAlignment);
            break;
        case LayoutItem::Movie:
            if (!m_movieFrame.isNull())
                drawPicture(m_movieFrame, item.rect, m_movieAlignment);
            break;
        case LayoutItem::Text:
            drawText(m_textFonts[state], m_textColors[state], item.rect, m_textAlignment, text());
            break;
        default:
            break;
        }
    }

    // Overlay and sub-text come after the items and use their own rectangles, so they may cover
    // items and take no part in the width sums.
    const QPixmap *overlay = m_overlayPixmaps[state];
    if ((m_flags & OverlayPixmap) && overlay && !overlay->isNull())
        painter.drawPixmap(m_overlayRect, *overlay);
    if (m_flags & SubText)
        drawText(m_subTextFonts[state], m_subTextColors[state], m_subTextRect, m_subTextAlignment,
                 m_subText);

    const QColor &border = m_borderColors[state];
    // The border must stay the last layer: this return would skip anything drawn after it.
    if (!border.isValid())
        return;
    // For a button of 100 by 30 the rectangle ends at column 98 and row 28, one short of the last
    // ones.
    UI::drawBorderSides(painter, QRect(QPoint(0, 0), QPoint(width() - 2, height() - 2)),
                        QPen(border, m_borderWidth),
                        {bool(m_flags & LeftBorder), bool(m_flags & TopBorder),
                         bool(m_flags & RightBorder), bool(m_flags & BottomBorder)});
}
