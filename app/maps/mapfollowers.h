// The commander's news that several parts of a map window follow, each
// through its slots of the same names, directly on the commander's thread.
#pragma once

#include "mapcommander.h"

namespace MapFollow {

// The window's map: assigned (how a part takes it), cleared, and the
// access mode.
template <class Part>
void mapSwitch(MapCommander *commander, Part *part, Qt::ConnectionType assigned = Qt::DirectConnection)
{
    QObject::connect(commander, &MapCommander::sigAssignedMap, part, &Part::sltAssignedMap, assigned);
    QObject::connect(commander, &MapCommander::sigClearMap, part, &Part::sltClearMap, Qt::DirectConnection);
    QObject::connect(commander, &MapCommander::sigAccessModeChange, part, &Part::sltAccessModeChange,
                     Qt::DirectConnection);
}

// The map's items: selected, changed and deleted.
template <class Part>
void mapItems(MapCommander *commander, Part *part)
{
    QObject::connect(commander, &MapCommander::sigSelectMapItem, part, &Part::sltSelectMapItem,
                     Qt::DirectConnection);
    QObject::connect(commander, &MapCommander::sigChangeMapItem, part, &Part::sltChangeMapItem,
                     Qt::DirectConnection);
    QObject::connect(commander, &MapCommander::sigDeleteMapItem, part, &Part::sltDeleteMapItem,
                     Qt::DirectConnection);
}

// The item groups: changed and deleted.
template <class Part>
void itemGroups(MapCommander *commander, Part *part)
{
    QObject::connect(commander, &MapCommander::sigChangeMapItemGroup, part, &Part::sltChangeMapItemGroup,
                     Qt::DirectConnection);
    QObject::connect(commander, &MapCommander::sigDeleteMapItemGroup, part, &Part::sltDeleteMapItemGroup,
                     Qt::DirectConnection);
}

} // namespace MapFollow
