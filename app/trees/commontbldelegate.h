// The cell painter under every flat table: the row background and the
// horizontal grid line, and the skin fonts and colours the tables' own
// delegates draw their text with. On its own it also paints a plain text
// cell with an optional icon; a derived delegate paints the content itself.
//
// Item data roles read: 262 a marked row.
#pragma once

#include <QColor>
#include <QFont>
#include <QPen>
#include <QStyledItemDelegate>

class QAbstractItemView;

namespace GUI_SKIN {
class CSkinEntry;
}

class QCommonTblDelegate : public QStyledItemDelegate
{
public:
    // ownContentPainting: paint background and line only.
    QCommonTblDelegate(QAbstractItemView *view, bool ownContentPainting,
                       GUI_SKIN::CSkinEntry *skin);
    ~QCommonTblDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    // Normal, marked, selected and a fourth colour the base does not paint.
    void setBackgroundColors(const QColor &normal, const QColor &marked, const QColor &selected,
                             const QColor &fourth);
    // Normal, second, selected and fourth text colour.
    void setTextStyle(const QFont &font, const QColor &normal, const QColor &second,
                      const QColor &selected, const QColor &fourth);
    // The font is underlined.
    void setLinkStyle(const QFont &font, const QColor &normal, const QColor &second,
                      const QColor &selected, const QColor &fourth);

    QAbstractItemView *view() const { return m_view; }
    GUI_SKIN::CSkinEntry *skin() const { return m_skin; }
    QColor normalBackground() const { return m_background[0]; }
    QColor markedBackground() const { return m_background[1]; }
    QColor selectedBackground() const { return m_background[2]; }
    QColor normalText() const { return m_text[0]; }
    QColor selectedText() const { return m_text[2]; }
    QColor normalLink() const { return m_link[0]; }
    QColor selectedLink() const { return m_link[2]; }
    QFont textFont() const { return m_textFont; }
    QFont linkFont() const { return m_linkFont; }
    QPen gridPen() const { return m_gridPen; }

protected:
    // The background and bottom line of the cell; the option as filled by
    // initStyleOption, without focus.
    void paintBackground(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const;
    // The option as initStyleOption fills it for index, without focus,
    // after the cell's background and bottom line are painted with it.
    QStyleOptionViewItem paintCellGround(QPainter *painter, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const;
    // The style's text rectangle of the cell, one pixel narrower on the left
    // in the header's visually first column.
    QRect cellTextRect(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // The cell's display text in textFont and the normal or selected colour,
    // elided to area's width less trim, with the cell's alignment.
    void drawCellText(QPainter *painter, const QStyleOptionViewItem &option,
                      const QModelIndex &index, const QRect &area, int trim) const;

private:
    QAbstractItemView *m_view;
    bool m_ownContentPainting;
    GUI_SKIN::CSkinEntry *m_skin;
    double m_opacity = 1.0;
    QColor m_background[4];
    QColor m_text[4];
    QColor m_link[4];
    QFont m_textFont;
    QFont m_linkFont;
    QPen m_gridPen;
};
