// What Devport4 gives the framework's exports: its objects and its protocol
// id. Its RTSP streams run on threads of their own, so no plug-in-wide
// service runs around the objects; the instance table keeps their count.
#include "devport4objects.h"

#include <pdiplugin/pdiplugin.h>

const PDIPluginInfo &PDIPluginDefinition()
{
    static const PDIPluginInfo info = {&devport4::CreateDevport4Object, 4, nullptr, nullptr,
                                       CPDIInstances::Steps::AroundAll};
    return info;
}
