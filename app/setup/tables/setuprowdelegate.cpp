/*
 * Loads the colours, font and pen of a row from the skin, then paints with them. A derived painter
 * calls loadSkin first, prepares a cell with cellOption and passes it to paintRow, which fills the
 * row and leaves the contents to setuptable::paintRowText or, for a custom painter, to the caller.
 */
#include "setuprowdelegate.h"
#include "setuptablescheme.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ovcontainer.h>
#include <widgets/skinlook.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>

QSetupRowDelegate::QSetupRowDelegate(QObject *view, bool customPaint, OvContainer *container)
    : QStyledItemDelegate(view), m_view(qobject_cast<QAbstractItemView *>(view)), m_customPaint(customPaint),
      m_container(container)
{
}

QSetupRowDelegate::~QSetupRowDelegate() = default;

bool QSetupRowDelegate::loadSkin(GUI_SKIN::FontId fontId)
{
    if (!m_container)
        return false;
    m_skin = m_container->skin();
    if (!m_skin)
        return false;
    // From here on values are replaced one by one, so a false result from the missing grid line
    // still leaves the new colours and font in place.
    m_textColors[0] = m_textColors[1] = m_textColors[2] = UI::defineColor(m_skin, GUI_SKIN::kColorText);
    m_textColors[3] = UI::defineColor(m_skin, GUI_SKIN::kColorBrightVeil);
    // Without this font in the skin the earlier one stays.
    if (QFont *font = m_skin->get_font(fontId))
        m_font = *font;
    m_rowColors[0] = m_rowColors[1] = m_rowColors[3] = UI::defineColor(m_skin, GUI_SKIN::kColorGround);
    m_rowColors[2] = UI::defineColor(m_skin, GUI_SKIN::kColorSelection);
    const QColor separator = UI::defineColor(m_skin, GUI_SKIN::kColorPanel);
    // The pointer to the local colour is fine here, since gridPen copies it into the pen before
    // returning.
    return setuptable::gridPen(m_skin, &m_separatorPen, &separator);
}

QStyle *QSetupRowDelegate::viewStyle() const
{
    return m_view ? m_view->style() : QApplication::style();
}

QStyle *QSetupRowDelegate::optionStyle(const QStyleOptionViewItem &option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

void QSetupRowDelegate::beginCellText(QPainter *painter, bool selected, bool enabled) const
{
    painter->save();
    painter->setFont(m_font);
    painter->setPen(cellTextColor(selected, enabled));
}

QStyleOptionViewItem QSetupRowDelegate::cellOption(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    item.state &= ~QStyle::State_HasFocus;
    return item;
}

void QSetupRowDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QStyleOptionViewItem &item, const QModelIndex &index, const QRect &area,
                                 int flagRole, bool separator) const
{
    painter->save();
    painter->setOpacity(m_opacity);
    painter->setPen(m_separatorPen);
    const bool selected = item.state & QStyle::State_Selected;
    // Selection wins over the row flag. The opacity set above covers the fill and separator, and
    // the restore ends it before the text is drawn.
    if (selected)
        painter->fillRect(area, m_rowColors[2]);
    else
        painter->fillRect(area, index.data(flagRole).toBool() ? m_rowColors[1] : m_rowColors[0]);
    // QRect::bottom() is the last pixel row inside the area: top 0 and height 30 put the line at y
    // 29.
    if (separator)
        painter->drawLine(area.left(), area.bottom(), area.right(), area.bottom());
    painter->restore();
    if (m_customPaint)
        return;

    setuptable::paintRowText(painter, option, item, index);
}
