// What the row painters of the setup tables and trees share: the skin's
// row, selection and text colours, a cell font and the separator pen, and
// the painting of a row's fill with its separator, then, unless a derived
// painter takes the contents over, the cell's icon and elided text.
#pragma once

#include <skin/skinids.h>

#include <QColor>
#include <QFont>
#include <QPen>
#include <QStyledItemDelegate>

class OvContainer;
class QAbstractItemView;

namespace GUI_SKIN {
class CSkinEntry;
}

class QSetupRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    ~QSetupRowDelegate() override;

    QColor rowColor(int which) const { return m_rowColors[which]; }
    QColor textColor(int which) const { return m_textColors[which]; }
    QFont font() const { return m_font; }
    QPen separatorPen() const { return m_separatorPen; }

protected:
    QSetupRowDelegate(QObject *view, bool customPaint, OvContainer *container);

    // The colours, the skin font fontId and the separator pen; false without
    // a skin or its grid line.
    bool loadSkin(GUI_SKIN::FontId fontId);
    // The view's style, the application's without a view.
    QStyle *viewStyle() const;
    // The style of the option's widget, the application's without one.
    static QStyle *optionStyle(const QStyleOptionViewItem &option);
    // The colour of a cell's own text: [3] disabled, [2] selected, [0] otherwise.
    QColor cellTextColor(bool selected, bool enabled = true) const
    {
        return !enabled ? m_textColors[3] : selected ? m_textColors[2] : m_textColors[0];
    }
    // Saves the painter and sets the cell font and text colour for the text a
    // painter draws itself; the caller restores.
    void beginCellText(QPainter *painter, bool selected, bool enabled = true) const;
    // The option of the cell, without the focus frame.
    QStyleOptionViewItem cellOption(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // Fills area with the selection colour or the colour of the row flag at
    // flagRole, with the separator along its bottom when asked for; then the
    // contents unless the painter is a custom one.
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QStyleOptionViewItem &item,
                  const QModelIndex &index, const QRect &area, int flagRole, bool separator) const;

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
