// The address text of an RTSP target: "[rtsp://]host[:port][/path][?query]",
// a host in brackets being an IPv6 literal.
#pragma once

#include <cstdint>
#include <string>

// host, port (554 when the text names none), path (through QUrl, without a
// trailing "/" when at least 2 characters long) and query. False when the
// host is empty.
bool ParseRtspUrl(const std::string &address, std::string &host, uint16_t &port, std::string &path,
                  std::string &query);
