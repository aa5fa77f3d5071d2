// The listing entry is shared with the plug-ins.
#pragma once

#include <pdi/decfileentry.h>
