/*
 * Paints a push button from pictures, colours and icons that are all indexed by one state code.
 * The setters fill these tables with borrowed pointers or with pictures the button owns;
 * paintEvent() gets the state from paintState() and draws fill, picture or animation frame, icon
 * and text in that order. A button size must exist before setIconPixmaps(), and setIconCorner()
 * comes after it because it uses the icon's size. onPress() flips the selection that paintState()
 * reads.
 */
#include "psbutton.h"

#include "kitstates.h"

#include <QMouseEvent>
#include <QMovie>
#include <QPainter>

#include <algorithm>

namespace UI {

namespace {

bool validFrames(int frames) { return frames >= 3 && frames <= 6; }

bool usable(const QPixmap *pixmap) { return pixmap && !pixmap->isNull(); }

} // namespace

PsButton::PsButton(QWidget *parent, quint16 flags, const QString &objectName)
    : KitPushButton(parent), m_flags(flags)
{
    setText(QString());
    setObjectName(objectName);
    setFlat(true);
    setAutoFillBackground(true);
    setRoleBrush(this, backgroundRole(), QBrush(Qt::NoBrush));
}

PsButton::~PsButton()
{
    // The movie is created without a parent, so the button has to delete it; a null pointer is
    // fine here.
    delete m_movie;
}

// Stores while it checks, so a failure leaves a mix: with a null pressed picture, normal and hover
// are already the new ones while the other three stay as they were. A missing selected picture is
// no failure and keeps the old entry.
bool PsButton::storePixmaps(QPixmap *(&to)[5], QPixmap *normal, QPixmap *hover, QPixmap *pressed,
                            QPixmap *selected, QPixmap *disabled)
{
    if (!usable(normal))
        return false;
    to[StateNormal] = normal;
    if (!usable(hover))
        return false;
    to[StateHover] = hover;
    if (!usable(pressed))
        return false;
    to[StatePressed] = pressed;
    if (usable(selected))
        to[StateSelected] = selected;
    if (!usable(disabled))
        return false;
    to[StateDisabled] = disabled;
    return true;
}

// Needs a valid normal picture, so callers run it only after the whole set was accepted.
void PsButton::takeNormalSize()
{
    m_buttonWidth = m_statePixmaps[StateNormal]->width();
    m_buttonHeight = m_statePixmaps[StateNormal]->height();
    // This also moves the button to the origin, so a caller positions it after setting pictures. A
    // fixed size from earlier limits setGeometry(); setFixedSize() then brings in the new size.
    setGeometry(m_originX, m_originY, m_buttonWidth, m_buttonHeight);
    setFixedSize(m_buttonWidth, m_buttonHeight);
    update();
}

QPixmap *PsButton::ownPixmap(QPixmap pixmap)
{
    // Each picture has its own heap allocation, so the returned pointer stays valid when the
    // vector grows or is compacted.
    m_ownedPixmaps.push_back(std::make_unique<QPixmap>(std::move(pixmap)));
    return m_ownedPixmaps.back().get();
}

// Call it only once new pictures are in the state table: one fresh from ownPixmap() but not yet
// stored there would be freed.
void PsButton::releaseUnusedPixmaps()
{
    // A failed or later setter may have replaced some loaded pictures but
    // not others: only those no state refers to go.
    auto unused = [this](const std::unique_ptr<QPixmap> &owned) {
        return std::find(std::begin(m_statePixmaps), std::end(m_statePixmaps), owned.get())
               == std::end(m_statePixmaps);
    };
    m_ownedPixmaps.erase(std::remove_if(m_ownedPixmaps.begin(), m_ownedPixmaps.end(), unused),
                         m_ownedPixmaps.end());
}

bool PsButton::setStatePixmaps(QPixmap *normal, QPixmap *hover, QPixmap *pressed,
                               QPixmap *selected, QPixmap *disabled, int frames)
{
    if (!validFrames(frames))
        return false;
    const bool stored = storePixmaps(m_statePixmaps, normal, hover, pressed, selected, disabled);
    // Runs after a failure too, since an entry that pointed to a loaded picture may already have
    // been replaced.
    releaseUnusedPixmaps();
    if (stored)
        takeNormalSize();
    return stored;
}

// The button size stays, and paintEvent() scales the new pictures to the widget's rectangle.
bool PsButton::replaceStatePixmaps(QPixmap *normal, QPixmap *hover, QPixmap *pressed,
                                   QPixmap *selected, QPixmap *disabled)
{
    const bool stored = storePixmaps(m_statePixmaps, normal, hover, pressed, selected, disabled);
    releaseUnusedPixmaps();
    update();
    return stored;
}

bool PsButton::loadStatePixmaps(const QString &normal, const QString &hover,
                                const QString &pressed, const QString &selected,
                                const QString &disabled, int frames)
{
    // Replaces the constructor's flags even when loading then fails. With IconPixmaps gone,
    // setIconPixmaps() refuses from here on.
    m_flags = FillBackground;
    if (!validFrames(frames))
        return false;
    const struct {
        const QString &file;
        int state;
        bool optional;
    } files[] = {{normal, StateNormal, false},
                 {hover, StateHover, false},
                 {pressed, StatePressed, false},
                 {selected, StateSelected, true},
                 {disabled, StateDisabled, false}};
    bool loaded = true;
    for (const auto &f : files) {
        // An empty selected name keeps the current selected picture; an empty name for another
        // state stops the loop as a failure, with the entries before it already replaced.
        if (f.file.isEmpty() && f.optional)
            continue;
        QPixmap pixmap;
        if (f.file.isEmpty() || !pixmap.load(f.file)) {
            loaded = false;
            break;
        }
        m_statePixmaps[f.state] = ownPixmap(std::move(pixmap));
    }
    releaseUnusedPixmaps();
    if (loaded)
        takeNormalSize();
    return loaded;
}

bool PsButton::loadStateStrip(const QString &file, int frames)
{
    m_flags = FillBackground;
    if (!validFrames(frames))
        return false;
    QPixmap strip;
    if (!strip.load(file))
        return false;
    // Integer division drops spare columns: 103 pixels in 4 frames give frames 25 wide and leave
    // the last 3 columns unused. A strip narrower than its frame count gives 0 and is refused.
    const int frameWidth = strip.width() / frames;
    const int frameHeight = strip.height();
    if (frameWidth < 1)
        return false;
    // A sixth frame is cut but has no state; states past the strip have none.
    const int order[] = {StateNormal, StatePressed, StateHover, StateDisabled, StateSelected};
    // With 3 frames, i = 3 and i = 4 set disabled and selected to null, and pick() then shows a
    // disabled button its enabled picture.
    for (int i = 0; i < StateCount; ++i) {
        m_statePixmaps[order[i]] =
            i < frames ? ownPixmap(strip.copy(i * frameWidth, 0, frameWidth, frameHeight)) : nullptr;
    }
    releaseUnusedPixmaps();
    takeNormalSize();
    return true;
}

bool PsButton::setIconPixmaps(QPixmap *normal, QPixmap *hover, QPixmap *pressed,
                              QPixmap *selected, QPixmap *disabled, int frames)
{
    if (!(m_flags & IconPixmaps) || m_buttonWidth < 1 || m_buttonHeight < 1
        || !validFrames(frames))
        return false;
    if (!storePixmaps(m_iconPixmaps, normal, hover, pressed, selected, disabled))
        return false;
    // setIconCorner() reads this size. Before the first icon it is 0 by 0, which gives an empty
    // rectangle that paintEvent() skips.
    m_iconWidth = normal->width();
    m_iconHeight = normal->height();
    m_hasIcon = true;
    return true;
}

// Sets a size without pictures, which is enough for setIconPixmaps(); it moves the button to the
// origin as well.
void PsButton::setButtonSize(int width, int height)
{
    m_buttonWidth = width;
    m_buttonHeight = height;
    setGeometry(m_originX, m_originY, width, height);
    setFixedSize(width, height);
    update();
}

QSize PsButton::pixmapSize() const { return QSize(m_buttonWidth, m_buttonHeight); }

void PsButton::setIconCorner(int corner)
{
    m_iconCorner = corner;
    const int w = width();
    const int h = height();
    const int iw = m_iconWidth;
    const int ih = m_iconHeight;
    switch (corner) {
    case 0:
        m_iconRect = QRect(QPoint(0, 0), QPoint(iw - 1, ih - 1));
        break;
    case 1:
        m_iconRect = QRect(QPoint(0, h - 1 - ih), QPoint(iw - 1, h - 2));
        break;
    case 2:
        m_iconRect = QRect(QPoint(w - 1 - iw, 0), QPoint(w - 2, ih - 1));
        break;
    case 3:
        // Both corners are inclusive: a 16 by 16 icon in a 100 by 40 button covers x 83 to 98 and
        // y 23 to 38, leaving one pixel free at the right and bottom.
        m_iconRect = QRect(QPoint(w - 1 - iw, h - 1 - ih), QPoint(w - 2, h - 2));
        break;
    // An unknown corner keeps the previous rectangle.
    default:
        break;
    }
}

// Used only with the DrawText flag; nothing is repainted here.
void PsButton::setTextRect(const QRect &rect, int alignment)
{
    m_textRect = rect;
    m_textAlignment = alignment;
}

void PsButton::setBackgroundColors(const QColor &normal, const QColor &hover,
                                   const QColor &pressed, const QColor &selected,
                                   const QColor &disabled)
{
    storeInSetterOrder(m_backgroundColors, normal, hover, pressed, selected, disabled);
}

void PsButton::setTextColors(const QColor &normal, const QColor &hover, const QColor &pressed,
                             const QColor &selected, const QColor &disabled)
{
    storeInSetterOrder(m_textColors, normal, hover, pressed, selected, disabled);
    // An invalid normal colour leaves the role alone; paintEvent() falls back to it for states
    // without a valid colour.
    if (normal.isValid())
        setPaletteColor(QPalette::ButtonText, normal);
}

void PsButton::setTextColor(const QColor &color)
{
    setTextColors(color, color, color, color, color);
}

void PsButton::setPaletteColor(int role, const QColor &color)
{
    setRoleBrush(this, role, QBrush(color));
}

void PsButton::applyStatePixmapToPalette()
{
    // Unlike painting, a disabled button never falls back to another state.
    QPixmap *pixmap = isEnabled() ? pick(m_statePixmaps) : m_statePixmaps[StateDisabled];
    if (!pixmap)
        return;
    // The texture keeps its own reference to the picture's data and does not follow later state
    // changes until this runs again.
    m_textureBrush.setTexture(*pixmap);
    m_texturePalette.setBrush(QPalette::All, QPalette::Button, m_textureBrush);
    setPalette(m_texturePalette);
}

void PsButton::setOpacity(double opacity)
{
    m_opacity = opacity;
    // Acts on top-level windows only; inside another widget the painter's opacity does the work.
    setWindowOpacity(opacity);
    update();
}

void PsButton::setPaintOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

void PsButton::setToolTip(const QString &text, int durationMs)
{
    // Once "Open" is kept, a call with "Close" or an empty text shows "Open" again, which
    // onPress() uses to restore it. The duration is taken from each call.
    if (!m_keptToolTip.isEmpty()) {
        QWidget::setToolTip(m_keptToolTip);
    } else {
        QWidget::setToolTip(text);
        m_keptToolTip = text;
    }
    setToolTipDuration(durationMs);
}

void PsButton::clearToolTip()
{
    QWidget::setToolTip(QString());
    setToolTipDuration(0);
}

void PsButton::resetState()
{
    setHovered(false);
    m_selected = false;
}

void PsButton::setMovie(const QString &file)
{
    // A second file is ignored until stopMovie() has run.
    if (m_movie)
        return;
    m_movie = new QMovie(file, QByteArray());
    // Connected by name at run time, so renaming the slot means changing this text too.
    connect(m_movie, SIGNAL(frameChanged(int)), this, SLOT(slotMoiveFrameChanged(int)));
    m_movie->start();
}

void PsButton::stopMovie()
{
    delete m_movie;
    m_movie = nullptr;
    // A null frame makes paintEvent() return to the state picture.
    m_framePixmap = QPixmap();
    update();
}

void PsButton::slotAnimatePixmapChanged(const QPixmap &pixmap)
{
    m_framePixmap = pixmap;
    update();
}

void PsButton::slotMoiveFrameChanged(int)
{
    if (m_movie)
        m_framePixmap = m_movie->currentPixmap();
    update();
}

// The first match wins, so a selected button held down counts as pressed. Colours always let
// disabled count, but pick() does so only if a disabled picture exists; without one, a disabled
// button can show its normal picture with the disabled colours.
int PsButton::paintState(bool disabledCounts) const
{
    if (disabledCounts && !isEnabled())
        return StateDisabled;
    if (isDown())
        return StatePressed;
    if (showsSelected())
        return StateSelected;
    return isHovered() ? StateHover : StateNormal;
}

QPixmap *PsButton::pick(QPixmap *const (&pixmaps)[5]) const
{
    // A disabled button without a disabled picture shows its enabled one.
    return pixmaps[paintState(pixmaps[StateDisabled] != nullptr)];
}

QColor PsButton::currentBackgroundColor() const
{
    const int state = paintState(true);
    // The invalid colour tells paintEvent() to skip the fill.
    if (state == StateNormal && (m_flags & NoNormalFill))
        return QColor();
    return m_backgroundColors[state];
}

QColor PsButton::currentTextColor() const
{
    return m_textColors[paintState(true)];
}

void PsButton::onPress()
{
    // Flips on each press even without Selectable, but showsSelected() then hides it.
    m_selected = !m_selected;
    if (m_flags & Selectable) {
        emit signalSelectChange(m_selected);
        // Read again after the signal, so a directly connected slot that calls resetState()
        // changes which branch runs. The empty text below brings the kept tool tip back for 1000
        // ms.
        if (m_selected)
            clearToolTip();
        else
            setToolTip(QString(), 1000);
    }
}

void PsButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.setBackgroundMode(Qt::TransparentMode);
    const QRect whole = rect();

    if (m_flags & FillBackground) {
        const QColor fill = currentBackgroundColor();
        if (fill.isValid())
            painter.fillRect(whole, fill);
    }
    if (m_framePixmap.isNull()) {
        if (const QPixmap *pixmap = pick(m_statePixmaps); usable(pixmap))
            painter.drawPixmap(whole, *pixmap);
    } else {
        const QRect frame = m_framePixmap.rect();
        // Centres the frame unscaled: for a 100 by 40 button and a 32 by 32 frame, (49, 19) minus
        // (15, 15) gives (34, 4).
        const QPoint topLeft = whole.center() - frame.center();
        painter.drawPixmap(QRect(topLeft, frame.size()), m_framePixmap);
    }
    if (m_hasIcon && !m_iconRect.isEmpty()) {
        if (const QPixmap *icon = pick(m_iconPixmaps); usable(icon))
            painter.drawPixmap(m_iconRect, *icon);
    }

    const QString label = text();
    if (label.isEmpty())
        return;
    painter.setFont(font());
    // The state's text colour goes to the pen; the palette keeps the normal one.
    const QColor color = currentTextColor();
    painter.setPen(color.isValid() ? color : palette().color(QPalette::ButtonText));
    // A default QRect has its right edge at -1, left of 0, so an unset text rectangle fails this
    // test and the label is centred.
    const bool inTextRect = (m_flags & DrawText) && m_textRect.left() <= m_textRect.right()
                            && m_textRect.top() <= m_textRect.bottom();
    if (inTextRect)
        painter.drawText(m_textRect, m_textAlignment, label);
    else
        painter.drawText(whole, Qt::AlignCenter, label);
}

} // namespace UI
