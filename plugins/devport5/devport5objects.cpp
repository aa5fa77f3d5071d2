#include "devport5objects.h"

#include <pdiplugin/pdidecoder.h>

CPDIObjectBase *CreateDevport5Object(unsigned int kind)
{
    return CreatePdiObject<CPDILive, CPDISearch, CPDIExport, CPDISetup>(kind);
}
