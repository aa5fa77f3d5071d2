// What Devport6 gives the framework's exports: its objects and its protocol
// id. The SDK runs its own threads and stays loaded for the process, so no
// plug-in-wide step runs around the objects.
#include "devport6objects.h"

#include <pdiplugin/pdiplugin.h>

const PDIPluginInfo &PDIPluginDefinition()
{
    static const PDIPluginInfo info = {&devport6::CreateDevport6Object, 1, nullptr, nullptr,
                                       CPDIInstances::Steps::AroundAll};
    return info;
}
