// The skin library's one export.
#include "orvalitev2.h"

#include <new>

extern "C" GUI_SKIN::CSkinEntry *SKIN_Initialize()
{
    return new (std::nothrow) GUI_SKIN::OrvaliteV2;
}
