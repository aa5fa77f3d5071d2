// The face and the rows of the kit's combo box, over a common base that
// adds to the pixmap-state widget a style record, the item record shown
// and text margins. Nothing here reads the skin: fonts, colours and
// pictures come from the creator. Used on the GUI thread only, like every
// widget: no field is locked.
#pragma once

#include "ivoracomboboxitem.h"
#include "pixmapwidget.h"

#include <QColor>
#include <QString>


class QFont;
class QPainter;
class QPixmap;

class QIvoraCommonWidget : public UI::PixmapWidget
{
    Q_OBJECT

public:
    QIvoraCommonWidget(const COMBO_STYLE_T &style, QIvoraComboboxItem *item);
    ~QIvoraCommonWidget() override;

    virtual void setTextFont(QFont *font);
    virtual QFont *textFont() const;
    // No repaint.
    virtual void setStateTextColor(int state, const QColor &color);
    virtual void setTextColor(const QColor &color);
    virtual QColor stateTextColor(int state) const;
    virtual QColor currentTextColor() const;
    // The item's text; empty without an item.
    virtual QString text() const;
    // The width left for text.
    virtual int textWidth() const;

    QIvoraComboboxItem *itemData() const;
    // Repaints at once.
    void setItemData(QIvoraComboboxItem *item);
    QColor itemColor() const;
    int itemLineStyle() const;

    // 0 normal, 2 pressed: the style's colour group the content is drawn in.
    int colorState() const;
    // The combo box drives these; callers repaint.
    void setColorState(int state);
    void setPressed(bool pressed);
    // Marks the chosen row (and the ticked check rows).
    void setFocused(bool focused);

protected:
    // Drawing steps shared by the face and the rows.
    // The text elided to width, from x to the right edge.
    void drawText(QPainter &painter, int x, const QString &text, int width, int alignment) const;
    void drawSwatch(QPainter &painter, bool outlined) const;
    void drawPicture(QPainter &painter, const QPixmap &picture) const;
    // The line style's stroke from the left margin over length pixels.
    void drawStroke(QPainter &painter, int length) const;
    // A colour, icon or line-style item as face and rows show it: the
    // swatch (outlined or not) or icon before the text, the stroke (or the
    // text centred) over room less cut. False for the other kinds.
    bool drawPictureItem(QPainter &painter, int room, bool outlined, int cut) const;
    QColor penColor() const;
    // The pressed flag and the colour state together, then a repaint.
    void showPressed(bool pressed);

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

    int m_colorState = COMBO_STYLE_T::Normal;
    COMBO_STYLE_T m_style;
    QIvoraComboboxItem *m_item;
    int m_left = 12;
    int m_top = 0;
    int m_right = 12;
    int m_bottom = 0;
    int m_spacing = 8;
};

// The closed box: the current item (a check item by its summary text) and
// the arrow of the colour state.
class QIvoraDropdown : public QIvoraCommonWidget
{
    Q_OBJECT

public:
    explicit QIvoraDropdown(const COMBO_STYLE_T &style);
    ~QIvoraDropdown() override;

    // The summary shown for a check item; no repaint.
    void setText(const QString &text);
    QString summaryText() const;
    // Borrowed pictures for the closed and the open list.
    void setArrowPixmaps(QPixmap *closed, QPixmap *open);
    // Less the closed arrow's width.
    int textWidth() const override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Indexed by colour state: only 0 (closed) and 2 (open) are used.
    QPixmap *m_arrows[COMBO_STYLE_T::StateCount] = {};
    QString m_summary;
};

// One row of the drop list, showing one item record by its kind.
class QIvoraDroplistItem : public QIvoraCommonWidget
{
    Q_OBJECT

public:
    QIvoraDroplistItem(const COMBO_STYLE_T &style, QIvoraComboboxItem *item);
    ~QIvoraDroplistItem() override;

    int textWidth() const override;

protected:
    // The click comes on the release, wherever the pointer is then.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
