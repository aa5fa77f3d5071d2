// One entry of a hardware decoder's storage listing, as its plug-in fills
// it in for CPDIManage::GetPath.
#pragma once

#include <QList>
#include <QString>

struct DEC_FILE_ENTRY {
    QString name;
    bool directory = false;
    bool file = false;
};
typedef QList<DEC_FILE_ENTRY> DEC_FILE_ENTRIES;
