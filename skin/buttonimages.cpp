// The button image table: state pictures per id, with the colour set of
// the colour buttons. Rows name a base picture and a suffix pattern.
#include "orvalitev2.h"
#include "skinrelease.h"
#include "skinrows.h"

namespace GUI_SKIN {

// Suffix patterns 1 to 28.
const std::array<ButtonSuffixes, 28> kButtonPatterns = {{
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
}};

// id, base name, pattern, flags, colour set, description, group text. The
// colour set is the id's own except for 5, 66 and 109; only ids 0 to 8
// (flag 32) use it.
const std::array<ButtonRow, 148> kButtonRows = {{
    {0, "", 3, 39, 0, "tab header", "main tab"},
    {1, "", 3, 39, 1, "setup tab header", "setup tab"},
    {2, "btn_top_exit", 2, 39, 2, "exit button", "main title"},
    {3, "btn_top_min", 2, 39, 3, "min button", "main title"},
    {4, "btn_top_max", 2, 39, 4, "max button", "main title"},
    {5, "btn_top_restore", 2, 39, 4, "normal button", "main title"},
    {6, "btn_top_menu", 2, 39, 6, "flip button", "main title"},
    {7, "logo_memu", 2, 39, 7, "menu button", "main title"},
    {8, "btn_tab_delete", 3, 39, 8, "corner button", "main tab"},
    {9, "btn_control_mic_on", 4, 7, 9, "Mic Volume", "live control"},
    {10, "btn_control_mic_off", 4, 7, 10, "Mic Volume", "live control"},
    {11, "btn_control_sound_on", 4, 7, 11, "Audio Volume", "live control"},
    {12, "btn_control_sound_off", 4, 7, 12, "Audio Volume", "live control"},
    {13, "btn_control_snap", 4, 7, 13, "Snapshot", "live control"},
    {14, "btn_control_rec", 2, 7, 14, "Record", "live control"},
    {15, "btn_control_event", 4, 7, 15, "Event Spot", "live control"},
    {16, "btn_control_layout", 4, 7, 16, "Layout", "live control"},
    {17, "btn_control_max", 6, 15, 17, "Fullscreen", "live control"},
    {18, "btn_control_exit", 4, 7, 18, "Disconnect All", "live control"},
    {19, "btn_page_navi_arrow_left", 1, 7, 19, "Prev Page", "live control"},
    {20, "btn_page_navi_arrow_right", 1, 7, 20, "Next Page", "live control"},
    {21, "ic_leftmenu_search", 16, 15, 21, "", ""},
    {22, "btn_add", 1, 7, 22, "", ""},
    {23, "ic_event", 8, 15, 23, "", ""},
    {24, "ic_favorite", 8, 15, 24, "", ""},
    {25, "ic_group", 17, 15, 25, "", ""},
    {26, "ic_device", 8, 15, 26, "", ""},
    {27, "ic_map", 8, 15, 27, "", ""},
    {28, "ic-decoder", 18, 15, 28, "", ""},
    {29, "ic_pin_close", 5, 15, 29, "pin close", "side panel"},
    {30, "ic_pin_lock", 5, 15, 30, "pin lock", "side panel"},
    {31, "btn_scroll_down", 5, 15, 31, "", ""},
    {32, "btn_scroll_up", 5, 15, 32, "", ""},
    {33, "btn_scroll_left", 5, 15, 33, "", ""},
    {34, "btn_scroll_right", 5, 15, 34, "", ""},
    {35, "scroll_bar_bg", 19, 15, 35, "", ""},
    {36, "scroll_bar", 5, 15, 36, "", ""},
    {37, "ic_menu_list_arrow_close", 12, 15, 37, "", ""},
    {38, "ic_menu_list_arrow_close_reg", 9, 15, 38, "", ""},
    {39, "ic_menu_list_arrow_close_event", 9, 15, 39, "", ""},
    {40, "ic_menu_list_arrow_open", 12, 15, 40, "", ""},
    {41, "ic_menu_list_arrow_open_reg", 9, 15, 41, "", ""},
    {42, "ic_menu_list_arrow_open_event", 9, 15, 42, "", ""},
    {43, "ic_dropbox_close", 3, 7, 43, "", ""},
    {44, "ic_dropbox_open", 20, 7, 44, "", ""},
    {45, "ic_calendar", 2, 7, 45, "playback func", "Calendar"},
    {46, "btn_timeline_search", 2, 7, 46, "playback func", "Event search"},
    {47, "btn_timeline_export", 2, 7, 47, "playback func", "Clip export"},
    {48, "btn_timeline_thumbnail", 2, 7, 48, "playback func", "Thumbnail"},
    {49, "btn_timeline_bookmark", 2, 7, 49, "playback func", " Add bookmark"},
    {50, "timeline_list_arrow_close", 21, 15, 50, "playback device root", "playback device root camlistopen"},
    {51, "btn_timeline_minus", 2, 7, 51, "playback range control", "playback range control zoom in"},
    {52, "btn_timeline_plus", 2, 7, 52, "playback range control", "playback range control zoom out"},
    {53, "timeline_handle", 2, 7, 53, "playback range control", "playback range control slider thumb"},
    {54, "btn_control_slide", 13, 8, 54, "PB_TOOLBT", "Export Status"},
    {55, "btn_control_favorite", 13, 8, 55, "PB_TOOLBT", "Bookmark search"},
    {56, "btn_pb_bar_before", 1, 7, 56, "PB_TOOLBT", "Move first"},
    {57, "btn_pb_bar_rewind", 1, 7, 57, "PB_TOOLBT", "Fast rewind"},
    {58, "btn_pb_bar_play", 1, 7, 58, "PB_TOOLBT", "play"},
    {59, "btn_pb_bar_pause", 1, 7, 59, "PB_TOOLBT", "pause"},
    {60, "btn_pb_bar_forward", 1, 7, 60, "PB_TOOLBT", "Fast forward"},
    {61, "btn_pb_bar_next", 1, 7, 61, "PB_TOOLBT", "Move last"},
    {62, "timeline_play_handle3", 3, 7, 62, "PB_TOOLBT", "Play speed"},
    {63, "btn_second_slow", 1, 7, 63, "PB_TOOLBT", "Step Backward"},
    {64, "ic_second_up", 3, 7, 64, "PB_TOOLBT", "PB_TOOLBT Step change"},
    {65, "btn_second_fast", 1, 7, 65, "PB_TOOLBT", "Step Forward"},
    {66, "btn_page_navigation_change", 1, 7, 65, "Page Rotation", "live control"},
    {67, "btn_popup_login", 1, 7, 67, "btn_popup_login", "btn_popup_login"},
    {68, "btn_popup_default", 1, 7, 68, "btn_popup_default", "btn_popup_default"},
    {69, "btn_next", 1, 7, 69, "btn_next", "btn_next"},
    {70, "btn_prev", 1, 7, 70, "btn_prev", "btn_prev"},
    {71, "ic_vkt_setup_modify", 1, 7, 71, "ic_vkt_setup_modify", "ic_vkt_setup_modify"},
    {72, "ic_vkt_setup_add", 1, 7, 72, "ic_vkt_setup_add", "ic_vkt_setup_add"},
    {73, "ic_vkt_setup_search", 1, 7, 73, "ic_vkt_setup_search", "ic_vkt_setup_search"},
    {74, "ic_vkt_setup_delete", 1, 7, 74, "", ""},
    {75, "btn_screen_layout_4", 1, 7, 75, "btn_screen_layout_4", "btn_screen_layout_4"},
    {76, "btn_screen_layout_9", 1, 7, 76, "btn_screen_layout_9", "btn_screen_layout_9"},
    {77, "btn_screen_layout_custom", 1, 7, 77, "btn_screen_layout_custom", "btn_screen_layout_custom"},
    {78, "ic_function_list_more", 1, 7, 78, "ic_function_list_more", "ic_function_list_more"},
    {79, "btn_checkbox_off", 10, 15, 79, "", ""},
    {80, "btn_checkbox_on", 10, 15, 80, "", ""},
    {81, "ic_date", 22, 7, 81, "ic_date_nor", "ic_date_nor"},
    {82, "btn_refresh", 1, 7, 82, "btn_refresh_nor", "btn_refresh_nor"},
    {83, "btn_radio", 23, 15, 83, "btn_radio", "btn_radio"},
    {84, "btn_input_up", 14, 7, 84, "btn_input_up_nor", "btn_input_up_nor"},
    {85, "btn_input_down", 14, 7, 85, "btn_input_down_nor", "btn_input_down_nor"},
    {86, "btn_easy_install", 1, 7, 86, "", ""},
    {87, "btn_easy_install_stop", 1, 7, 87, "", ""},
    {88, "ic_device_connected", 3, 7, 88, "ic_device_connected", "ic_device_connected"},
    {89, "ic_device_disconnected", 3, 7, 89, "ic_device_disconnected", "ic_device_disconnected"},
    {90, "btn_diary_month_before", 1, 7, 90, "btn_diary_month_before_nor", "btn_diary_month_before_nor"},
    {91, "btn_diary_month_next", 1, 7, 91, "btn_diary_month_next_nor", "btn_diary_month_next_nor"},
    {92, "timeline_scroll_arrow_left", 1, 7, 92, "timeline_scroll_arrow_left_nor", "timeline_scroll_arrow_left_nor"},
    {93, "timeline_scroll_arrow_right", 1, 7, 93, "timeline_scroll_arrow_right_nor", "timeline_scroll_arrow_right_nor"},
    {94, "btn_folder", 1, 7, 94, "btn_folder_nor", "btn_folder_nor"},
    {95, "btn_sound", 1, 7, 95, "btn_sound_nor", "btn_sound_nor"},
    {96, "ic_screen_custom_merge", 1, 7, 96, "ic_screen_custom_merge_nor", "ic_screen_custom_merge_nor"},
    {97, "ic_screen_custom_unmerge", 1, 7, 97, "ic_screen_custom_unmerge_nor", "ic_screen_custom_unmerge_nor"},
    {98, "ic_screen_custom_save", 1, 7, 98, "ic_screen_custom_save_nor", "ic_screen_custom_save_nor"},
    {99, "ic_screen_custom_cancel", 1, 7, 99, "ic_screen_custom_cancel_nor", "ic_screen_custom_cancel_nor"},
    {100, "ic_popup_listtolist", 3, 7, 100, "", ""},
    {101, "btn_tool_search", 24, 7, 101, "", ""},
    {102, "btn_reset", 1, 7, 102, "", ""},
    {103, "ic_vkt_setup_load", 1, 7, 103, "", ""},
    {104, "ic_vkt_setup_schedule", 1, 7, 104, "", ""},
    {105, "btn_zoom_in", 7, 7, 105, "", ""},
    {106, "btn_zoom_line", 3, 7, 106, "", ""},
    {107, "btn_zoom_out", 7, 7, 107, "", ""},
    {108, "btn_bg", 25, 15, 108, "", ""},
    {109, "btn_checkbox_small_on", 26, 7, 80, "", ""},
    {110, "btn_radio_off", 10, 15, 110, "", ""},
    {111, "btn_radio_on", 10, 15, 111, "", ""},
    {112, "btn_control_live", 6, 15, 112, "", ""},
    {113, "btn_control_minimap", 6, 15, 113, "", ""},
    {114, "btn_control_property", 6, 15, 114, "", ""},
    {115, "btn_tool_line", 11, 15, 115, "", ""},
    {116, "btn_tool_ellipse", 11, 15, 116, "", ""},
    {117, "btn_tool_rectangle", 11, 15, 117, "", ""},
    {118, "btn_tool_polygon", 11, 15, 118, "", ""},
    {119, "btn_tool_text", 15, 15, 119, "", ""},
    {120, "btn_tool_region", 15, 15, 120, "", ""},
    {121, "btn_edit", 1, 7, 121, "", ""},
    {122, "btn_delete", 1, 7, 122, "", ""},
    {123, "btn_tool_folder", 7, 7, 123, "", ""},
    {124, "btn_emergency_rec_off", 1, 7, 124, "", ""},
    {125, "btn_emergency_rec_on", 1, 7, 125, "", ""},
    {126, "btn_leftmenu_edit", 27, 15, 126, "", ""},
    {127, "btn_control_export", 4, 7, 127, "", ""},
    {128, "btn_tool_refresh", 7, 7, 128, "", ""},
    {129, "btn_tool_search", 7, 7, 129, "", ""},
    {130, "btn_screen_control_exit", 1, 7, 130, "", ""},
    {131, "btn_control_list_pin", 28, 15, 131, "", ""},
    {132, "btn_control_map_edit", 6, 15, 132, "", ""},
    {133, "btn_docking_top_min", 1, 7, 133, "", ""},
    {134, "btn_docking_top_max", 1, 7, 134, "", ""},
    {135, "btn_docking_top_restore", 1, 7, 135, "", ""},
    {136, "btn_docking_top_exit", 1, 7, 136, "", ""},
    {137, "btn_switch_off", 3, 7, 137, "", ""},
    {138, "btn_switch_on", 3, 7, 138, "", ""},
    {139, "btn_screen_layout_custom_1", 1, 7, 139, "btn_screen_layout_custom_1", "btn_screen_layout_custom_1"},
    {140, "btn_screen_layout_custom_2", 1, 7, 140, "btn_screen_layout_custom_2", "btn_screen_layout_custom_2"},
    {141, "btn_screen_layout_custom_3", 1, 7, 141, "btn_screen_layout_custom_3", "btn_screen_layout_custom_3"},
    {142, "btn_screen_layout_custom_4", 1, 7, 142, "btn_screen_layout_custom_4", "btn_screen_layout_custom_4"},
    {143, "btn_screen_layout_custom_5", 1, 7, 143, "btn_screen_layout_custom_5", "btn_screen_layout_custom_5"},
    {144, "btn_screen_layout_custom_6", 1, 7, 144, "btn_screen_layout_custom_6", "btn_screen_layout_custom_6"},
    {145, "btn_screen_layout_custom_7", 1, 7, 145, "btn_screen_layout_custom_7", "btn_screen_layout_custom_7"},
    {146, "btn_screen_layout_custom_8", 1, 7, 146, "btn_screen_layout_custom_8", "btn_screen_layout_custom_8"},
    {147, "btn_screen_layout_custom_9", 1, 7, 147, "btn_screen_layout_custom_9", "btn_screen_layout_custom_9"},
}};

// Loads the pictures for the whole button table in two stages: the loop turns each row into one
// getButtonImages call and stores the result under the row's id, then checkTable gives the verdict
// that is returned. The loop has no early exit, so a row whose pictures fail to load does not keep
// later rows from being tried, and the problem shows only in the return value.
bool OrvaliteV2::load_button_images()
{
    // The rows are listed in ascending id from 0 to 147, but the id in the row decides where the
    // result goes, not the row's position. Base names need not be unique: 101 and 129 both use
    // "btn_tool_search", with patterns 24 and 7, which differ in the hover suffix, "_press"
    // against "_nor". Merging the two rows would change one of the buttons.
    for (const ButtonRow &row : kButtonRows) {
        // Rows count patterns from 1 and the array counts from 0, so pattern 2 is element 1. The
        // index is not checked, so a row's pattern must lie within 1 to 28. Rows refer to patterns
        // by place: inserting one in the middle would shift the numbers behind it and give many
        // buttons the wrong suffixes, so new ones belong at the end, with the array size raised.
        // Patterns 3 and 19 are equal, yet removing either would shift the numbers in the same
        // way.
        const ButtonSuffixes &s = kButtonPatterns[row.pattern - 1];
        // The suffixes are passed from fifth back to normal, the reverse of the order in which the
        // pattern table lists them. They are plain strings, so two swapped arguments would still
        // compile and merely show wrong pictures. Row 17, "btn_control_max" with pattern 6, passes
        // "_nor", "_dis", "_over", "_nor", "_nor": its pressed picture has the same suffix as its
        // normal one. The colour set has to come from the row and not from the id, because row 5
        // passes 4, row 66 passes 65 and row 109 passes 80.
        store(m_buttonImages, row.id,
              getButtonImages(QString::fromLatin1(row.base), QString::fromLatin1(row.description),
                              QString::fromLatin1(row.group), row.colorSet, row.flags, 0,
                              QString::fromLatin1(s.fifth), QString::fromLatin1(s.disabled),
                              QString::fromLatin1(s.hover), QString::fromLatin1(s.pressed),
                              QString::fromLatin1(s.normal)));
    }
    // Runs after the loop because the results are not looked at while loading. The function passed
    // in judges a single entry by its own flags, so what counts as complete differs from button to
    // button: one without either flag passes whatever its colours and fifth picture are. A new
    // picture that must exist for some buttons needs its own condition here, tied to a flag, or
    // its absence goes unreported.
    return checkTable(m_buttonImages, [](const BUTTONIMG &r) {
        // Colours are required just where the flag asks for them. Flags 39 are 32 + 7, and 32 is
        // the colour set bit, so ids 0 to 8 need colours while rows with 7, 15 or 8 may have none.
        // Giving another row this bit also makes a loadable colour set for it a condition of
        // success.
        if ((r.flags & SKIN_FLAG_COLOR_SET) && !r.colors)
            return false;
        // Reads as "if the flag is set, the fifth picture must be there": without the flag the
        // left side is already true and r.fifth does not matter. Flags and pattern of a row
        // therefore have to agree. In the table, rows with flags 7 or 39 use patterns whose fifth
        // suffix is empty, and rows with 15 or 8 use patterns that name one, except row 35,
        // "scroll_bar_bg", whose pattern 19 has empty suffixes throughout. When changing a row's
        // pattern, check its flags as well.
        return !(r.flags & SKIN_FLAG_FIFTH_IMAGE) || r.fifth;
    });
}

} // namespace GUI_SKIN
