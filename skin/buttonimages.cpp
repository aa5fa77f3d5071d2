// The button image table: state pictures per id, with the colour set of
// the colour buttons. Rows name a base picture and a suffix pattern.
#include "orvalitev2.h"
#include "skinrelease.h"

#include <array>

namespace GUI_SKIN {

namespace {

struct ButtonSuffixes {
    const char *normal;
    const char *pressed;
    const char *hover;
    const char *disabled;
    const char *fifth;  // read only with flag 8
};

// Suffix patterns 1 to 28.
const ButtonSuffixes kButtonPatterns[] = {
    {"_nor", "_press", "_over", "_nor", ""},          // 1
    {"_nor", "_press", "_over", "_dis", ""},          // 2
    {"", "", "", "", ""},                             // 3
    {"_nor", "_nor", "_over", "_dis", ""},            // 4
    {"_nor", "_press", "_over", "_nor", "_nor"},      // 5
    {"_nor", "_nor", "_over", "_dis", "_nor"},        // 6
    {"_nor", "_press", "_nor", "_nor", ""},           // 7
    {"_nor", "_nor", "_over", "_nor", "_sel"},        // 8
    {"_nor", "_nor", "_nor", "_nor", "_nor"},         // 9
    {"_nor", "_nor", "_nor", "_dis", "_nor"},         // 10
    {"_nor", "_press", "_over", "_nor", "_sel"},      // 11
    {"_nor", "_press", "_nor", "_dis", "_sel"},       // 12
    {"_nor", "_press", "_over", "_dis", "_press"},    // 13
    {"_nor", "_press", "_nor", "_dimed", ""},         // 14
    {"_nor", "_press", "_over", "_dis", "_sel"},      // 15
    {"_nor", "_hint", "_over", "_dis", "_sel"},       // 16
    {"_nor", "_over", "_nor", "_sel", "_sel"},        // 17
    {"-nor", "-nor", "-over", "-nor", "-sel"},        // 18
    {"", "", "", "", ""},                             // 19
    {"", "", "", "_disable", ""},                     // 20
    {"_nor", "_press", "_over", "_dis", "_nor"},      // 21
    {"_nor", "_press", "_nor", "_dis", ""},           // 22
    {"_nor", "_nor", "_nor", "_nor", "_sel"},         // 23
    {"_nor", "_press", "_press", "_nor", ""},         // 24
    {"_sel", "_sel", "_sel", "_sel", "_sel"},         // 25
    {"_nor", "_nor", "_nor", "_dis", ""},             // 26
    {"_nor", "_nor", "_over", "_dis", "_sel"},        // 27
    {"_sel", "_nor", "_over", "_dis", "_nor"},        // 28
};

struct ButtonRow {
    quint32 id;
    const char *base;
    int pattern;  // 1-based index into kButtonPatterns
    quint32 flags;
    quint32 colorSet;
    const char *description;
    const char *group;
};

// The rows come with the bundle's pictures.
const std::array<ButtonRow, 0> kButtonRows{};

} // namespace

bool OrvaliteV2::load_button_images()
{
    for (const ButtonRow &row : kButtonRows) {
        const ButtonSuffixes &s = kButtonPatterns[row.pattern - 1];
        store(m_buttonImages, row.id,
              getButtonImages(QString::fromLatin1(row.base), QString::fromLatin1(row.description),
                              QString::fromLatin1(row.group), row.colorSet, row.flags, 0,
                              QString::fromLatin1(s.fifth), QString::fromLatin1(s.disabled),
                              QString::fromLatin1(s.hover), QString::fromLatin1(s.pressed),
                              QString::fromLatin1(s.normal)));
    }
    return checkTable(m_buttonImages, [](const BUTTONIMG &r) {
        if ((r.flags & SKIN_FLAG_COLOR_SET) && !r.colors)
            return false;
        return !(r.flags & SKIN_FLAG_FIFTH_IMAGE) || r.fifth;
    });
}

} // namespace GUI_SKIN
