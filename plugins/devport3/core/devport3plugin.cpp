// What Devport3 gives the framework's exports: its objects, the PWT I/O
// pool around all of them and its protocol id.
#include "devport3objects.h"

#include <devport3/pwt/iopool.h>
#include <pdiplugin/pdiplugin.h>

const PDIPluginInfo &PDIPluginDefinition()
{
    // Every session of every object runs on the pool: it starts before the
    // first object and stops once the last one has closed its sessions.
    static const PDIPluginInfo info = {&devport3::CreateDevport3Object, 4, &devport3::StartIoServicePool,
                                       &devport3::StopIoServicePool, CPDIInstances::Steps::AroundAll};
    return info;
}
