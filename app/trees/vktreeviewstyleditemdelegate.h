// The item delegate of every side-panel tree: a fixed left-to-right row of
// branch pixmap, check box, icon, an optional channel badge ("01", "SUB")
// and text; rows that carry an animation show it in a label instead; the
// in-place editor is a dark line edit, and opening it locks its item.
#pragma once

#include <QStyledItemDelegate>

class QPixmap;
class QTreeView;
namespace GUI_SKIN {
class CSkinEntry;
}

namespace UI {

class QVkTreeViewStyledItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // parent: the tree view whose rows it paints. Reads skin pixmap 72
    // (the badge) from skin; no badge without one.
    QVkTreeViewStyledItemDelegate(QObject *parent, GUI_SKIN::CSkinEntry *skin);
    ~QVkTreeViewStyledItemDelegate() override;

    // Borrowed skin pixmaps; a null one leaves its rows with the panel only.
    void setBranchPixmaps(QPixmap *collapsed, QPixmap *collapsedSelected, QPixmap *expanded,
                          QPixmap *expandedSelected);
    void setRowHeight(int height) { m_rowHeight = height; }
    void setItemSpacing(int iconGap, int textGap)
    {
        m_iconGap = iconGap;
        m_textGap = textGap;
    }
    void setBadgePixmap(QPixmap *badge) { m_badge = badge; }
    int rowHeight() const { return m_rowHeight; }

    // The badge text of a row: its channel number plus one in at least two
    // digits, "SUB" for a device's last channel, empty for none.
    static QString badgeText(const QModelIndex &index);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;

private:
    void paintAnimated(const QStyleOptionViewItem &option, const QModelIndex &index,
                       QObject *animation) const;
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                  const QModelIndex &index) const;

    QTreeView *m_view;
    QPixmap *m_collapsed = nullptr;
    QPixmap *m_collapsedSelected = nullptr;
    QPixmap *m_expanded = nullptr;
    QPixmap *m_expandedSelected = nullptr;
    QPixmap *m_badge = nullptr;
    int m_rowHeight = 22;
    int m_iconGap = 4;
    int m_textGap = 8;
    static constexpr int kCheckGap = 2;
};

} // namespace UI
