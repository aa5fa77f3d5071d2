// Parameter documents of the plug-in interface: each class writes one XML
// document (root element, one element per field in a fixed order, lists
// and groups as sibling elements after the fields) and reads it back. The
// program and every plug-in compile this same code, so both sides produce
// and accept the same bytes.
//
// Reading ignores a document under another root element, and a field that
// the document lacks reads as 0, empty or false (AsyncWaitTime as 10000)
// unless a class says otherwise.
#pragma once

#include <common/serialization.h>

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

// Plain accessors for one field: Get<Name>/Set<Name>, or Is<Name>/Set<Name>
// for flags.
#define PDI_FIELD(Type, Name, Default)                                       \
public:                                                                      \
    Type Get##Name() const { return m_##Name; }                              \
    void Set##Name(const Type &value) { m_##Name = value; }                  \
                                                                             \
private:                                                                     \
    Type m_##Name = Default;

#define PDI_FLAG(Name, Default)                                              \
public:                                                                      \
    bool Is##Name() const { return m_##Name; }                               \
    void Set##Name(bool value) { m_##Name = value; }                         \
                                                                             \
private:                                                                     \
    bool m_##Name = Default;

// Serialize and Deserialize of a document class, and its one list of
// fields in document order that both expand (pdiparams.cpp): each row names
// the element, the member and, where it is not 0, empty or false, what a
// reader takes when the document lacks the element.
#define PDI_DOCUMENT()                                                       \
public:                                                                      \
    void Serialize(CSerializationInfo *info) const override;                 \
    void Deserialize(CSerializationInfo *info) override;                     \
    template <class Self, class Visitor>                                     \
    static void Fields(Self &self, Visitor &v);

// Integer lists: a node named list, after the field node and every node
// already behind it, with one child node named item per value, each
// holding the entry "Value". An empty list writes nothing.
void WriteIntList(CSerializationInfo *fields, const QString &list, const QString &item,
                  const QList<int> &values);
// Reads the list from the nodes that follow the field node: every node
// named list replaces values with the "Value" of its children named item
// (other children are skipped), so the last such node wins. False when no
// node of that name is there (values unchanged).
bool ReadIntList(const CSerializationInfo *fields, const QString &list, const QString &item,
                 QList<int> *values);
// A new node after the field node and every node already behind it.
CSerializationInfo *AppendGroup(CSerializationInfo *fields);
// The first node named name among the field node and those behind it.
const CSerializationInfo *FindGroup(const CSerializationInfo *fields, const QString &name);

class CPDILiveConnParam : public ISerializable
{
    PDI_FIELD(QString, Address, QString())
    PDI_FIELD(int, Port, 0)
    PDI_FIELD(int, Webport, 0)
    PDI_FIELD(QString, User, QString())
    PDI_FIELD(QString, Password, QString())
    PDI_FLAG(Async, false)
    PDI_FIELD(QString, ModelParam, QString())
    PDI_FIELD(int, AsyncWaitTime, 10000)
    PDI_FIELD(QString, Protocol, QStringLiteral("TCP"))
    PDI_FIELD(QString, PtzType, QString())
    PDI_FIELD(int, OemCode, 0)
public:
    PDI_DOCUMENT()
};

class CPDILiveStreamParam : public ISerializable
{
    PDI_FIELD(int, StreamDataType, 0)
    PDI_FIELD(int, Channel, -1)
    PDI_FIELD(QString, Protocol, QStringLiteral("TCP"))
    PDI_FIELD(int, Port, 554)
    PDI_FIELD(QString, URL1, QStringLiteral("/1/stream1"))
    PDI_FIELD(QString, URL2, QStringLiteral("/1/stream3"))
public:
    // Type and channel; protocol, port and URLs back to their defaults.
    void Set(int streamDataType, int channel);
    void Set(int streamDataType, int channel, int port);
    PDI_DOCUMENT()
};

class CPDILiveRelayParam : public ISerializable
{
    PDI_FIELD(int, Channel, -1)
    PDI_FIELD(int, Relay, -1)
    PDI_FLAG(On, false)
public:
    PDI_DOCUMENT()
};

// One "StatusItem" of a channel-status reply.
class CPDIChannelStatus : public ISerializable
{
    PDI_FIELD(int, Channel, 0)
    PDI_FIELD(int, StatusType, 0)
    PDI_FIELD(QString, Value, QString())
public:
    PDI_DOCUMENT()
};

class CPDIChannelStatusParam : public ISerializable
{
    PDI_FIELD(int, ChannelType, 0)
    PDI_FIELD(int, MaxChannel, 1)
    PDI_FIELD(int, StatusType, 0)
    PDI_FIELD(QList<int>, ReqChannels, QList<int>())
    PDI_FIELD(QList<CPDIChannelStatus>, StatusItems, QList<CPDIChannelStatus>())
public:
    void AddStatusItem(const CPDIChannelStatus &item) { m_StatusItems.append(item); }
    void AddStatusItem(int channel, int statusType, const QString &value)
    {
        CPDIChannelStatus item;
        item.SetChannel(channel);
        item.SetStatusType(statusType);
        item.SetValue(value);
        m_StatusItems.append(item);
    }
    // The rows of a channel whose device tells only its connection,
    // recording and firmware: sizes and rates 0, codec and resolution empty.
    void AddPlainStatus(int channel, const QString &connection, const QString &recording, const QString &firmware);
    PDI_DOCUMENT()
};

class CPDISetupConnParam : public ISerializable
{
    PDI_FIELD(QString, Address, QString())
    PDI_FIELD(int, Port, 0)
    PDI_FIELD(QString, User, QString())
    PDI_FIELD(QString, Password, QString())
    PDI_FLAG(Async, false)
    PDI_FIELD(QString, ModelParam, QString())
    PDI_FIELD(int, AsyncWaitTime, 10000)
    PDI_FIELD(int, OemCode, 0)
public:
    CPDISetupConnParam() { Set(QString(), 0, QString(), QString(), false, QString(), 10000); }
    // Sets the seven values and OemCode 0.
    void Set(const QString &address, int port, const QString &user, const QString &password,
             bool isAsync, const QString &modelParam, int asyncWaitTime);
    PDI_DOCUMENT()
};

// "ConnectionInfo" of the search and export families.
class CPDISearchConnParam : public ISerializable
{
    PDI_FIELD(QString, Address, QString())
    PDI_FIELD(int, Port, 0)
    PDI_FIELD(int, StreamPort, 0)
    PDI_FIELD(int, SearchPort, 0)
    PDI_FIELD(QString, User, QString())
    PDI_FIELD(QString, Password, QString())
    PDI_FLAG(Async, false)
    PDI_FIELD(QString, ModelParam, QString())
    PDI_FIELD(int, AsyncWaitTime, 10000)
    PDI_FIELD(QString, StreamUri, QString())
    PDI_FIELD(int, OemCode, 0)
    PDI_FLAG(Stream1, false)
public:
    CPDISearchConnParam()
    {
        Set(QString(), 0, 0, QString(), QString(), false, QString(), QString(), 10000);
    }
    // Sets the nine values and OemCode 0; SearchPort and Stream1 stay.
    void Set(const QString &address, int port, int streamPort, const QString &user,
             const QString &password, bool isAsync, const QString &modelParam,
             const QString &streamUri, int asyncWaitTime);
    PDI_DOCUMENT()
};

class CPDIExportConnParam : public CPDISearchConnParam
{
};

// "StreamInfo" of the search and export families.
class CPDISearchStreamParam : public ISerializable
{
    PDI_FIELD(int, StreamDataType, 0)
    PDI_FIELD(int, Channel, -1)
    PDI_FIELD(qint64, PlaybackTime, 0)
    PDI_FIELD(QString, Protocol, QStringLiteral("TCP"))
public:
    void Set(int streamDataType, int channel, qint64 playbackTime, const QString &protocol);
    PDI_DOCUMENT()
};

class CPDIExportStreamParam : public CPDISearchStreamParam
{
};

// "ExportInfo"; CPDIExportCalcSizeParam is the same document as "ExportCalcSize".
class CPDIExportInfoParam : public ISerializable
{
    PDI_FIELD(int, Method, 0)
    PDI_FIELD(QDateTime, EndTime, QDateTime())
    PDI_FIELD(int, OverlappedID, 0)
    PDI_FIELD(QString, Password, QString())
    PDI_FIELD(QString, FilePath, QString())
    PDI_FLAG(IncludeViewer, true)
    PDI_FIELD(int, OverlapID, -1)
    PDI_FLAG(Stream1, false)
    PDI_FLAG(UseStartDst, false)
    PDI_FLAG(UseEndDst, false)
    PDI_FIELD(QList<int>, Channels, QList<int>())
public:
    virtual QString GetRootName() const { return QStringLiteral("ExportInfo"); }
    QDateTime GetStartTime() const { return m_StartTime; }
    // Echoes the new start to the debug log.
    void SetStartTime(const QDateTime &time);
    // Under GetRootName(), with OnSerialized and OnDeserialized after.
    PDI_DOCUMENT()

protected:
    // Called after writing and after reading; nothing here.
    virtual void OnSerialized(CSerializationInfo *) const {}
    virtual void OnDeserialized(CSerializationInfo *) {}

private:
    QDateTime m_StartTime;
};

class CPDIExportCalcSizeParam : public CPDIExportInfoParam
{
public:
    QString GetRootName() const override { return QStringLiteral("ExportCalcSize"); }
};

// Values of the "PlaybackType" element, for the host and the plug-ins alike:
// 3 steps forward, 4 steps back.
enum PDI_PLAYBACK_TYPE : int {
    PDI_PLAYBACK_STOP = 0,
    PDI_PLAYBACK_FORWARD_PLAY = 1,
    PDI_PLAYBACK_BACKWARD_PLAY = 2,
    PDI_PLAYBACK_NEXT_STEP = 3,
    PDI_PLAYBACK_PREVIOUS_STEP = 4,
    PDI_PLAYBACK_SEEK_FIRST = 5,
    PDI_PLAYBACK_SEEK_LAST = 6,
    PDI_PLAYBACK_SEEK = 7,
};

class CPDISearchPlaybackParam : public ISerializable
{
    PDI_FIELD(int, PlaybackType, 0)
    PDI_FIELD(float, Speed, 0.0f)
    PDI_FLAG(UseTime, true)
    PDI_FLAG(Stop, true)
    PDI_FLAG(Resume, false)
    PDI_FIELD(int, OverlapID, -1)
    PDI_FIELD(int, StreamQuality, 0)
    PDI_FIELD(QDateTime, PlaybackTime, QDateTime())
public:
    // Type, time and speed; the other members back to their defaults.
    void Set(int type, const QDateTime &time, float speed);
    PDI_DOCUMENT()
};

// Values of the "StatusUnit" element: what a record-status request asks for.
// The units 6 to 9 are answered later as notifications 56 to 59.
enum PDI_RECORD_STATUS_UNIT : int {
    PDI_RECORD_STATUS_UNIT_MONTH = 1,
    PDI_RECORD_STATUS_UNIT_DAY = 2,
    PDI_RECORD_STATUS_UNIT_HOUR = 3,
    PDI_RECORD_STATUS_UNIT_MINUTE = 4,
    PDI_RECORD_STATUS_UNIT_START_END_RANGE = 6,
    PDI_RECORD_STATUS_UNIT_O2_1MIN = 7,
    PDI_RECORD_STATUS_UNIT_O2_30MIN = 8,
    PDI_RECORD_STATUS_UNIT_O2_1DAY = 9,
};

class CPDISearchRecStatusParam : public ISerializable
{
    PDI_FIELD(int, Channel, -1)
    PDI_FIELD(int, StatusUnit, 0)
    PDI_FIELD(QDateTime, RequestTime, QDateTime())
    PDI_FIELD(int, OverlapID, -1)
    PDI_FLAG(Read, false)
    PDI_FIELD(int, Range, 0)
    PDI_FIELD(QList<quint16>, Status, QList<quint16>())
public:
    // Unit and channel; OverlapID -1, Read false, Range 0.
    void Set(int unit, int channel);
    PDI_DOCUMENT()
};

class CPDISearchOverlappedInfoParam : public ISerializable
{
    PDI_FIELD(QDateTime, PlaybackTime, QDateTime())
    PDI_FLAG(Dst, true)
    PDI_FIELD(QList<int>, OverlappedIDs, QList<int>())
public:
    PDI_DOCUMENT()
};

class CPDISearchEventParam : public ISerializable
{
    PDI_FIELD(QDateTime, StartTime, QDateTime())
    PDI_FIELD(QDateTime, EndTime, QDateTime())
    PDI_FIELD(int, OverlappedID, 0)
    PDI_FIELD(int, StartIndex, 0)
    PDI_FIELD(int, EndIndex, 0)
    PDI_FIELD(int, OverlapID, -1)
    PDI_FIELD(QString, Filter, QString())
    PDI_FIELD(int, MaxLimits, 30)
    PDI_FLAG(UseStartDst, false)
    PDI_FLAG(UseEndDst, false)
    PDI_FIELD(QList<int>, Channels, QList<int>())
    PDI_FIELD(QList<int>, EventTypes, QList<int>())
public:
    // The scalar fields back to their defaults (the lists stay).
    void Reset();
    PDI_DOCUMENT()
};

// Decoder filter items: a type code and an enable flag, written as one
// "FilterItem" element.
enum PDI_FILTER_TYPE : int {
    PDI_FILTER_NONE = 0,
    PDI_FILTER_DEINTERLACE = 1,
    PDI_FILTER_ROTATION_CW90 = 2,
    PDI_FILTER_ROTATION_ACW90 = 4,
    PDI_FILTER_QUAD_CEILING = 0x100000,
    PDI_FILTER_QUAD_WALL = 0x200000,
    PDI_FILTER_PERI_CEILING = 0x10000000,
    PDI_FILTER_PERI_WALL = 0x20000000,
};

struct _PDIFILTERBASE : public ISerializable
{
    explicit _PDIFILTERBASE(int filterType = PDI_FILTER_NONE, bool on = false)
        : type(filterType), enable(on) {}
    int type;
    bool enable;
    // Reads only a "FilterItem" element; anything else leaves the item unchanged.
    PDI_DOCUMENT()
    // A new item of a known type code, null for any other.
    static std::unique_ptr<_PDIFILTERBASE> Create(int type, bool enable);
};
#define PDI_FILTER_KIND(Name, Code)                                                  \
    struct Name : public _PDIFILTERBASE                                              \
    {                                                                                \
        explicit Name(bool on = false) : _PDIFILTERBASE(Code, on) {}                 \
    };
PDI_FILTER_KIND(_PDIFILTERDEINTERLACE, PDI_FILTER_DEINTERLACE)
PDI_FILTER_KIND(_PDIFILTERROTATIONCW90, PDI_FILTER_ROTATION_CW90)
PDI_FILTER_KIND(_PDIFILTERROTATIONACW90, PDI_FILTER_ROTATION_ACW90)
PDI_FILTER_KIND(_PDIFILTERQUADCEILING, PDI_FILTER_QUAD_CEILING)
PDI_FILTER_KIND(_PDIFILTERQUADWALL, PDI_FILTER_QUAD_WALL)
PDI_FILTER_KIND(_PDIFILTERPERICEILING, PDI_FILTER_PERI_CEILING)
PDI_FILTER_KIND(_PDIFILTERPERIWALL, PDI_FILTER_PERI_WALL)
#undef PDI_FILTER_KIND

// "FilterItems": an owned list of filter items.
class CPDIDecoderFilterParam : public ISerializable
{
public:
    CPDIDecoderFilterParam() = default;
    CPDIDecoderFilterParam(const CPDIDecoderFilterParam &) = delete;
    CPDIDecoderFilterParam &operator=(const CPDIDecoderFilterParam &) = delete;

    // Updates the flag of the item of that type, or appends a new item; a
    // type code outside the table is ignored.
    void SetFilter(int type, bool enable);
    void SetFilter(const _PDIFILTERBASE &filter) { SetFilter(filter.type, filter.enable); }
    const std::vector<std::unique_ptr<_PDIFILTERBASE>> &GetFilters() const { return m_filters; }

    void Serialize(CSerializationInfo *info) const override;
    // Appends one item per child whose "Type" is a known code.
    void Deserialize(CSerializationInfo *info) override;

private:
    std::vector<std::unique_ptr<_PDIFILTERBASE>> m_filters;
};
