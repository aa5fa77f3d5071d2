// A skin library whose SKIN_Initialize makes nothing.
#include <skin/skinentry.h>

extern "C" GUI_SKIN::CSkinEntry *SKIN_Initialize()
{
    return nullptr;
}
