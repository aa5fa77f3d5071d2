// What a plug-in gives the framework. The framework's export shells
// (pdiexportshells.cpp, linked into every plug-in) find each handle's
// object in the plug-in's instance table and call one virtual operation of
// its family base; the plug-in supplies only how it makes its objects, the
// protocol id it answers, and the version script that exports the names.
#pragma once

#include "pdiinstances.h"

struct PDIPluginInfo {
    // Makes the object of a kind; null for an unknown kind.
    CPDIInstances::Factory factory;
    // What PDIGetProtocolID answers.
    int protocolId;
    // Plug-in-wide services around the objects (see CPDIInstances); may be null.
    CPDIInstances::Step start;
    CPDIInstances::Step end;
    // When the steps run: around the live objects, with the end before the
    // last object's Uninitialize, or around objects of every kind, with the
    // end after it (so that the object has let go of what the start made).
    CPDIInstances::Steps steps = CPDIInstances::Steps::AroundLive;
};

// Defined once by each plug-in; read on the first export call.
const PDIPluginInfo &PDIPluginDefinition();
