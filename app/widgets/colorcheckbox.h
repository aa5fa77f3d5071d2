// A plain-Qt check box whose colours the owning window sets, drawn through
// the flat style with the skin's check pictures. A right click never
// toggles it.
#pragma once

#include <QBrush>
#include <QCheckBox>
#include <QColor>
#include <QPalette>
#include <QRect>

#include "kitbox.h"
#include "kitleftclick.h"

namespace GUI_SKIN {
class CSkinEntry;
}

namespace UI {

class CSkinHolder;

class QColorCheckBox : public UI::KitLeftClick<QCheckBox>
{
    Q_OBJECT

public:
    // holder: borrowed, may be null; its skin gives the check pictures
    // (button images 79 and 80, only both).
    QColorCheckBox(QWidget *parent, CSkinHolder *holder);
    ~QColorCheckBox() override;

    // Normal, pressed, hover, disabled, fifth; the first goes to the
    // Window and Base roles.
    void setColors(const QColor &c0, const QColor &c1, const QColor &c2, const QColor &c3,
                   const QColor &c4);
    // The same order; the first goes to the Text and WindowText roles.
    void setTextColors(const QColor &c0, const QColor &c1, const QColor &c2, const QColor &c3,
                       const QColor &c4);
    // Applies the box's own button palette with this ButtonText, which
    // returns the roles the other setters changed to its values.
    void setButtonTextColor(const QColor &color);
    QColor buttonTextColor() const { return m_buttonTextColor; }
    void setButtonSize(int width, int height) { m_box.resize(this, width, height); }
    QSize buttonSize() const { return m_box.size(); }
    void setOpacity(double opacity) { m_box.setOpacity(this, opacity, false); }
    // Also the window opacity.
    void applyOpacity(double opacity) { m_box.setOpacity(this, opacity, true); }
    // The box as a flat text button in its state's colours; null does nothing.
    void drawButton(QPainter *painter);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CSkinHolder *m_holder;
    GUI_SKIN::CSkinEntry *m_skin;
    QColor m_backgroundColors[5];
    QColor m_textColors[5];
    QBrush m_brush;
    QPalette m_buttonPalette;
    QColor m_buttonTextColor = Qt::red;
    QRect m_paintRect;
    KitBox m_box{16, 16};
};

} // namespace UI
