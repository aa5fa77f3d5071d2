#include "devport7objects.h"

#include <pdiplugin/pdidecoder.h>

CPDIObjectBase *CreateDevport7Object(unsigned int kind)
{
    return CreatePdiObject<CPDILive, CPDISearch, CPDIExport, CPDISetup>(kind);
}
