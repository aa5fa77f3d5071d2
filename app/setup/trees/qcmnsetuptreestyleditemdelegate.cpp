#include "qcmnsetuptreestyleditemdelegate.h"

#include <setup/tables/setuptablescheme.h>

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ovcontainer.h>
#include <widgets/skinlook.h>

#include <QAbstractItemView>
#include <QPainter>

QCmnSetupTreeStyledItemDelegate::QCmnSetupTreeStyledItemDelegate(QObject *view, bool customPaint,
                                                                 OvContainer *container,
                                                                 bool drawLines)
    : QStyledItemDelegate(view), m_view(qobject_cast<QAbstractItemView *>(view)),
      m_customPaint(customPaint), m_container(container), m_drawLines(drawLines)
{
    applySkin();
}

QCmnSetupTreeStyledItemDelegate::~QCmnSetupTreeStyledItemDelegate() = default;

bool QCmnSetupTreeStyledItemDelegate::applySkin()
{
    if (!m_container)
        return false;
    m_skin = m_container->skin();
    if (!m_skin)
        return false;
    m_textColors[0] = m_textColors[1] = m_textColors[2] = UI::defineColor(m_skin, GUI_SKIN::kColorText);
    if (QFont *font = m_skin->get_font(GUI_SKIN::kFontSmall))
        m_font = *font;
    m_rowColors[0] = m_rowColors[1] = UI::defineColor(m_skin, GUI_SKIN::kColorGround);
    m_rowColors[2] = UI::defineColor(m_skin, GUI_SKIN::kColorSelection);
    const QColor separator = UI::defineColor(m_skin, GUI_SKIN::kColorPanel);
    if (!setuptable::gridPen(m_skin, &m_separatorPen, &separator))
        return false;
    return true;
}

void QCmnSetupTreeStyledItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    item.state &= ~QStyle::State_HasFocus;

    QRect area = item.rect;
    // The indentation and branches of the row take its colour too.
    if (index.column() == 0)
        area.setLeft(0);
    painter->save();
    painter->setOpacity(m_opacity);
    painter->setPen(m_separatorPen);
    const bool selected = item.state & QStyle::State_Selected;
    if (selected)
        painter->fillRect(area, m_rowColors[2]);
    else
        painter->fillRect(area, index.data(kRowFlagRole).toBool() ? m_rowColors[1] : m_rowColors[0]);
    if (m_drawLines)
        painter->drawLine(area.left(), area.bottom(), area.right(), area.bottom());
    painter->restore();
    if (m_customPaint)
        return;

    setuptable::paintRowText(painter, option, item, index);
}
