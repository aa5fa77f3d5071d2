// The firmware-upload session's pieces that tests reach.
#pragma once

#include <string>

namespace qelint {

// The image's version text: its file name after the last "#", "-" or "_",
// cut at ".fwr" (at most 111 characters); empty without one of them.
std::string qel_fwr_version(const char *path);

} // namespace qelint
