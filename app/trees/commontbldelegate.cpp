/*
 * Paints table cells from fonts and colours that the constructor reads out of the skin and the
 * setters can replace. paint goes through paintCellGround, which completes the style option and
 * has paintBackground lay down the fill and the bottom line; it then stops or draws icon and text,
 * as the constructor flag says. That built-in text takes its colour from the option's palette,
 * while cellTextRect and drawCellText serve derived delegates and use the skin font and colours
 * kept in the members.
 */
#include "commontbldelegate.h"

#include "commontbllistmodel.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/skinlook.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QTableView>

// The view is also the QObject parent, so it deletes the delegate along with itself. Without a
// skin the colours stay invalid until the setters are called.
QCommonTblDelegate::QCommonTblDelegate(QAbstractItemView *view, bool ownContentPainting,
                                       GUI_SKIN::CSkinEntry *skin)
    : QStyledItemDelegate(view), m_view(view), m_ownContentPainting(ownContentPainting),
      m_skin(skin)
{
    if (!m_skin)
        return;
    using namespace GUI_SKIN;
    const QColor ground = UI::defineColor(m_skin, kColorGround);
    // Marked and fourth start out equal to the normal ground, so a marked row looks like any other
    // until setBackgroundColors is given a different second colour.
    setBackgroundColors(ground, ground, UI::defineColor(m_skin, kColorSelection), ground);
    QFont font;
    if (QFont *skinFont = m_skin->get_font(kFontSmall))
        font = *skinFont;
    setTextStyle(font, UI::textColor(m_skin, kTextTableCell),
                 UI::textColor(m_skin, kTextTableCellSecond),
                 UI::textColor(m_skin, kTextTableCellSelected),
                 UI::textColor(m_skin, kTextTableCellFourth));
    const QColor link = UI::textColor(m_skin, kTextTableLink);
    setLinkStyle(font, link, link, link, link);
    // With no line info the pen stays Qt's default one; no setter changes it later.
    if (const LINEINFO *line = m_skin->get_skin_line_info(kLineGrid))
        m_gridPen = QPen(UI::defineColor(m_skin, kColorPanel), line->width);
}

QCommonTblDelegate::~QCommonTblDelegate() = default;

void QCommonTblDelegate::setBackgroundColors(const QColor &normal, const QColor &marked,
                                             const QColor &selected, const QColor &fourth)
{
    m_background[0] = normal;
    m_background[1] = marked;
    m_background[2] = selected;
    m_background[3] = fourth;
}

void QCommonTblDelegate::setTextStyle(const QFont &font, const QColor &normal,
                                      const QColor &second, const QColor &selected,
                                      const QColor &fourth)
{
    m_textFont = font;
    m_text[0] = normal;
    m_text[1] = second;
    m_text[2] = selected;
    m_text[3] = fourth;
}

void QCommonTblDelegate::setLinkStyle(const QFont &font, const QColor &normal,
                                      const QColor &second, const QColor &selected,
                                      const QColor &fourth)
{
    m_linkFont = font;
    // Underlines the member copy only. The constructor passes one font to both setters, and the
    // text font must stay plain.
    m_linkFont.setUnderline(true);
    m_link[0] = normal;
    m_link[1] = second;
    m_link[2] = selected;
    m_link[3] = fourth;
}

void QCommonTblDelegate::paintBackground(QPainter *painter, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    painter->save();
    // The opacity covers fill and line alike; save and restore keep it and the pen from leaking
    // into the text drawn next with the same painter.
    painter->setOpacity(m_opacity);
    painter->setPen(m_gridPen);
    QColor fill = m_background[0];
    // Selection wins over the mark. The mark is read from this cell's own index, not from column
    // 0, so each cell of a row answers for itself.
    if (option.state & QStyle::State_Selected)
        fill = m_background[2];
    else if (index.data(QCommonTblListModel::kMarkedRole).toBool())
        fill = m_background[1];
    painter->fillRect(option.rect, fill);
    const QRect &r = option.rect;
    // Drawn after the fill, which would cover it. QRect::bottom() is top + height - 1, so a cell
    // 30 high at y 0 has its line at y 29, still inside the cell.
    painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    painter->restore();
}

QRect QCommonTblDelegate::cellTextRect(const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    const QWidget *widget = option.widget ? option.widget : m_view;
    QStyle *style = widget ? widget->style() : QApplication::style();
    QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget);
    if (auto *table = qobject_cast<QTableView *>(m_view)) {
        // visualIndex follows moved sections, so the pixel goes to whichever column is leftmost on
        // screen, not to model column 0.
        if (table->horizontalHeader()->visualIndex(index.column()) == 0)
            r.setLeft(r.left() + 1);
    }
    return r;
}

void QCommonTblDelegate::drawCellText(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index, const QRect &area,
                                      int trim) const
{
    const QWidget *widget = option.widget ? option.widget : m_view;
    QStyle *style = widget ? widget->style() : QApplication::style();
    painter->save();
    painter->setFont(m_textFont);
    painter->setPen((option.state & QStyle::State_Selected) ? m_text[2] : m_text[0]);
    const QFontMetrics metrics(m_textFont);
    // trim shortens the text but not the rectangle: with an area 100 wide and a trim of 20 the
    // text is elided to 80 and then aligned within the full 100.
    const QString text = metrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                            option.textElideMode, area.width() - trim);
    // The cell's alignment role; left and centred upright when it has none.
    const int alignment = int(option.displayAlignment);
    // NoRole makes the style keep the pen set above; a palette role would replace it.
    style->drawItemText(painter, area, alignment, option.palette, true, text, QPalette::NoRole);
    painter->restore();
}

QStyleOptionViewItem QCommonTblDelegate::paintCellGround(QPainter *painter, const QStyleOptionViewItem &option,
                                                         const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.state &= ~QStyle::State_HasFocus;
    paintBackground(painter, opt, index);
    return opt;
}

void QCommonTblDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    QStyleOptionViewItem opt = paintCellGround(painter, option, index);
    if (m_ownContentPainting)
        return;

    QColor pen = opt.palette.color(QPalette::Text);
    if (opt.state & QStyle::State_Selected) {
        const QColor lighter = opt.palette.color(QPalette::Highlight).lighter(160);
        const QColor highlighted = opt.palette.color(QPalette::HighlightedText);
        // A selected cell takes the highlighted text colour only against a strongly coloured
        // highlight. A highlight of saturation 255 and value 200 is lightened to 320, which is
        // capped at 255 with the excess 65 taken off the saturation, leaving 190; against white's
        // 0 that exceeds 127. A grey highlight has saturation 0 and keeps the normal text colour.
        if (lighter.saturation() - highlighted.saturation() > 127)
            pen = highlighted;
    }
    painter->save();
    painter->setPen(pen);
    const QRect r = opt.rect;
    const int flags = Qt::AlignLeft | Qt::AlignVCenter;
    if (opt.icon.isNull()) {
        painter->drawText(r, flags, opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, r.width()));
    } else {
        // Normal and Off are fixed, so the icon looks the same in a selected row. Its left gap of
        // 1 plus 18 pixels gives the 19 at which the text starts.
        const QPixmap icon = opt.icon.pixmap(18, 18, QIcon::Normal, QIcon::Off);
        painter->drawPixmap(r.left() + 1, r.top() + 2, icon);
        // Elided to the width it is drawn in: elided to the whole cell, the
        // ellipsis would fall beyond the cell's edge.
        const QRect textRect = r.adjusted(19, 0, 0, 0);
        painter->drawText(textRect, flags, opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, textRect.width()));
    }
    painter->restore();
}
