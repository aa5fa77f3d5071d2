// The pixmap table: one picture per id.
#include "orvalitev2.h"
#include "skinrelease.h"
#include "skinrows.h"

namespace GUI_SKIN {

// id, picture name, description, group text.
const std::array<PixmapRow, 73> kPixmapRows = {{
    {0, "tab_move_thumbnail", "main title", "cursor"},
    {1, "tab_in_thumbnail", "main title", "cursor"},
    {2, "setup_backup_export", "export", "setup"},
    {3, "setup_backup_import", "import", "setup"},
    {4, "timeline_play_handle", "time line", "handle"},
    {5, "bookmark_pin", "time line", "save"},
    {6, "bookmark_pin_add", "time line", "add"},
    {7, "timeline_one_device", "time line", "all"},
    {8, "timeline_more_device", "time line", "cam"},
    {9, "export_crop_handle", "time line", "export_handle"},
    {10, "loading_1", "loading_1", "loading_1"},
    {11, "loading_2", "loading_2", "loading_2"},
    {12, "loading_3", "loading_3", "loading_3"},
    {13, "loading_4", "loading_4", "loading_4"},
    {14, "loading_5", "loading_5", "loading_5"},
    {15, "loading_6", "loading_6", "loading_6"},
    {16, "loading_7", "loading_7", "loading_7"},
    {17, "loading_8", "loading_8", "loading_8"},
    {18, "btn_control_bar_bg", "btn_control_bar_bg", "btn_control_bar_bg"},
    {19, "logo_login_popup", "logo_login_popup", "logo_login_popup"},
    {20, "ic_list_status_complete", "", ""},
    {21, "ic_list_status_fail", "", ""},
    {22, "ic_popup_complete", "", ""},
    {23, "progress_image_01", "", ""},
    {24, "progress_image_02", "", ""},
    {25, "progress_image_03", "", ""},
    {26, "progress_image_04", "", ""},
    {27, "progress_image_05", "", ""},
    {28, "progress_image_06", "", ""},
    {29, "progress_image_07", "", ""},
    {30, "progress_image_08", "", ""},
    {31, "ic_list_more", "", ""},
    {32, "schedule_on", "", ""},
    {33, "schedule_off", "", ""},
    {34, "mouse_cursor_hand_nor", "", ""},
    {35, "mouse_cursor_hand_click", "", ""},
    {36, "mouse_cursor_fingure_nor", "", ""},
    {37, "mouse_cursor_fingure_click", "", ""},
    {38, "ic_popup_delete_question", "", ""},
    {39, "ic_popup_warning", "", ""},
    {40, "splash_screen_01", "splash_screen_01", "splash_screen_01"},
    {41, "splash_screen_02", "splash_screen_02", "splash_screen_02"},
    {42, "splash_screen_03", "splash_screen_03", "splash_screen_03"},
    {43, "splash_screen_04", "splash_screen_04", "splash_screen_04"},
    {44, "splash_screen_05", "splash_screen_05", "splash_screen_05"},
    {45, "splash_screen_06", "splash_screen_06", "splash_screen_06"},
    {46, "splash_screen_07", "splash_screen_07", "splash_screen_07"},
    {47, "splash_screen_08", "splash_screen_08", "splash_screen_08"},
    {48, "splash_screen_09", "splash_screen_09", "splash_screen_09"},
    {49, "splash_screen_10", "splash_screen_10", "splash_screen_10"},
    {50, "splash_screen_11", "splash_screen_11", "splash_screen_11"},
    {51, "splash_screen_12", "splash_screen_12", "splash_screen_12"},
    {52, "splash_screen_13", "splash_screen_13", "splash_screen_13"},
    {53, "splash_screen_14", "splash_screen_14", "splash_screen_14"},
    {54, "splash_screen_15", "splash_screen_15", "splash_screen_15"},
    {55, "splash_screen_16", "splash_screen_16", "splash_screen_16"},
    {56, "ic_timeline_close_alarm", "ic_timeline_close_alarm", "ic_timeline_close_alarm"},
    {57, "ic_timeline_close_emergency", "ic_timeline_close_emergency", "ic_timeline_close_emergency"},
    {58, "ic_timeline_close_manual", "ic_timeline_close_manual", "ic_timeline_close_manual"},
    {59, "ic_timeline_close_motion", "ic_timeline_close_motion", "ic_timeline_close_motion"},
    {60, "ic_timeline_close_vedioloss", "ic_timeline_close_vedioloss", "ic_timeline_close_vedioloss"},
    {61, "ic_timeline_open_alarm", "ic_timeline_open_alarm", "ic_timeline_open_alarm"},
    {62, "ic_timeline_open_emergency", "ic_timeline_open_emergency", "ic_timeline_open_emergency"},
    {63, "ic_timeline_open_manual", "ic_timeline_open_manual", "ic_timeline_open_manual"},
    {64, "ic_timeline_open_motion", "ic_timeline_open_motion", "ic_timeline_open_motion"},
    {65, "ic_timeline_open_vedioloss", "ic_timeline_open_vedioloss", "ic_timeline_open_vedioloss"},
    {66, "ic_timeline_status_alarm", "ic_timeline_status_alarm", "ic_timeline_status_alarm"},
    {67, "ic_timeline_status_emergency", "ic_timeline_status_emergency", "ic_timeline_status_emergency"},
    {68, "ic_timeline_status_manual", "ic_timeline_status_manual", "ic_timeline_status_manual"},
    {69, "ic_timeline_status_motion", "ic_timeline_status_motion", "ic_timeline_status_motion"},
    {70, "ic_timeline_status_vedioloss", "ic_timeline_status_vedioloss", "ic_timeline_status_vedioloss"},
    {71, "ic_fire_tag", "ic_fire_tag", "ic_fire_tag"},
    {72, "ic_number_bg_nor", "ic_number_bg_nor", "ic_number_bg_nor"},
}};

// Builds one PIXIMG per row through getPixmapImages and files it under the row's own id. The rows
// run from 0 to 72 without a gap, and PixmapId names many of these numbers, so renumbering a row
// changes the picture the program gets for that id. Two runs of ids are animation frames, 10 to 17
// and 23 to 30, and have to stay together and in order. The result is the table check's verdict,
// not a count of pictures found in the bundle.
bool OrvaliteV2::load_pixmap_images()
{
    // The two zeros are the record's number and the folder; folder 0 is neither the en nor the kr
    // one, so row 0 is read from the resource prefix plus /images/tab_move_thumbnail.png.
    // getPixmapToRc takes a picture decoded ahead if there is one, and opens the file otherwise;
    // while g_listing is set it only notes the path and gives an empty pixmap. Rows 20 to 39 have
    // empty description and group texts but still get a record, since only an empty name yields
    // null.
    for (const PixmapRow &row : kPixmapRows)
        store(m_pixmapImages, row.id,
              getPixmapImages(QString::fromLatin1(row.name), QString::fromLatin1(row.description),
                              QString::fromLatin1(row.group), 0, 0));
    // The test looks at the pixmap pointer, not at the picture's content: a file the bundle lacks
    // still gives a non-null, empty QPixmap and passes. A record with number 0 is accepted even
    // without a pixmap, and the loop above gives number 0 to every record it makes. A row given
    // another number would therefore depend on its pointer alone. getPixmapImages never returns a
    // record with a null pixmap, because it gives up before allocating one.
    return checkTable(m_pixmapImages, [](const PIXIMG &r) { return r.pixmap || r.number == 0; });
}

} // namespace GUI_SKIN
