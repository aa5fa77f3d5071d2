// A plug-in that loads but cannot create an object and lacks most exports:
// the host must stay unloaded and fail every operation cleanly.
#include <pdi/pdiexports.h>

PDI_DECLARE_ALL_EXPORTS()

PDIHANDLE PDICreate(unsigned int)
{
    return 0;
}

int PDIClose(PDIHANDLE *handle)
{
    if (handle)
        *handle = 0;
    return 0;
}

bool PDILIVE_IsConnected(PDIHANDLE)
{
    return true;
}
