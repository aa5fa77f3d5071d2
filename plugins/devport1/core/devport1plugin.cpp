// What Devport1 gives the framework's exports: its objects, the live
// services around them and its protocol id.
#include "devport1objects.h"

#include <devport1/live/liveservices.h>
#include <pdiplugin/pdiplugin.h>

const PDIPluginInfo &PDIPluginDefinition()
{
    static const PDIPluginInfo info = {&devport1::CreateDevport1Object, 4, &devport1::LiveServices::Start,
                                       &devport1::LiveServices::End};
    return info;
}
