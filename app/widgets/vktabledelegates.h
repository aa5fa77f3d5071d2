// The cell painters of the kit's tables: an icon at the left with an
// optional small text over it, then the display text elided to the cell.
// QVkTableViewStyledItemDelegate serves the event lists and the layout list
// and edits a cell once; QDockEventViewStyledItemDelegate serves the map's
// event dock and edits nothing. QProgressItem draws the progress cell of the
// export and search tables.
//
// Item data roles read: 258 a small text over the icon, 259 its font, 260
// pixels kept free at the cell's right end.
#pragma once

#include <QColor>
#include <QFont>
#include <QMetaType>
#include <QStyledItemDelegate>

class QAbstractItemView;
class QPixmap;

namespace GUI_SKIN {
class CSkinEntry;
}

namespace UI {

// What both row painters share: the kit's cells in the look of the list
// (or of the dock's event list), rows of a fixed height.
class QVkRowDelegateBase : public QStyledItemDelegate
{
public:
    ~QVkRowDelegateBase() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    QVkRowDelegateBase(QObject *view, bool dockRows, int rowHeight);

    QAbstractItemView *m_view;
    int m_rowHeight;

private:
    bool m_dockRows;
};

class QVkTableViewStyledItemDelegate : public QVkRowDelegateBase
{
public:
    static constexpr int kRowHeight = 23;

    // view: a QVkTableView, also the parent. The int is kept, not used.
    QVkTableViewStyledItemDelegate(QObject *view, int unused);
    ~QVkTableViewStyledItemDelegate() override;

    // A line edit gets a dark grey background.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    // Over the kit's proxy and model the edited cell then becomes read-only.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;

private:
    int m_unused;
};

class QDockEventViewStyledItemDelegate : public QVkRowDelegateBase
{
public:
    explicit QDockEventViewStyledItemDelegate(QObject *view);
    ~QDockEventViewStyledItemDelegate() override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
};

// Carried in a cell as a QVariant of "QProgressItem*".
class QProgressItem
{
public:
    static constexpr int kStateCompleted = 2;

    explicit QProgressItem(GUI_SKIN::CSkinEntry *skin);

    // percent is clamped to 0..100; any state but 2 counts as failed at 100.
    void setProgress(int percent, int state);
    int percent() const { return m_percent; }
    int state() const { return m_state; }
    void drawProgressCell(QPainter *painter, const QStyleOptionViewItem &option) const;

    static void registerMetaType();

private:
    QPixmap *m_completedImage = nullptr;
    QPixmap *m_failedImage = nullptr;
    GUI_SKIN::CSkinEntry *m_skin;
    QColor m_completedTextColor;
    QColor m_failedTextColor;
    QColor m_barBackgroundColor;
    QColor m_barFillColor;
    QFont m_font;
    int m_percent = 0;
    int m_state = 0;
};

} // namespace UI

Q_DECLARE_METATYPE(UI::QProgressItem *)
