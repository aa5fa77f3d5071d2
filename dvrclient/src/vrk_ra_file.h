// Whole files between the DVR's file system and the PC over a logged-in
// connection, in the 0x5AA5 or the 0x55AA framing (by the connection's
// big-endian flag). Blocks of 32768 bytes move with one request kept ahead
// of the reply being handled. All of them run on the session's worker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace qelint {

struct vrk_ra;

constexpr uint32_t kFileBlock = 32768;
constexpr uint32_t kFileMemBlock = 20480;
// The DVR file every upload writes.
constexpr const char *kFirmwareDvrPath = "/dvr/fwr.tmp";
constexpr size_t kFileInfoPathMax = 2043;

enum : int {
    kReasonLocalFile = 29,
    kReasonDvrFile = 30,
    kReasonProgress = 31,
    kReasonFileInfo = 32,
};

// Progress in percent; a negative answer cancels the transfer.
using vrk_progress_fn = int (*)(void *context, int percent);

// Bytes fetched into local_path (an existing file is replaced; a failed
// fetch leaves its partial file), or -1 with the reason in the connection.
int64_t vrk_ra_fetch_file(vrk_ra *ra, const char *dvr_path, const char *local_path, vrk_progress_fn progress,
                          void *context);
// The same into a file the caller made and keeps open (local_path names it
// in a reason); *written (may be NULL) the bytes put into it, also when the
// fetch fails.
int64_t vrk_ra_fetch_into(vrk_ra *ra, const char *dvr_path, FILE *out, const char *local_path,
                          vrk_progress_fn progress, void *context, int64_t *written);
// Up to 20480 bytes of a small DVR file into buffer (20480 bytes); -1.
int vrk_ra_fetch_mem(vrk_ra *ra, const char *dvr_path, char *buffer);
// Uploads local_path as "/dvr/fwr.tmp"; the progress step sees each
// acknowledged block. 0 when the DVR answered the close "success"; -1.
int vrk_ra_put_file(vrk_ra *ra, const char *local_path, vrk_progress_fn progress, void *context);
// CRC-32 and size of a DVR file (either pointer may be NULL); -1 (32 when
// the DVR has no such file).
int vrk_ra_file_info(vrk_ra *ra, const char *dvr_path, uint32_t *crc, uint32_t *size);

// The reply readers, on a body alone (bounded by length).
// The open reply: whether it holds "success"; *size the number after
// "size:" (0 without it).
bool vrk_ra_parse_open_reply(const uint8_t *body, size_t length, int64_t *size);
// A u32 of the framing's byte order at offset, 0 where the body is shorter.
uint32_t vrk_ra_body_u32(const uint8_t *body, size_t length, size_t offset, bool big_endian);
// Whether the body is the text "success" (a NUL and what follows it aside).
bool vrk_ra_body_is_success(const uint8_t *body, size_t length);

} // namespace qelint
