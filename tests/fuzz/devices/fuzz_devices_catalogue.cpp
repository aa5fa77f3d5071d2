// The seven catalogue files read into their lists.
#include <devices/datastore.h>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    CEntityList<CEntityDeviceModelBase> models;
    if (CXmlSerializer::FromText(text, models))
        (void)CXmlSerializer::ToText(models);
    CEntityList<CEntityProtocol> protocols;
    if (CXmlSerializer::FromText(text, protocols)) {
        for (const CEntityProtocol &p : protocols)
            if (!CEntityProtocolBase::IsPlainFileName(p.GetFileName()))
                __builtin_trap();
    }
    CEntityList<CEntityRelatedFile> related;
    CXmlSerializer::FromText(text, related);
    CEntityList<CEntityDeviceType> types;
    if (CXmlSerializer::FromText(text, types))
        (void)CXmlSerializer::ToText(types);
    CEntityList<CEntityManufacture> makers;
    if (CXmlSerializer::FromText(text, makers))
        (void)CXmlSerializer::ToText(makers);
    CEntityList<CEntityModelType> modelTypes;
    if (CXmlSerializer::FromText(text, modelTypes))
        (void)CXmlSerializer::ToText(modelTypes);
    CEntityList<CEntityExportFile> exports;
    if (CXmlSerializer::FromText(text, exports))
        (void)CXmlSerializer::ToText(exports);
    return 0;
}
