// Devport4's session objects: the live object, the search, export and
// setup objects that refuse everything, and the framework's decoder. There
// is no encoder: an ONVIF camera takes no audio from us.
#pragma once

#include "devport4export.h"
#include "devport4live.h"
#include "devport4search.h"
#include "devport4setup.h"

namespace devport4 {

// The object of a kind 0 to 4; null for any other (the encoder included).
CPDIObjectBase *CreateDevport4Object(unsigned int kind);

} // namespace devport4
