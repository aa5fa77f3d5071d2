// The operator's preferences, as "Preference.xml" in the work directory
// holds them. Windows read the hub's record directly.
#pragma once

#include <QString>

class QDomDocument;
class QIODevice;

struct PREFERENCE_STRUCT {
    int date_format = 0;
    int time_format = 1;
    int current_language = 0;
    QString snapshot_path;
    QString video_path;
    int status_check = 30;
    int live_stream = 0;
    bool osd_enable = true;
    bool osd_record_status = true;
    bool osd_camera_name = true;
    bool osd_datetime = true;
    int osd_event_alert = 3;
    bool osd_enable_mic = true;
    bool osd_enable_audio = true;
    bool auto_login = false;
    QString auto_login_id;        // plain in memory, enciphered in the file
    QString auto_login_password;  // likewise
    bool last_session_recovery = false;
    bool userinfo_check_logout = false;
    bool auto_lockLogout_enable = false;
    int auto_lockLogout = 0;
    int auto_lockLogout_time = 10;
    int auto_lockLogout_security_level = 1;
    bool auto_restore_enable = false;
    int auto_restore_min = 5;
    int log_storage_period = 3;
    int log_output_count = 100;
    QString record_path;
    int record_stream = 2;
    int record_period = 5;
    int reserved = 16;  // never in the file
    bool event_alert = true;
    int event_alert_sec = 10;
    int side_panel_pos = 0;

    // Every field but the two login texts back to its default; the folders
    // become the system's pictures and movies folders.
    void resetToDefaults();
};

namespace Preference {
constexpr int kDefaultLogStoragePeriod = 3;
// The locale name of a language number; "en_EN" for an unknown one.
QString localeName(int language);
// The stream a live view opens for the live stream choice: 1 the first,
// 2 the second, anything else the third.
int liveStreamType(int liveStream);
// The QDateTime format of the date and time format numbers: the date part
// and a space first, either left out for an unknown number.
QString dateTimeFormat(int dateFormat, int timeFormat);
// Fills p from a parsed file; false, p untouched, without a "PREFERENCE"
// element. Fields whose element is missing keep their value.
bool read(const QDomDocument &doc, PREFERENCE_STRUCT &p);
// The whole file for p; false when the device refused a write.
bool write(QIODevice *device, const PREFERENCE_STRUCT &p);
} // namespace Preference
