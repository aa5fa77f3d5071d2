// What Devport5 gives the framework's exports: its objects and its protocol
// id. Nothing starts at load or around the objects: the first object that
// needs the SDK starts it (GetGDKHandleContext).
#include "devport5objects.h"

#include <pdiplugin/pdiplugin.h>

const PDIPluginInfo &PDIPluginDefinition()
{
    static const PDIPluginInfo info = {&devport5::CreateDevport5Object, 2, nullptr, nullptr};
    return info;
}
