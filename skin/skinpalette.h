// The define colours of both colour themes: the palette of the user
// interface. The skin's colour table and the art generator, which draws
// every picture in these colours, read this one table.
// skinids.h names each row.
#pragma once

#include <QRgb>

#include <cstddef>

namespace GUI_SKIN {

struct PaletteColor {
    QRgb rgb;
    int alpha;
};

struct DefineColorRow {
    PaletteColor theme0;
    PaletteColor theme1;
};

inline constexpr int kPaletteOpaque = 255;

// Define colours 0 to 18.
inline constexpr DefineColorRow kDefineColors[] = {
    {{0x0A85EB, kPaletteOpaque}, {0x0A85EB, kPaletteOpaque}},  // 0
    {{0x0A85EB, 102}, {0x0A85EB, 102}},
    {{0x064172, kPaletteOpaque}, {0x064172, kPaletteOpaque}},
    {{0x13395A, kPaletteOpaque}, {0x13395A, kPaletteOpaque}},
    {{0x3B536A, kPaletteOpaque}, {0x3B536A, kPaletteOpaque}},
    {{0x3B536A, 76}, {0x3B536A, 76}},  // 5
    {{0x3B536A, 102}, {0x3B536A, 102}},
    {{0x768693, kPaletteOpaque}, {0x768693, kPaletteOpaque}},
    {{0xAABECE, kPaletteOpaque}, {0xAABECE, kPaletteOpaque}},
    {{0x112130, kPaletteOpaque}, {0x284870, kPaletteOpaque}},
    {{0x081723, kPaletteOpaque}, {0x203858, kPaletteOpaque}},  // 10
    {{0x051019, kPaletteOpaque}, {0x102038, kPaletteOpaque}},
    {{0x051019, 102}, {0x102038, 102}},
    {{0xB01617, kPaletteOpaque}, {0xB01617, kPaletteOpaque}},
    {{0x10A82A, kPaletteOpaque}, {0x10A82A, kPaletteOpaque}},
    {{0xFAFAFA, kPaletteOpaque}, {0xF8F8F8, kPaletteOpaque}},  // 15
    {{0xFAFAFA, 51}, {0xF8F8F8, 51}},
    {{0x000000, kPaletteOpaque}, {0x080808, kPaletteOpaque}},
    {{0x080808, 51}, {0x080808, 51}},
};

inline constexpr std::size_t kDefineColorCount = sizeof(kDefineColors) / sizeof(kDefineColors[0]);

} // namespace GUI_SKIN
