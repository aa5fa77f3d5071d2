// The value types the map windows pass in queued signals, and their one-time
// registration under the names the signal signatures use.
#pragma once

#include <database/records.h>

#include <QMetaType>

// Access to a map window's map: looking at it, or moving and adding items.
enum eMapAccessMode : int { eMapAccessView = 0, eMapAccessEdit = 1 };
// How the map tab shows its windows: one of them, or several beside each other.
enum eMapViewMode : int { eMapViewOne = 0, eMapViewSeveral = 1 };

Q_DECLARE_METATYPE(eMapAccessMode)
Q_DECLARE_METATYPE(eMapViewMode)
Q_DECLARE_METATYPE(tySpMap)
Q_DECLARE_METATYPE(tySpMapGroup)
Q_DECLARE_METATYPE(tySpMapItem)
Q_DECLARE_METATYPE(tySpMapItemGroup)

// Registers the types above once per process; any later call returns at once.
void registerMapMetaTypes();
