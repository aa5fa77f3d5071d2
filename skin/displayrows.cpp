// The pictures a video surface gets: nine single pictures and the overlay
// buttons of kinds 1 to 45 in their states.
#include "skinrows.h"

namespace GUI_SKIN {

// load_display_lib_images adds the image folder and ".png" to each name and hands the pictures
// over in this order. A setter used here also needs a row in kSetters, otherwise its picture is
// read but never reaches the surface.
const std::array<DisplaySingle, 9> kDisplaySingles = {{
    {DisplaySetter::Bg, "logo"},
    {DisplaySetter::RotInfoBg, "rotation_info_bg"},
    {DisplaySetter::PtzBg, "ptz_default_bg"},
    {DisplaySetter::FlameObjectTag, "ic_fire_tag"},
    {DisplaySetter::PtzCenterArrow, "ptz_center_point_arrow"},
    {DisplaySetter::HandleOver, "mouse_cursor_hand_nor"},
    {DisplaySetter::HandleClick, "mouse_cursor_hand_click"},
    {DisplaySetter::FingerOver, "mouse_cursor_fingure_nor"},
    {DisplaySetter::FingerClick, "mouse_cursor_fingure_click"},
}};

namespace {

// How a kind's pictures are named.
enum class Faces {
    Single,       // the base name itself, normal state only
    Three,        // "_nor", "_over", "_press"
    ThreeAndDis,  // and "_dis" for disabled
    CentrePress,  // the base in normal and pressed, base + "_press" on hover
};

struct DisplayButtonRow {
    int kind;
    const char *base;
    // Read only for Three and ThreeAndDis; it supplies the pictures of the ON states, with the
    // same three suffixes as the first face.
    const char *second;  // the second face's base, or null
    Faces faces;
};

// Kinds must stay within 1 to 45, since the number is cast straight to DisplayButtonType. Kinds 43
// to 45 share one picture name but still need a row each, because pictures are set per kind.
const DisplayButtonRow kDisplayButtons[] = {
    {1, "ic_status_record", nullptr, Faces::Single},
    {2, "ic_status_alarm", nullptr, Faces::Single},
    {3, "ic_status_motion", nullptr, Faces::Single},
    {4, "ic_status_e_record", nullptr, Faces::Single},
    {5, "btn_screen_control_exit", nullptr, Faces::Three},
    {6, "btn_screen_control_arrow_left", nullptr, Faces::Three},
    {7, "btn_screen_control_mic_off", "btn_screen_control_mic", Faces::Three},
    {8, "btn_screen_control_volume_off", "btn_screen_control_volume", Faces::Three},
    {9, "btn_screen_control_pic", nullptr, Faces::Three},
    {10, "btn_screen_control_play", nullptr, Faces::Three},
    {11, "btn_screen_control_move", nullptr, Faces::Three},
    {12, "btn_screen_control_rotate", nullptr, Faces::Three},
    {13, "btn_screen_control_sequence", nullptr, Faces::Three},
    {14, "btn_screen_control_zoom", nullptr, Faces::Three},
    {15, "btn_emergency_rec_off", "btn_emergency_rec_on", Faces::Three},
    {16, "btn_screen_control_arrow_right", nullptr, Faces::Three},
    {17, "btn_ptz_plus", nullptr, Faces::Three},
    {18, "btn_ptz_minus", nullptr, Faces::Three},
    {19, "btn_ptz_iris_close", nullptr, Faces::Three},
    {20, "btn_ptz_iris_open", nullptr, Faces::Three},
    {21, "btn_ptz_focus_near", nullptr, Faces::Three},
    {22, "btn_ptz_focus_far", nullptr, Faces::Three},
    {23, "btn_ptz_smart_focus", nullptr, Faces::Three},
    {24, "btn_ptz_auto_focus_off", "btn_ptz_auto_focus_on", Faces::Three},
    {25, "btn_ptz_settings", nullptr, Faces::Three},
    {26, "ptz_default_close", nullptr, Faces::Three},
    {27, "ptz_default_open", nullptr, Faces::Three},
    {28, "ptz_default_near", nullptr, Faces::Three},
    {29, "ptz_default_far", nullptr, Faces::Three},
    {30, "ptz_default_plus", nullptr, Faces::Three},
    {31, "ptz_default_minus", nullptr, Faces::Three},
    {32, "ptz_center_point_bg", nullptr, Faces::CentrePress},
    {33, "rotation_handle", nullptr, Faces::ThreeAndDis},
    {34, "rotation_ic_back", nullptr, Faces::ThreeAndDis},
    {35, "instant_playback_rewind", nullptr, Faces::Three},
    {36, "instant_playback_pre", nullptr, Faces::Three},
    {37, "instant_playback_play", "instant_playback_pause", Faces::Three},
    {38, "instant_playback_next", nullptr, Faces::Three},
    {39, "instant_playback_forward", nullptr, Faces::Three},
    {40, "btn_screen_bar_jump", nullptr, Faces::Three},
    {41, "btn_screen_bar_pic", nullptr, Faces::Three},
    {42, "btn_screen_bar_export", nullptr, Faces::Three},
    {43, "timeline_play_handle", nullptr, Faces::Single},
    {44, "timeline_play_handle", nullptr, Faces::Single},
    {45, "timeline_play_handle", nullptr, Faces::Single},
};

// One state bit and the ending its picture name gets. The bits are cast unchanged to the surface's
// own enum, which the static_assert in displayimages.cpp backs.
struct FaceState {
    quint32 state;
    const char *suffix;
};

const FaceState kFirstFace[] = {
    {DISPLAY_STATE_NORMAL, "_nor"},
    {DISPLAY_STATE_HOVER, "_over"},
    {DISPLAY_STATE_PRESSED, "_press"},
};

// Same suffixes as the first face, so only the base name tells the two apart: kind 7 uses
// "btn_screen_control_mic_off_nor" for normal and "btn_screen_control_mic_nor" for on-normal.
const FaceState kSecondFace[] = {
    {DISPLAY_STATE_ON_NORMAL, "_nor"},
    {DISPLAY_STATE_ON_HOVER, "_over"},
    {DISPLAY_STATE_ON_PRESSED, "_press"},
};

} // namespace

// Flattens the rows into one entry per kind and state, in table order. It only composes names,
// without folder or extension, and opens no file; the list is built anew on each call and belongs
// to the caller.
std::vector<DisplayPicture> displayButtonPictures()
{
    std::vector<DisplayPicture> pictures;
    for (const DisplayButtonRow &row : kDisplayButtons) {
        const QString base = QString::fromLatin1(row.base);
        // There is no default branch, so a new Faces value needs its own case or its rows yield no
        // pictures.
        switch (row.faces) {
        case Faces::Single:
            pictures.push_back({row.kind, DISPLAY_STATE_NORMAL, base});
            break;
        // For kind 32, hover shows "ptz_center_point_bg_press" while normal and pressed both show
        // "ptz_center_point_bg"; pressing therefore returns the button to its normal look.
        case Faces::CentrePress:
            pictures.push_back({row.kind, DISPLAY_STATE_NORMAL, base});
            pictures.push_back({row.kind, DISPLAY_STATE_HOVER, base + QStringLiteral("_press")});
            pictures.push_back({row.kind, DISPLAY_STATE_PRESSED, base});
            break;
        // Both patterns share the three first-face pictures and differ only in the disabled one:
        // kind 33 gets "rotation_handle_nor", "_over", "_press" and then "rotation_handle_dis".
        case Faces::Three:
        case Faces::ThreeAndDis:
            for (const FaceState &f : kFirstFace)
                pictures.push_back({row.kind, f.state, base + QLatin1String(f.suffix)});
            if (row.faces == Faces::ThreeAndDis)
                pictures.push_back({row.kind, DISPLAY_STATE_DISABLED, base + QStringLiteral("_dis")});
            // Without this test a row with no second base would add ON states whose names are a
            // bare suffix such as "_nor".
            if (row.second)
                for (const FaceState &f : kSecondFace)
                    pictures.push_back(
                        {row.kind, f.state, QString::fromLatin1(row.second) + QLatin1String(f.suffix)});
            break;
        }
    }
    // The table gives 138 entries: 7 from Single, 3 from CentrePress, 8 from ThreeAndDis, 105 from
    // the 35 Three rows, and 15 for the five second faces.
    return pictures;
}

} // namespace GUI_SKIN
