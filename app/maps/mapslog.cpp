/*
 * Defines lcMaps with QtInfoMsg as its lowest level enabled by default.
 */
#include "mapslog.h"

Q_LOGGING_CATEGORY(lcMaps, "orvalite.maps", QtInfoMsg)
