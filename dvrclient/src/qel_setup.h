// The remote-setup session's pieces beside the session itself: the entry
// points of a setup module, the placement of its window inside the host
// window, and the check of a downloaded module or program against the
// trusted digests.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// A setup module is a shared library with these entry points, found by
// name. Objects and windows have the native width (X11 window ids).
typedef intptr_t (*qel_module_new_fn)(void);
typedef void (*qel_module_delete_fn)(intptr_t object);
typedef void (*qel_module_set_login_fn)(intptr_t object, const char *host, int port, const char *user,
                                        const char *password);
typedef void (*qel_module_set_cfg_fn)(intptr_t object, const char *cfg_path, const char *model, int ntsc, int a,
                                      int b);
typedef void (*qel_module_set_lang_fn)(intptr_t object, const char *language);
typedef int (*qel_module_do_modal_fn)(intptr_t object, unsigned long parent, int x, int y, int width, int height);
typedef void (*qel_module_exit_fn)(intptr_t object);
typedef unsigned long (*qel_module_get_wnd_fn)(intptr_t object);

#ifdef __cplusplus
}

#include <string>

struct qel_setup_rect {
    int x, y, width, height;
};

// Where the module window goes in the host window's client area: width or
// height below 1 take the module's own size, x or y below 0 centre it; a
// module narrower (lower) than the width (height) is shifted by half the
// difference and keeps its own size.
qel_setup_rect qel_setup_place(int x, int y, int width, int height, int module_width, int module_height,
                               int host_width, int host_height);

// Makes the module window a child of the host window on $DISPLAY and moves
// it to the placement; 0, or -1 when the display or a window cannot be used.
int qel_setup_embed(unsigned long host, unsigned long module, int x, int y, int width, int height,
                    qel_setup_rect *placed);

// Lower-case hexadecimal SHA-256 of a file; empty when it cannot be read.
std::string qel_setup_sha256(const char *path);
// Whether the file's digest is one of the TrustedSetupFile settings.
bool qel_setup_trusted(const char *path);
#endif
