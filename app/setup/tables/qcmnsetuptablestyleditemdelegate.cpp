#include "qcmnsetuptablestyleditemdelegate.h"
#include "setuptablescheme.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ovcontainer.h>
#include <widgets/skinlook.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QPainter>

QCmnSetupTableStyledItemDelegate::QCmnSetupTableStyledItemDelegate(QObject *view, bool customPaint,
                                                                   OvContainer *container)
    : QStyledItemDelegate(view), m_view(qobject_cast<QAbstractItemView *>(view)),
      m_customPaint(customPaint), m_container(container)
{
    applySkin();
}

QCmnSetupTableStyledItemDelegate::~QCmnSetupTableStyledItemDelegate() = default;

bool QCmnSetupTableStyledItemDelegate::applySkin()
{
    if (!m_container)
        return false;
    m_skin = m_container->skin();
    if (!m_skin)
        return false;
    m_textColors[0] = m_textColors[1] = m_textColors[2] = UI::defineColor(m_skin, GUI_SKIN::kColorText);
    m_textColors[3] = UI::defineColor(m_skin, GUI_SKIN::kColorBrightVeil);
    if (QFont *font = m_skin->get_font(GUI_SKIN::kFontSetupCell))
        m_font = *font;
    m_rowColors[0] = m_rowColors[1] = m_rowColors[3] = UI::defineColor(m_skin, GUI_SKIN::kColorGround);
    m_rowColors[2] = UI::defineColor(m_skin, GUI_SKIN::kColorSelection);
    const QColor separator = UI::defineColor(m_skin, GUI_SKIN::kColorPanel);
    if (!setuptable::gridPen(m_skin, &m_separatorPen, &separator))
        return false;
    return true;
}

void QCmnSetupTableStyledItemDelegate::setRowColors(const QColor &normal, const QColor &flagged,
                                                    const QColor &selected, const QColor &fourth)
{
    m_rowColors[0] = normal;
    m_rowColors[1] = flagged;
    m_rowColors[2] = selected;
    m_rowColors[3] = fourth;
}

QRect QCmnSetupTableStyledItemDelegate::textRect(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    initStyleOption(option, index);
    const QWidget *widget = option->widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, option, widget);
    const auto *table = qobject_cast<const QTableView *>(m_view);
    if (table && table->horizontalHeader()->visualIndex(index.column()) == 0) {
        text.setLeft(text.left() + 1);
        option->rect = text;
    }
    return text;
}

void QCmnSetupTableStyledItemDelegate::drawCellText(QPainter *painter, const QStyleOptionViewItem &item, QRect text,
                                                    const QString &value, int indent, const QModelIndex &index) const
{
    const QString shown = painter->fontMetrics().elidedText(value, item.textElideMode, text.width() - 5);
    if (item.direction == Qt::RightToLeft)
        text.setRight(text.right() - indent);
    else
        text.setLeft(text.left() + indent);
    QStyle *style = item.widget ? item.widget->style() : QApplication::style();
    style->drawItemText(painter, text, index.data(Qt::TextAlignmentRole).toInt(), item.palette, true, shown,
                        QPalette::NoRole);
}

void QCmnSetupTableStyledItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                             const QModelIndex &index) const
{
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    item.state &= ~QStyle::State_HasFocus;

    painter->save();
    painter->setOpacity(m_opacity);
    painter->setPen(m_separatorPen);
    const bool selected = item.state & QStyle::State_Selected;
    if (selected)
        painter->fillRect(item.rect, m_rowColors[2]);
    else
        painter->fillRect(item.rect, index.data(kRowFlagRole).toBool() ? m_rowColors[1] : m_rowColors[0]);
    painter->drawLine(item.rect.left(), item.rect.bottom(), item.rect.right(), item.rect.bottom());
    painter->restore();
    if (m_customPaint)
        return;

    setuptable::paintRowText(painter, option, item, index);
}
