#include "qcmnsetuptablestyleditemdelegate.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ovcontainer.h>

#include <QAbstractItemView>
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
    auto define = [this](int id) {
        QColor *c = m_skin->get_define_color(quint16(id));
        return c ? *c : QColor();
    };
    m_textColors[0] = m_textColors[1] = m_textColors[2] = define(8);
    m_textColors[3] = define(16);
    if (QFont *font = m_skin->get_font(GUI_SKIN::kFontSetupCell))
        m_font = *font;
    m_rowColors[0] = m_rowColors[1] = m_rowColors[3] = define(10);
    m_rowColors[2] = define(2);
    GUI_SKIN::LINEINFO *line = m_skin->get_skin_line_info(GUI_SKIN::kLineGrid);
    if (!line)
        return false;
    m_separatorPen.setWidth(line->width);
    m_separatorPen.setColor(define(9));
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
