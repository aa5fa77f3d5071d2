// A plain-Qt combo box whose colours the owning window sets, drawn through
// the flat style with the skin's arrow and scroll-bar pictures, with an
// optional add-more button and a popup of seven box heights laid over the
// box for longer lists. ComboBoxDelegate paints its 34-pixel list rows.
#pragma once

#include <QColor>
#include <QComboBox>
#include <QItemDelegate>
#include <QPen>
#include <QRect>

#include "kitbox.h"
#include "kitleftclick.h"

class QStandardItem;

namespace GUI_SKIN {
class CSkinEntry;
}

namespace UI {

class CSkinHolder;
class ComboBoxDelegate;
class QVkScrollBar;

class QColorComboBox : public UI::KitLeftClick<QComboBox>
{
    Q_OBJECT

public:
    // holder: borrowed, stored only; the skin is the kit's current one.
    QColorComboBox(QWidget *parent, CSkinHolder *holder);
    ~QColorComboBox() override;

    // Window, Base and Button get c0, Light c1, Dark c4, Highlight c3; the
    // delegate's background c5; c2 is stored only.
    void setColors(const QColor &c0, const QColor &c1, const QColor &c2, const QColor &c3,
                   const QColor &c4, const QColor &c5);
    // Text colours: c0 active, c4 inactive and disabled; highlighted text c3
    // active, c4 otherwise. Also the delegate's.
    void setListColors(const QColor &c0, const QColor &c1, const QColor &c2, const QColor &c3,
                       const QColor &c4);
    void setBorderVisible(bool visible) { m_borderVisible = visible; }
    void setSelected(bool selected) { m_selected = selected; }
    void setAddMoreButtonVisible(bool visible) { m_addMoreButton = visible; }
    bool addMoreButtonVisible() const { return m_addMoreButton; }
    void setButtonSize(int width, int height) { m_box.resize(this, width, height); }
    QSize buttonSize() const { return m_box.size(); }
    void setOpacity(double opacity) { m_box.setOpacity(this, opacity, false); }
    // Also the window opacity.
    void applyOpacity(double opacity) { m_box.setOpacity(this, opacity, true); }
    // The skin's scroll-bar pictures (button images 35, 31, 32, 36).
    void initScrollBar();

    ComboBoxDelegate *delegate() const { return m_delegate; }
    QVkScrollBar *scrollBar() const { return m_scrollBar; }
    // Where the last paint put the add-more button; null before it.
    QRect addMoreRect() const { return m_addMoreRect; }
    // The table cell the box edits, as its creator stores it; not owned.
    void setOwnerItem(QStandardItem *item) { m_ownerItem = item; }
    QStandardItem *ownerItem() const { return m_ownerItem; }

    void showPopup() override;

signals:
    void signalClickedAddMoreBtn(UI::QColorComboBox *box);
    void signalComboClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_boxColors[5];
    QColor m_listColors[5];
    KitBox m_box;
    QPen m_borderPen;
    bool m_borderVisible = true;
    QVkScrollBar *m_scrollBar;
    CSkinHolder *m_holder;
    GUI_SKIN::CSkinEntry *m_skin;
    ComboBoxDelegate *m_delegate = nullptr;
    bool m_selected = false;
    bool m_addMoreButton = false;
    QRect m_addMoreRect;
    QStandardItem *m_ownerItem = nullptr;
};

class ComboBoxDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    // combo becomes the parent; style is borrowed.
    ComboBoxDelegate(QComboBox *combo, QStyle *style);
    ~ComboBoxDelegate() override;

    // c0 normal text, c3 highlighted text, c4 inactive and disabled text;
    // c1 and c2 are stored only.
    void setColors(const QColor &c0, const QColor &c1, const QColor &c2, const QColor &c3,
                   const QColor &c4);
    void setBackgroundColor(const QColor &color) { m_backgroundColor = color; }
    QColor backgroundColor() const { return m_backgroundColor; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    // Every row 34 high.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QComboBox *m_combo;
    QColor m_colors[5];
    QStyle *m_style;
    QColor m_backgroundColor;
};

} // namespace UI
