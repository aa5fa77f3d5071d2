/*
 * Makes labels, edits, text buttons and check boxes and dresses them from the skin. Each function
 * looks up fonts, colours and sizes by id and applies what it finds, so a missing entry mostly
 * leaves the control with its default look. The functions share no state: the caller passes the
 * skin and the parent, and textButton() hands its colours and size on to styleTextButton(). The
 * colour setters take the states in different orders, so arguments can't be copied from one
 * control to another.
 */
#include "setupwidgets.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/colorcheckbox.h>
#include <widgets/colorlineedit.h>
#include <widgets/kitstates.h>
#include <widgets/textcolorbutton.h>

#include <QLabel>

namespace setupui {

namespace {

// A missing skin colour becomes an invalid QColor, so callers can pass the result on without
// testing a pointer.
QColor colorOf(const QColor *c)
{
    return c ? *c : QColor();
}

} // namespace

QLabel *label(const QString &text, GUI_SKIN::CSkinEntry *skin, int fontId, int textColorId, QWidget *parent)
{
    auto *out = new QLabel(text, parent);
    // Texts may carry what a device reported.
    out->setTextFormat(Qt::PlainText);
    if (skin) {
        if (QFont *font = skin->get_font(quint16(fontId)))
            out->setFont(*font);
        // A negative textColorId skips the lookup and keeps the label's own text colour.
        if (textColorId >= 0)
            if (const QColor *c = skin->get_skin_text_color(quint16(textColorId)))
                UI::setRoleBrush(out, QPalette::WindowText, QBrush(*c));
    }
    return out;
}

QLabel *paletteLabel(const QString &text, GUI_SKIN::CSkinEntry *skin, int fontId, int width, QWidget *parent)
{
    auto *out = new QLabel(text, parent);
    out->setTextFormat(Qt::PlainText);
    if (QFont *font = skin->get_font(quint16(fontId)))
        out->setFont(*font);
    if (const QColor *c = skin->get_define_color(GUI_SKIN::kColorText))
        UI::setRoleBrush(out, QPalette::WindowText, QBrush(*c));
    // The width is fixed and word wrap is not turned on, so a longer text does not widen the
    // label.
    out->setFixedWidth(width);
    return out;
}

void styleEdit(QColorEditBase *edit, GUI_SKIN::CSkinEntry *skin, int infoId, int width, int height)
{
    if (!edit || !skin)
        return;
    const GUI_SKIN::TEXT_BUTTON *info = skin->get_text_button_info(quint32(infoId));
    // Face and border colours are set together or not at all: the info must carry the colour flag
    // and both colour sets. Text colours, font and size below are applied either way.
    if (info && (info->flags & GUI_SKIN::SKIN_FLAG_COLOR_SET) && info->buttonColors && info->lineColors) {
        const GUI_SKIN::BUTTONCOLOR &face = *info->buttonColors;
        const GUI_SKIN::BUTTONCOLOR &line = *info->lineColors;
        edit->setBackgroundColors(face.normal, face.hover, face.pressed, face.disabled);
        edit->setBorderColors(line.normal, line.hover, line.pressed, line.disabled);
    }
    const QColor normal = colorOf(skin->get_skin_text_color(GUI_SKIN::kTextEditNormal));
    const QColor focus = colorOf(skin->get_skin_text_color(GUI_SKIN::kTextEditFocus));
    const QColor disabled = colorOf(skin->get_skin_text_color(GUI_SKIN::kTextEditDisabled));
    // The normal colour is passed twice, for the first two states; focus and disabled have their
    // own.
    edit->setTextColors(normal, normal, focus, disabled);
    if (QFont *font = skin->get_font(GUI_SKIN::kFontSmall))
        edit->setFont(*font);
    edit->setTextMargins(0, 0, 0, 0);
    edit->setContentsMargins(0, 0, 0, 0);
    edit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    edit->setFixedSize(width, height);
    edit->setAttribute(Qt::WA_MacShowFocusRect, false);
}

UI::QTextColorButton *textButton(const QString &text, GUI_SKIN::CSkinEntry *skin, QWidget *parent)
{
    auto *button = new UI::QTextColorButton(parent, 0, text);
    button->setText(text);
    // Without a skin the caller still gets a working button that carries its text, never null.
    if (!skin)
        return button;
    styleTextButton(button, skin, GUI_SKIN::kTextButtonPlain);
    if (QFont *font = skin->get_font(GUI_SKIN::kFontSmall))
        button->setFont(*font);
    return button;
}

void styleTextButton(UI::QTextColorButton *button, GUI_SKIN::CSkinEntry *skin, int infoId, bool colourFlagOnly)
{
    const GUI_SKIN::TEXT_BUTTON *info = skin ? skin->get_text_button_info(infoId) : nullptr;
    if (!info)
        return;
    // By default each colour set that is present is used, flag or no flag. With colourFlagOnly an
    // info without the flag changes only the size.
    if (!colourFlagOnly || (info->flags & GUI_SKIN::SKIN_FLAG_COLOR_SET)) {
        // The setters are crossed: face, frame, text.
        if (const GUI_SKIN::BUTTONCOLOR *c = info->buttonColors)
            button->setTextColors(c->normal, c->hover, c->pressed, c->fifth, c->disabled);
        if (const GUI_SKIN::BUTTONCOLOR *c = info->lineColors)
            button->setBackgroundColors(c->normal, c->hover, c->pressed, c->fifth, c->disabled);
        if (const GUI_SKIN::BUTTONCOLOR *c = info->textColors)
            button->setFrameColors(c->normal, c->hover, c->pressed, c->fifth, c->disabled);
    }
    // Both sides must be positive: a width of 134 with a height of 0 sets neither, and the button
    // keeps its size.
    if (info->width > 0 && info->height > 0) {
        button->setButtonSize(info->width, info->height);
        button->setFixedSize(info->width, info->height);
    }
}

UI::QColorCheckBox *checkBox(const QString &text, GUI_SKIN::CSkinEntry *skin, UI::CSkinHolder *holder,
                             int fontId, QWidget *parent)
{
    auto *box = new UI::QColorCheckBox(parent, holder);
    box->setText(text);
    if (!skin)
        return box;
    if (QFont *font = skin->get_font(quint16(fontId)))
        box->setFont(*font);
    if (const GUI_SKIN::TEXT_BUTTON *info = skin->get_text_button_info(GUI_SKIN::kTextButtonCheck)) {
        // The colours need the flag and both sets, while the size below is taken even when they
        // are missing. These setters take pressed before hover and disabled before fifth, the
        // reverse of styleTextButton().
        if ((info->flags & GUI_SKIN::SKIN_FLAG_COLOR_SET) && info->buttonColors && info->textColors) {
            const GUI_SKIN::BUTTONCOLOR &face = *info->buttonColors;
            const GUI_SKIN::BUTTONCOLOR &textColors = *info->textColors;
            box->setColors(face.normal, face.pressed, face.hover, face.disabled, face.fifth);
            box->setTextColors(textColors.normal, textColors.pressed, textColors.hover, textColors.disabled,
                               textColors.fifth);
        }
        if (info->width > 0 && info->height > 0)
            box->setButtonSize(info->width, info->height);
    }
    return box;
}

} // namespace setupui
