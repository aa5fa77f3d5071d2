/*
 * Builds the kit's buttons, check and radio boxes, combo boxes, line edits, search fields,
 * separator lines and loading dialogs. For the typed widgets a number picks the look: buttons read
 * a row of a constant table, the others branch on it, and a number out of range yields null before
 * anything is created. Those factories fetch the current skin themselves and turn its ids into
 * colours, fonts and pictures through the helpers at the top. The two remaining functions make a
 * unique id string and wait while events run.
 */
#include "widgetfactory.h"

#include "ivorabutton.h"
#include "ivoracheckbox.h"
#include "ivoracombobox.h"
#include "ivoracomboboxitem.h"
#include "ivoralineedit.h"
#include "ivorasearch.h"
#include "kitstates.h"
#include "loaddingdlg.h"
#include "skinlook.h"
#include "vkscrollbar.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QIcon>
#include <QPixmap>
#include <QSharedPointer>
#include <QThread>
#include <QUuid>

namespace {

// A define colour or font of the type tables; -1 leaves it invalid.
QColor tableColor(GUI_SKIN::CSkinEntry *skin, int id)
{
    // The sign test comes first because narrowing -1 to 16 bits would turn it into the id 65535.
    return id < 0 ? QColor() : UI::defineColor(skin, quint16(id));
}

QFont *tableFont(GUI_SKIN::CSkinEntry *skin, int id)
{
    return id < 0 ? nullptr : UI::skinFont(skin, quint16(id));
}

// -1 stands for "left invalid".
struct ButtonType
{
    // Joined by OR with the caller's flags in createButton, so a caller can add bits but not clear
    // these.
    int flags;
    bool hasImage;
    bool noSelectedPicture;
    int textAlignment;        // 0: the button's own
    int margins[4];
    int textFont;
    int textColors[5];        // normal, hover, pressed, selected, disabled
    int backgroundColors[5];
    int borderColor;
};

// Indexed directly by createButton's type, so the range check there must match the nine rows and
// their order must hold. Type 7, for example, has background colours for hover (9) and pressed (2)
// only; its other three entries become invalid colours.
const ButtonType kButtonTypes[9] = {
    {0x1d, true, false, 0, {0, 0, 0, 0}, -1, {-1, -1, -1, -1, -1}, {9, 10, 2, -1, 9}, -1},
    {0x25, false, false, 132, {12, 0, 12, 0}, 33, {15, 8, 15, -1, 16}, {11, 10, 2, -1, 11}, -1},
    {0x7a5, false, false, 132, {12, 0, 12, 0}, 33, {15, 8, 15, -1, 16}, {11, 10, 2, -1, 11}, 9},
    {0x35, true, true, 129, {12, 0, 12, 0}, 37, {15, 8, 15, -1, 16}, {11, 10, 2, -1, 11}, -1},
    {0x7b5, true, true, 132, {0, 0, 0, 0}, 35, {7, 8, 15, -1, 7}, {10, 9, 2, -1, 10}, 17},
    {0x17, true, false, 0, {0, 0, 0, 0}, -1, {-1, -1, -1, -1, -1}, {10, 9, 2, 10, 10}, -1},
    {0x15, true, false, 0, {0, 0, 0, 0}, -1, {-1, -1, -1, -1, -1}, {11, 10, 2, -1, 11}, -1},
    {0x15, true, false, 0, {0, 0, 0, 0}, -1, {-1, -1, -1, -1, -1}, {-1, 9, 2, -1, -1}, -1},
    {0x11, true, false, 0, {0, 0, 0, 0}, -1, {-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}, -1},
};

// Fills the state pictures from one of three kinds of skin record. Without a skin, a usable record
// or a known kind it sets nothing on the button. Only the icon kind renders new pixmaps, held by
// shared pointers; the other two pass on the pointers stored in the record.
void setButtonPictures(QIvoraButton *button, GUI_SKIN::CSkinEntry *skin, quint32 imageId,
                       int imageKind, bool withSelected)
{
    if (!skin)
        return;
    switch (imageKind) {
    case kImageIcon: {
        const GUI_SKIN::ICONIMG *record = skin->get_icon_image(quint16(imageId));
        if (!record || !record->icon)
            return;
        const QSize size(record->width, record->height);
        auto render = [&](QIcon::Mode mode) {
            return QSharedPointer<QPixmap>::create(record->icon->pixmap(size, mode, QIcon::Off));
        };
        const QSharedPointer<QPixmap> active = render(QIcon::Active);
        button->setSharedStatePixmaps(render(QIcon::Normal), active, active,
                                      withSelected ? render(QIcon::Selected)
                                                   : QSharedPointer<QPixmap>(),
                                      render(QIcon::Disabled));
        break;
    }
    case kImagePixmap: {
        const GUI_SKIN::PIXIMG *record = skin->get_pixmap_image(imageId);
        if (!record)
            return;
        QPixmap *p = record->pixmap;
        button->setStatePixmaps(p, p, p, withSelected ? p : nullptr, p);
        break;
    }
    case kImageButton: {
        const GUI_SKIN::BUTTONIMG *record = skin->get_button_image(imageId);
        if (!record)
            return;
        button->setStatePixmaps(record->normal, record->hover, record->pressed,
                                withSelected ? record->fifth : nullptr, record->disabled);
        break;
    }
    default:
        break;
    }
}

// The check and radio boxes take a button image's normal, hover, pressed,
// fifth and disabled pictures.
template <typename Setter>
void setBoxPictures(GUI_SKIN::CSkinEntry *skin, quint32 id, Setter setter)
{
    // A missing skin or record still calls setter, with five nulls, whereas setButtonPictures
    // makes no call on its button in that case.
    const GUI_SKIN::BUTTONIMG *record = skin ? skin->get_button_image(id) : nullptr;
    if (record)
        setter(record->normal, record->hover, record->pressed, record->fifth, record->disabled);
    else
        setter(nullptr, nullptr, nullptr, nullptr, nullptr);
}

void setBoxLabel(QIvoraToggleBox *box, GUI_SKIN::CSkinEntry *skin, const QString &text,
                 const QColor &normal, const QColor &disabled)
{
    QFont *f = tableFont(skin, GUI_SKIN::kFontSetupCell);
    box->setTextFonts(f, f, f, f, f);
    box->setTextColors(normal, normal, normal, normal, disabled);
    box->setText(text);
    box->setTextMargins(QMargins(8, 0, 0, 0));
}

// Type 0 is a bare box, type 1 adds the label and the 0x1 flag, and type 2 takes another checked
// picture and is given no unchecked one. text and labelColor count for type 1 only.
QIvoraCheckBox *makeCheckBox(int type, const QString &text, const QColor &labelColor,
                             QWidget *parent)
{
    if (type < 0 || type > 2)
        return nullptr;
    GUI_SKIN::CSkinEntry *skin = UI::currentSkin();
    auto *box = new QIvoraCheckBox(parent, type == 1 ? 0x1 : 0);
    const quint32 checked = type == 2 ? GUI_SKIN::kButtonCheckOnAlt : GUI_SKIN::kButtonCheckOn;
    setBoxPictures(skin, checked, [box](QPixmap *n, QPixmap *h, QPixmap *p, QPixmap *s,
                                        QPixmap *d) { box->setCheckedPixmaps(n, h, p, s, d); });
    if (type != 2)
        setBoxPictures(skin, GUI_SKIN::kButtonCheckOff,
                       [box](QPixmap *n, QPixmap *h, QPixmap *p, QPixmap *s, QPixmap *d) {
                           box->setUncheckedPixmaps(n, h, p, s, d);
                       });
    if (type == 1)
        setBoxLabel(box, skin, text, labelColor, labelColor);
    return box;
}

// Taking the array by reference keeps its length in the type, so the loop covers StateCount
// entries. Callers fill first and then overwrite single states; the other order would lose the
// exceptions.
void setAllStates(QColor (&colors)[COMBO_STYLE_T::StateCount], const QColor &color)
{
    for (QColor &c : colors)
        c = color;
}

QPixmap *normalPicture(GUI_SKIN::CSkinEntry *skin, quint32 id)
{
    const GUI_SKIN::BUTTONIMG *record = skin ? skin->get_button_image(id) : nullptr;
    return record ? record->normal : nullptr;
}

// The line is created without a parent, so the caller owns it until one takes it. The shape
// decides which dimension is fixed at 1, leaving the other free to stretch.
QFrame *makeLine(const QColor &color, int lineWidth, QFrame::Shape shape)
{
    auto *line = new QFrame;
    UI::setRoleBrush(line, {QPalette::WindowText, QPalette::Window}, QBrush(color));
    line->setWindowFlags(line->windowFlags() | Qt::FramelessWindowHint);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(lineWidth);
    if (shape == QFrame::HLine)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    return line;
}

} // namespace

// The table row gives the look, and what it cannot express is set by type below. The image
// arguments count for types other than 1 and 2, text for types 1 to 4 only. With type 3, flags of
// 0x2 become 0x2 | 0x35 = 0x37.
QIvoraButton *createButton(int type, int width, int height, QString text, quint32 imageId,
                           int imageKind, QWidget *parent, int flags)
{
    if (type < 0 || type > 8)
        return nullptr;
    const ButtonType &t = kButtonTypes[type];
    GUI_SKIN::CSkinEntry *skin = UI::currentSkin();
    auto *button = new QIvoraButton(parent, flags | t.flags);

    if (t.hasImage) {
        button->setImageDrawMode(1);
        button->setImageAlignment(132);
    }
    if (t.textAlignment)
        button->setTextAlignment(t.textAlignment);
    button->setMargins(QMargins(t.margins[0], t.margins[1], t.margins[2], t.margins[3]));
    // Types 3 and 4 are the ones that have both a text and a picture, so they need an order: text
    // first for 3, picture first for 4.
    if (type == 3) {
        button->setItemOrder({QIvoraButton::ItemText, QIvoraButton::ItemImage,
                              QIvoraButton::ItemMovie});
        button->setTextWidthMode(1);
        button->setSpacing(8);
    } else if (type == 4) {
        button->setItemOrder({QIvoraButton::ItemImage, QIvoraButton::ItemText,
                              QIvoraButton::ItemMovie});
        button->setTextWidthMode(2);
        button->setSpacing(0);
        button->setSpareWidthMode(2);
        button->setSpareWidthRatio(1.0, 1.0);
    }
    if (t.textFont >= 0)
        button->setTextFont(tableFont(skin, t.textFont));
    // The first entry speaks for the whole row: when it is -1, no text colours are set.
    if (t.textColors[0] >= 0)
        button->setTextColors(tableColor(skin, t.textColors[0]), tableColor(skin, t.textColors[1]),
                              tableColor(skin, t.textColors[2]), tableColor(skin, t.textColors[3]),
                              tableColor(skin, t.textColors[4]));
    const int *bg = t.backgroundColors;
    button->setBackgroundColors(tableColor(skin, bg[0]), tableColor(skin, bg[1]),
                                tableColor(skin, bg[2]), tableColor(skin, bg[3]),
                                tableColor(skin, bg[4]));
    // Type 0 has no selected background colour in the table; the record's fifth picture fills that
    // state, or null without a skin or record.
    if (type == 0) {
        const GUI_SKIN::BUTTONIMG *record = skin ? skin->get_button_image(GUI_SKIN::kButtonTextButtonFace) : nullptr;
        button->setBackgroundPixmaps(nullptr, nullptr, nullptr, record ? record->fifth : nullptr,
                                     nullptr);
    }

    if (t.hasImage)
        setButtonPictures(button, skin, imageId, imageKind, !t.noSelectedPicture);

    if (t.borderColor >= 0) {
        const QColor c = tableColor(skin, t.borderColor);
        button->setBorderColors(c, c, c, c, c);
        button->setBorderWidth(1);
    }
    // Both must be given: a width of -1 also drops a valid height, and no fixed size is set.
    if (width >= 0 && height >= 0)
        button->setFixedSize(width, height);
    if (type >= 1 && type <= 4)
        button->setText(text);
    return button;
}

QIvoraCheckBox *createCheckBox(int type, const QString &text, quint16 colorId, QWidget *parent)
{
    return makeCheckBox(type, text, tableColor(UI::currentSkin(), colorId), parent);
}

QIvoraCheckBox *createCheckBoxWithColor(int type, const QString &text, const QColor &color,
                                        QWidget *parent)
{
    return makeCheckBox(type, text, color, parent);
}

QIvoraRadioBox *createRadioBox(int type, const QString &text, QWidget *parent)
{
    if (type < 0 || type > 1)
        return nullptr;
    GUI_SKIN::CSkinEntry *skin = UI::currentSkin();
    auto *box = new QIvoraRadioBox(parent, type == 1 ? 0x1 : 0);
    setBoxPictures(skin, GUI_SKIN::kButtonRadioOn, [box](QPixmap *n, QPixmap *h, QPixmap *p, QPixmap *s, QPixmap *d) {
        box->setCheckedPixmaps(n, h, p, s, d);
    });
    setBoxPictures(skin, GUI_SKIN::kButtonRadioOff, [box](QPixmap *n, QPixmap *h, QPixmap *p, QPixmap *s, QPixmap *d) {
        box->setUncheckedPixmaps(n, h, p, s, d);
    });
    if (type == 1)
        setBoxLabel(box, skin, text, tableColor(skin, GUI_SKIN::kColorBright),
                    tableColor(skin, GUI_SKIN::kColorBrightVeil));
    return box;
}

// type chooses the colours of the closed face, and subtype only the background of the selected
// entry in the list. Two style records are filled and go to the constructor together.
QIvoraCombobox *createComboBox(int type, int subtype, QWidget *parent)
{
    if (type < 0 || type > 6 || subtype < 0 || subtype > 4)
        return nullptr;
    GUI_SKIN::CSkinEntry *skin = UI::currentSkin();
    using S = COMBO_STYLE_T;

    S face;
    // Types 0, 2 and 4 keep these defaults. Type 3 leaves the switch with border 17 and background
    // 9, type 5 with 9 for both.
    int border = 11;
    int background = 11;
    switch (type) {
    case 1:
        border = 17;
        background = 10;
        break;
    case 3:
    case 6:
        border = 17;
        background = 9;
        break;
    case 5:
        border = 9;
        background = 9;
        break;
    default:
        break;
    }
    setAllStates(face.textColors, tableColor(skin, GUI_SKIN::kColorBright));
    setAllStates(face.borderColors, tableColor(skin, border));
    setAllStates(face.backgroundColors, tableColor(skin, background));
    face.backgroundColors[S::Pressed] = tableColor(skin, GUI_SKIN::kColorSelection);
    face.textColors[S::Disabled] = tableColor(skin, GUI_SKIN::kColorBrightVeil);
    face.font = tableFont(skin, GUI_SKIN::kFontSetupCell);
    face.alignment = 129;

    S list;
    setAllStates(list.textColors, tableColor(skin, GUI_SKIN::kColorBright));
    setAllStates(list.borderColors, tableColor(skin, GUI_SKIN::kColorRaised));
    setAllStates(list.backgroundColors, tableColor(skin, GUI_SKIN::kColorRaised));
    list.backgroundColors[S::Pressed] = tableColor(skin, GUI_SKIN::kColorSelection);
    list.borderColors[S::Hovered] = tableColor(skin, GUI_SKIN::kColorAccent);
    // For subtypes 1 and 4 the selected entry keeps the raised background set above.
    if (subtype == 0 || subtype == 2 || subtype == 3)
        list.backgroundColors[S::Selected] = tableColor(skin, GUI_SKIN::kColorAccent);
    list.textColors[S::Disabled] = tableColor(skin, GUI_SKIN::kColorBrightVeil);
    list.font = tableFont(skin, GUI_SKIN::kFontSetupCell);
    list.alignment = 129;

    auto *combo = new QIvoraCombobox(face, list, parent);
    auto *bar = new UI::QVkScrollBar(Qt::Vertical, combo);
    auto *style = new UI::QVkScrollBarStyle;
    // The bar does not own its style; this one lives as long as the bar.
    style->setParent(bar);
    style->setExtent(skin ? skin->get_coordinate_size(GUI_SKIN::kSizeScrollBarExtent) : 0);
    bar->setStyle(style);
    UI::dressScrollBar(bar, skin, 0);
    combo->setVerticalScrollBar(bar);
    combo->setArrowPixmaps(normalPicture(skin, GUI_SKIN::kButtonDropArrow),
                           normalPicture(skin, GUI_SKIN::kButtonDropArrowOpen));
    return combo;
}

// Types 0, 1 and 4 are framed: flags 0x7b, side margins of 12, background colours and a border.
// Types 2 and 3 stay bare and differ only in font, 31 against 37. text becomes the placeholder,
// not the content.
QIvoraLineEdit *createLineEdit(int type, const QString &text, QWidget *parent, int attributes)
{
    if (type < 0 || type > 4)
        return nullptr;
    GUI_SKIN::CSkinEntry *skin = UI::currentSkin();
    const bool framed = type == 0 || type == 1 || type == 4;
    const int own = framed ? 0x7b : 0x1;
    const int margin = framed ? 12 : 0;

    auto *edit = new QIvoraLineEdit(parent, attributes | own);
    edit->setTextAlignment(Qt::Alignment(129));
    edit->setTextMargins(margin, 0, margin, 0);
    edit->setCursorWidth(1);
    edit->setPlaceholderText(text);
    edit->setTextFont(tableFont(skin, type == 2 ? 31 : 37));
    edit->setTextColors(tableColor(skin, GUI_SKIN::kColorBright), tableColor(skin, GUI_SKIN::kColorText),
                        tableColor(skin, GUI_SKIN::kColorTextDim), tableColor(skin, GUI_SKIN::kColorBright),
                        tableColor(skin, GUI_SKIN::kColorBrightVeil));
    edit->setHighlightColor(tableColor(skin, GUI_SKIN::kColorAccentVeil));
    edit->setHighlightedTextColor(tableColor(skin, GUI_SKIN::kColorBright));
    if (framed) {
        // As normal then hovered background, type 0 gives 11 and 9, type 1 gives 9 and 10, type 4
        // gives 11 and 10.
        const int normal = type == 1 ? 9 : 11;
        const int hovered = type == 0 ? 9 : 10;
        const QColor n = tableColor(skin, normal);
        edit->setBackgroundColors(n, tableColor(skin, hovered), n, n, n);
        edit->setBorderColors(QColor(), QColor(), QColor(), tableColor(skin, GUI_SKIN::kColorAccent), QColor());
        edit->setBorderWidth(1);
    }
    return edit;
}

QIvoraSearch *createSearchWidget(int type, const QString &text, QWidget *parent)
{
    if (type < 0 || type > 1)
        return nullptr;
    GUI_SKIN::CSkinEntry *skin = UI::currentSkin();
    // Both line edit types used here are unframed, so the background and border come from the
    // search widget alone. The types passed to the two factories are in range, so neither returns
    // null.
    QIvoraLineEdit *edit = createLineEdit(type == 0 ? 2 : 3, text, parent, 0);
    QIvoraButton *button = createButton(8, 22, 22, QString(), 21, kImageButton, parent, 0);
    button->setToolTip(QCoreApplication::translate("QIvoraSearch", "Search"), 3000);
    auto *search = new QIvoraSearch(edit, button, parent);
    const QColor base = tableColor(skin, type == 0 ? 10 : 11);
    const QColor hover = tableColor(skin, type == 0 ? 9 : 10);
    // State-code order: normal, pressed, hover, disabled, selected.
    search->setBackgroundColors(base, base, hover, base, base);
    // Selected comes last in this widget's order, so the accent is the fifth argument here, while
    // createLineEdit passes it fourth.
    search->setBorderColors(QColor(), QColor(), QColor(), QColor(), tableColor(skin, GUI_SKIN::kColorAccent));
    search->setBorderWidth(1);
    return search;
}

QFrame *createHLine(const QColor &color, int lineWidth)
{
    return makeLine(color, lineWidth, QFrame::HLine);
}

QFrame *createVLine(const QColor &color, int lineWidth)
{
    return makeLine(color, lineWidth, QFrame::VLine);
}

QLoaddingDlg *createLoadingDialog(const QString &text, QWidget *parent)
{
    auto *dialog = new QLoaddingDlg(text, parent, UI::currentSkin());
    dialog->setCloseButtonHidden(true);
    dialog->setModal(true);
    // The caller deletes it; a close while its caller pumps events only hides it.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    return dialog;
}

// Qt's default form includes the braces, which makes 38 characters: 32 hex digits, four hyphens
// and two braces.
QString createUuidString() { return QUuid::createUuid().toString(); }

// Events are delivered inside this call, so slots and timers may change or delete objects the
// caller holds. Only whole steps count: 25 gives two, about 20 ms, and a value under 10 returns
// without handling events.
void waitWithEvents(qint64 ms)
{
    // Steps of 10 ms on one clock: the time the events take and a late
    // wake-up come out of the next sleep, so the wait lasts what it was
    // asked for and not a step's overrun more each time.
    const qint64 steps = ms / 10;
    QElapsedTimer clock;
    clock.start();
    for (qint64 i = 1; i <= steps; ++i) {
        // Microseconds until step i is due, counted from the start. At i = 2 with 13 ms gone,
        // 20000 - 13000 leaves 7000; with 24 ms gone the result is -4000, and the step handles
        // events without sleeping.
        const qint64 left = i * 10000 - clock.nsecsElapsed() / 1000;
        // usleep takes an unsigned value, so a negative rest would turn into an enormous sleep.
        if (left > 0)
            QThread::usleep(static_cast<unsigned long>(left));
        QCoreApplication::processEvents();
    }
}
