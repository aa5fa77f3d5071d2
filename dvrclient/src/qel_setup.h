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
#include <sys/types.h>

namespace qelint {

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

// Lower-case hexadecimal SHA-256 of a file (of bytes); empty when it cannot
// be read.
std::string qel_setup_sha256(const char *path);
std::string qel_setup_sha256_bytes(const uint8_t *data, size_t length);
// A regular file (opened once, never through a final link) copied into a
// sealed memory file: its descriptor (close-on-exec; the caller closes it)
// and the SHA-256 of the sealed bytes, or -1 when the file cannot be read or
// is over 256 MiB. What is checked there is what runs from there.
int qel_setup_seal(const char *path, std::string *digest);
// Whether a digest is one of the TrustedSetupFile settings; what names the
// file in the log line of one that is not.
bool qel_setup_trusted_digest(const std::string &digest, const char *what);
// "/proc/self/fd/N", the name dlopen takes a sealed copy by.
std::string qel_setup_fd_path(int fd);
// Starts the program of a sealed copy with fexecve in folder; its pid, or
// -1 (the reason logged) when it cannot be started.
pid_t qel_setup_start_sealed(int fd, const char *folder, char *const argv[]);

} // namespace qelint
#endif
