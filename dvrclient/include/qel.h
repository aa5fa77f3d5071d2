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

/* Unpacks the setup archive (7z) into folder; each name goes to the
 * standard output. 0 after "Everything is Ok", else 1. */
QEL_API int qel_setup_unpack(const char *folder, const char *archive_path);

/* Remote setup: the worker logs in, checks the setup right and fetches the
 * DVR's setup module into a local folder; a module library is then shown
 * inside the host window (an X11 window id on $DISPLAY) until it is closed
 * or the session disconnects; for 0x5AA5 DVRs the host starts the setup
 * program with qel_setup_run. Only files whose SHA-256 is listed in the
 * TrustedSetupFile settings are loaded or started. */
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

#ifdef __cplusplus
}
#endif

#endif /* QEL_H */
