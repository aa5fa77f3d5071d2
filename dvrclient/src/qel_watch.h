// Internal entries of the small watch families (LAN discovery, motion, I/O
// box) that tests and fuzz targets reach: the reply parsers on bytes alone
// and the discovery target.
#pragma once

#include "qel.h"

#include <cstddef>
#include <cstdint>

#include <netinet/in.h>

namespace qelint {

// Fills info from one datagram of length bytes; false (info untouched) when
// it is no discovery answer (shorter than its header, or another command).
bool qel_pnp_parse_answer(const uint8_t *datagram, size_t length, qel_pnp_info *info);
// Where the probe goes (255.255.255.255 port 8000 unless set); -1 for a
// handle that is not a discovery session.
int qel_pnp_set_target(qel_session session, const sockaddr_in &target);

// A motion session's handling of one received frame (the worker's).
int qel_s4t_handle_frame(qel_session session, uint32_t cmd, const uint8_t *body, uint32_t length);

// The I/O box's description replies read into the session: 0, or -1 for a
// reply that does not hold a whole description.
int qel_ubox_read_inputs(qel_session session, const uint8_t *body, uint32_t length);
int qel_ubox_read_relays(qel_session session, const uint8_t *body, uint32_t length);
// The I/O box's handling of one poll or answer frame (the worker's).
int qel_ubox_handle_frame(qel_session session, uint32_t cmd, const uint8_t *body, uint32_t length);

} // namespace qelint
