// Ending the process at once.
#pragma once

namespace os {

// Flushes the standard streams and ends the process with code, running no
// static destructors, no atexit handlers and no library unloads.
[[noreturn]] void TerminateCurrentProcess(int code);

} // namespace os
