// The icon table: a QIcon per id with one picture per icon mode. Rows name
// a base picture and a suffix pattern.
#include "orvalitev2.h"
#include "skinrelease.h"

#include <array>

namespace GUI_SKIN {

namespace {

struct IconSuffixes {
    const char *normal;
    const char *active;
    const char *selected;
    const char *disabled;
};

// Suffix patterns 1 to 10.
const IconSuffixes kIconPatterns[] = {
    {"_nor", "_nor", "_nor", "_nor"},      // 1
    {"_nor", "_nor", "_press", "_nor"},    // 2
    {"", "", "", ""},                      // 3
    {"_nor", "_nor", "_sel", "_nor"},      // 4
    {"_nor", "_nor", "_sel", "_dis"},      // 5
    {"_nor", "_nor", "_press", "_dis"},    // 6
    {"_nor", "_over", "_press", "_nor"},   // 7
    {"_down", "_up", "_up", "_up"},        // 8
    {"_nor", "_nor", "_nor", "_dis"},      // 9
    {"_nor", "_nor", "_nor", "_press"},    // 10
};

struct IconRow {
    quint32 id;
    const char *base;
    int pattern;  // 1-based index into kIconPatterns
};

// The rows come with the bundle's pictures.
const std::array<IconRow, 0> kIconRows{};

} // namespace

bool OrvaliteV2::load_icon_images()
{
    for (const IconRow &row : kIconRows) {
        const IconSuffixes &s = kIconPatterns[row.pattern - 1];
        store(m_iconImages, row.id,
              getIconImages(QString::fromLatin1(row.base), QString(), QString(), 0,
                            QString::fromLatin1(s.selected), QString::fromLatin1(s.disabled),
                            QString::fromLatin1(s.active), QString::fromLatin1(s.normal)));
    }
    return checkTable(m_iconImages, [](const ICONIMG &r) { return r.icon || r.number == 0; });
}

} // namespace GUI_SKIN
