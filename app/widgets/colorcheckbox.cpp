/*
 * Dresses a check box in the skin's pictures and offers two ways to draw it. The constructor
 * installs a flat style when the skin has both check pictures, and paintEvent() draws through
 * whatever style the box then has. drawButton() bypasses the style and fills a flat button from
 * the stored colours. Both use the opacity held in m_box.
 */
#include "colorcheckbox.h"

#include "flatstyle.h"
#include "kitstates.h"
#include "skinholder.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace UI {

QColorCheckBox::QColorCheckBox(QWidget *parent, CSkinHolder *holder)
    : KitLeftClick(parent),
      m_holder(holder),
      m_skin(holder ? holder->skin() : nullptr),
      m_buttonPalette(QApplication::palette())
{
    setText(QString());
    QPalette pal = palette();
    pal.setBrush(QPalette::All, backgroundRole(), QBrush(Qt::NoBrush));
    pal.setBrush(QPalette::All, QPalette::Text, QBrush(Qt::white));
    setPalette(pal);
    if (!m_skin)
        return;
    GUI_SKIN::BUTTONIMG *off = m_skin->get_button_image(GUI_SKIN::kButtonCheckOff);
    GUI_SKIN::BUTTONIMG *on = m_skin->get_button_image(GUI_SKIN::kButtonCheckOn);
    if (!off || !on)
        return;
    auto *flat = new QFlatStyle(QFlatStyle::baseFor(style()));
    // setStyle() takes no ownership, so the box, as parent, deletes the style with itself.
    flat->setParent(this);
    flat->setIndicatorPixmaps(off->normal, off->pressed, on->normal, on->pressed);
    setStyle(flat);
}

QColorCheckBox::~QColorCheckBox() = default;

void QColorCheckBox::setColors(const QColor &c0, const QColor &c1, const QColor &c2,
                               const QColor &c3, const QColor &c4)
{
    storeFive(m_backgroundColors, c0, c1, c2, c3, c4);
    // The palette gets the normal colour for the style to use; the other states are read in
    // drawButton().
    setRoleBrush(this, {QPalette::Window, QPalette::Base}, QBrush(c0));
}

void QColorCheckBox::setTextColors(const QColor &c0, const QColor &c1, const QColor &c2,
                                   const QColor &c3, const QColor &c4)
{
    storeFive(m_textColors, c0, c1, c2, c3, c4);
    setRoleBrush(this, {QPalette::Text, QPalette::WindowText}, QBrush(c0));
}

void QColorCheckBox::setButtonTextColor(const QColor &color)
{
    m_buttonTextColor = color;
    m_buttonPalette.setBrush(QPalette::All, QPalette::ButtonText, QBrush(color));
    // This replaces the whole palette, so call setColors() and setTextColors() after it if their
    // brushes are to last.
    setPalette(m_buttonPalette);
}




void QColorCheckBox::drawButton(QPainter *painter)
{
    if (!painter)
        return;
    m_paintRect = rect();
    painter->setOpacity(m_box.opacity());
    // The colours' order: normal, pressed, hover, disabled.
    int state = 0;
    // Disabled wins over pressed, and pressed over hover: a box held down under the pointer gives
    // 1, not 2.
    if (!isEnabled())
        state = 3;
    else if (isDown())
        state = 1;
    else if (isHovered())
        state = 2;
    painter->fillRect(m_paintRect, m_backgroundColors[state]);
    painter->setPen(m_textColors[state]);
    painter->drawText(m_paintRect, Qt::AlignHCenter | Qt::AlignVCenter, text());
}

void QColorCheckBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.setOpacity(m_box.opacity());
    style()->drawControl(QStyle::CE_CheckBox, &option, &painter, this);
}

} // namespace UI
