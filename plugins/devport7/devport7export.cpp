#include "devport7export.h"

#include <common/serialization.h>
#include <pdi/pdiparams.h>

namespace devport7 {

bool CPDIExport::Connect(const QString &xml)
{
    CPDISearchConnParam param;
    return CXmlSerializer::FromText(xml, param);
}

// The host learns that its request arrived, yet the export never runs.
bool CPDIExport::Start(const QString &xml)
{
    CPDIExportInfoParam param;
    if (CXmlSerializer::FromText(xml, param))
        NotifyCode(GetHandle(), 70, 0, 0);
    return false;
}

void CPDIExport::Stop()
{
    if (IsConnected())
        NotifyCode(GetHandle(), 71, 0, 0);
}

} // namespace devport7
