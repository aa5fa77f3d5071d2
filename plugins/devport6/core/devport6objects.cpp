#include "devport6objects.h"

#include <devport6/sdk/sdkdeviceregistry.h>
#include <pdiplugin/pdidecoder.h>

namespace devport6 {

CPDIObjectBase *CreateDevport6Object(unsigned int kind)
{
    CPDIObjectBase *object = CreatePdiObject<CPDILive, CPDISearch, CPDIExport, CPDISetup>(kind);
    if (!object)
        return nullptr;
    // The first object loads the SDK; without it the objects still exist
    // and their SDK operations fail.
    SdkDeviceRegistry::Instance();
    return object;
}

} // namespace devport6
