#include "devport4objects.h"

#include <pdiplugin/pdidecoder.h>

CPDIObjectBase *CreateDevport4Object(unsigned int kind)
{
    // No encoder here.
    if (kind == PDI_TYPE_ENCODER)
        return nullptr;
    return CreatePdiObject<CPDILive, CPDISearch, CPDIExport, CPDISetup>(kind);
}
