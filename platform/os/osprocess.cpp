/*
 * Ends the process through _exit after flushing stdio, since _exit itself would drop buffered
 * output.
 */
#include "osprocess.h"

#include <cstdio>
#include <unistd.h>

namespace os {

void TerminateCurrentProcess(int code)
{
    std::fflush(nullptr);
    _exit(code);
}

} // namespace os
