#include "devport6objects.h"

#include <devport6/sdk/sdkdeviceregistry.h>
#include <pdiplugin/pdidecoder.h>

CPDIObjectBase *CreateDevport6Object(unsigned int kind)
{
    CPDIObjectBase *object = nullptr;
    switch (kind) {
    case PDI_TYPE_LIVE: object = new CPDILive; break;
    case PDI_TYPE_SEARCH: object = new CPDISearch; break;
    case PDI_TYPE_DECODER: object = new CPDIDecoder; break;
    case PDI_TYPE_EXPORT: object = new CPDIExport; break;
    case PDI_TYPE_SETUP: object = new CPDISetup; break;
    case PDI_TYPE_ENCODER: object = new CPDIEncoder; break;
    default: return nullptr;
    }
    // The first object loads the SDK; without it the objects still exist
    // and their SDK operations fail.
    SdkDeviceRegistry::Instance();
    return object;
}
