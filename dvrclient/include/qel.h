/* The DVR client library's C interface.
 *
 * A host works with opaque session handles. Every family of sessions has a
 * new and a delete export; the common exports below take a session of any
 * family. Results: 0 or a positive value is success, a negative value a
 * failure whose reason code stays in the session (qel_get_reason). Session
 * callbacks run on the session's worker thread. Texts are 8-bit (UTF-8). */
#ifndef QEL_H
#define QEL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QEL_BUILDING_LIBRARY)
#define QEL_API __attribute__((visibility("default")))
#else
#define QEL_API
#endif

typedef struct qel_session_s *qel_session;

/* Session callback: user data, event code (family in the upper 16 bits),
 * value (a record's or text's address passes whole in the int64). Its
 * result matters only for QEL_EV_CONNECT. */
typedef int (*qel_session_cb)(void *user_data, int event, int64_t value);

/* Events every family reports. */
#define QEL_EV_CONNECT 0x10001     /* value: connect and login result */
#define QEL_EV_WORKER_END 0x10002  /* value: the worker's result */
/* Sessions on a watch connection. */
#define QEL_EV_LOOP_START 0x70001
#define QEL_EV_LOOP_END 0x70002
#define QEL_EV_NSOK_SET_MODE 0x7000B
#define QEL_EV_NSOK_MODE 0x7000C
#define QEL_EV_NSOK_CLIENT_ID 0x7000D
#define QEL_EV_NSOK_MACADDR 0x7000E
/* LAN discovery. */
#define QEL_EV_PNP_PROBE_SENT 0x70001 /* value 0 */
#define QEL_EV_PNP_ENDED 0x70002      /* value 0, or -1: the socket options failed */
#define QEL_EV_PNP_ANSWER 0x70003     /* value: address of a qel_pnp_info */
/* Motion session and I/O box. */
#define QEL_EV_S4T_ANSWER 0x7000B     /* value: (x << 16) | y */
#define QEL_EV_UBOX_SET_AS 0x7000B    /* value: the answer word */
#define QEL_EV_UBOX_AS 0x7000C        /* value: the new "as" value */
#define QEL_EV_UBOX_INPUTS 0x7000D    /* value: input mask */
#define QEL_EV_UBOX_RELAYS 0x7000E    /* value: relay mask */

/* Library frame. */
QEL_API int qel_get_version(char *buffer, unsigned length);
QEL_API int qel_init(void);
QEL_API int qel_exit(void);

/* A decoded picture: planar YUV 4:2:0, 8-bit samples. The planes belong to
 * the codec that made it and stay valid until its next decode or deletion. */
typedef struct qel_picture {
    int32_t valid;
    int32_t width;
    int32_t height;
    int32_t y_stride;
    int32_t u_stride;
    int32_t v_stride;
    uint8_t *y;
    uint8_t *u;
    uint8_t *v;
} qel_picture;

/* Decoded sound: signed 16-bit mono samples in native byte order, valid
 * until the codec's next decode or deletion. length is in bytes. */
typedef struct qel_audio {
    int32_t valid;
    int32_t sample_rate;
    int32_t length;
    int16_t *samples;
} qel_audio;

/* Common exports (a session of any family). */
QEL_API int qel_set_p2p_master(qel_session session, const char *host, int port, const char *path);
QEL_API int qel_set_login(qel_session session, const char *host, int port, const char *user,
                          const char *password, int connect_timeout);
QEL_API int qel_set_cb(qel_session session, qel_session_cb cb, void *user_data);
QEL_API int qel_del_cb(qel_session session);
QEL_API int qel_num_cam(qel_session session);
QEL_API int qel_num_audio(qel_session session);
QEL_API int qel_num_sensor(qel_session session);
QEL_API int qel_num_alarm(qel_session session);
QEL_API int qel_num_textin(qel_session session);
QEL_API int qel_client_id(qel_session session);
QEL_API int qel_cam_valid(qel_session session, int channel);
QEL_API int qel_get_reason(qel_session session, char *buffer, int length);
QEL_API int qel_get_model(qel_session session, char *buffer, int length);
QEL_API int qel_get_ptz_driver(qel_session session, int channel, char *buffer, int length);
QEL_API int qel_get_cam_name(qel_session session, int channel, char *buffer, int length);
QEL_API int qel_connected(qel_session session);
QEL_API int qel_get_data(qel_session session, const char *key, int *value);
QEL_API int qel_set_data(qel_session session, const char *key, const int *value);
QEL_API int qel_get_dvr_name(qel_session session, char *buffer, int length);
QEL_API int qel_set_oem(qel_session session, const char *key);
QEL_API int qel_get_oem(qel_session session, char *buffer, int length);
QEL_API int qel_get_authority(qel_session session);

/* Client-id session: MAC address, DVR mode, client-id query. */
QEL_API qel_session qel_nsok_new(int client_id);
QEL_API int qel_nsok_delete(qel_session session);
QEL_API int qel_nsok_start(qel_session session);
QEL_API int qel_nsok_stop(qel_session session);
QEL_API int qel_nsok_set_mode(qel_session session, int mode, const int *value);
QEL_API int qel_nsok_get_mode(qel_session session, int *out);
QEL_API int qel_nsok_check_client_id(qel_session session, const char *text);
QEL_API int qel_nsok_get_macaddr(qel_session session, char *buffer);

/* Firmware upload: a ".fwr" image goes to the DVR as "/dvr/fwr.tmp" and
 * the DVR is asked to install it. */
#define QEL_EV_FWR_BEGIN 0x60001    /* value 0 */
#define QEL_EV_FWR_END 0x60002      /* value 0 success, -1 failure */
#define QEL_EV_FWR_PROGRESS 0x60003 /* value: percent 0..100 */
QEL_API qel_session qel_fwr_new(int client_id);
QEL_API int qel_fwr_delete(qel_session session);
QEL_API int qel_fwr_connect(qel_session session);
QEL_API int qel_fwr_disconnect(qel_session session);
QEL_API int qel_fwr_start(qel_session session, const char *image_path);
QEL_API int qel_fwr_stop(qel_session session);

/* Unpacks the setup archive (7z) into folder when its SHA-256 is listed in
 * the TrustedSetupFile settings (checked before anything is written);
 * folders and regular files only, owner-only modes; each name goes to the
 * standard output. 0 after "Everything is Ok", else 1. */
QEL_API int qel_setup_unpack(const char *folder, const char *archive_path);

/* Remote setup: the worker logs in, checks the setup right and fetches the
 * DVR's setup module into a local folder; a module library is then shown
 * inside the host window (an X11 window id on $DISPLAY) until it is closed
 * or the session disconnects; for 0x5AA5 DVRs the archive is unpacked into
 * a fresh private folder ("tmp" of the module folder, else $TMPDIR) and the
 * host starts its setup program with qel_setup_run. Only a module or an
 * archive whose SHA-256 is listed in the TrustedSetupFile settings is
 * loaded or unpacked, and only the program that archive held is started. */
#define QEL_EV_SETUP_READY 0x40001 /* value 0: the module is ready */
#define QEL_EV_SETUP_STEP 0x40002  /* value: preparation step 0..5 (0x5AA5 DVRs) */
QEL_API qel_session qel_setup_new(int client_id);
QEL_API int qel_setup_delete(qel_session session);
QEL_API int qel_setup_get_qt_version(qel_session session);
QEL_API int qel_setup_set_dll_path(qel_session session, const char *folder);
QEL_API int qel_setup_connect(qel_session session);
QEL_API int qel_setup_disconnect(qel_session session);
QEL_API int qel_setup_run(qel_session session);
/* x or y below 0: centred; width or height below 1: the module's own size. */
QEL_API int qel_setup_set_wnd(qel_session session, unsigned long window, int x, int y, int width, int height);
QEL_API int qel_setup_set_dll(qel_session session, const char *path);
QEL_API int qel_setup_set_lang(qel_session session, const char *language);

/* LAN discovery: one UDP probe; every DVR that answers is reported with a
 * record valid during the callback. */
typedef struct qel_pnp_info {
    char address[100];
    char model[100];
    int32_t video_inputs;
    int32_t port;
    char nickname[100];
} qel_pnp_info;

QEL_API qel_session qel_pnp_new(int client_id);
QEL_API int qel_pnp_delete(qel_session session);
QEL_API int qel_pnp_start(qel_session session);
QEL_API void qel_pnp_stop(qel_session session);

/* Motion session on a 0x5AA5 DVR. */
QEL_API qel_session qel_s4t_new(int client_id);
QEL_API int qel_s4t_delete(qel_session session);
QEL_API int qel_s4t_start(qel_session session);
QEL_API int qel_s4t_stop(qel_session session);
QEL_API int qel_s4t_set_motion(qel_session session, int a, int b);

/* I/O box: digital inputs and relays. */
QEL_API qel_session qel_ubox_new(int client_id);
QEL_API int qel_ubox_delete(qel_session session);
QEL_API int qel_ubox_start(qel_session session);
QEL_API int qel_ubox_stop(qel_session session);
QEL_API int qel_ubox_set_as(qel_session session, int value);
QEL_API int qel_ubox_set_relay(qel_session session, int index, int on);
QEL_API int qel_ubox_get_info(qel_session session, int *input_count, int *relay_count);
QEL_API int qel_ubox_get_as(qel_session session, int *value);
QEL_API int qel_ubox_get_relay(qel_session session, int index, int *state, char *name, int length);
QEL_API int qel_ubox_get_di(qel_session session, int index, int *kind, int *state, int *value, char *name,
                            int length);


/* Live session: one DVR watched live. Settings made while it is stopped
 * are read by its workers at the next start. */
#define QEL_EV_LIVE_PORT_A 0x70001
#define QEL_EV_LIVE_PORT_B 0x70002
#define QEL_EV_LIVE_PORT_C 0x70003
#define QEL_EV_LIVE_STORAGE 0x70010   /* value: address of a qel_storage_info */
#define QEL_EV_LIVE_HEALTH 0x70011    /* value: address of a qel_health_info */
#define QEL_EV_LIVE_CLOCK 0x70012     /* value: address of a qel_time_stamp */
#define QEL_EV_LIVE_COLOUR 0x70020    /* value: address of the 32 qel_colour */
#define QEL_EV_LIVE_PANIC 0x70028     /* value: the DVR's answer word */
#define QEL_EV_LIVE_PC_START 0x70030
#define QEL_EV_LIVE_PC_STOP 0x70031
#define QEL_EV_LIVE_PC_BYTES 0x70032
#define QEL_EV_LIVE_PLAYER 0x70033
#define QEL_EV_LIVE_ALARM_NAMES 0x70034
#define QEL_EV_LIVE_DVR_NAME 0x70035  /* value: address of the name text */
#define QEL_EV_LIVE_DROPPED 0x70036   /* value: frames the session dropped so far (its queues were full) */
#define QEL_EV_LIVE_EVENT_LOG 0x70040 /* value: address of a qel_event_log_entry */
#define QEL_EV_LIVE_SETUP_TYPE 0x70050
#define QEL_EV_LIVE_SG_MODE 0x70060   /* value: address of a qel_sg_answer */
#define QEL_EV_LIVE_SG_SET 0x70061    /* value: address of a qel_sg_answer */

typedef struct qel_time_stamp {
    int32_t year, month, day, hour, minute, second, millisecond;
} qel_time_stamp;


/* A frame as the DVR sent it. */
typedef struct qel_frame_info {
    int32_t kind2;  /* 1: the stream's decoder kind is 2 */
    int32_t length; /* payload bytes */
    const uint8_t *payload;
    int32_t width;
    int32_t height;
    int32_t key;
    int32_t show; /* 1 for live frames */
} qel_frame_info;

/* Audio/video callback; the records are valid during the call only. */
typedef int (*qel_av_cb)(void *user_data, int channel, const qel_time_stamp *stamp, const qel_picture *picture,
                         const qel_frame_info *info, const qel_audio *audio);
typedef qel_av_cb qel_still_cb;
/* Status changes and the DVR's event entries. */
typedef int (*qel_event_cb)(void *user_data, const qel_time_stamp *stamp, int kind, int index, const char *text);

typedef struct qel_storage_info {
    int32_t disks;
    int32_t value_a;
    int32_t value_b;
    int32_t extra; /* 55 unless the DVR sends it */
    double total;
    double ratio;
    int32_t *disk_a;
    double *disk_b;
    double *disk_c;
    int32_t *disk_d;
    int32_t *disk_e;
    int32_t *disk_f;
} qel_storage_info;

typedef struct qel_health_info {
    int32_t status;
    double size_a;
    double size_b;
    qel_time_stamp first_time;
    qel_time_stamp second_time;
    int32_t word_w;
    int32_t disks;
    int32_t value_a;
    int32_t value_b;
    int32_t extra;
    double ratio;
    int32_t *disk_a;
    double *disk_b;
    double *disk_c;
    int32_t *disk_d;
    int32_t *disk_e;
    int32_t *disk_f;
    uint8_t *tables[9]; /* 32 bytes each, one per camera */
} qel_health_info;

typedef struct qel_colour {
    int32_t value[7];
} qel_colour;

typedef struct qel_event_log_entry {
    uint32_t word_a;
    uint16_t values[6];
    uint32_t word_b;
    uint32_t text_length;
    char text[2000];
} qel_event_log_entry;

typedef struct qel_sg_answer {
    int32_t changed;
    int32_t mode;
    int32_t value2;
    int32_t value3;
} qel_sg_answer;

QEL_API qel_session qel_live_new(int client_id, int multi_view);
QEL_API int qel_live_delete(qel_session session);
QEL_API int qel_live_start(qel_session session);
QEL_API int qel_live_stop(qel_session session);
QEL_API int qel_live_decode_instance(qel_session session, int first, int second);
QEL_API int qel_live_set_av_cb(qel_session session, qel_av_cb cb, void *user_data);
QEL_API int qel_live_set_event_cb(qel_session session, qel_event_cb cb, void *user_data);
QEL_API int qel_live_set_max_fps(qel_session session, int fps);
QEL_API int qel_live_set_buffering(qel_session session, int ms);
QEL_API int qel_live_ptz(qel_session session, int command, int channel, int parameter);
QEL_API int qel_live_multi_view(qel_session session, int division, int first_channel);
QEL_API int qel_live_show(qel_session session, uint32_t mask);
QEL_API int qel_live_show_ex(qel_session session, uint32_t mask, uint32_t second_mask, uint32_t option);
QEL_API int qel_live_audio(qel_session session, int channel);
QEL_API int qel_live_audio_ex(qel_session session, int channel, int on);
QEL_API int qel_live_audio_link(qel_session session, int index);
QEL_API int qel_live_set_dec_mode(qel_session session, int mode);
QEL_API int qel_live_check_sd_info(qel_session session);
QEL_API int qel_live_check_health(qel_session session);
QEL_API int qel_live_send_sound(qel_session session, int flag);
QEL_API int qel_live_reboot_dvr(qel_session session);
QEL_API int qel_live_alarm(qel_session session, int output, int state);
QEL_API int qel_live_check_alarm_name(qel_session session);
QEL_API int qel_live_get_alarm_name(qel_session session, int output, char *buffer, int length);
QEL_API int qel_live_get_alarm_status(qel_session session, int *out);
QEL_API int qel_live_check_color(qel_session session);
QEL_API int qel_live_apply_color(qel_session session, int channel);
QEL_API int qel_live_get_color(qel_session session, int channel, qel_colour *out);
QEL_API int qel_live_set_color(qel_session session, int channel, const qel_colour *in);
QEL_API int qel_live_panic_record(qel_session session, int on);
QEL_API int qel_live_set_backup_name(qel_session session, const char *player_path, const char *target_path);
QEL_API int qel_live_start_backup(qel_session session, int kind);
QEL_API int qel_live_stop_backup(qel_session session);
QEL_API int qel_live_get_backup_info(qel_session session, double *size, qel_time_stamp *first, qel_time_stamp *last);
QEL_API int qel_live_download_backup_player(qel_session session, const char *destination);
QEL_API int qel_live_set_skipp(qel_session session, int channel, int on);
QEL_API int qel_live_get_setup_type(qel_session session);
QEL_API int qel_live_set_blind_type(qel_session session, int percent, int colour);
QEL_API int qel_live_set_still_shot_cb(qel_session session, qel_still_cb cb, void *user_data);
QEL_API int qel_live_set_still_shot_interval(qel_session session, int seconds);
QEL_API int qel_live_get_still_shot_interval(qel_session session);
QEL_API int qel_live_set_still_shot_ch(qel_session session, int on, int channel);
QEL_API int qel_live_get_still_shot_ch(qel_session session, int channel);
QEL_API int qel_live_set_blind(qel_session session, int channel, int on);
QEL_API int qel_live_get_blind(qel_session session, int channel);
QEL_API int qel_live_sg_set_mode(qel_session session, int mode, const char *text);
QEL_API int qel_live_sg_get_mode(qel_session session);
QEL_API int qel_live_set_dvrname(qel_session session, const char *name);
/* Search session: what a DVR or a local backup has recorded. */
#define QEL_EV_SEARCH_DATE_BEGIN 0x20001  /* value 0 */
#define QEL_EV_SEARCH_DOWNLOAD 0x20002    /* value: percent of the day records (protocol mode 1) */
#define QEL_EV_SEARCH_DATE_DONE 0x20003   /* value 0: the month table is readable */
#define QEL_EV_SEARCH_DAY_BEGIN 0x20011   /* value 0 */
#define QEL_EV_SEARCH_DAY_PROGRESS 0x20012 /* value: percent */
#define QEL_EV_SEARCH_DAY_DONE 0x20013    /* value 0: the day's map or event list is readable */
#define QEL_EV_SEARCH_MINUTE_DONE 0x20014 /* value: hour * 3600 + minute * 60 */

/* One event of a day's list. Fields a class does not use are 0. */
typedef struct search_list_entry_t {
    int32_t event_class; /* 0..4 from a DVR (higher passed on); code / 32 from a backup */
    int32_t sub_code;    /* code = class * 32 + sub-code */
    int32_t year, month, day;
    int32_t hour, minute, second;
    int32_t entry_id;
    int32_t reserved;
    /* class 0: first 16-bit value; class 3: the state (1 when the event has
     * none); class 4: the event's text (const char *, NUL-terminated, owned
     * by the session until the day's list is freed). */
    intptr_t value_a;
    int32_t value_b;  /* class 0 */
    double value_e;   /* class 0: the value in thousandths / 1000 */
    int32_t value_c;  /* class 0: a byte */
    int32_t value_d;  /* class 0: a byte */
} search_list_entry_t;

QEL_API qel_session qel_search_new(uint32_t client_id);
QEL_API void qel_search_delete(qel_session session);
QEL_API int qel_search_connect(qel_session session);
QEL_API int qel_search_open(qel_session session, const char *path);
QEL_API int qel_search_disconnect(qel_session session);
QEL_API int qel_search_close(qel_session session);
QEL_API int qel_search_set_mode(qel_session session, int mode);
QEL_API int qel_search_load_date_info(qel_session session);
QEL_API int qel_search_load_rei(qel_session session, int year, int month, int day, int value);
QEL_API int qel_search_load_rei_min(qel_session session, int hour, int minute);
QEL_API int qel_search_set_range(qel_session session, int first, int last);
QEL_API int qel_search_set_filter_type(qel_session session, int class0, int class1, int class2, int class3,
                                       int class4);
QEL_API int qel_search_set_filter_rei(qel_session session, int filter);
QEL_API int qel_search_num_month(qel_session session);
QEL_API int qel_search_month_index(qel_session session, int year, int month);
QEL_API int qel_search_get_last_date(qel_session session, int *year, int *month, int *day);
QEL_API int qel_search_get_month(qel_session session, int index, int *year, int *month, int days[32]);
QEL_API int qel_search_get_rei_hour(qel_session session, int hour, int channel, uint8_t rec[60], uint8_t evt[60]);
QEL_API int qel_search_get_rei_min(qel_session session, int hour, int minute, int channel, uint8_t rec[60],
                                   uint8_t evt[60]);
QEL_API int qel_search_get_date_id(qel_session session, int *id);
QEL_API int qel_search_show(qel_session session, int mask);
QEL_API int qel_search_num_list(qel_session session);
QEL_API int qel_search_get_list(qel_session session, int first, int count, search_list_entry_t *out);

/* Playback session (a DVR's recordings or a local backup). */
#define QEL_EV_PLAY_RATE 0x30001   /* value: rate x 1000 */
#define QEL_EV_PLAY_TIME 0x30002   /* value: address of the session's qel_time_stamp */
#define QEL_EV_PLAY_NODATA 0x30003 /* value: no-data mask */
#define QEL_EV_PLAY_STATUS 0x30004 /* value: the DVR's status word */

QEL_API qel_session qel_play_new(uint32_t client_id);
QEL_API void qel_play_delete(qel_session session);
QEL_API void qel_play_decode_instance(qel_session session, int value);
QEL_API void qel_play_memory_management(qel_session session, int value);
QEL_API void qel_play_buffering_time(qel_session session, int ms);
QEL_API int qel_play_start(qel_session session, qel_session search);
QEL_API int qel_play_stop(qel_session session);
QEL_API int qel_play_set_av_cb(qel_session session, qel_av_cb cb, void *user_data);
QEL_API int qel_play_set_event_cb(qel_session session, qel_event_cb cb, void *user_data);
QEL_API int qel_play_set_date(qel_session session, int date_id);
QEL_API int qel_play_rate(qel_session session, double rate);
QEL_API int qel_play_pos(qel_session session, double position);
QEL_API int qel_play_show(qel_session session, uint32_t mask);
QEL_API int qel_play_show_ex(qel_session session, uint32_t mask, uint32_t mask2);
QEL_API int qel_play_audio(qel_session session, int channel);
QEL_API int qel_play_step(qel_session session, int direction);
QEL_API int qel_play_get_time(qel_session session, qel_time_stamp *out);
QEL_API int qel_play_get_rate(qel_session session, double *out);
QEL_API int qel_play_get_nodata(qel_session session, int *out);
QEL_API int qel_play_set_dec_mode(qel_session session, int mode);
QEL_API int qel_play_set_skipp(qel_session session, int channel, int on);
QEL_API int qel_play_set_erec_only(qel_session session, int flag);
QEL_API int qel_play_set_frame_per_speed(qel_session session, double value);
QEL_API int qel_play_set_skip_mode(qel_session session, int mode);
QEL_API int qel_play_set_blind_type(qel_session session, int percent, int colour);
QEL_API int qel_play_set_blind(qel_session session, int channel, int on);
QEL_API int qel_play_get_blind(qel_session session, int channel);

/* Backup sessions: the DVR's recorded days, the size of a range, and its
 * download as AVI files (kind 1), a self-playing program (kind 2) or a copy
 * of the DVR's frame files (kind 3). */
#define QEL_EV_BACKUP_START 0x50001      /* value: range length in seconds; copy 0; -1 refused */
#define QEL_EV_BACKUP_END 0x50002        /* value: 0 done, 1 stopped, -1 nothing downloaded */
#define QEL_EV_BACKUP_DAYS 0x50003       /* value: number of recorded days */
#define QEL_EV_BACKUP_PROGRESS 0x50004   /* value: seconds of the range downloaded */
#define QEL_EV_BACKUP_ESTI_REFUSED 0x50005 /* value -1: bad range or no camera */
#define QEL_EV_BACKUP_ESTI_END 0x50006   /* value: 0 estimated, -1 failed or stopped */
#define QEL_EV_BACKUP_ESTI_PROGRESS 0x50007 /* value: the DVR's progress value */
#define QEL_EV_BACKUP_COPY_FILE 0x50008  /* value: address of the copy's progress record */
#define QEL_EV_BACKUP_COPY_FILE_MB 0x50009 /* value: megabytes of the file just copied */
#define QEL_EV_BACKUP_COPY_RATE 0x5000A  /* value: bytes per second of the running fetch */
#define QEL_EV_BACKUP_COPY_TOTAL_MB 0x5000B /* value: megabytes copied in total */

typedef struct qel_date3 {
    int32_t year, month, day;
} qel_date3;

QEL_API qel_session qel_backup_new(uint32_t client_id, int kind);
QEL_API void qel_backup_delete(qel_session session);
QEL_API int qel_backup_connect(qel_session session);
QEL_API int qel_backup_disconnect(qel_session session);
QEL_API int qel_backup_start(qel_session session);
QEL_API int qel_backup_esti(qel_session session);
QEL_API int qel_backup_stop(qel_session session);
QEL_API int qel_backup_busy(qel_session session);
QEL_API int qel_backup_set_name(qel_session session, const char *target);
QEL_API int qel_backup_get_name(qel_session session, char *buffer, int length);
QEL_API int qel_backup_set_player(qel_session session, const char *path);
QEL_API int qel_backup_set_password(qel_session session, const char *password);
QEL_API int qel_backup_num_date(qel_session session);
QEL_API int qel_backup_get_time(qel_session session, int index, qel_time_stamp *out);
QEL_API int qel_backup_get_id(qel_session session, int index, int *out);
QEL_API int qel_backup_set_from(qel_session session, int date_id, int seconds);
QEL_API int qel_backup_set_to(qel_session session, int date_id, int seconds);
QEL_API int qel_backup_set_cam(qel_session session, uint32_t mask, int second_word);
QEL_API double qel_backup_size(qel_session session);
QEL_API int qel_backup_get_range(qel_session session, int *from_id, double *from_time, int *to_id, double *to_time,
                                 double *size);
QEL_API int qel_backup_get_download_time(qel_session session, qel_time_stamp *out);
QEL_API int qel_backup_get_avi_info(qel_session session);
QEL_API int qel_backup_set_blind(qel_session session, int channel, int on);
QEL_API int qel_backup_get_blind(qel_session session, int channel);
QEL_API int qel_backup_set_pc_scheduler(qel_session session, const uint8_t schedule[168]);
QEL_API int qel_backup_set_dmd_range(qel_session session, const qel_date3 *from, const qel_date3 *to);
QEL_API int qel_backup_set_dmd_scheduler(qel_session session, int hour1, int minute1, int hour2, int minute2);

#ifdef __cplusplus
}
#endif

#endif /* QEL_H */
