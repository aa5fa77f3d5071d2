// The row painter of the setup trees: as the table painter, but the row
// flag sits in role 306, column 0 is filled from the viewport's left edge so
// the indentation takes the row's colour, and the separator is optional.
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

class QCmnSetupTreeStyledItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kRowFlagRole = 306;

    QCmnSetupTreeStyledItemDelegate(QObject *view, bool customPaint, OvContainer *container,
                                    bool drawLines);
    ~QCmnSetupTreeStyledItemDelegate() override;

    bool applySkin();
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    QColor rowColor(int which) const { return m_rowColors[which]; }
    QColor textColor(int which) const { return m_textColors[which]; }
    QFont font() const { return m_font; }

protected:
    QAbstractItemView *m_view;
    bool m_customPaint;
    OvContainer *m_container;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    double m_opacity = 1.0;
    // [0] row flag false, [1] row flag true, [2] selected.
    QColor m_rowColors[3];
    QColor m_textColors[3];
    QFont m_font;
    QPen m_separatorPen;
    bool m_drawLines;
};
