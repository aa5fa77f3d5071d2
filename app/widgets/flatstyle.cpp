/*
 * Paints check boxes, push-button labels, combo boxes and item-view cells flat, using pictures
 * held as raw pointers, and leaves elements it has no case for to the base style. The drawing
 * methods ask proxy() for metrics and rectangles and hand the parts back to proxy(), so both the
 * overrides here and a style wrapped around this one take part. Geometry and painting therefore
 * have to change together. A combo box is painted in two passes, drawComplexControl for the fill
 * and drawComboBoxLabel for the content, and both draw the arrow. The pictures must outlive any
 * painting with the style.
 */
#include "flatstyle.h"

#include "skinlook.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QPixmap>
#include <QStyleOption>
#include <QVariant>
#include <QWidget>

namespace {

// Side length of the check indicator while no unchecked picture is set, so layouts still reserve
// room for it.
constexpr int kDefaultIndicator = 16;
constexpr int kLabelSpacing = 8;
constexpr int kComboArrowWidth = 14;
// Measured from the combo's right edge to the arrow's left edge: with an arrow 14 wide, 24 leaves
// 10 pixels free on the right.
constexpr int kComboArrowFromRight = 24;
constexpr int kComboTextInset = 10;
// Added to the base style's text rectangle when a cell is painted; the rectangle that
// subElementRect reports does not include it.
constexpr int kCellTextShift = 10;
const QColor kCellLine(0x1C, 0x2D, 0x3F);

// Where a picture of size goes in rect: centred, but never by more than
// the rectangle's height.
QPoint centredIn(const QRect &rect, const QSize &size)
{
    // The qMin keeps the offset from going negative when the picture is larger than the rectangle
    // is high. In a 100 by 20 rectangle at 0,0 a 16 by 16 picture lands at 42,2; a 30 by 30 one
    // lands at 40,0 and runs out at the bottom, since nothing is scaled here.
    return QPoint(rect.left() + (rect.width() - qMin(rect.height(), size.width())) / 2,
                  rect.top() + (rect.height() - qMin(rect.height(), size.height())) / 2);
}

// A rectangle too thin for any picture.
bool tooThin(const QRect &rect) { return rect.width() <= 1 || rect.height() <= 1; }

// Disabled is tested first, so a disabled widget in an inactive window still gets the disabled
// colours.
QPalette::ColorGroup currentGroup(const QStyleOption *option)
{
    if (!(option->state & QStyle::State_Enabled))
        return QPalette::Disabled;
    if (!(option->state & QStyle::State_Active))
        return QPalette::Inactive;
    return QPalette::Active;
}

} // namespace

// QProxyStyle takes ownership of style. Without a skin the constructor leaves all picture pointers
// null: indicators then measure 16 by 16, and the arrow and check box cases draw nothing.
QFlatStyle::QFlatStyle(QStyle *style) : QProxyStyle(style)
{
    GUI_SKIN::CSkinEntry *skin = UI::currentSkin();
    if (!skin)
        return;
    if (GUI_SKIN::BUTTONIMG *arrow = skin->get_button_image(GUI_SKIN::kButtonDropArrow))
        setArrowPixmaps(arrow->normal, arrow->hover, arrow->disabled);
    // Taken as a pair, so a box cannot have a skin picture in one state and none in the other. The
    // skin's pressed pictures fill the hover slots.
    GUI_SKIN::BUTTONIMG *off = skin->get_button_image(GUI_SKIN::kButtonCheckOff);
    GUI_SKIN::BUTTONIMG *on = skin->get_button_image(GUI_SKIN::kButtonCheckOn);
    if (off && on)
        setIndicatorPixmaps(off->normal, off->pressed, on->normal, on->pressed);
}

QFlatStyle::~QFlatStyle() = default;

// Finds the style's kind through its object name, which QStyleFactory sets to the key it created
// the style from. A style without a name falls back to the application's. The result is a new
// object that the caller must own or pass to a proxy, and it is null when the factory does not
// know the key.
QStyle *QFlatStyle::baseFor(const QStyle *current)
{
    QString key = current ? current->objectName() : QString();
    if (key.isEmpty())
        key = QApplication::style()->objectName();
    return QStyleFactory::create(key);
}

// Stores the pointers only; a null one means that no arrow is drawn in that state.
void QFlatStyle::setArrowPixmaps(QPixmap *normal, QPixmap *hover, QPixmap *disabled)
{
    m_arrowNormal = normal;
    m_arrowHover = hover;
    m_arrowDisabled = disabled;
}

// The unchecked normal picture also gives the indicator its size in pixelMetric, so the other
// three should measure the same. This call does not repaint or lay out any widget.
void QFlatStyle::setIndicatorPixmaps(QPixmap *offNormal, QPixmap *offHover, QPixmap *onNormal,
                                     QPixmap *onHover)
{
    m_checkOffNormal = offNormal;
    m_checkOffHover = offHover;
    m_checkOnNormal = onNormal;
    m_checkOnHover = onHover;
}

// subElementRect gets its indicator size and label gap from here, so a change moves the box, its
// label and its focus rectangle together.
int QFlatStyle::pixelMetric(PixelMetric metric, const QStyleOption *option,
                            const QWidget *widget) const
{
    switch (metric) {
    case PM_IndicatorWidth:
        return m_checkOffNormal ? m_checkOffNormal->width() : kDefaultIndicator;
    case PM_IndicatorHeight:
        return m_checkOffNormal ? m_checkOffNormal->height() : kDefaultIndicator;
    case PM_CheckBoxLabelSpacing:
        return kLabelSpacing;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

// The arrow and check box cases return without asking the base style even when they have no
// picture, so a missing picture leaves the place blank.
void QFlatStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                               QPainter *painter, const QWidget *widget) const
{
    switch (element) {
    case PE_IndicatorArrowDown:
    case PE_IndicatorArrowLeft:
    case PE_IndicatorArrowRight:
    case PE_IndicatorArrowUp: {
        // Disabled wins over hover. The four directions share one set of pictures, and nothing is
        // rotated.
        const bool enabled = option->state & State_Enabled;
        QPixmap *picture = !enabled ? m_arrowDisabled
                           : (option->state & State_MouseOver) ? m_arrowHover
                                                               : m_arrowNormal;
        if (!picture || picture->isNull() || tooThin(option->rect))
            return;
        painter->drawPixmap(centredIn(option->rect, picture->size()), *picture);
        return;
    }
    case PE_IndicatorCheckBox: {
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
        // Other option types, view items included, draw nothing here because the cast gives null
        // for them.
        if (!button || tooThin(option->rect))
            return;
        const QSize size = m_checkOffNormal ? m_checkOffNormal->size() : QSize();
        QPoint at = centredIn(option->rect, size);
        // A labelled box keeps its picture at the left edge of the rectangle; only a box without
        // text is centred.
        if (!button->text.isEmpty())
            at.setX(option->rect.left());
        QPixmap *picture;
        if (option->state & State_MouseOver)
            picture = (option->state & State_NoChange) ? m_arrowNormal
                      : (option->state & State_On)     ? m_checkOnHover
                                                       : m_checkOffHover;
        else
            picture = (option->state & State_NoChange) ? m_arrowHover
                      : (option->state & State_On)     ? m_checkOnNormal
                                                       : m_checkOffNormal;
        if (!picture || picture->isNull())
            return;
        // The save and restore pair keeps the render hint from leaking into whatever the painter
        // draws next.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->drawPixmap(at, *picture);
        painter->restore();
        return;
    }
    case PE_PanelItemViewItem: {
        const QRect r = option->rect;
        painter->save();
        painter->setPen(kCellLine);
        // Each cell draws its own bottom line, which also serves as the top line of the cell
        // below. Only a cell whose top is 0 lacks a neighbour above and adds one: with a height of
        // 30 it gets lines at y 0 and y 29.
        if (r.top() == 0)
            painter->drawLine(r.left(), r.top(), r.right(), r.top());
        painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        painter->restore();
        return;
    }
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

// Each case checks the option's type before it calls a helper, because the helpers cast again
// without a null test. When the type does not fit, the case breaks out of the switch and the base
// style draws the element.
void QFlatStyle::drawControl(ControlElement element, const QStyleOption *option,
                             QPainter *painter, const QWidget *widget) const
{
    switch (element) {
    case CE_PushButton:
        if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option)) {
            // The bevel has no case here and so comes from the base style. It must come first, as
            // the label is painted over it.
            proxy()->drawControl(CE_PushButtonBevel, button, painter, widget);
            QStyleOptionButton label = *button;
            label.rect = proxy()->subElementRect(SE_PushButtonContents, button, widget);
            proxy()->drawControl(CE_PushButtonLabel, &label, painter, widget);
            return;
        }
        break;
    case CE_PushButtonLabel:
        if (qstyleoption_cast<const QStyleOptionButton *>(option)) {
            drawPushButtonLabel(option, painter, widget);
            return;
        }
        break;
    case CE_CheckBox:
    case CE_RadioButton:
        if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option)) {
            const bool radio = element == CE_RadioButton;
            // One copy of the option serves both the indicator and the label, with only its
            // rectangle replaced. Each subElementRect call gets the untouched button, since a
            // rectangle already narrowed would give wrong positions.
            QStyleOptionButton part = *button;
            // Radio buttons take their rectangles from the base style, because subElementRect has
            // cases for check boxes only.
            part.rect = proxy()->subElementRect(radio ? SE_RadioButtonIndicator
                                                      : SE_CheckBoxIndicator,
                                                button, widget);
            proxy()->drawPrimitive(radio ? PE_IndicatorRadioButton : PE_IndicatorCheckBox, &part,
                                   painter, widget);
            part.rect = proxy()->subElementRect(radio ? SE_RadioButtonContents
                                                      : SE_CheckBoxContents,
                                                button, widget);
            proxy()->drawControl(radio ? CE_RadioButtonLabel : CE_CheckBoxLabel, &part, painter,
                                 widget);
            // Drawn last so that the indicator and the label do not cover it.
            if (button->state & State_HasFocus) {
                QStyleOptionFocusRect focus;
                // Takes over the common fields, such as state, direction and palette; the
                // rectangle copied with them is replaced next.
                focus.QStyleOption::operator=(*button);
                focus.rect = proxy()->subElementRect(radio ? SE_RadioButtonFocusRect
                                                           : SE_CheckBoxFocusRect,
                                                     button, widget);
                proxy()->drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
            }
            return;
        }
        break;
    case CE_CheckBoxLabel:
    case CE_RadioButtonLabel:
        if (qstyleoption_cast<const QStyleOptionButton *>(option)) {
            drawButtonLabel(option, painter, widget);
            return;
        }
        break;
    case CE_ComboBoxLabel:
        if (qstyleoption_cast<const QStyleOptionComboBox *>(option)) {
            drawComboBoxLabel(option, painter, widget);
            return;
        }
        break;
    case CE_ItemViewItem:
        if (const auto *item = qstyleoption_cast<const QStyleOptionViewItem *>(option)) {
            // The text, icon, check state and features of a view item exist only from version 4 of
            // the option, and drawItemViewItem reads them all.
            if (item->version >= 4) {
                drawItemViewItem(option, painter, widget);
                return;
            }
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

// The option must be a button option; drawControl makes sure of that before calling.
void QFlatStyle::drawPushButtonLabel(const QStyleOption *option, QPainter *painter,
                                     const QWidget *widget) const
{
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    QRect textRect = button->rect;
    int flags = Qt::AlignVCenter
                | (proxy()->styleHint(SH_UnderlineShortcut, button, widget) ? Qt::TextShowMnemonic
                                                                            : Qt::TextHideMnemonic);
    // Keeps the text clear of the menu indicator at the right end.
    if (button->features & QStyleOptionButton::HasMenu)
        textRect.adjust(0, 0, -proxy()->pixelMetric(PM_MenuButtonIndicator, button, widget), 0);
    if (button->icon.isNull()) {
        flags |= Qt::AlignHCenter;
    } else {
        const QIcon::Mode mode = !(button->state & State_Enabled) ? QIcon::Disabled
                                 : (button->state & State_HasFocus) ? QIcon::Active
                                                                    : QIcon::Normal;
        const QIcon::State state = (button->state & State_On) ? QIcon::On : QIcon::Off;
        const QPixmap pixmap = button->icon.pixmap(button->iconSize, mode, state);
        // A pixmap's width and height count device pixels while the layout uses logical ones: 32
        // pixels at a ratio of 2 take up 16.
        const qreal ratio = pixmap.devicePixelRatio();
        const int pw = int(pixmap.width() / ratio);
        const int ph = int(pixmap.height() / ratio);
        // Icon and text are centred as one block. In a 100 by 30 button at 0,0 with a 16 by 16
        // icon and text 40 wide, the block is 16 + 40 + 2 = 58 wide, so the icon goes to x 50 - 29
        // = 21, y 15 - 8 = 7, and the text starts at x 37.
        int labelWidth = pw;
        if (!button->text.isEmpty())
            labelWidth
                += button->fontMetrics.boundingRect(button->rect, flags, button->text).width() + 2;
        const QRect r = button->rect;
        const int x0 = r.left() + r.width() / 2 - labelWidth / 2;
        const int y = r.top() + r.height() / 2 - ph / 2;
        if (button->direction == Qt::RightToLeft) {
            const QRect iconRect = visualRect(Qt::RightToLeft, r, QRect(x0 + pw, y, pw, ph));
            painter->drawPixmap(iconRect.topLeft(), pixmap);
            textRect.translate(-(x0 + pw) - 2, 0);
        } else {
            painter->drawPixmap(x0, y, pixmap);
            textRect.translate(x0 + pw, 0);
        }
        // The text now starts beside the icon, so it is aligned left; centring it again would pull
        // it away from the icon.
        if (!button->text.isEmpty())
            flags |= Qt::AlignLeft;
    }
    proxy()->drawItemText(painter, textRect, flags, button->palette,
                          button->state & State_Enabled, button->text, QPalette::ButtonText);
}

// Draws the part beside the indicator, in the rectangle that drawControl took from the contents
// element. The option must be a button option.
void QFlatStyle::drawButtonLabel(const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    int alignment = int(visualAlignment(button->direction, Qt::AlignLeft | Qt::AlignVCenter));
    if (!proxy()->styleHint(SH_UnderlineShortcut, button, widget))
        alignment |= Qt::TextHideMnemonic;
    const bool enabled = button->state & State_Enabled;
    QRect textRect = button->rect;
    if (!button->icon.isNull()) {
        const QPixmap pixmap =
            button->icon.pixmap(button->iconSize, enabled ? QIcon::Normal : QIcon::Disabled);
        proxy()->drawItemPixmap(painter, button->rect, alignment, pixmap);
        // The text gives up the icon's nominal width plus a gap of 4, so a 16 pixel icon moves it
        // by 20. The side depends on the layout direction, as the icon sits at the right in a
        // right-to-left layout.
        const int shift = button->iconSize.width() + 4;
        if (button->direction == Qt::RightToLeft)
            textRect.setRight(textRect.right() - shift);
        else
            textRect.setLeft(textRect.left() + shift);
    }
    // "empty" marks a box that shows only its picture.
    if (!button->text.isEmpty() && button->text != QLatin1String("empty"))
        proxy()->drawItemText(painter, textRect, alignment | Qt::TextShowMnemonic, button->palette,
                              enabled, button->text, QPalette::WindowText);
}

// Paints the second pass of a combo box: icon, text on its own fill, then the arrow again. The
// option must be a combo box option.
void QFlatStyle::drawComboBoxLabel(const QStyleOption *option, QPainter *painter,
                                   const QWidget *widget) const
{
    const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option);
    QRect edit = proxy()->subControlRect(CC_ComboBox, combo, SC_ComboBoxEditField, widget);
    const QPalette::ColorGroup group = currentGroup(combo);
    const bool enabled = combo->state & State_Enabled;
    // The first match wins: disabled, hover, focus or selection, plain. drawComplexControl picks
    // its fill in the same way but without the focus step, so the highlight colour shows only
    // behind the text.
    QBrush brush;
    if (!enabled)
        brush = combo->palette.brush(group, QPalette::Dark);
    else if (combo->state & State_MouseOver)
        brush = combo->palette.brush(group, QPalette::Light);
    else if (combo->state & (State_HasFocus | State_Selected))
        brush = combo->palette.brush(group, QPalette::Highlight);
    else
        brush = combo->palette.brush(group, QPalette::Base);

    painter->save();
    // The edit area is the combo's whole rectangle, so the clip only keeps a large icon or long
    // text from painting outside the widget.
    painter->setClipRect(edit);
    if (!combo->currentIcon.isNull()) {
        const QPixmap pixmap = combo->currentIcon.pixmap(
            combo->iconSize, enabled ? QIcon::Normal : QIcon::Disabled);
        const QRect box = visualRect(combo->direction, edit,
                                     QRect(edit.left(), edit.top(), combo->iconSize.width() + 4,
                                           edit.height()));
        if (combo->editable)
            painter->fillRect(box, combo->palette.brush(group, QPalette::Base));
        proxy()->drawItemPixmap(painter, box, Qt::AlignCenter, pixmap);
        // Moves the text past the icon box, which is the icon width plus 4, on the side where the
        // layout direction puts the icon.
        const int shift = combo->iconSize.width() + 4;
        if (combo->direction == Qt::RightToLeft)
            edit.setRight(edit.right() - shift);
        else
            edit.setLeft(edit.left() + shift);
    }
    // An editable combo shows its text in its own line edit, so painting it here would draw it
    // twice.
    if (!combo->currentText.isEmpty() && !combo->editable) {
        // In a combo 120 wide without an icon, the fill covers x 10 to 109 and the text has one
        // pixel less on either side.
        const QRect fill = edit.adjusted(kComboTextInset, 0, -kComboTextInset, 0);
        painter->fillRect(fill, brush);
        painter->drawText(fill.adjusted(1, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          combo->currentText);
    }
    painter->restore();

    // The text fill reaches over the arrow area, x 96 to 109 in a combo 120 wide, so the arrow has
    // to be drawn again after it. Only the enabled and focus bits are passed on, which makes
    // drawPrimitive choose the normal or the disabled picture and not the hover one.
    QStyleOption arrow;
    arrow.rect = proxy()->subControlRect(CC_ComboBox, combo, SC_ComboBoxArrow, widget);
    arrow.palette = combo->palette;
    arrow.state = combo->state & (State_Enabled | State_HasFocus);
    proxy()->drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
}

// Builds a cell from back to front: window colour, separator lines, check indicator, icon, text,
// editing outline, focus rectangle. The steps overlap, so their order matters. The option must be
// a view item of version 4 or later.
void QFlatStyle::drawItemViewItem(const QStyleOption *option, QPainter *painter,
                                  const QWidget *widget) const
{
    const auto *item = qstyleoption_cast<const QStyleOptionViewItem *>(option);
    const QPalette::ColorGroup group = currentGroup(item);
    const bool selected = item->state & State_Selected;
    painter->save();
    // Holds the shifted text inside the cell, so it cannot run into the next column.
    painter->setClipRect(item->rect);
    // No selection fill: a selected row differs only by its text colour.
    painter->fillRect(item->rect, item->palette.brush(group, QPalette::Window));
    // Must follow the fill, which would otherwise wipe out the separator lines.
    proxy()->drawPrimitive(PE_PanelItemViewItem, item, painter, widget);

    if (item->features & QStyleOptionViewItem::HasCheckIndicator) {
        QStyleOptionViewItem check = *item;
        check.rect = proxy()->subElementRect(SE_ItemViewItemCheckIndicator, item, widget);
        check.state &= ~State_HasFocus;
        // The three check bits exclude one another, so all are cleared before the one matching
        // checkState is set. The item's own state may carry another of them.
        check.state &= ~(State_Off | State_NoChange | State_On);
        check.state |= item->checkState == Qt::Unchecked      ? State_Off
                       : item->checkState == Qt::PartiallyChecked ? State_NoChange
                                                                  : State_On;
        proxy()->drawPrimitive(PE_IndicatorItemViewItemCheck, &check, painter, widget);
    }

    const QRect iconRect = proxy()->subElementRect(SE_ItemViewItemDecoration, item, widget);
    // Selection is tested first, so a selected cell uses the icon's selected look even when it is
    // disabled.
    const QIcon::Mode mode = selected                         ? QIcon::Selected
                             : (item->state & State_Enabled) ? QIcon::Normal
                                                             : QIcon::Disabled;
    const QIcon::State state = (item->state & State_Open) ? QIcon::On : QIcon::Off;
    item->icon.paint(painter, iconRect, item->decorationAlignment, mode, state);

    const QRect textRect = proxy()->subElementRect(SE_ItemViewItemText, item, widget);
    if (!item->text.isEmpty()) {
        painter->setPen(item->palette.color(
            group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(item->font);
        // The whole rectangle moves right by 10, so its right edge does too, and the cell's clip
        // cuts what sticks out. Text that is too long is cut off, as no ellipsis is added here.
        painter->drawText(textRect.translated(kCellTextShift, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, item->text);
    }
    if (item->state & State_Editing) {
        painter->setPen(item->palette.color(group, QPalette::Text));
        // A one-pixel pen makes drawRect cover one pixel more than the rectangle's size each way,
        // so a 100 by 20 area needs a 99 by 19 rectangle.
        painter->drawRect(textRect.adjusted(0, 0, -1, -1));
    }
    if (item->state & State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(*item);
        focus.rect = proxy()->subElementRect(SE_ItemViewItemFocusRect, item, widget);
        // Some Qt styles leave out the focus rectangle unless State_KeyboardFocusChange is set.
        focus.state |= State_KeyboardFocusChange | State_Item;
        focus.backgroundColor =
            item->palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
        proxy()->drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
    }
    // Drops the clip, pen and font, which would otherwise carry over to the next cell drawn with
    // this painter.
    painter->restore();
}

// Paints the first pass of a combo box, before its label; other complex controls go to the base
// style unchanged. Only the parts named in subControls are drawn.
void QFlatStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                    QPainter *painter, const QWidget *widget) const
{
    const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option);
    if (control != CC_ComboBox || !combo) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QPalette::ColorGroup group = currentGroup(combo);
    const QBrush brush
        = !(combo->state & State_Enabled)    ? combo->palette.brush(group, QPalette::Dark)
          : (combo->state & State_MouseOver) ? combo->palette.brush(group, QPalette::Light)
                                             : combo->palette.brush(group, QPalette::Base);
    // Fills the whole widget, so it has to come before the arrow and the focus rectangle.
    if (combo->subControls & SC_ComboBoxFrame)
        painter->fillRect(combo->rect, brush);
    if (combo->subControls & SC_ComboBoxArrow) {
        QStyleOption arrow;
        arrow.rect = proxy()->subControlRect(CC_ComboBox, combo, SC_ComboBoxArrow, widget);
        arrow.palette = combo->palette;
        arrow.state = combo->state & (State_Enabled | State_HasFocus);
        if (combo->activeSubControls == SC_ComboBoxArrow && (combo->state & State_Sunken))
            arrow.state |= State_Sunken;
        proxy()->drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
    }
    if ((combo->subControls & SC_ComboBoxEditField) && (combo->state & State_HasFocus)) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(*combo);
        focus.rect = proxy()->subElementRect(SE_ComboBoxFocusRect, combo, widget);
        focus.state |= State_FocusAtBorder;
        focus.backgroundColor = combo->palette.brush(group, QPalette::Highlight).color();
        proxy()->drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
    }
}

// Combo boxes have a fixed layout here, used for painting and by Qt for hit tests and for placing
// the line edit and popup. An option that is not a combo box option gives an empty rectangle.
QRect QFlatStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                                 SubControl sub, const QWidget *widget) const
{
    if (control != CC_ComboBox)
        return QProxyStyle::subControlRect(control, option, sub, widget);
    const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option);
    if (!combo)
        return QRect();
    const QRect r = combo->rect;
    QRect result;
    switch (sub) {
    // These three share the full rectangle, so the edit field also lies under the arrow.
    case SC_ComboBoxFrame:
    case SC_ComboBoxEditField:
    case SC_ComboBoxListBoxPopup:
        result = r;
        break;
    case SC_ComboBoxArrow:
        // With a combo 120 wide at x 0 the arrow covers x 96 to 109. In a right-to-left layout
        // visualRect mirrors that to x 10 to 23.
        result = QRect(r.x() + r.width() - kComboArrowFromRight, r.y(), kComboArrowWidth,
                       r.height());
        break;
    default:
        return QRect();
    }
    return visualRect(combo->direction, r, result);
}

// Handles the three check box elements and leaves the rest, radio buttons and item-view parts
// included, to the base style. Rectangles are worked out left to right and mirrored by visualRect
// on return.
QRect QFlatStyle::subElementRect(SubElement element, const QStyleOption *option,
                                 const QWidget *widget) const
{
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    switch (element) {
    case SE_CheckBoxIndicator: {
        const int w = proxy()->pixelMetric(PM_IndicatorWidth, option, widget);
        const int h = proxy()->pixelMetric(PM_IndicatorHeight, option, widget);
        const QRect r = option->rect;
        const auto *item = qstyleoption_cast<const QStyleOptionViewItem *>(option);
        // Without text the box is centred: 16 wide in a rectangle of 40 by 20, it starts at x 12,
        // y 2. With text it moves to the left edge to leave room for the label.
        const bool atLeft = (button && !button->text.isEmpty())
                            || (item && item->version >= 4 && !item->text.isEmpty());
        const int x = atLeft ? r.left() : r.left() + (r.width() - w) / 2;
        return visualRect(option->direction, r, QRect(x, r.top() + (r.height() - h) / 2, w, h));
    }
    case SE_CheckBoxContents: {
        const QRect r = option->rect;
        // The indicator comes back already mirrored; mirroring it a second time restores the
        // left-to-right position that the sums below expect.
        const QRect indicator =
            visualRect(option->direction, r, subElementRect(SE_CheckBoxIndicator, option, widget));
        const int spacing = proxy()->pixelMetric(PM_CheckBoxLabelSpacing, option, widget);
        QRect contents;
        // With a 16 pixel indicator at x 0 its right() is 15, so the contents start at x 15 + 8 =
        // 23.
        contents.setLeft(indicator.right() + spacing);
        contents.setRight(r.right() + (indicator.left() - r.left()) - 1);
        contents.setTop(r.top());
        contents.setBottom(r.bottom());
        return visualRect(option->direction, r, contents);
    }
    case SE_CheckBoxFocusRect: {
        if (!button)
            break;
        // A box with neither icon nor text has no label to frame, so the focus goes one pixel
        // inside the indicator.
        if (button->icon.isNull() && button->text.isEmpty())
            return subElementRect(SE_CheckBoxIndicator, option, widget).adjusted(1, 1, -1, -1);
        const QRect contents =
            visualRect(option->direction, option->rect,
                       subElementRect(SE_CheckBoxContents, option, widget));
        QRect textRect = proxy()->itemTextRect(
            button->fontMetrics, contents, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
            button->state & State_Enabled, button->text);
        QRect focus = textRect;
        if (!button->icon.isNull()) {
            const QRect iconRect = proxy()->itemPixmapRect(
                contents, Qt::AlignLeft | Qt::AlignVCenter,
                button->icon.pixmap(button->iconSize, QIcon::Normal));
            textRect.translate(iconRect.right() + 4, 0);
            focus = iconRect | textRect;
        }
        // Adds 3 pixels at the sides and 2 above and below, so a 40 by 14 label gets a 46 by 18
        // frame. The cut with the option's rectangle keeps the frame inside the widget.
        focus = focus.adjusted(-3, -2, 3, 2) & option->rect;
        return visualRect(option->direction, option->rect, focus);
    }
    default:
        break;
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

// Does nothing without a widget, as the pressed state is read from its property. A property that
// was never set reads as false, meaning not pressed.
void QFlatStyle::drawComboArrowByProperty(const QStyleOption *option, QPainter *painter,
                                          const QWidget *widget) const
{
    const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option);
    if (!combo || !widget)
        return;
    const bool pressed = widget->property("_pixmapstyle_combobox_pressed").toBool();
    const QMap<int, QPixmap *> &pictures = pressed ? m_comboPressedArrows : m_comboArrows;
    // Key 0 is the plain arrow, 1 the pressed one and 3 the disabled one. The property picks the
    // map even when disabled, so key 3 is looked up in the pressed map while the property is true.
    // A missing key gives null and nothing is drawn.
    const int key = (option->state & State_Enabled) ? (pressed ? 1 : 0) : 3;
    QPixmap *picture = pictures.value(key);
    if (!picture || picture->isNull())
        return;
    // Drawing into a rectangle stretches the picture to the arrow area, 14 wide and as high as the
    // combo, unlike drawPrimitive, which keeps the picture's size.
    painter->drawPixmap(subControlRect(CC_ComboBox, combo, SC_ComboBoxArrow, widget), *picture);
}
