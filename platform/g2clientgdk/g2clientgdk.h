/* The client SDK's C interface: instances of four families (watch for live
   video, search and search_g2 for recordings, device_info for what a
   recorder is), their connections and callbacks, and the records they pass.

   An instance is made by initialize and started by startup; startup brings
   up its I/O threads, nothing before it does. A connection is a channel id
   from 0 to 255 of its instance (G2_INVALID_CHANNEL when none is free or the
   address is not usable). Callbacks run on the instance's threads; each gets
   four native-width words: the instance, the channel id and two words whose
   meaning the callback index gives (a record pointer, a code). A record
   passed to a callback is valid during the call only.

   Wire protocol (ours, to the devices this SDK reaches): TCP, every message a
   frame of a 32-bit little-endian length (of what follows, at most
   G2_WIRE_MAX_PAYLOAD + 2), a 16-bit little-endian message type and the
   payload. The device opens with a challenge of 16 random bytes; the client
   answers with the user and SHA-256(challenge, password), so the password
   never crosses the wire. Integers are little-endian, texts UTF-16 units
   preceded by a 16-bit count. g2wire.h gives every message. */
#ifndef G2CLIENTGDK_H
#define G2CLIENTGDK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define G2_API __attribute__((visibility("default")))

typedef void *G2_HANDLE;
typedef intptr_t (*g2_callback)(intptr_t instance, intptr_t channel, intptr_t a, intptr_t b);

#define G2_INVALID_CHANNEL 0xFFFFu
#define G2_MAX_CHANNELS 256
#define G2_MAX_CAMERAS 64

/* Watch callback indices (a, b as noted). */
enum {
    G2_WATCH_CB_CONNECTED = 0,     /* -, - */
    G2_WATCH_CB_DISCONNECTED = 1,  /* loss code (G2_LOSS_*), - */
    G2_WATCH_CB_FRAME = 2,         /* const g2_frame *, - */
    G2_WATCH_CB_EVENT = 3,         /* const g2_event *, - */
    G2_WATCH_CB_STATUS = 4,        /* const g2_device_status *, - */
    G2_WATCH_CB_PRESET_LIST = 5,   /* const g2_ptz_preset_list *, camera */
    G2_WATCH_CB_PTZ_RESULT = 14,   /* result code, camera */
    G2_CALLBACK_COUNT = 34
};

/* Search callback indices (a, b as noted). 0 and 1 as for watch. */
enum {
    G2_SEARCH_CB_RECORD_DATES = 2,   /* const g2_date_array *, - */
    G2_SEARCH_CB_RECORDS = 5,        /* const g2_record_info *, count */
    G2_SEARCH_CB_FRAME = 6,          /* const g2_frame *, const g2_spot * */
    G2_SEARCH_CB_STOP = 12,          /* -, - */
    G2_SEARCH_CB_TIME_RANGES = 19,   /* const g2_time_range *, count */
    G2_SEARCH_CB_PLAY_STATUS = 31    /* status (1 playing), - */
};

/* Search_g2 callback indices. 0 and 1 as for watch. */
enum {
    G2_SEARCH_G2_CB_RECORD_CHUNK = 4,    /* const g2_record_info *, - */
    G2_SEARCH_G2_CB_RECORD_DONE = 5,     /* kind (0 minutes, 1 hours, 2 days), - */
    G2_SEARCH_G2_CB_FRAME = 6,           /* const g2_frame *, const g2_spot * */
    G2_SEARCH_G2_CB_NOTICE = 10          /* code, - */
};

/* Device_info: callback 0 gets (const g2_device_record *, -). */

/* Loss codes of callback 1. */
enum {
    G2_LOSS_LOCAL = 1,     /* disconnect was called */
    G2_LOSS_CONNECT = 2,   /* the device could not be reached */
    G2_LOSS_REFUSED = 3,   /* the device refused the login */
    G2_LOSS_DROPPED = 4    /* the connection ended */
};

/* Codec codes of frames. */
enum { G2_CODEC_JPEG = 1, G2_CODEC_MPEG4 = 2, G2_CODEC_H264 = 4, G2_CODEC_H265 = 7 };
/* Frame types. */
enum { G2_FRAME_KEY = 0, G2_FRAME_OTHER = 1, G2_FRAME_AUDIO = 2 };

/* Natural alignment; the layouts the callers rely on are checked where the
   SDK is built. */

/* A point in time: UTC date and time elements; valid 0 marks none. */
typedef struct g2_time {
    uint16_t year;
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t valid;
} g2_time;

/* What connect_ras is given. Texts are zero-terminated UTF-16 within their
   fields. */
typedef struct g2_connect_info {
    uint8_t reserved0[24];
    uint16_t address[256];      /* byte 24 */
    uint16_t user[32];          /* byte 536 */
    uint16_t password[198];     /* byte 600 */
    uint16_t port;              /* byte 996 */
    uint16_t search_port;       /* byte 998 */
    uint8_t reserved1[23804 - 1000];
} g2_connect_info;

/* The device record a device_info connection reports. */
typedef struct g2_device_record {
    uint8_t reserved0[589];
    uint8_t flag;               /* byte 589 */
    uint8_t reserved1[688 - 590];
    uint32_t protocol;          /* byte 688 */
    uint8_t reserved2[1024 - 692];
} g2_device_record;

typedef struct g2_product_info {
    uint16_t model[64];
    uint16_t model_length;      /* in units, within model */
} g2_product_info;

typedef struct g2_frame {
    uint16_t camera;
    uint16_t codec;             /* G2_CODEC_* */
    uint16_t type;              /* G2_FRAME_* */
    uint16_t width;
    uint16_t height;
    g2_time time;
    const uint8_t *data;
    uint32_t length;
} g2_frame;

typedef struct g2_event {
    int32_t kind;               /* 1 alarm input, 100 motion, 201 video loss, 205 tampering, ... */
    int32_t channel;
    g2_time time;
} g2_event;

typedef struct g2_camera_status {
    uint16_t name[32];
    uint16_t name_length;       /* in units, within name */
    int32_t state;
    int32_t flag;
    int32_t level;
} g2_camera_status;

typedef struct g2_device_status {
    g2_camera_status cameras[G2_MAX_CAMERAS];
} g2_device_status;

typedef struct g2_ptz_command {
    int32_t code;
    int32_t parameter;
    int32_t reserved[6];
} g2_ptz_command;

/* A preset entry of list kind 1. */
typedef struct g2_preset_entry {
    uint16_t length;            /* in units, within name */
    uint16_t name[33];
} g2_preset_entry;

typedef struct g2_ptz_preset_list {
    int32_t kind;               /* 0: names, 1: entries */
    union {
        char names[128][17];
        g2_preset_entry entries[256];
    } u;
} g2_ptz_preset_list;

/* Record search records. */
typedef struct g2_time_range {
    g2_time begin;
    g2_time end;
    int32_t camera;
    int32_t flags;
} g2_time_range;

/* Day, hour and minute information of a recorder: from start on, blocks
   blocks of one day, hour or minute each (a day record's block k + 1 stands
   for day k from the start), each block cameras entries long, entry c of
   block k at ranges[k * cameras + c] with its camera number and flags; count
   entries in use. value is the recorder's word for the record. */
typedef struct g2_record_info {
    uint32_t kind;
    uint32_t count;             /* ranges in use */
    g2_time_range ranges[1408];
    g2_time start;
    uint16_t blocks;
    uint16_t cameras;
    int32_t value;
} g2_record_info;

typedef struct g2_spot {
    g2_time time;
    uint32_t position[2];
    int32_t valid;
} g2_spot;

typedef struct g2_date_array {
    uint32_t count;
    g2_time dates[366];
} g2_date_array;


/* Camera numbers of a search_g2 list. */
typedef struct g2_camera_numbers {
    uint32_t count;             /* at most 256 */
    uint16_t cameras[256];
} g2_camera_numbers;

/* A position to pause at or play from: a value word (-1) and the spot. */
typedef struct g2_play_position {
    int32_t value;
    g2_spot spot;
} g2_play_position;

typedef struct g2_play_request {
    int32_t mode;               /* 2 play */
    g2_play_position position;
} g2_play_request;

/* The family calls. Results: a channel id, 1/0 for true/false. */
G2_API G2_HANDLE g2_watch_initialize(int flags);
G2_API int g2_watch_startup(G2_HANDLE h, int channels, int flags);
G2_API int g2_watch_register_callback(G2_HANDLE h, int index, g2_callback fn);
G2_API unsigned g2_watch_connect_ras(G2_HANDLE h, const g2_connect_info *info, int flags, int *error);
G2_API int g2_watch_disconnect(G2_HANDLE h, unsigned ch);
G2_API int g2_watch_is_connected(G2_HANDLE h, unsigned ch);
G2_API int g2_watch_set_camera_list(G2_HANDLE h, unsigned ch, uint32_t mask, int flags);
G2_API int g2_watch_request_device_status(G2_HANDLE h, unsigned ch);
G2_API int g2_watch_get_product_info(G2_HANDLE h, unsigned ch, g2_product_info *info);
G2_API int g2_watch_set_ptz_command(G2_HANDLE h, unsigned ch, int camera, const g2_ptz_command *command);
G2_API int g2_watch_request_ptz_preset(G2_HANDLE h, unsigned ch, int camera);
G2_API int g2_watch_set_ptz_preset(G2_HANDLE h, unsigned ch, int camera, const g2_ptz_preset_list *list);

G2_API G2_HANDLE g2_search_initialize(int flags);
G2_API int g2_search_startup(G2_HANDLE h, int channels);
G2_API int g2_search_register_callback(G2_HANDLE h, int index, g2_callback fn);
G2_API unsigned g2_search_connect_ras(G2_HANDLE h, const g2_connect_info *info, int flags, int *error);
G2_API int g2_search_disconnect(G2_HANDLE h, unsigned ch);
/* The camera list as last set on the channel. */
G2_API uint32_t g2_search_get_camera_list(G2_HANDLE h, unsigned ch);
G2_API int g2_search_set_camera_list(G2_HANDLE h, unsigned ch, uint32_t mask);
G2_API int g2_search_request_reload_current(G2_HANDLE h, unsigned ch, uint32_t mask, const uint8_t *reserved8);
/* mode 1 play, 110 go to the spot. */
G2_API int g2_search_request_playback(G2_HANDLE h, unsigned ch, int mode, const g2_spot *spot);
G2_API int g2_search_request_pause(G2_HANDLE h, unsigned ch, const g2_spot *spot);
/* Not 0 while playing (from a play request to a pause or a stop). */
G2_API int g2_search_get_play_speed(G2_HANDLE h, unsigned ch);
G2_API int g2_search_request_record_date(G2_HANDLE h, unsigned ch);
G2_API int g2_search_request_record_time(G2_HANDLE h, unsigned ch, const g2_time *day);
/* The first count ranges, at most limit (512) of them. */
G2_API int g2_search_request_record_hour(G2_HANDLE h, unsigned ch, const g2_time_range *ranges, int count,
                                         int limit, int flags);
G2_API int g2_search_cleanup(G2_HANDLE h);
G2_API int g2_search_finalize(G2_HANDLE h);

G2_API G2_HANDLE g2_search_g2_initialize(int flags);
G2_API int g2_search_g2_startup(G2_HANDLE h, int channels);
G2_API int g2_search_g2_register_callback(G2_HANDLE h, int index, g2_callback fn);
G2_API unsigned g2_search_g2_connect_ras(G2_HANDLE h, const g2_connect_info *info, int flag, int flags, int *error);
G2_API int g2_search_g2_disconnect(G2_HANDLE h, unsigned ch);
/* The lists as last set on the channel. */
G2_API int g2_search_g2_get_camera_list(G2_HANDLE h, unsigned ch, g2_camera_numbers *out);
G2_API int g2_search_g2_get_camera_list_interest(G2_HANDLE h, unsigned ch, g2_camera_numbers *out);
G2_API int g2_search_g2_set_camera_list_interest(G2_HANDLE h, unsigned ch, const g2_camera_numbers *list);
G2_API int g2_search_g2_set_camera_list(G2_HANDLE h, unsigned ch, const g2_camera_numbers *list,
                                        const g2_spot *spot, int flag, g2_camera_numbers *out);
G2_API int g2_search_g2_request_play(G2_HANDLE h, unsigned ch, const g2_play_request *request);
G2_API int g2_search_g2_request_pause(G2_HANDLE h, unsigned ch, int flag, const g2_play_position *position);
G2_API int g2_search_g2_request_move_to_spot(G2_HANDLE h, unsigned ch, const g2_spot *spot, int mode, int flag);
G2_API int g2_search_g2_request_move_to_last(G2_HANDLE h, unsigned ch);
/* 0 pause, 2 play, 1000003 spot mode. */
G2_API int g2_search_g2_set_play_control_command(G2_HANDLE h, unsigned ch, int command);
/* kind 0 minutes, 1 hours. */
G2_API int g2_search_g2_request_record_time_info_on_time(G2_HANDLE h, unsigned ch, int kind, int a,
                                                         const g2_time *from, const g2_time *to, int limit,
                                                         int b, int c);
G2_API int g2_search_g2_cleanup(G2_HANDLE h);
G2_API int g2_search_g2_finalize(G2_HANDLE h);

G2_API G2_HANDLE g2_device_info_initialize(int flags);
G2_API int g2_device_info_startup(G2_HANDLE h, int channels);
G2_API int g2_device_info_register_callback(G2_HANDLE h, int index, g2_callback fn);
G2_API unsigned g2_device_info_connect_ras(G2_HANDLE h, const g2_connect_info *info, int flags, int *error);
G2_API int g2_device_info_disconnect(G2_HANDLE h, unsigned ch);
G2_API int g2_device_info_cleanup(G2_HANDLE h);
G2_API int g2_device_info_finalize(G2_HANDLE h);

/* Times. */
G2_API int64_t g2_time_to_time32_t(const g2_time *t);
G2_API void g2_time_from_elements(g2_time *t, int year, int month, int day, int hour, int minute, int second);
G2_API void g2_time_from_uint32(g2_time *t, uint32_t seconds);
G2_API int g2_time_get_year(const g2_time *t);
G2_API int g2_time_get_month(const g2_time *t);
G2_API int g2_time_get_day(const g2_time *t);
G2_API int g2_time_get_hour(const g2_time *t);
G2_API int g2_time_get_minute(const g2_time *t);
G2_API int g2_time_get_second(const g2_time *t);
G2_API void g2_time_to_elements(const g2_time *t, int *year, int *month, int *day, int *hour, int *minute,
                                int *second);
G2_API void g2_time_make_invalid(g2_time *t);
G2_API void g2_spot_make_invalid(g2_spot *s);
G2_API int g2_spot_is_valid(const g2_spot *s);

#ifdef __cplusplus
}
#endif

#endif
