// The display panel kinds a tab can hold.
#pragma once

#include "decoderpanel.h"
#include "disppanel.h"
#include "eventpanel.h"
#include "logpanel.h"
#include "mappanel.h"
#include "statuspanel.h"
#include "livepanel.h"
#include "playbackpanel.h"

