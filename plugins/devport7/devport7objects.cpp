#include "devport7objects.h"

#include <pdiplugin/pdidecoder.h>

CPDIObjectBase *CreateDevport7Object(unsigned int kind)
{
    switch (kind) {
    case PDI_TYPE_LIVE: return new CPDILive;
    case PDI_TYPE_SEARCH: return new CPDISearch;
    case PDI_TYPE_DECODER: return new CPDIDecoder;
    case PDI_TYPE_EXPORT: return new CPDIExport;
    case PDI_TYPE_SETUP: return new CPDISetup;
    case PDI_TYPE_ENCODER: return new CPDIEncoder;
    default: return nullptr;
    }
}
