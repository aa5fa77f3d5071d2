// Rows of the seven catalogues: device models, device types, manufacturers,
// model types, protocols (each naming the plug-in file that serves it),
// export files and related files. Each field maps onto one XML element.
#pragma once

#include <common/serialization.h>

#include <QString>
#include <QtGlobal>

#include <type_traits>

class IDataStore;

class CEntityBase
{
public:
    explicit CEntityBase(IDataStore *owner = nullptr) : m_owner(owner) {}
    CEntityBase(const CEntityBase &) = default;
    CEntityBase &operator=(const CEntityBase &) = default;
    virtual ~CEntityBase() = default;

    // Copies the owner and, from an entity of the same class, every field.
    virtual void Assign(const CEntityBase &other) { m_owner = other.m_owner; }
    // Field codes from 100 in element order; value is an integer, a flag or a
    // pointer to a zero-terminated UTF-16 text.
    virtual bool Match(int fieldCode, qintptr value) const { return false; }
    virtual void Reset() { m_owner = nullptr; }
    virtual qint64 GetKey() const { return 0; }
    virtual void SetKey(qint64) {}
    // Every field to 0, false or empty; the owner stays.
    virtual void Initialize() {}

    IDataStore *GetOwner() const { return m_owner; }
    void SetOwner(IDataStore *owner) { m_owner = owner; }

private:
    IDataStore *m_owner;
};

// The behaviour shared by every entity class, over its field list.
template <class D>
class CEntityFields : public CEntityBase, public ISerializable
{
public:
    using CEntityBase::CEntityBase;

    void Assign(const CEntityBase &other) override
    {
        CEntityBase::Assign(other);
        if (const D *same = dynamic_cast<const D *>(&other))
            Self() = *same;
    }

    bool Match(int fieldCode, qintptr value) const override
    {
        bool result = false;
        D::VisitFields(Self(), [&](int code, const char *, const auto &field) {
            if (code == fieldCode)
                result = MatchValue(field, value);
        });
        return result;
    }

    void Reset() override
    {
        Initialize();
        CEntityBase::Reset();
    }

    void Initialize() override
    {
        D::VisitFields(Self(), [](int, const char *, auto &field) {
            field = std::decay_t<decltype(field)>();
        });
    }

    void Serialize(CSerializationInfo *info) const override
    {
        info->SetName(QLatin1String(D::kElement));
        CSerializationInfo *child = info->GetChild();
        D::VisitFields(Self(), [child](int, const char *name, const auto &field) {
            AddValue(child, QLatin1String(name), field);
        });
    }

    void Deserialize(CSerializationInfo *info) override
    {
        if (info->GetName() != QLatin1String(D::kElement))
            return;
        CSerializationInfo *child = info->GetChild();
        D::VisitFields(Self(), [child](int, const char *name, auto &field) {
            ReadValue(child, QLatin1String(name), field);
        });
    }

    // Whether a catalogue row read from a file may be kept.
    bool IsValidRow() const { return true; }

private:
    D &Self() { return static_cast<D &>(*this); }
    const D &Self() const { return static_cast<const D &>(*this); }

    static bool MatchValue(qint64 field, qintptr value) { return field == qint64(value); }
    static bool MatchValue(qint32 field, qintptr value) { return field == qint32(value); }
    static bool MatchValue(bool field, qintptr value) { return field == (value != 0); }
    static bool MatchValue(const QString &field, qintptr value)
    {
        const auto *text = reinterpret_cast<const char16_t *>(value);
        return text && field == QString::fromUtf16(text);
    }

    static void AddValue(CSerializationInfo *n, const QString &k, qint64 v) { n->AddInt64(k, v); }
    static void AddValue(CSerializationInfo *n, const QString &k, qint32 v) { n->AddInt(k, v); }
    static void AddValue(CSerializationInfo *n, const QString &k, bool v) { n->AddBool(k, v); }
    static void AddValue(CSerializationInfo *n, const QString &k, const QString &v) { n->AddString(k, v); }
    static void ReadValue(CSerializationInfo *n, const QString &k, qint64 &v) { v = n->GetInt64(k, 0); }
    static void ReadValue(CSerializationInfo *n, const QString &k, qint32 &v) { v = n->GetInt(k, 0); }
    static void ReadValue(CSerializationInfo *n, const QString &k, bool &v) { v = n->GetBool(k, false); }
    static void ReadValue(CSerializationInfo *n, const QString &k, QString &v) { v = n->GetString(k, QString()); }
};

#define ORV_ENTITY_FIELD(code, Type, Name)                                  \
public:                                                                     \
    virtual Type Get##Name() const { return m_##Name; }                     \
    virtual void Set##Name(const Type &v)                                   \
    {                                                                       \
        if (!(m_##Name == v))                                               \
            m_##Name = v;                                                   \
    }                                                                       \
                                                                            \
private:                                                                    \
    Type m_##Name = Type();

#define ORV_ENTITY_VISIT(code, Type, Name) f(code, #Name, self.m_##Name);

// Opens an entity base class: element name, id field and the field list.
#define ORV_ENTITY_BASE(Cls, Element, IdName, FIELDS)                        \
    class Cls : public CEntityFields<Cls>                                    \
    {                                                                        \
    public:                                                                  \
        static constexpr const char *kElement = Element;                     \
        using CEntityFields<Cls>::CEntityFields;                             \
        qint64 GetKey() const override { return Get##IdName(); }             \
        void SetKey(qint64 key) override { Set##IdName(key); }               \
        template <class S, class Fn>                                         \
        static void VisitFields(S &self, Fn &&f) { FIELDS(ORV_ENTITY_VISIT) } \
        FIELDS(ORV_ENTITY_FIELD)                                             \
    public:

#define ORV_DEVICE_MODEL_FIELDS(F)                                                          \
    F(100, qint64, DeviceModelID) F(101, QString, Name) F(102, qint64, ManufactureID)        \
    F(103, qint64, ProtocolID) F(104, qint64, DeviceTypeID) F(105, qint64, ModelTypeID)      \
    F(106, qint32, MaxVideo) F(107, qint32, MaxAudio) F(108, qint32, MaxSensor)              \
    F(109, qint32, MaxRelay) F(110, qint32, MainPort) F(111, qint32, StreamPort1)            \
    F(112, qint32, StreamPortType1) F(113, qint32, StreamPort2) F(114, qint32, StreamPortType2) \
    F(115, qint32, StreamPort3) F(116, qint32, StreamPortType3) F(117, qint32, SetupPort)    \
    F(118, qint32, HttpPort) F(119, qint32, HttpsPort) F(120, bool, UseWebPort)              \
    F(121, qint32, ProtocolType) F(122, bool, UseProtocolType) F(123, QString, LoginID)      \
    F(124, QString, Password) F(125, QString, WebSubUR) F(126, bool, UsePTZ)                 \
    F(127, bool, UseSearch) F(128, bool, UseSetup) F(129, qint32, ExportMethod)              \
    F(130, QString, ConnectionParam)
#define ORV_DEVICE_TYPE_FIELDS(F) F(100, qint64, DeviceTypeID) F(101, QString, Name) F(102, bool, IPDevice)
#define ORV_MANUFACTURE_FIELDS(F) F(100, qint64, ManufactureID) F(101, QString, Name)
#define ORV_MODEL_TYPE_FIELDS(F) F(100, qint64, ModelTypeID) F(101, QString, Name)
#define ORV_PROTOCOL_FIELDS(F)                                                              \
    F(100, qint64, ProtocolID) F(101, QString, Name) F(102, QString, FileName)               \
    F(103, QString, FileExtName)
#define ORV_EXPORT_FILE_FIELDS(F)                                                           \
    F(100, qint64, ExportFileID) F(101, qint64, ProtocolID) F(102, qint64, RelatedFileID)
#define ORV_RELATED_FILE_FIELDS(F)                                                          \
    F(100, qint64, RelatedFileID) F(101, qint32, UsageType) F(102, QString, FileName)        \
    F(103, QString, Path) F(104, qint32, InstallAction)

class CEntityProtocol;

ORV_ENTITY_BASE(CEntityDeviceModelBase, "DeviceModel", DeviceModelID, ORV_DEVICE_MODEL_FIELDS)
};

ORV_ENTITY_BASE(CEntityDeviceTypeBase, "DeviceType", DeviceTypeID, ORV_DEVICE_TYPE_FIELDS)
};

ORV_ENTITY_BASE(CEntityManufactureBase, "Manufacture", ManufactureID, ORV_MANUFACTURE_FIELDS)
};

ORV_ENTITY_BASE(CEntityModelTypeBase, "ModelType", ModelTypeID, ORV_MODEL_TYPE_FIELDS)
};

ORV_ENTITY_BASE(CEntityProtocolBase, "Protocol", ProtocolID, ORV_PROTOCOL_FIELDS)
    // The plug-in file is found as folder/FileName.FileExtName, so neither
    // part may lead out of the folder.
    bool IsValidRow() const;
    // A plain file name: not empty-dotted, no path separator, no "..".
    static bool IsPlainFileName(const QString &name);
};

ORV_ENTITY_BASE(CEntityExportFileBase, "ExportFile", ExportFileID, ORV_EXPORT_FILE_FIELDS)
};

ORV_ENTITY_BASE(CEntityRelatedFileBase, "RelatedFile", RelatedFileID, ORV_RELATED_FILE_FIELDS)
};

#define ORV_ENTITY_CLASS(Cls)                   \
    class Cls : public Cls##Base                \
    {                                           \
    public:                                     \
        using Cls##Base::Cls##Base;             \
        ~Cls() override;                        \
    };

ORV_ENTITY_CLASS(CEntityDeviceType)
ORV_ENTITY_CLASS(CEntityManufacture)
ORV_ENTITY_CLASS(CEntityModelType)
ORV_ENTITY_CLASS(CEntityProtocol)
ORV_ENTITY_CLASS(CEntityExportFile)
ORV_ENTITY_CLASS(CEntityRelatedFile)

class CEntityDeviceModel : public CEntityDeviceModelBase
{
public:
    using CEntityDeviceModelBase::CEntityDeviceModelBase;
    ~CEntityDeviceModel() override;

    // The protocol row of this model from the owner's catalogue; an empty
    // protocol when the model has no owner or the id is not catalogued.
    CEntityProtocol GetProtocol() const;
};
