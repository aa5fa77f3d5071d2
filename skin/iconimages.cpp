// The icon table: a QIcon per id with one picture per icon mode. Rows name
// a base picture and a suffix pattern.
#include "orvalitev2.h"
#include "skinrelease.h"
#include "skinrows.h"

namespace GUI_SKIN {

// Suffix patterns 1 to 10.
const std::array<IconSuffixes, 10> kIconPatterns = {{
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
}};

// id, base name, pattern.
const std::array<IconRow, 82> kIconRows = {{
    {0, "ic_setup_tab_devices", 3},
    {1, "ic_setup_tab_user", 3},
    {2, "ic_setup_tab_event", 3},
    {3, "ic_setup_tab_backup", 3},
    {4, "ic_setup_tab_map", 3},
    {5, "ic_vkt_setup_list_name", 8},
    {6, "ic_menu_list_device", 5},
    {7, "ic_menu_list_device_reg", 1},
    {8, "ic_menu_list_device_event", 1},
    {9, "ic_menu_list_device_rec", 4},
    {10, "ic_menu_list_device_rec_reg", 1},
    {11, "ic_menu_list_device_rec_event", 1},
    {12, "ic_menu_list_device_war", 4},
    {13, "ic_menu_list_device_war_reg", 1},
    {14, "ic_menu_list_group", 5},
    {15, "ic_menu_list_group_reg", 1},
    {16, "ic_menu_list_group_event", 1},
    {17, "ic_menu_list_group_war", 4},
    {18, "ic_menu_list_group_war_reg", 1},
    {19, "ic_menu_list_map", 5},
    {20, "ic_menu_list_map_reg", 1},
    {21, "ic_menu_list_map_event", 1},
    {22, "ic_menu_list_map_war", 4},
    {23, "ic_menu_list_map_war_reg", 1},
    {24, "ic_menu_list_nvr", 5},
    {25, "ic_menu_list_nvr_reg", 1},
    {26, "ic_menu_list_nvr_event", 1},
    {27, "ic_menu_list_nvr_rec", 4},
    {28, "ic_menu_list_nvr_rec_reg", 1},
    {29, "ic_menu_list_nvr_rec_event", 1},
    {30, "ic_menu_list_nvr_war", 4},
    {31, "ic_menu_list_nvr_war_reg", 1},
    {32, "ic_menu_list_favorite_each", 4},
    {33, "ic_menu_list_favorite_each_event", 1},
    {34, "ic_menu_list_favorite_all", 4},
    {35, "ic_menu_list_favorite_all_event", 1},
    {36, "ic_menu_list_camera_unknwon", 1},
    {37, "ic_event_alarm", 2},
    {38, "ic_event_audio", 2},
    {39, "ic_event_motion", 2},
    {40, "ic_event_network_loss", 2},
    {41, "ic_event_tampering", 2},
    {42, "ic_event_trigger", 2},
    {43, "ic_event_video_loss", 2},
    {44, "ic_event_hdd_error", 2},
    {45, "ic_event_fire", 2},
    {46, "rec_nvr", 3},
    {47, "rec_camera", 3},
    {48, "ic_add", 7},
    {49, "ic_edit", 7},
    {50, "ic_delete", 7},
    {51, "ic_more", 9},
    {52, "btn_playback", 10},
    {53, "ic_menu_list_ptz", 6},
    {54, "ic_menu_list_ptz_event", 1},
    {55, "ic_menu_list_ptz_rec", 2},
    {56, "ic_menu_list_ptz_rec_event", 1},
    {57, "ic_menu_list_ptz_war", 2},
    {58, "ic_menu_list_ptz_war_reg", 3},
    {59, "ic_menu_list_ptz_reg", 1},
    {60, "ic_menu_list_bullet", 6},
    {61, "ic_menu_list_bullet_event", 1},
    {62, "ic_menu_list_bullet_rec", 2},
    {63, "ic_menu_list_bullet_rec_event", 1},
    {64, "ic_menu_list_bullet_war", 2},
    {65, "ic_menu_list_bullet_war_reg", 3},
    {66, "ic_menu_list_bullet_reg", 1},
    {67, "ic_menu_list_dome", 6},
    {68, "ic_menu_list_dome_event", 1},
    {69, "ic_menu_list_dome_rec", 2},
    {70, "ic_menu_list_dome_rec_event", 1},
    {71, "ic_menu_list_dome_war", 2},
    {72, "ic_menu_list_dome_war_reg", 3},
    {73, "ic_menu_list_dome_reg", 1},
    {74, "ic_menu_list_fisheye", 6},
    {75, "ic_menu_list_fisheye_event", 1},
    {76, "ic_menu_list_fisheye_rec", 2},
    {77, "ic_menu_list_fisheye_rec_event", 1},
    {78, "ic_menu_list_fisheye_war", 2},
    {79, "ic_menu_list_fisheye_war_reg", 3},
    {80, "ic_menu_list_fisheye_reg", 1},
    {81, "ic_menu_list_favorite_layout_seq", 4},
}};

// Turns each row into an ICONIMG filed in m_iconImages under the row's id, where get_icon_image
// finds it and unloadGui releases it. It has two callers: loadGui, which builds no further tables
// when this returns false, and dryRunPictureTables, which ignores the result and empties the map
// again. It must therefore not rely on being called only once.
bool OrvaliteV2::load_icon_images()
{
    // Ids run from 0 to 81 without gap or repeat, and icons are fetched by these numbers. A new
    // row takes 82 and the array size grows with it; renumbering would silently change which icon
    // an id returns.
    for (const IconRow &row : kIconRows) {
        // Patterns count from 1 and the array from 0, hence the minus one: row 48, "ic_add" with
        // pattern 7, reads index 6, whose suffixes are "_nor", "_over", "_press" and "_nor". The
        // index is not checked, so rows must keep to patterns 1 to 10.
        const IconSuffixes &s = kIconPatterns[row.pattern - 1];
        // The four suffixes go in as selected, disabled, active, normal. All are plain QStrings,
        // so a swapped pair would still compile and put the wrong picture in a mode.
        store(m_iconImages, row.id,
              getIconImages(QString::fromLatin1(row.base), QString(), QString(), 0,
                            QString::fromLatin1(s.selected), QString::fromLatin1(s.disabled),
                            QString::fromLatin1(s.active), QString::fromLatin1(s.normal)));
    }
    // A record without an icon passes only if its number is 0, the number handed to getIconImages
    // for every row above.
    return checkTable(m_iconImages, [](const ICONIMG &r) { return r.icon || r.number == 0; });
}

} // namespace GUI_SKIN
