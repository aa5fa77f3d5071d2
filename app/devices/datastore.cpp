#include "datastore.h"

#include <QCoreApplication>

namespace {

QString FolderOrApplication(const char16_t *folder)
{
    return folder ? QString::fromUtf16(folder) : QCoreApplication::applicationDirPath();
}

} // namespace

CDataStore::CDataStore(const char16_t *folder0, const char16_t *folder1, QObject *parent)
    : IDataStore(parent)
{
    m_folders.insert(0, FolderOrApplication(folder0));
    m_folders.insert(1, FolderOrApplication(folder1));
}

CDataStore::~CDataStore()
{
    ReleaseLists();
}

void CDataStore::ReleaseLists()
{
    qDeleteAll(m_lists);
    m_lists.clear();
}

bool CDataStore::GetAll(int kind, IEntityList *list)
{
    IEntityList *own = m_lists.value(kind);
    return own && list && own->GetAll(list);
}

bool CDataStore::GetEntity(int kind, qint64 id, CEntityBase *entity)
{
    IEntityList *own = m_lists.value(kind);
    return own && own->GetEntity(id, entity);
}

QString CDataStore::GetFolder(int key)
{
    return m_folders.value(key);
}

void CDataStore::SetFolder(int key, const QString &folder)
{
    if (key == 0 || key == 1)
        m_folders.insert(key, folder);
}

void CDataStore::Find(int kind, int fieldCode, qintptr value, IEntityResults *results)
{
    IEntityList *own = m_lists.value(kind);
    if (own && results)
        own->Find(fieldCode, value, results);
}

QString CDataStore::GetCataloguePath(const QString &fileName) const
{
    return QStringLiteral("%1/%2").arg(m_folders.value(1), fileName);
}

template <class T>
bool CDataStore::LoadList(int kind, const char *fileName)
{
    delete m_lists.take(kind);
    auto *list = new CEntityList<T>(this);
    m_lists.insert(kind, list);
    return CXmlSerializer::FromFile(GetCataloguePath(QLatin1String(fileName)), *list,
                                    QIODevice::ReadOnly) != 0;
}

bool CDataStore::LoadCatalogues()
{
    // Every file is read even after one fails; the others stay usable.
    bool ok = LoadList<CEntityDeviceModelBase>(KindDeviceModels, "DeviceModels.xml");
    ok &= LoadList<CEntityDeviceType>(KindDeviceTypes, "DeviceTypes.xml");
    ok &= LoadList<CEntityManufacture>(KindManufactures, "Manufactures.xml");
    ok &= LoadList<CEntityModelType>(KindModelTypes, "ModelTypes.xml");
    ok &= LoadList<CEntityProtocol>(KindProtocols, "Protocols.xml");
    ok &= LoadList<CEntityRelatedFile>(KindRelatedFiles, "RelatedFiles.xml");
    ok &= LoadList<CEntityExportFile>(KindExportFiles, "ExportFiles.xml");
    return ok;
}
