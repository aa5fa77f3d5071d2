// The firmware-upload session's pieces that tests reach.
#pragma once

#include "qel.h"
#include "vrk_thread.h"

#include <string>

namespace qelint {

// The worker's steps, which a caller may also run on its own thread (the
// worker's frame, its start and end, is then the caller's): the login and
// its report (false when the worker ends there, *result its end), and one
// posted message (an upload or a stop; true when the worker must end after
// it, *result its end).
bool qel_fwr_begin(qel_session session, int *result);
bool qel_fwr_take(qel_session session, const vrk_msg &m, int *result);

// The image's version text: its file name after the last "#", "-" or "_",
// cut at ".fwr" (at most 111 characters); empty without one of them.
std::string qel_fwr_version(const char *path);

} // namespace qelint
