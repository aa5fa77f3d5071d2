/*
 * Paints a status icon and an elided label as one cell value. The constructor takes the icons and
 * their size from the skin, and paint picks one by the item's row and the index it is given, so
 * the status can change without a new item.
 */
#include "treestatusimageitem.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/skinholder.h>

#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QStyleOptionViewItem>

namespace {
// Row 0, then row 1; indexes 0 and 3 draw greyed.
constexpr int kIconIds[QTreeStatusImageItem::kIconCount] = {
    GUI_SKIN::kIconListDevice,          GUI_SKIN::kIconListDevice,   GUI_SKIN::kIconListDeviceWarning,
    GUI_SKIN::kIconListDeviceWarning,   GUI_SKIN::kIconRecord,       GUI_SKIN::kIconListRecorder,
    GUI_SKIN::kIconListRecorder,        GUI_SKIN::kIconListRecorderWarning,
    GUI_SKIN::kIconListRecorderWarning, GUI_SKIN::kIconRecordRecorder,
};

// Registers the type by name during static initialisation.
const int kRegistered = qRegisterMetaType<QTreeStatusImageItem>("QTreeStatusImageItem");
} // namespace

// The index is not checked here and must be 0 to 4. Row true with index 2 reads entry 7, the
// recorder warning icon.
int QTreeStatusImageItem::iconId(bool row, int index)
{
    return kIconIds[(row ? kIconsPerRow : 0) + index];
}

bool QTreeStatusImageItem::isDisabledMode(int index) { return index == 0 || index == 3; }

QTreeStatusImageItem::QTreeStatusImageItem(UI::CSkinHolder *context, const QString &text,
                                           bool iconRow)
    : m_context(context), m_skin(context ? context->skin() : nullptr), m_text(text),
      m_iconRow(iconRow)
{
    Q_UNUSED(kRegistered);
    if (!m_skin)
        return;
    // Collected locally first, so one missing icon leaves the members all null. That is why
    // hasIcons can judge the whole set by its first entry.
    QIcon *icons[kIconCount] = {};
    for (int i = 0; i < kIconCount; ++i) {
        const GUI_SKIN::ICONIMG *image = m_skin->get_icon_image(quint16(kIconIds[i]));
        if (!image || !image->icon)
            return;
        icons[i] = image->icon;
    }
    std::copy(std::begin(icons), std::end(icons), std::begin(m_icons));
    // One icon's size serves for the whole table; without it the size stays -1 and no icon is
    // drawn.
    if (const GUI_SKIN::ICONIMG *link = m_skin->get_icon_image(GUI_SKIN::kIconLink)) {
        m_iconWidth = link->width;
        m_iconHeight = link->height;
    }
}

void QTreeStatusImageItem::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QRect &rect, const QFont &font, int index,
                                 int alignment) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QRect textRect = rect;
    // Indexes outside the table draw no icon.
    if (hasIcons() && index >= 0 && index < kIconsPerRow && m_iconWidth > 0 &&
        m_iconHeight > 0) {
        const QIcon *icon = m_icons[(m_iconRow ? kIconsPerRow : 0) + index];
        const QPixmap pixmap =
            icon->pixmap(m_iconWidth, m_iconHeight,
                         isDisabledMode(index) ? QIcon::Disabled : QIcon::Normal, QIcon::Off);
        // Centres the icon: in a row 24 high, one 16 high starts 4 below the top.
        painter->drawPixmap(rect.left(), rect.top() + (rect.height() - m_iconHeight) / 2,
                            pixmap);
    }
    // The gap is kept even when no icon is drawn, so labels line up; a width of 16 puts the text
    // 32 from the left. Eliding below uses the width that remains.
    textRect.setLeft(rect.left() + m_iconWidth + 16);
    painter->setFont(font);
    const QString shown =
        QFontMetrics(font).elidedText(m_text, option.textElideMode, textRect.width());
    painter->drawText(textRect, alignment, shown);
    painter->restore();
}
