// Define colours (the palette, two colour themes), text colours and the
// colour sets of the colour buttons and text buttons.
#include "orvalitev2.h"
#include "skinpalette.h"
#include "skinrelease.h"

#include <array>

namespace GUI_SKIN {

namespace {

// Fills the define and text colour tables for a theme, and makes five-state colour sets on request
// from constant rows. A set request looks up its type in one of four range tables, then turns each
// entry into a colour, either from a literal or by copying a loaded define colour. The define
// colours therefore have to be loaded before a set that refers to them is made. Text colours are
// found by position, so id 29 is 0x19A973, and inserting an entry shifts the ids after it.
const QRgb kTextColors[] = {
    0xAABECE, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xAABECE, 0x36424D, 0xAABECE, 0xFFFFFF,  // 0-7
    0xFFFFFF, 0x6B7D90, 0xAABECE, 0xFFFFFF, 0x586C73, 0x112130, 0x476C91, 0xFFFFFF,  // 8-15
    0xAABECE, 0xFFFFFF, 0x596A77, 0x596A77, 0xFFFFFF, 0xA3B6C6, 0xA3B6C6, 0xA3A3A3,  // 16-23
    0x4F5C68, 0x5B788F, 0x596A77, 0x476C91, 0xAABECE, 0x19A973, 0xD9431F, 0xFFFFFF,  // 24-31
    0x387DB6,                                                                          // 32
};

// A colour of a set row: an opaque RGB value, or a copy of define colour n.
constexpr quint32 kDefineRef = 0x80000000u;
// Marks a define colour by the top bit: D(10) is 0x8000000A. Literals are written as 0xRRGGBB with
// no alpha byte, as an alpha of 0x80 or more would set the same bit and read as a reference.
constexpr quint32 D(quint32 n) { return kDefineRef | n; }

using ColorSet = std::array<quint32, 5>;  // normal, pressed, hover, disabled, fifth

// Types first to last share one set.
struct ColorSetRow {
    // Both ends are inclusive, so a single type has first equal to last.
    quint32 first;
    quint32 last;
    // Points at a constant set that several rows and tables may share; nothing frees it.
    const ColorSet *colors;
};

const ColorSet kButtonSet0 = {D(10), D(10), D(9), D(9), D(9)};
const ColorSet kButtonSet1 = {D(11), D(9), D(10), D(11), D(9)};
const ColorSet kButtonSet2 = {D(11), D(2), D(9), D(11), D(11)};
// Type 9 and above match no row, so getButtonColors gives them five invalid colours.
const ColorSetRow kButtonColors[] = {
    {0, 0, &kButtonSet0},
    {1, 1, &kButtonSet1},
    {2, 8, &kButtonSet2},
};

const ColorSet kTbFace0 = {D(11), D(2), D(10), D(11), D(11)};
const ColorSet kTbFaceDark = {0x0C1722, 0x0C1722, 0x0F1C29, 0x0C1722, 0x0C1722};
const ColorSet kDarkNavy = {0x0C1722, 0x112130, 0x112130, 0x112130, 0x112130};
const ColorSet kTbFace4 = {0x0C1722, 0x064172, 0x0F1C29, 0x0C1722, 0x1C2D3F};
const ColorSet kTbFlat = {0x112130, 0x112130, 0x112130, 0x112130, 0x112130};
const ColorSet kTbFace8 = {0x3888E0, 0x064172, 0x3888E0, 0x3888E0, 0x3888E0};
const ColorSet kTbFace10 = {0x081520, 0x064172, 0x081520, 0x0C1722, 0x081520};
const ColorSet kSet164 = {D(11), D(2), D(10), D(11), D(2)};
// Differs from kSet164 in hover and disabled only.
const ColorSet kTbFace165 = {D(11), D(2), D(9), D(4), D(2)};
// This table and the text and line tables below cover the same types, 0 to 14, 164 and 165. A type
// added to one needs a row in the others, or that part of the button gets invalid colours.
const ColorSetRow kTextButtonColors[] = {
    {0, 0, &kTbFace0},     {1, 2, &kTbFaceDark}, {3, 3, &kDarkNavy},      {4, 4, &kTbFace4},
    {5, 6, &kTbFaceDark},  {7, 7, &kTbFlat},     {8, 8, &kTbFace8},      {9, 9, &kTbFaceDark},
    {10, 10, &kTbFace10},  {11, 14, &kTbFlat},   {164, 164, &kSet164}, {165, 165, &kTbFace165},
};

const ColorSet kTextGrey = {0x596A77, 0xFFFFFF, 0x596A77, 0x596A77, 0x596A77};
const ColorSet kTextBlue = {0x596A77, 0x064172, 0xAABECE, 0x596A77, 0x596A77};
const ColorSet kTextBright = {0x7F7F7F, 0x078BF8, 0xFFFFFF, 0xD2D4D5, 0x078BF8};
const ColorSet kTextWhiteBlue = {0xFFFFFF, 0x078BF8, 0xFFFFFF, 0xFFFFFF, 0x078BF8};
const ColorSet kTextWhite = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
const ColorSet kText9 = {0x596A77, 0xFFFFFF, 0x596A77, 0x233442, 0xFFFFFF};
const ColorSet kText10 = {0xAABECE, 0xAABECE, 0xAABECE, 0x4F5C68, 0xAABECE};
const ColorSet kText11 = {0x9DABBC, 0x064172, 0xAABECE, 0x9DABBC, 0x9DABBC};
const ColorSet kText164 = {D(15), D(15), D(8), D(16), D(8)};
const ColorSetRow kTextColorSets[] = {
    {0, 0, &kTextGrey},   {1, 2, &kTextBlue},       {3, 3, &kTextBright}, {4, 4, &kTextGrey},
    {5, 6, &kTextBright}, {7, 7, &kTextWhiteBlue},  {8, 8, &kTextWhite},  {9, 9, &kText9},
    {10, 10, &kText10},   {11, 14, &kText11},       {164, 165, &kText164},
};

const ColorSet kLineBlack = {0x000000, 0x1C2D3F, 0x000000, 0x000000, 0x1C2D3F};
const ColorSet kLine4 = {0x051019, 0x064172, 0x112130, 0x051019, 0x051019};
const ColorSet kLine165 = {D(4), D(2), D(9), D(4), D(2)};
// Some sets are shared with the tables above: types 3, 11 to 14 and 164 draw the line in the
// face's own colours, and editing kDarkNavy changes the face of type 3 as well as the lines of 3,
// 5 and 6.
const ColorSetRow kLineColorSets[] = {
    {0, 2, &kLineBlack},  {3, 3, &kDarkNavy},       {4, 4, &kLine4},        {5, 6, &kDarkNavy},
    {7, 7, &kTextWhiteBlue}, {8, 8, &kTbFlat},   {9, 9, &kLineBlack},    {10, 10, &kLine4},
    {11, 14, &kTbFlat},   {164, 164, &kSet164}, {165, 165, &kLine165},
};

// The order has to match the entries of ColorSet, because makeColorSet uses one index for both.
QColor BUTTONCOLOR::*const kStates[5] = {&BUTTONCOLOR::normal, &BUTTONCOLOR::pressed,
                                         &BUTTONCOLOR::hover, &BUTTONCOLOR::disabled,
                                         &BUTTONCOLOR::fifth};

template <size_t N>
const ColorSet *findSet(const ColorSetRow (&rows)[N], quint32 type)
{
    // The first matching row wins; the ranges in each table do not overlap, so row order does not
    // matter.
    for (const ColorSetRow &row : rows)
        if (type >= row.first && type <= row.last)
            return row.colors;
    return nullptr;
}

} // namespace

// A theme other than the two known ones stores nothing, and the table check alone decides the
// result.
bool OrvaliteV2::load_define_color(THEME_COLOR theme)
{
    if (theme == THEME_COLOR_0 || theme == THEME_COLOR_1) {
        // The id is the row's position in kDefineColors, so moving a row there redirects both the
        // D(n) references here and the DefineColorId names.
        quint32 id = 0;
        for (const DefineColorRow &row : kDefineColors) {
            const PaletteColor &c = theme == THEME_COLOR_0 ? row.theme0 : row.theme1;
            // QColor::fromRgb ignores alpha and gives an opaque colour, so the palette's alpha is
            // set separately.
            QColor *color = new QColor(QColor::fromRgb(c.rgb));
            color->setAlpha(c.alpha);
            store(m_defineColors, id++, color);
        }
    }
    return checkTable(m_defineColors);
}

// Both themes load the same colours; theme only decides whether anything is stored.
bool OrvaliteV2::load_skin_text_color(THEME_COLOR theme)
{
    if (theme == THEME_COLOR_0 || theme == THEME_COLOR_1) {
        quint32 id = 0;
        for (QRgb rgb : kTextColors)
            store(m_textColors, id++, new QColor(QColor::fromRgb(rgb)));
    }
    return checkTable(m_textColors);
}

// The skin colour table stays empty in this skin.
bool OrvaliteV2::load_skin_color(THEME_COLOR)
{
    return true;
}

namespace {

// Five invalid colours, filled from the row of type; a define colour that
// is not loaded leaves its state invalid.
template <size_t N>
BUTTONCOLOR *makeColorSet(CSkinEntry &skin, const ColorSetRow (&rows)[N], quint32 type)
{
    auto *colors = new BUTTONCOLOR;
    // An unknown type returns the fresh record with its colours invalid, never null.
    const ColorSet *set = findSet(rows, type);
    if (!set)
        return colors;
    for (int state = 0; state < 5; ++state) {
        const quint32 value = (*set)[size_t(state)];
        if (value & kDefineRef) {
            // For button type 2, pressed holds 0x80000002; clearing the mark leaves id 2. The
            // colour is copied with its alpha, so the set keeps no pointer into the define table.
            if (const QColor *c = skin.get_define_color(quint16(value & ~kDefineRef)))
                colors->*kStates[state] = *c;
        } else {
            colors->*kStates[state] = QColor::fromRgb(value);
        }
    }
    return colors;
}

} // namespace

// The caller receives a new record on each call; getButtonImages keeps it in the button's colors
// when flag 32 is set.
BUTTONCOLOR *OrvaliteV2::getButtonColors(quint32 type)
{
    return makeColorSet(*this, kButtonColors, type);
}

BUTTONCOLOR *OrvaliteV2::getTextButtonColors(quint32 type)
{
    return makeColorSet(*this, kTextButtonColors, type);
}

BUTTONCOLOR *OrvaliteV2::getTextColors(quint32 type)
{
    return makeColorSet(*this, kTextColorSets, type);
}

BUTTONCOLOR *OrvaliteV2::getLineButtonColors(quint32 type)
{
    return makeColorSet(*this, kLineColorSets, type);
}

} // namespace GUI_SKIN
