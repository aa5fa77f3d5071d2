// The seven read-only catalogues (device models, device types,
// manufacturers, model types, protocols, export files, related files) and
// the store that reads them from the application folder.
#pragma once

#include "entities.h"

#include <common/serialization.h>

#include <QDebug>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <devices/deviceslog.h>

// Receives copies of the entities a search finds.
class IEntityResults
{
public:
    virtual ~IEntityResults() = default;
    virtual void Clear() = 0;
    // False when entity is not of the receiving list's class.
    virtual bool Append(const CEntityBase &entity) = 0;
};

template <class T>
class CEntityResults : public IEntityResults
{
public:
    explicit CEntityResults(QList<T> *list) : m_list(list) {}
    void Clear() override { m_list->clear(); }
    bool Append(const CEntityBase &entity) override
    {
        const T *typed = dynamic_cast<const T *>(&entity);
        if (!typed)
            return false;
        m_list->append(*typed);
        return true;
    }

private:
    QList<T> *m_list;
};

class IEntityList
{
public:
    virtual ~IEntityList() = default;
    // Empties list (a CEntityList of the same class) and copies every entity in.
    virtual bool GetAll(IEntityList *list) const { return false; }
    virtual bool GetEntity(qint64 id, CEntityBase *entity) const { return false; }
    virtual void Find(int fieldCode, qintptr value, IEntityResults *results) const {}
};

class IDataStore : public QObject
{
    Q_OBJECT

public:
    enum Kind {
        KindDeviceModels = 0,
        KindDeviceTypes = 1,
        KindManufactures = 2,
        KindModelTypes = 3,
        KindProtocols = 4,
        KindExportFiles = 5,
        KindRelatedFiles = 6,
    };

    using QObject::QObject;

    // False when the kind has no list; else list gets a copy of every entity.
    virtual bool GetAll(int kind, IEntityList *list) = 0;
    // False when the kind has no list or no entity has id; else the entity
    // is copied into entity with its Assign.
    virtual bool GetEntity(int kind, qint64 id, CEntityBase *entity) = 0;
    // Folder 0 or 1 (1: the folder the catalogues come from); empty otherwise.
    virtual QString GetFolder(int key) = 0;
    // The entities of the kind for which Match(fieldCode, value) holds, in
    // ascending id; an unknown kind leaves the results untouched.
    virtual void Find(int kind, int fieldCode, qintptr value, IEntityResults *results) = 0;

    template <class T>
    void Find(int kind, int fieldCode, qintptr value, QList<T> *list)
    {
        CEntityResults<T> results(list);
        Find(kind, fieldCode, value, &results);
    }
};

// One catalogue: entities by id, read from "<Entity>s" list XML.
template <class T>
class CEntityList : public QMap<qint64, T>, public ISerializable, public IEntityList
{
public:
    explicit CEntityList(IDataStore *owner = nullptr) : m_owner(owner) {}

    static QString ListElement() { return QStringLiteral("%1s").arg(QLatin1String(T::kElement)); }

    bool GetAll(IEntityList *list) const override
    {
        auto *typed = dynamic_cast<CEntityList<T> *>(list);
        if (!typed)
            return false;
        typed->clear();
        for (auto it = this->cbegin(); it != this->cend(); ++it)
            typed->insert(it.key(), it.value());
        return true;
    }

    bool GetEntity(qint64 id, CEntityBase *entity) const override
    {
        auto it = this->constFind(id);
        if (it == this->cend() || !entity)
            return false;
        entity->Assign(it.value());
        return true;
    }

    void Find(int fieldCode, qintptr value, IEntityResults *results) const override
    {
        results->Clear();
        for (auto it = this->cbegin(); it != this->cend(); ++it)
            if (it.value().Match(fieldCode, value))
                results->Append(it.value());
    }

    void Serialize(CSerializationInfo *info) const override
    {
        info->SetName(ListElement());
        CSerializationInfo *node = nullptr;
        for (auto it = this->cbegin(); it != this->cend(); ++it) {
            node = node ? node->GetSibling() : info->GetChild();
            it.value().Serialize(node);
        }
    }

    void Deserialize(CSerializationInfo *info) override
    {
        if (info->GetName() != ListElement())
            return;
        this->clear();
        T work(m_owner);
        work.Initialize();
        for (CSerializationInfo *n = info->PeekChild(); n; n = n->PeekSibling()) {
            // Only rows of this catalogue's entity; the last row of an id wins.
            if (n->GetName() != QLatin1String(T::kElement))
                continue;
            work.Deserialize(n);
            if (!work.IsValidRow()) {
                qCWarning(lcDevices, "catalogue row %lld of %s refused", qlonglong(work.GetKey()), T::kElement);
                continue;
            }
            this->insert(work.GetKey(), work);
        }
    }

private:
    IDataStore *m_owner;
};

class CDataStore : public IDataStore
{
    Q_OBJECT

public:
    // A null folder stands for the application's folder.
    CDataStore(const char16_t *folder0, const char16_t *folder1, QObject *parent = nullptr);
    ~CDataStore() override;

    bool GetAll(int kind, IEntityList *list) override;
    bool GetEntity(int kind, qint64 id, CEntityBase *entity) override;
    QString GetFolder(int key) override;
    // Points folder 0 or 1 somewhere else: a test's own folder of
    // catalogues and plug-ins.
    void SetFolder(int key, const QString &folder);
    void Find(int kind, int fieldCode, qintptr value, IEntityResults *results) override;
    using IDataStore::Find;

    // Reads the seven catalogue files from folder 1; false when any of them
    // could not be read (the others are loaded all the same).
    bool LoadCatalogues();
    QString GetCataloguePath(const QString &fileName) const;

protected:
    void ReleaseLists();

private:
    template <class T>
    bool LoadList(int kind, const char *fileName);

    QMap<int, QString> m_folders;
    QMap<int, IEntityList *> m_lists;
};
