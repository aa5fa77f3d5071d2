// The rows of the skin's picture tables. The loaders build their records
// from them; tests walk the same rows to check every name they compose
// against the resource bundle.
#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
#include <vector>

namespace GUI_SKIN {

// Suffixes of a button image row in record order; the fifth is read only
// with flag 8.
struct ButtonSuffixes {
    const char *normal;
    const char *pressed;
    const char *hover;
    const char *disabled;
    const char *fifth;
};

struct ButtonRow {
    quint32 id;
    const char *base;  // empty: no pictures
    int pattern;       // 1-based index into kButtonPatterns
    quint32 flags;
    quint32 colorSet;
    const char *description;
    const char *group;
};

extern const std::array<ButtonSuffixes, 28> kButtonPatterns;
extern const std::array<ButtonRow, 148> kButtonRows;

// Suffixes of an icon row by icon mode.
struct IconSuffixes {
    const char *normal;
    const char *active;
    const char *selected;
    const char *disabled;
};

struct IconRow {
    quint32 id;
    const char *base;
    int pattern;  // 1-based index into kIconPatterns
};

extern const std::array<IconSuffixes, 10> kIconPatterns;
extern const std::array<IconRow, 82> kIconRows;

struct PixmapRow {
    quint32 id;
    const char *name;
    const char *description;
    const char *group;
};

extern const std::array<PixmapRow, 73> kPixmapRows;

// Static images 0 to 5, each one picture name.
extern const std::array<const char *, 6> kStaticImageNames;

// The single pictures of a video surface, by the setter that takes each.
enum class DisplaySetter {
    Bg,
    RotInfoBg,
    PtzBg,
    FlameObjectTag,
    PtzCenterArrow,
    HandleOver,
    HandleClick,
    FingerOver,
    FingerClick,
};

struct DisplaySingle {
    DisplaySetter setter;
    const char *name;
};

extern const std::array<DisplaySingle, 9> kDisplaySingles;

// Overlay button state bits of a video surface.
enum : quint32 {
    DISPLAY_STATE_NORMAL = 0x1,
    DISPLAY_STATE_PRESSED = 0x10,
    DISPLAY_STATE_DISABLED = 0x100,
    DISPLAY_STATE_HOVER = 0x1000,
    DISPLAY_STATE_ON_NORMAL = 0x10000,
    DISPLAY_STATE_ON_PRESSED = 0x100000,
    DISPLAY_STATE_ON_HOVER = 0x10000000,
};

// Overlay button pictures of a video surface: kind, state bit and picture.
struct DisplayPicture {
    int kind;
    quint32 state;
    QString name;
};

// Every overlay button picture in the order the surface receives them.
std::vector<DisplayPicture> displayButtonPictures();

} // namespace GUI_SKIN
