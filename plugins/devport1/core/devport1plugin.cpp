// What Devport1 gives the framework's exports: its objects, the live
// services around them and its protocol id.
#include "devport1objects.h"

#include <devport1/live/liveservices.h>
#include <pdiplugin/pdiplugin.h>

const PDIPluginInfo &PDIPluginDefinition()
{
    static const PDIPluginInfo info = {&CreateDevport1Object, 4, &LiveServices::Start, &LiveServices::End};
    return info;
}
