// The DVR's event and system log entries as the host's numbered text lines.
// Socket-free, so tests drive it on blocks of their own.
#pragma once

#include <devport3/pwt/pwtlivecmdmanager.h>

#include <QString>

namespace devport3 {

// Appends one line per entry the block holds, at most maximum of them (a
// negative maximum takes them all), numbered from firstIndex + 1 and joined
// by "\r\n" with none after the last. Returns the number of lines added;
// a block whose entries are not all there adds none.
int AppendLogLines(const PwtLogBlock &block, int firstIndex, int maximum, QString &out);

} // namespace devport3
