// Painting of the device status tree's cells. The base delegate fills a
// cell's background (the selected, alternate or normal colour) and draws
// its grid line; the device delegate paints the status icon and label of
// column 0 and the texts of the other columns, keeps rows 33 pixels high
// and opens or closes a row on a single click.
#pragma once

#include <QColor>
#include <QFont>
#include <QMap>
#include <QPen>
#include <QStyledItemDelegate>

class QAbstractItemView;
class QTreeView;
namespace GUI_SKIN {
class CSkinEntry;
}
namespace UI {
class CSkinHolder;
}

class QCustomTreeStyledItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    QCustomTreeStyledItemDelegate(QAbstractItemView *view, UI::CSkinHolder *context);
    ~QCustomTreeStyledItemDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    void setBackgroundColors(const QColor &normal, const QColor &alternate, const QColor &selected);
    void setTextColors(const QFont &font, const QColor &normal, const QColor &alternate,
                       const QColor &selected);
    QColor normalBackground() const { return m_background; }
    QColor alternateBackground() const { return m_alternateBackground; }
    QColor selectedBackground() const { return m_selectedBackground; }

protected:
    QAbstractItemView *m_view;
    UI::CSkinHolder *m_context;
    GUI_SKIN::CSkinEntry *m_skin;
    double m_opacity = 1.0;
    QColor m_background;
    QColor m_alternateBackground;
    QColor m_selectedBackground;
    QColor m_textColor;
    QColor m_alternateTextColor;  // kept; no cell uses it
    QColor m_selectedTextColor;
    QFont m_font;
    QPen m_gridPen;
};

class QDeviceTreeItemDelegate : public QCustomTreeStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 33;
    static constexpr quint8 kStatusColumn = 0;

    QDeviceTreeItemDelegate(QTreeView *treeView, UI::CSkinHolder *context);
    ~QDeviceTreeItemDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The part of a cell a press or a double click is taken in.
    QRect hotRect(const QStyleOptionViewItem &option) const;

signals:
    // Declared for the parent's "slotCheckClicked(int, bool)"; never emitted.
    void signalCheckClicked(int, bool);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    void toggle(const QModelIndex &index) const;

    QTreeView *m_treeView;
    QMap<quint8, quint8> m_columnKinds;
};
