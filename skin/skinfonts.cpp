// The font table: one family in pixel sizes and weights, two font themes.
#include "orvalitev2.h"
#include "skinrelease.h"

namespace GUI_SKIN {

namespace {

struct FontRow {
    quint32 id;
    int size0, weight0;  // font theme 0
    int size1, weight1;  // font theme 1
};

const FontRow kFonts[] = {
    {0, 8, 25, 8, 25},    {1, 11, 50, 14, 50},  {2, 20, 50, 20, 50},  {3, 8, 63, 8, 63},
    {4, 12, 63, 14, 63},  {5, 20, 75, 20, 75},  {6, 14, 50, 16, 50},  {9, 14, 25, 16, 25},
    {10, 14, 50, 16, 50}, {11, 12, 50, 14, 50}, {12, 11, 50, 14, 50}, {13, 12, 50, 14, 50},
    {14, 11, 50, 14, 50}, {15, 14, 75, 16, 75}, {16, 9, 50, 9, 50},   {17, 10, 50, 10, 50},
    {18, 11, 50, 14, 50}, {19, 12, 50, 14, 50}, {20, 13, 50, 13, 50}, {21, 14, 50, 16, 50},
    {22, 16, 50, 16, 50}, {23, 18, 50, 18, 50}, {24, 19, 50, 19, 50}, {25, 20, 50, 20, 50},
    {26, 22, 50, 22, 50}, {27, 12, 75, 14, 75}, {28, 18, 50, 18, 50}, {29, 20, 50, 20, 50},
    {30, 18, 50, 18, 50}, {31, 14, 50, 16, 50}, {32, 12, 75, 14, 75}, {33, 12, 50, 14, 50},
    {34, 13, 50, 13, 50}, {35, 12, 50, 14, 50}, {36, 11, 50, 14, 50}, {37, 11, 50, 14, 50},
    {38, 10, 50, 10, 50}, {39, 9, 50, 9, 50},   {40, 14, 75, 16, 75},
};

const QString kFamily = QStringLiteral("NanumGothic");

// The packaged family also holds a Light face (weight 25 would pick it) and
// an ExtraBold face at 700 (weight 75 would pick it); the style name keeps
// every row on the regular or the bold file.
QString pinnedStyle(int weight)
{
    return weight > QFont::Normal ? QStringLiteral("Bold") : QStringLiteral("Regular");
}

} // namespace

QFont *OrvaliteV2::createFontByPixcelSize(const QString &family, int size, int weight,
                                          bool italic)
{
    auto *font = new QFont(family, size, weight, italic);
    font->setPixelSize(size);
    font->setLetterSpacing(QFont::AbsoluteSpacing, 0);
    return font;
}

bool OrvaliteV2::load_skin_font(THEME_FONT theme)
{
    if (theme != THEME_FONT_0 && theme != THEME_FONT_1)
        return true;
    for (const FontRow &row : kFonts) {
        const int size = theme == THEME_FONT_0 ? row.size0 : row.size1;
        const int weight = theme == THEME_FONT_0 ? row.weight0 : row.weight1;
        QFont *font = createFontByPixcelSize(kFamily, size, weight, false);
        font->setStyleName(pinnedStyle(weight));
        store(m_fonts, row.id, font);
    }
    return true;
}

} // namespace GUI_SKIN
