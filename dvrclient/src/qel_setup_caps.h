// The remote-setup session's readers of the DVR's answers and its local
// file names, each on its bytes alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qelint {

constexpr size_t kSetupFieldMax = 510;  // the record's char[511] fields

enum : int {
    kReasonSetupRefused = 47,
    kReasonCapsPacket = 83,
    kReasonCapsFilter = 84,
    kReasonCapsParse = 85,
    kReasonSetupStart = 86,
};

struct qel_setup_caps {
    std::string dll, conf, img, log;
};

// 0x0600: the text "dll:%s conf:%s img:%s log:%s" whose NUL ends the body.
// 0, or 83 (length), 84 (a key missing), 85 (an empty or too long word).
int qel_setup_parse_caps(const uint8_t *body, size_t length, qel_setup_caps *out);
// 0x1312: 0 allows; 47 refuses, *detail the DVR's nonzero value.
int qel_setup_parse_check(const uint8_t *body, size_t length, int32_t *detail);
// 0x1311: the module number of a text of at most 4 characters; -1.
int qel_setup_parse_module_number(const uint8_t *body, size_t length, int *number);

// A DVR's text (OEM text, model name) as part of a local file name:
// characters other than letters, digits, ".", "_" and "-" become "_", and
// no ".." can form.
std::string qel_setup_name_part(const char *text);
// The mode-2 module on the DVR: "/dvr/rs_st04_%04d.dll".
std::string qel_setup_st_module_path(int number);
// Size and CRC-32 (ISO-HDLC) of a local file read whole; -1 when it is
// missing, empty or cannot be read (the reason goes to the standard output).
int qel_setup_local_crc(const char *path, uint32_t *crc, uint32_t *size);
uint32_t qel_crc32(const uint8_t *data, size_t length, uint32_t crc = 0);

} // namespace qelint
