// What Devport7 gives the framework's exports: its objects and its protocol
// id. Nothing runs around the objects: the first live object starts the
// library (GetQELHandleContext) and unloading the plug-in ends it.
#include "devport7objects.h"

#include <pdiplugin/pdiplugin.h>

const PDIPluginInfo &PDIPluginDefinition()
{
    static const PDIPluginInfo info = {&devport7::CreateDevport7Object, 2, nullptr, nullptr};
    return info;
}
