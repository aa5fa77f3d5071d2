// The base row painter of the setup tables: each cell filled with the
// skin's row or selection colour and a separator under it, then, unless a
// derived painter takes the contents over, its icon and elided text. The
// text colours and font are kept for the derived painters.
#pragma once

#include <QColor>
#include <QFont>
#include <QPen>
#include <QStyledItemDelegate>

class OvContainer;
class QAbstractItemView;

namespace GUI_SKIN {
class CSkinEntry;
}

class QCmnSetupTableStyledItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The row flag a table keeps in its items.
    static constexpr int kRowFlagRole = 262;

    QCmnSetupTableStyledItemDelegate(QObject *view, bool customPaint, OvContainer *container);
    ~QCmnSetupTableStyledItemDelegate() override;

    bool applySkin();
    void setRowColors(const QColor &normal, const QColor &flagged, const QColor &selected,
                      const QColor &fourth);
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    QColor rowColor(int which) const { return m_rowColors[which]; }
    QColor textColor(int which) const { return m_textColors[which]; }
    QFont font() const { return m_font; }
    QPen separatorPen() const { return m_separatorPen; }

protected:
    // Prepares the option for the cell and gives its text rectangle, one
    // pixel in on the first visible column, which the option then covers.
    QRect textRect(QStyleOptionViewItem *option, const QModelIndex &index) const;
    // The value elided to the rectangle, moved indent pixels in from the
    // reading side, in the cell's alignment and the painter's pen.
    void drawCellText(QPainter *painter, const QStyleOptionViewItem &item, QRect text, const QString &value,
                      int indent, const QModelIndex &index) const;

    QAbstractItemView *m_view;
    bool m_customPaint;
    OvContainer *m_container;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    double m_opacity = 1.0;
    // [0] row flag false, [1] row flag true, [2] selected, [3] for derived painters.
    QColor m_rowColors[4];
    QColor m_textColors[4];
    QFont m_font;
    QPen m_separatorPen;
};
