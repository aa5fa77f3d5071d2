// The seven catalogue files read into their lists. A list reads only a
// tree whose root names its kind, so one parse of the text is handed to all
// seven, as seven reads of the same text would each see it.
#include <devices/datastore.h>

#include <cstdint>
#include <initializer_list>

namespace {

struct Catalogues : ISerializable {
    CEntityList<CEntityDeviceModelBase> models;
    CEntityList<CEntityProtocol> protocols;
    CEntityList<CEntityRelatedFile> related;
    CEntityList<CEntityDeviceType> types;
    CEntityList<CEntityManufacture> makers;
    CEntityList<CEntityModelType> modelTypes;
    CEntityList<CEntityExportFile> exports;

    void Serialize(CSerializationInfo *) const override {}
    void Deserialize(CSerializationInfo *info) override
    {
        for (ISerializable *list : std::initializer_list<ISerializable *>{
                 &models, &protocols, &related, &types, &makers, &modelTypes, &exports})
            list->Deserialize(info);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    Catalogues c;
    if (!CXmlSerializer::FromText(text, c))
        return 0;
    for (const CEntityProtocol &p : c.protocols)
        if (!CEntityProtocolBase::IsPlainFileName(p.GetFileName()))
            __builtin_trap();
    // An empty list writes the same text whatever was read.
    const auto write = [](const auto &list) {
        if (!list.isEmpty())
            (void)CXmlSerializer::ToText(list);
    };
    write(c.models);
    write(c.types);
    write(c.makers);
    write(c.modelTypes);
    write(c.exports);
    return 0;
}
