// The value column 0 of the device status tree carries: a status icon from
// a table of two rows of five skin icons (row 0 cameras and channels, row 1
// recorders; index 0 off, 1 connected, 2 and 3 the two half states, 4
// recording) followed by a label.
#pragma once

#include <QMetaType>
#include <QString>

class QFont;
class QIcon;
class QPainter;
class QRect;
class QStyleOptionViewItem;
namespace GUI_SKIN {
class CSkinEntry;
}
namespace UI {
class CSkinHolder;
}

class QTreeStatusImageItem
{
public:
    static constexpr int kIconsPerRow = 5;
    static constexpr int kIconCount = 2 * kIconsPerRow;

    QTreeStatusImageItem() = default;
    // Borrows the ten icons from the context's skin, only when all exist.
    QTreeStatusImageItem(UI::CSkinHolder *context, const QString &text, bool iconRow);

    // Icon (iconRow, index) at the rectangle's left, vertically centred,
    // then the text elided to the rest of the rectangle.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect,
               const QFont &font, int index, int alignment) const;

    QString text() const { return m_text; }
    bool iconRow() const { return m_iconRow; }
    bool hasIcons() const { return m_icons[0] != nullptr; }
    int iconWidth() const { return m_iconWidth; }
    int iconHeight() const { return m_iconHeight; }
    // The skin icon id and the mode entry (row, index) draws with.
    static int iconId(bool row, int index);
    static bool isDisabledMode(int index);

private:
    QIcon *m_icons[kIconCount] = {};
    UI::CSkinHolder *m_context = nullptr;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    QString m_text;
    int m_iconWidth = -1;
    int m_iconHeight = -1;
    bool m_iconRow = false;
};

Q_DECLARE_METATYPE(QTreeStatusImageItem)
