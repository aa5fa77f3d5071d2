#include "entities.h"

#include "datastore.h"

CEntityDeviceType::~CEntityDeviceType() = default;
CEntityManufacture::~CEntityManufacture() = default;
CEntityModelType::~CEntityModelType() = default;
CEntityProtocol::~CEntityProtocol() = default;
CEntityExportFile::~CEntityExportFile() = default;
CEntityRelatedFile::~CEntityRelatedFile() = default;
CEntityDeviceModel::~CEntityDeviceModel() = default;

bool CEntityProtocolBase::IsPlainFileName(const QString &name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QLatin1String("..")) && !name.contains(QChar(0));
}

bool CEntityProtocolBase::IsValidRow() const
{
    return IsPlainFileName(GetFileName()) && IsPlainFileName(GetFileExtName());
}

CEntityProtocol CEntityDeviceModel::GetProtocol() const
{
    IDataStore *owner = GetOwner();
    if (!owner)
        return CEntityProtocol();
    CEntityProtocol protocol(owner);
    if (!owner->GetEntity(IDataStore::KindProtocols, GetProtocolID(), &protocol))
        protocol.Initialize();
    return protocol;
}
