/*
 * Makes the map value types known to Qt's meta-type system by name, so that queued signals can
 * carry them.
 */
#include "mapmetatypes.h"

#include <config/deviceevent.h>

void registerMapMetaTypes()
{
    // The static's initialiser runs once, thread-safely.
    static const bool registered = [] {
        qRegisterMetaType<eMapAccessMode>("eMapAccessMode");
        qRegisterMetaType<eMapViewMode>("eMapViewMode");
        qRegisterMetaType<tySpMap>("tySpMap");
        qRegisterMetaType<tySpMapGroup>("tySpMapGroup");
        qRegisterMetaType<tySpMapItem>("tySpMapItem");
        qRegisterMetaType<tySpMapItemGroup>("tySpMapItemGroup");
        qRegisterMetaType<VKDEVICE_EVENT_INFO_T>("VKDEVICE_EVENT_INFO_T");
        return true;
    }();
    Q_UNUSED(registered);
}
