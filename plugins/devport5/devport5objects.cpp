/*
 * Binds Devport5's four object classes to the framework's kind-based factory template.
 */
#include "devport5objects.h"

#include <pdiplugin/pdidecoder.h>

namespace devport5 {

CPDIObjectBase *CreateDevport5Object(unsigned int kind)
{
    return CreatePdiObject<CPDILive, CPDISearch, CPDIExport, CPDISetup>(kind);
}

} // namespace devport5
