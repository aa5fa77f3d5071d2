// The decoder records are shared with the plug-ins.
#pragma once

#include <pdi/decoderrecords.h>
