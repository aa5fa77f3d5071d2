#include "devport7export.h"

#include <common/serialization.h>
#include <pdi/pdiparams.h>

namespace devport7 {

bool CPDIExport::Connect(const QString &xml)
{
    CPDISearchConnParam param;
    return CXmlSerializer::FromText(xml, param);
}

bool CPDIExport::OpenStream(const QString &xml)
{
    CPDISearchStreamParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return false;
    NotifyStreamParam(GetHandle(), 3, param.GetChannel(), param.GetStreamDataType());
    return true;
}

// The list is the host's and is not read.
bool CPDIExport::OpenStreamEx(const QString &xml, std::list<int> *)
{
    return OpenStream(xml);
}

void CPDIExport::CloseStream(const QString &xml)
{
    CPDISearchStreamParam param;
    if (CXmlSerializer::FromText(xml, param))
        NotifyStreamParam(GetHandle(), 4, param.GetChannel(), param.GetStreamDataType());
}

void CPDIExport::CloseStreamAll(const QString &xml)
{
    CPDISearchStreamParam param;
    CXmlSerializer::FromText(xml, param);
}

bool CPDIExport::IsStreamOpened(const QString &xml)
{
    CPDISearchStreamParam param;
    CXmlSerializer::FromText(xml, param);
    return false;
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
