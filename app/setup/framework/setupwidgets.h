// Skinned controls that several setup dialogs build the same way.
#pragma once

#include <QString>

class QColorEditBase;
class QLabel;
class QWidget;

namespace GUI_SKIN {
class CSkinEntry;
}
namespace UI {
class QTextColorButton;
class QColorCheckBox;
class CSkinHolder;
}

namespace setupui {

// A label in skin font fontId and text colour textColorId.
QLabel *label(const QString &text, GUI_SKIN::CSkinEntry *skin, int fontId, int textColorId, QWidget *parent);
// A plain-text label width wide in skin font fontId and the palette's text
// colour (the setup pop-up dialogs' captions and hints); skin must be set.
QLabel *paletteLabel(const QString &text, GUI_SKIN::CSkinEntry *skin, int fontId, int width, QWidget *parent);
// An edit (address or line) in the colours of text-button info infoId:
// skin font 19, text colours 20, 19 and 18, no margins, no focus frame.
void styleEdit(QColorEditBase *edit, GUI_SKIN::CSkinEntry *skin, int infoId, int width, int height);
// A flat text button in the look and size of text-button info 0, font 19.
UI::QTextColorButton *textButton(const QString &text, GUI_SKIN::CSkinEntry *skin, QWidget *parent);
// Gives button the colours and size of text-button info infoId; with
// colourFlagOnly the colours only when the info carries its colour flag.
void styleTextButton(UI::QTextColorButton *button, GUI_SKIN::CSkinEntry *skin, int infoId,
                     bool colourFlagOnly = false);
// A check box in the colours and size of text-button info 3.
UI::QColorCheckBox *checkBox(const QString &text, GUI_SKIN::CSkinEntry *skin, UI::CSkinHolder *holder,
                             int fontId, QWidget *parent);

} // namespace setupui
