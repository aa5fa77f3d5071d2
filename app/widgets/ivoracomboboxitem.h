// The two records of the kit's combo box: the style record by value from
// which its face, list and rows take fonts and colours, and the item record
// that windows create, fill and hand to the combo box (which then owns it).
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QVariant>
#include <Qt>

class QFont;

// Colours per colour state, in this record's own order: 0 normal,
// 1 hovered, 2 pressed, 3 selected, 4 disabled.
struct COMBO_STYLE_T
{
    enum ColorState { Normal = 0, Hovered = 1, Pressed = 2, Selected = 3, Disabled = 4,
                      StateCount = 5 };

    // Owned by the skin; never copied or freed.
    QFont *font = nullptr;
    int alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QColor textColors[StateCount];
    QColor backgroundColors[StateCount];
    QColor borderColors[StateCount];
};

class QIvoraComboboxItem
{
public:
    enum Kind { Text = 0, Check = 1, Color = 2, Icon = 3, LineStyle = 4, Separator = 5 };

    explicit QIvoraComboboxItem(int kind) : kind(kind) {}

    int kind;
    QString text = QStringLiteral("TEXT");
    // Kind 3 rows show it; kind 1 rows keep room for it.
    QPixmap icon;
    // Drawn on a ticked kind 1 row; owned by the skin.
    QPixmap *checkMark = nullptr;
    // Kept beside the check mark; nothing in the kit reads it.
    quintptr secondMark = 0;
    QColor color = QColor(0, 0, 0);
    // A Qt::PenStyle; 0 shows the text instead of a stroke.
    int lineStyle = Qt::SolidLine;
    // Nothing in the kit reads it.
    bool flag = false;
    // Kind 1: ticked; other kinds: the row that the user or the program chose.
    bool checked = false;
    // The row stands for all rows.
    bool selectAll = false;
    // The caller's key for the look-ups by value.
    int value = 0;
    QVariant userData;
};
