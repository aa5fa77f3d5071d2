#include "setupcontext.h"

SetupContext *SetupContext::instance()
{
    // Left to the process's end: dialogs may still read it while it exits.
    static SetupContext *const context = new SetupContext;
    return context;
}
