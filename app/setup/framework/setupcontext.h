// What every setup page and setup dialog shares: the main window's container
// (whose skin holder gives the skin), the skin itself, the setup window's
// callback and the working configuration it edits. The setup window fills
// it when it is built; the pages and dialogs only read it.
#pragma once

#include "setupuxcallback.h"

#include <QtGlobal>

class OvContainer;
class QGlobalConfig;

namespace GUI_SKIN {
class CSkinEntry;
}

struct SetupContext {
    OvContainer *owner = nullptr;
    GUI_SKIN::CSkinEntry *skin = nullptr;
    SetupUxCallback *callback = nullptr;
    QGlobalConfig *config = nullptr;
    // Temporary ids of records not yet stored run -1, -2, ... for the whole
    // process, so two pages never hand out the same one.
    qint64 temporaryIdCounter = 0;

    // The one record, made on first use and never freed; GUI thread only.
    static SetupContext *instance();

    qint64 nextTemporaryId() { return --temporaryIdCounter; }
};
