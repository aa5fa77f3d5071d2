/*
 * Sizes and paints menu items for two proxy styles that share one painting routine. The metrics
 * and item sizes settle the menu's layout; drawControl then passes each option through paintItem,
 * which picks the look and hands over to drawMenuItem. Sizing and painting use separate constants
 * for the space around the text, so a change to one side usually needs a matching change to the
 * other, or labels run into shortcuts and arrows. Between calls only the opacity and the two
 * borrowed arrow pictures are kept.
 */
#include "vkstyleproxymenu.h"

#include <QPainter>
#include <QPixmap>
#include <QStyleOptionMenuItem>
#include <qdrawutil.h>

namespace {

constexpr int kRowHeight = 28;
constexpr int kSeparatorHeight = 8;
// Least width of the column left of the text. Sizing and painting both take the larger of this and
// maxIconWidth, which keeps the labels of one menu aligned.
constexpr int kCheckColumn = 12;
constexpr int kTabExtra = 20;
constexpr int kSubMenuExtra = 12;
constexpr int kWidthExtra = 25;
constexpr int kNoIconTrim = 6;
constexpr int kBoldWeight = 75;
constexpr int kTextLeft = 5;
constexpr int kTextRightGap = 15;
constexpr int kPictureFromRight = 12;
constexpr int kPrimitiveFromRight = 8;

// What the two styles do differently.
struct MenuLook
{
    // A translucent dark line with a faint light one a pixel below it; otherwise a single opaque
    // line.
    bool twoLineSeparator;
    // Gives the mark of a checked item State_On even when the row is not selected.
    bool checkAlwaysOn;
    // Used only as a pair; if either is null, the style's arrow primitive is drawn instead.
    const QPixmap *arrowNormal;
    const QPixmap *arrowSelected;
};

// The flag is separate from the result because 0 is a real answer for several metrics and could
// not also mean "ask the base style".
int menuMetric(QStyle::PixelMetric metric, bool *handled)
{
    *handled = true;
    switch (metric) {
    case QStyle::PM_MenuScrollerHeight:
        return kRowHeight;
    case QStyle::PM_MenuVMargin:
        return 4;
    case QStyle::PM_MenuHMargin:
    case QStyle::PM_MenuPanelWidth:
    case QStyle::PM_MenuDesktopFrameWidth:
    case QStyle::PM_MenuBarItemSpacing:
    case QStyle::PM_SmallIconSize:
        return 0;
    default:
        *handled = false;
        return 0;
    }
}

// Keeps the given width, adds to it and replaces the height. A plain item 100 wide with no icon
// and maxIconWidth 0 becomes 100 - 6 + 12 + 25 = 131 by 28; with a tab in its text it becomes 151,
// as a sub-menu 143. An option that is not a menu item gets its size back unchanged.
QSize menuItemSize(const QStyleOption *option, const QSize &size)
{
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (!item)
        return size;
    const bool separator = item->menuItemType == QStyleOptionMenuItem::Separator;
    int w = size.width();
    if (!separator && item->icon.isNull())
        w -= kNoIconTrim;
    // The first match wins: an item with a shortcut gets the tab extra only, even if it is also a
    // sub-menu or the default item.
    if (item->text.contains(QLatin1Char('\t'))) {
        w += kTabExtra;
    } else if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
        w += kSubMenuExtra;
    } else if (item->menuItemType == QStyleOptionMenuItem::DefaultItem) {
        // The default item is painted in a heavier weight than the one in its font, so the
        // difference between the two text widths is added to keep the label from outgrowing its
        // row.
        QFont bold = item->font;
        bold.setWeight(kBoldWeight);
        w += QFontMetrics(bold).horizontalAdvance(item->text)
             - QFontMetrics(item->font).horizontalAdvance(item->text);
    }
    return QSize(qMax(item->maxIconWidth, kCheckColumn) + w + kWidthExtra,
                 separator ? kSeparatorHeight : kRowHeight);
}

void drawMenuItem(const QStyle *style, const QStyleOptionMenuItem *o, QPainter *p,
                  const QWidget *widget, double opacity, const MenuLook &look)
{
    p->save();
    p->setBackgroundMode(Qt::TransparentMode);
    p->setBackground(QBrush(Qt::transparent));
    p->setOpacity(opacity);

    const int x = o->rect.x();
    const int y = o->rect.y();
    const int w = o->rect.width();
    const int h = o->rect.height();
    const bool selected = o->state & QStyle::State_Selected;
    const bool disabled = !(o->state & QStyle::State_Enabled);
    // The checked flag counts only for a checkable item.
    const bool checked = o->checkType != QStyleOptionMenuItem::NotCheckable && o->checked;
    const int cc = qMax(o->maxIconWidth, kCheckColumn);
    const QBrush noRole = o->palette.brush(QPalette::NoRole);

    // The NoRole brush serves as the unselected background throughout this function; the menu's
    // palette decides what it looks like.
    p->fillRect(o->rect, selected ? o->palette.brush(QPalette::Highlight) : noRole);

    if (o->menuItemType == QStyleOptionMenuItem::Separator) {
        // For an 8-pixel separator at y = 0 the lines fall on 4 and 5, so the height must leave
        // room for the second one.
        const int mid = y + h / 2;
        if (look.twoLineSeparator) {
            p->setPen(QColor(0, 0, 0, 51));
            p->drawLine(x, mid, x + w, mid);
            p->setPen(QColor(0xFA, 0xFA, 0xFA, 25));
            p->drawLine(x, mid + 1, x + w, mid + 1);
        } else {
            p->setPen(QColor(0x20, 0x30, 0x48));
            p->drawLine(x, mid, x + w, mid);
        }
        // This early return needs its own restore to balance the save at the top.
        p->restore();
        return;
    }

    // Laid out left to right, then mirrored for right-to-left menus: in a row 200 wide a 12-pixel
    // column covers 0 to 11, or 188 to 199 when mirrored.
    const QRect checkArea = QStyle::visualRect(o->direction, o->rect, QRect(x, y, cc, h));
    // An item with an icon has no room for a check mark, so a sunken panel behind the icon shows
    // that it is checked.
    if (!o->icon.isNull() && checked) {
        const QBrush fill
            = selected ? noRole : QBrush(o->palette.light().color(), Qt::Dense4Pattern);
        qDrawShadePanel(p, checkArea, o->palette, true, 1, &fill);
    } else if (!selected) {
        p->fillRect(checkArea, noRole);
    }

    // Disabled is tested before selected, so a disabled row keeps the plain text colour even under
    // the highlight.
    const QColor textColor = disabled ? o->palette.text().color()
                             : selected ? o->palette.highlightedText().color()
                                        : o->palette.buttonText().color();
    if (!o->icon.isNull()) {
        const QIcon::Mode mode = disabled ? QIcon::Disabled
                                 : selected ? QIcon::Active
                                            : QIcon::Normal;
        const int size = style->pixelMetric(QStyle::PM_SmallIconSize, o, widget);
        const QPixmap pixmap = o->icon.pixmap(QSize(size, size), mode,
                                              checked ? QIcon::On : QIcon::Off);
        if (selected && !disabled && !checked)
            qDrawShadePanel(p, checkArea, o->palette, false, 1, &noRole);
        if (!pixmap.isNull()) {
            // size() counts device pixels; dividing by the ratio gives the size on screen, so a
            // 32-pixel pixmap at ratio 2 is centred as 16.
            QRect target(QPoint(), pixmap.size() / pixmap.devicePixelRatio());
            target.moveCenter(checkArea.center());
            p->setPen(textColor);
            p->drawPixmap(target.topLeft(), pixmap);
        }
    } else if (checked) {
        // A copy, because the caller's option is const. Only its rectangle and state change: a 12
        // by 28 column leaves 8 by 24 for the mark.
        QStyleOptionMenuItem mark = *o;
        mark.rect = QStyle::visualRect(o->direction, o->rect, QRect(x + 2, y + 2, cc - 4, h - 4));
        mark.state = disabled ? QStyle::State_None : QStyle::State_Enabled;
        if (look.checkAlwaysOn || selected)
            mark.state |= QStyle::State_On;
        // Going through proxy() lets an outer style's drawPrimitive override take effect.
        style->proxy()->drawPrimitive(QStyle::PE_IndicatorMenuCheckMark, &mark, p, widget);
    }

    p->setPen(textColor);
    // The corners are inclusive. For a row of 200 by 28 at the origin, a 12-pixel column and a
    // tabWidth of 40, the text runs from x = 17 to 145 and from y = 2 to 25. TextDontClip lets a
    // longer label run past that edge.
    const QRect textRect
        = QStyle::visualRect(o->direction, o->rect,
                             QRect(QPoint(x + cc + kTextLeft, y + 2),
                                   QPoint(x + w - o->tabWidth - kTextRightGap, y + h - 3)));
    if (!o->text.isEmpty()) {
        int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip
                    | Qt::TextShowMnemonic;
        // Hides the underline only; the ampersand is still taken out of the text.
        if (!style->styleHint(QStyle::SH_UnderlineShortcut, o, widget))
            flags |= Qt::TextHideMnemonic;
        QFont font = o->font;
        if (o->menuItemType == QStyleOptionMenuItem::DefaultItem)
            font.setWeight(kBoldWeight);
        p->setFont(font);
        // A menu text holds label and shortcut around a tab: "Open\tCtrl+O" splits at 4 into
        // "Open" and "Ctrl+O". Without a tab the index is -1 and the whole text is the label.
        const int tab = o->text.indexOf(QLatin1Char('\t'));
        const QString label = tab < 0 ? o->text : o->text.left(tab);
        const QRect shortcutRect(textRect.topRight(), QPoint(x + w, textRect.bottom()));
        const bool etch = disabled && !selected
                          && style->styleHint(QStyle::SH_EtchDisabledText, o, widget);
        auto drawPart = [&](const QRect &r, const QString &text) {
            // The light copy goes first, one pixel down and right, so that the real text lies on
            // top; the pen must then be set back for it.
            if (etch) {
                p->setPen(o->palette.light().color());
                p->drawText(r.translated(1, 1), flags, text);
                p->setPen(textColor);
            }
            p->drawText(r, flags, text);
        };
        if (tab >= 0)
            drawPart(shortcutRect, o->text.mid(tab + 1));
        drawPart(textRect, label);
    }

    if (o->menuItemType == QStyleOptionMenuItem::SubMenu) {
        if (look.arrowNormal && look.arrowSelected) {
            const QPixmap &picture = selected ? *look.arrowSelected : *look.arrowNormal;
            const QRect box = QStyle::visualRect(
                o->direction, o->rect,
                QRect(x + w - picture.width() - kPictureFromRight, y, picture.width(), h));
            style->drawItemPixmap(p, box, Qt::AlignCenter, picture);
        } else {
            // For a 28-pixel row d is 12, and the square starts at y = 14 - 6 = 8, which centres
            // it. In a row 200 wide it begins at x = 180.
            const int d = (h - 4) / 2;
            QStyleOptionMenuItem arrow = *o;
            arrow.rect = QStyle::visualRect(
                o->direction, o->rect,
                QRect(x + w - kPrimitiveFromRight - d, y + h / 2 - (h - 4) / 4, d, d));
            arrow.state = disabled ? QStyle::State_None : QStyle::State_Enabled;
            // The arrow is coloured through ButtonText, so the copy's palette is changed to match
            // the highlighted label.
            if (selected)
                arrow.palette.setColor(QPalette::ButtonText, o->palette.highlightedText().color());
            style->proxy()->drawPrimitive(o->direction == Qt::RightToLeft
                                              ? QStyle::PE_IndicatorArrowLeft
                                              : QStyle::PE_IndicatorArrowRight,
                                          &arrow, p, widget);
        }
    }
    p->restore();
}

} // namespace

QVkMenuItemStyle::QVkMenuItemStyle(QStyle *style) : QProxyStyle(style) {}

QVkMenuItemStyle::QVkMenuItemStyle(const QString &key) : QProxyStyle(key) {}

QVkMenuItemStyle::~QVkMenuItemStyle() = default;

void QVkMenuItemStyle::setSubMenuArrowPixmaps(QPixmap *normal, QPixmap *selected)
{
    m_arrowNormal = normal;
    m_arrowSelected = selected;
}

void QVkMenuItemStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                     QPainter *painter, const QWidget *widget) const
{
    // The base's menu panel would cover the menu's own fill and border.
    if (element == PE_PanelMenu)
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int QVkMenuItemStyle::pixelMetric(PixelMetric metric, const QStyleOption *option,
                                  const QWidget *widget) const
{
    bool handled = false;
    const int value = menuMetric(metric, &handled);
    return handled ? value : QProxyStyle::pixelMetric(metric, option, widget);
}

QSize QVkMenuItemStyle::sizeFromContents(ContentsType type, const QStyleOption *option,
                                         const QSize &size, const QWidget *widget) const
{
    if (type != CT_MenuItem)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    return menuItemSize(option, size);
}

void QVkMenuItemStyle::paintItem(const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget, bool contextLook) const
{
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (!item)
        return;
    // Checked at each paint, as the pictures are borrowed. Requiring both to be loaded keeps a
    // menu from switching between picture and primitive as the selection moves.
    const bool pictures = !contextLook && m_arrowNormal && m_arrowSelected
                          && !m_arrowNormal->isNull() && !m_arrowSelected->isNull();
    drawMenuItem(this, item, painter, widget, m_opacity,
                 {!contextLook, !contextLook, pictures ? m_arrowNormal : nullptr,
                  pictures ? m_arrowSelected : nullptr});
}

QVkStyleProxyMenu::QVkStyleProxyMenu(QStyle *style) : QVkMenuItemStyle(style) {}

QVkStyleProxyMenu::QVkStyleProxyMenu(const QString &key) : QVkMenuItemStyle(key) {}

QVkStyleProxyMenu::~QVkStyleProxyMenu() = default;

// The element is ignored and the option's type alone decides, so any control drawn with a
// menu-item option is painted as an item. Nothing is passed to the base style: on a widget that
// draws other controls, those would stay blank.
void QVkStyleProxyMenu::drawControl(ControlElement, const QStyleOption *option,
                                    QPainter *painter, const QWidget *widget) const
{
    paintItem(option, painter, widget, false);
}

int QVkStyleProxyMenu::styleHint(StyleHint hint, const QStyleOption *option,
                                 const QWidget *widget, QStyleHintReturn *returnData) const
{
    // Makes a menu too tall for the screen scroll instead of breaking into columns.
    if (hint == SH_Menu_Scrollable)
        return 1;
    return QVkMenuItemStyle::styleHint(hint, option, widget, returnData);
}

QVkStyleProxyContextMenu::QVkStyleProxyContextMenu(QStyle *style) : QVkMenuItemStyle(style) {}

QVkStyleProxyContextMenu::QVkStyleProxyContextMenu(const QString &key) : QVkMenuItemStyle(key) {}

QVkStyleProxyContextMenu::~QVkStyleProxyContextMenu() = default;

// Ignores the element as the other style does. Scrolling is not overridden here, so the base style
// decides it.
void QVkStyleProxyContextMenu::drawControl(ControlElement, const QStyleOption *option,
                                           QPainter *painter, const QWidget *widget) const
{
    paintItem(option, painter, widget, true);
}
