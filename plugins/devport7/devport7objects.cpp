/*
 * Turns a kind number into a live, search, export or setup object.
 */
#include "devport7objects.h"

#include <pdiplugin/pdidecoder.h>

namespace devport7 {

CPDIObjectBase *CreateDevport7Object(unsigned int kind)
{
    return CreatePdiObject<CPDILive, CPDISearch, CPDIExport, CPDISetup>(kind);
}

} // namespace devport7
