/*
 * Creates the session object for a kind number, turning the encoder away before the shared
 * factory.
 */
#include "devport4objects.h"

#include <pdiplugin/pdidecoder.h>

namespace devport4 {

CPDIObjectBase *CreateDevport4Object(unsigned int kind)
{
    // No encoder here.
    if (kind == PDI_TYPE_ENCODER)
        return nullptr;
    return CreatePdiObject<CPDILive, CPDISearch, CPDIExport, CPDISetup>(kind);
}

} // namespace devport4
