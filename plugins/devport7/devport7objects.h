// Devport7's setup object, which refuses every setup call, and its object
// factory.
#pragma once

#include "devport7export.h"
#include "devport7live.h"
#include "devport7search.h"

#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/pdiobjects.h>

namespace devport7 {

class CPDISetup : public CPDIRefusingSetup {};

// The object of a kind 0 to 5; null for any other.
CPDIObjectBase *CreateDevport7Object(unsigned int kind);

} // namespace devport7
