// The small tables: coordinate sizes, line infos, static images, text
// buttons, animations and the sound.
#include "orvalitev2.h"
#include "skinrelease.h"
#include "skinrows.h"

#include <iterator>

namespace GUI_SKIN {

namespace {

// Ids 0 and 1 are the main window's default size.
const int kCoordinateSizes[] = {
    1366, 768, 42,  42,  42,  12,   66,  28,  600, 350,  286, 42,  44,  16,  16,  16,   // 0-15
    12,   8,   15,  6,   22,  22,   20,  1,   4,   8,    2,   5,   19,  725, 14,  1260, // 16-31
    748,  1258, 636, 20, 140, 40,   527, 503, 527, 484,  378, 460, 1033, 457, 643, 609, // 32-47
    644,  610, 50,  40,  185, 436,  266, 648, 584, 328,  547, 328, 188, 12,  328, 441,  // 48-63
};

struct LineRow {
    QRgb rgb;
    int width;
};

const LineRow kLineInfos[] = {
    {0x064172, 1}, {0x112130, 1}, {0x3B536A, 1}, {0x182A3C, 1}, {0x078BF8, 2}, {0x040C14, 1},
};

// Both bounds are inclusive, so a row with equal first and last covers a single type.
struct ButtonSizeRow {
    quint32 first;
    quint32 last;
    int width;
    int height;
};

const ButtonSizeRow kColorButtonSizes[] = {
    {0, 0, 140, 34}, {1, 1, 108, 34}, {2, 2, 38, 34},  {3, 3, 20, 20},   {4, 4, 140, 34},
    {5, 5, 280, 34}, {6, 6, 130, 34}, {7, 7, 105, 40}, {8, 8, 140, 34},  {9, 9, 225, 34},
    {10, 10, 140, 34},
};

// The ids are sparse: they run from 0 to 14 and then jump to 164 and 165.
const quint32 kTextButtonIds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 164, 165};
constexpr quint32 kTextButtonFlags = 39;
// 47 is 39 with bit 8 added; text button 7 alone gets it.
constexpr quint32 kTextButton7Flags = 47;

// The qrc: scheme is the URL form of a resource path; QFile and QPixmap take the ":/" form
// instead.
const QString kSound0 = QStringLiteral("qrc:/OrvaliteV2/wav/orvalite_sound_1.wav");

} // namespace

// The last one exists only as "vkt_icon_256.ico": its pictures are empty.
const std::array<const char *, 6> kStaticImageNames = {
    "menu_bg_variable", "search_over_bg_variable", "search_selected_bg_variable",
    "list_open_bg_variable", "transparent", "vkt_icon_256",
};

int OrvaliteV2::get_coordinate_size(quint16 id)
{
    // The table holds 64 values, so id 63 gives 441 and any id from 64 up gives 0 instead of
    // reading past the end.
    return id < std::size(kCoordinateSizes) ? kCoordinateSizes[id] : 0;
}

// Each call allocates a new record that the caller must release. An unknown type still gets a
// record, with the values LINEINFO starts with, never null.
LINEINFO *OrvaliteV2::getLineInfos(quint32 type)
{
    auto *info = new LINEINFO;
    if (type < std::size(kLineInfos)) {
        // fromRgb ignores the alpha byte and makes the colour opaque, so the rows can leave it
        // out.
        info->color = QColor::fromRgb(kLineInfos[type].rgb);
        info->width = kLineInfos[type].width;
    }
    return info;
}

bool OrvaliteV2::load_skin_line_info()
{
    for (quint32 id = 0; id < std::size(kLineInfos); ++id)
        store(m_lineInfos, id, getLineInfos(id));
    return checkTable(m_lineInfos);
}

bool OrvaliteV2::load_static_images()
{
    quint32 id = 0;
    for (const char *name : kStaticImageNames) {
        const QString n = QString::fromLatin1(name);
        // The position in kStaticImageNames is the id, so reordering the names renumbers the
        // images.
        store(m_staticImages, id++, getStaticImages(n, n, n, n, n, 0, 0));
    }
    return checkTable(m_staticImages, [](const _STATICIMG &r) {
        // A record that lacks one of its first three pictures fails the load unless its number is
        // 0.
        return (r.first && r.second && r.third) || r.number == 0;
    });
}

QSize OrvaliteV2::getColorButtonSize(quint32 type)
{
    // The first matching row wins: type 7 gives 105 x 40, while 11 or 164 matches none and gives 0
    // x 0.
    for (const ButtonSizeRow &row : kColorButtonSizes)
        if (type >= row.first && type <= row.last)
            return QSize(row.width, row.height);
    return QSize(0, 0);
}

// The caller owns the record. Its release also deletes the three colour members and both strings,
// so no two records may share them.
TEXT_BUTTON *OrvaliteV2::getTextButtonInfos(quint32 type, QString description, QString group,
                                            quint32 flags)
{
    auto *r = new TEXT_BUTTON;
    const QSize size = getColorButtonSize(type);
    r->width = size.width();
    r->height = size.height();
    r->buttonColors = getTextButtonColors(type);
    r->lineColors = getLineButtonColors(type);
    r->textColors = getTextColors(type);
    r->group = new QString(group);
    r->description = new QString(description);
    r->flags = flags;
    return r;
}

bool OrvaliteV2::load_text_buttons()
{
    for (quint32 id : kTextButtonIds)
        store(m_textButtons, id,
              getTextButtonInfos(id, QString(), QString(),
                                 id == 7 ? kTextButton7Flags : kTextButtonFlags));
    // checkTable would not fit here: with 17 entries it looks for ids 0 to 16 and fails at the gap
    // at 15.
    return true;
}

// No animation in this skin; the check still guards required movies.
bool OrvaliteV2::load_gif_images()
{
    // An empty table passes, since the check then has no id to visit.
    return checkTable(m_gifImages, [](const GIFIMG &r) { return r.movie || r.number == 0; });
}

bool OrvaliteV2::initWavSound()
{
    m_sounds[0] = kSound0;
    return true;
}

} // namespace GUI_SKIN
