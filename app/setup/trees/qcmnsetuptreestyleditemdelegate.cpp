#include "qcmnsetuptreestyleditemdelegate.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ovcontainer.h>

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
    auto define = [this](int id) {
        QColor *c = m_skin->get_define_color(quint16(id));
        return c ? *c : QColor();
    };
    m_textColors[0] = m_textColors[1] = m_textColors[2] = define(8);
    if (QFont *font = m_skin->get_font(GUI_SKIN::kFontSmall))
        m_font = *font;
    m_rowColors[0] = m_rowColors[1] = define(10);
    m_rowColors[2] = define(2);
    GUI_SKIN::LINEINFO *line = m_skin->get_skin_line_info(GUI_SKIN::kLineGrid);
    if (!line)
        return false;
    m_separatorPen.setWidth(line->width);
    m_separatorPen.setColor(define(9));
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

    QColor pen = option.palette.color(QPalette::Current, QPalette::Text);
    if (selected) {
        const QColor light = option.palette.color(QPalette::Current, QPalette::Highlight).lighter(160);
        const QColor highlighted = option.palette.color(QPalette::Current, QPalette::HighlightedText);
        pen = light.saturation() - highlighted.saturation() >= 128 ? highlighted : pen;
    }
    painter->save();
    painter->setPen(pen);
    const QString text = index.data(Qt::DisplayRole).toString();
    const QFontMetrics metrics = painter->fontMetrics();
    if (item.icon.isNull()) {
        painter->drawText(item.rect, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(text, Qt::ElideRight, item.rect.width()));
    } else {
        const QPixmap pixmap = item.icon.pixmap(QSize(18, 18), QIcon::Normal, QIcon::Off);
        painter->drawPixmap(QRect(item.rect.topLeft() + QPoint(1, 2), QSize(18, 18)), pixmap);
        painter->drawText(item.rect.adjusted(19, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(text, Qt::ElideRight, item.rect.width()));
    }
    painter->restore();
}
