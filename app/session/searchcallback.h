// The search owners' interface lives with the display panels that own
// searches; the session only calls it.
#pragma once

#include <panels/searchcallback.h>
