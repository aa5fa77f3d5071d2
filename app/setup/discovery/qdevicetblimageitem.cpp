/*
 * Prepares and draws a cell made of an arrow, an icon and a text. The constructor looks the
 * pictures up in the container's skin and hands them to setImages(), which takes the whole set or
 * none. paint() depends on that result: without pictures it returns before drawing anything, the
 * text included.
 */
#include "qdevicetblimageitem.h"

#include <skin/skinentry.h>
#include <widgets/ovcontainer.h>

#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <skin/skinids.h>

namespace {
} // namespace

QDeviceTblImageItem::QDeviceTblImageItem(OvContainer *container, const QString &text, quint8 arrow,
                                         quint8 child)
    : m_container(container), m_text(text), m_arrow(arrow), m_child(child)
{
    m_skin = container ? container->skin() : nullptr;
    if (m_skin) {
        GUI_SKIN::BUTTONIMG *closed = m_skin->get_button_image(GUI_SKIN::kButtonTreeClosed);
        GUI_SKIN::BUTTONIMG *open = m_skin->get_button_image(GUI_SKIN::kButtonTreeOpen);
        // Both arrows are needed before their pictures are read; a null container or an incomplete
        // skin leaves the item without pictures.
        if (closed && open) {
            GUI_SKIN::ICONIMG *device = m_skin->get_icon_image(GUI_SKIN::kIconListDevice);
            GUI_SKIN::ICONIMG *second = m_skin->get_icon_image(GUI_SKIN::kIconListRecorder);
            QIcon *d = device ? device->icon : nullptr;
            QIcon *s = second ? second->icon : nullptr;
            setImages(closed->normal, open->normal, d, d, d, s, s, s);
            if (device) {
                m_iconWidth = device->width;
                m_iconHeight = device->height;
            }
        }
    }
    if (m_child == 1)
        m_arrow = 0;
}

bool QDeviceTblImageItem::setImages(QPixmap *closedArrow, QPixmap *openArrow, QIcon *icon2, QIcon *icon3,
                                    QIcon *icon4, QIcon *icon5, QIcon *icon6, QIcon *icon7)
{
    QIcon *const icons[6] = {icon2, icon3, icon4, icon5, icon6, icon7};
    // All icons are checked before anything is stored, so a refusal leaves the earlier pictures in
    // place.
    for (QIcon *icon : icons)
        if (!icon)
            return false;
    m_arrows[0] = closedArrow;
    m_arrows[1] = openArrow;
    for (int i = 0; i < 6; ++i)
        m_icons[i] = icons[i];
    return true;
}

void QDeviceTblImageItem::paint(QPainter *painter, const QStyleOptionViewItem &option, int arrowIndex,
                                int alignment, const QFont &font)
{
    if (!hasPictures())
        return;
    const QRect r = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const int x = r.left() + 10;
    const QPixmap *arrow = m_arrows[arrowIndex == 1 ? 1 : 0];
    // The arrow's width is reserved even when the arrow is not drawn, so child rows line up with
    // their parents.
    const int arrowWidth = arrow ? arrow->width() : 0;
    if (m_arrow && arrow)
        painter->drawPixmap(x, r.top() + (r.height() - arrow->height()) / 2, *arrow);
    // The sizes are -1 until a device icon supplies them, hence the lower limit of 0.
    const int iconWidth = std::max(m_iconWidth, 0);
    const int iconHeight = std::max(m_iconHeight, 0);
    const QPixmap icon = m_icons[0]->pixmap(QSize(iconWidth, iconHeight), QIcon::Normal, QIcon::Off);
    painter->drawPixmap(x + arrowWidth + 5, r.top() + (r.height() - iconHeight) / 2, icon);
    QRect textRect = r;
    // With the cell at 0, an arrow 12 wide and an icon 16 wide, the icon starts at 27 and ends at
    // 43, and the text starts at 63.
    textRect.setLeft(x + arrowWidth + iconWidth + 25);
    const QFontMetrics metrics(font);
    // Records the full width of the text, before it is elided.
    m_textWidth = metrics.horizontalAdvance(m_text);
    painter->setFont(font);
    painter->drawText(textRect, alignment, metrics.elidedText(m_text, option.textElideMode, textRect.width()));
    painter->restore();
}
