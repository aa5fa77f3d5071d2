/*
 * Turns parameter objects into trees of CSerializationInfo nodes and back. A class lists its
 * elements once, in Fields; Serialize runs that list through a FieldWriter and Deserialize runs it
 * through a FieldReader, so the two directions share names and order. Under the root element the
 * first child is the field node with the scalar entries, and lists and date groups follow it as
 * siblings. The export classes add a virtual root name and hooks around this path, and the decoder
 * filter list walks its items itself, without a field node.
 */
#include "pdiparams.h"

#include <QtDebug>
#include <pdi/pdilog.h>
#include <pdi/pdistatustypes.h>

#include <utility>

namespace {

const CSerializationInfo kEmptyNode;

// The node that holds the fields of a document read under root, or null
// when the document has another root element. A root without content
// reads as an empty field node.
const CSerializationInfo *fieldsOf(const CSerializationInfo *info, const QString &root)
{
    // Null means "not our document" and makes callers leave the object untouched, whereas an empty
    // root still resets the scalar fields to their fallbacks.
    if (!info || info->GetName() != root)
        return nullptr;
    const CSerializationInfo *fields = info->PeekChild();
    return fields ? fields : &kEmptyNode;
}

// Times as the documents carry them.
qint64 toMs(const QDateTime &time)
{
    // A null time is written as 0, which does not read back as null: MsOrNow turns it into the
    // current time and MsUtc into 1970-01-01 00:00 UTC.
    return time.isValid() ? time.toMSecsSinceEpoch() : 0;
}

// Whole seconds since 1970 UTC as 32 unsigned bits; a null time gives
// 4294967295, as QDateTime::toTime_t does.
qint64 toSeconds32(const QDateTime &time)
{
    // The cast keeps the low 32 bits, so a time 2^32 seconds after 1970 gives 0. Widening to
    // qint64 afterwards keeps values above 2147483647 positive in the document.
    return time.isValid() ? qint64(quint32(time.toSecsSinceEpoch())) : qint64(0xFFFFFFFFu);
}

// How a time element reads back.
enum class TimeRead {
    MsOrNow,  // milliseconds since 1970; 0 or less is the current time
    MsUtc,    // milliseconds since 1970, UTC
};

// The children of a date-and-time group, in document order.
const char *const kDateTimeParts[] = {"Year", "Month", "Day", "Hour", "Minute", "Second", "MSecond"};

// Names pass through Latin-1, so element names in the field lists have to stay within that
// character set.
QString tag(const char *name)
{
    return QLatin1String(name);
}

// Expands a field list into the document's field node.
class FieldWriter {
public:
    // Borrows the field node, which must outlive the writer. Scalars become entries of this node,
    // while lists and groups go into new nodes behind it.
    explicit FieldWriter(CSerializationInfo *fields) : m_f(fields) {}

    // The unnamed last parameter takes the reader's fallback, so that one row in Fields compiles
    // for both directions. Writing ignores it: an AsyncWaitTime of 10000 is still written out.
    void Text(const char *name, const QString &value, const QString & = QString()) { m_f->AddString(tag(name), value); }
    void Int(const char *name, int value, int = 0) { m_f->AddInt(tag(name), value); }
    void Int64(const char *name, qint64 value) { m_f->AddInt64(tag(name), value); }
    void Flag(const char *name, bool value) { m_f->AddBool(tag(name), value); }
    void Real(const char *name, float value) { m_f->AddFloat(tag(name), value); }
    // TimeRead matters on reading alone; both kinds are written as the same millisecond count.
    void Time(const char *name, const QDateTime &value, TimeRead) { m_f->AddInt64(tag(name), toMs(value)); }
    void Seconds32(const char *name, const QDateTime &value) { m_f->AddInt64(tag(name), toSeconds32(value)); }
    void IntList(const char *list, const char *item, const QList<int> &values)
    {
        WriteIntList(m_f, tag(list), tag(item), values);
    }
    void ShortList(const char *list, const char *item, const QList<quint16> &values)
    {
        // Widened to int because WriteIntList takes ints; 65535 stays 65535 and does not turn
        // negative.
        QList<int> ints;
        ints.reserve(values.size());
        for (quint16 v : values)
            ints.append(v);
        WriteIntList(m_f, tag(list), tag(item), ints);
    }
    // Each item as a document of its own inside one node named list; an
    // empty list writes nothing.
    template <class Item>
    void Items(const char *list, const QList<Item> &items)
    {
        // Since an empty list leaves no trace, reading such a document into an object that already
        // holds items keeps those items.
        if (items.isEmpty())
            return;
        CSerializationInfo *node = AppendGroup(m_f);
        node->SetName(tag(list));
        CSerializationInfo *entry = nullptr;
        for (const Item &item : items) {
            // The first item takes the list node's first child and later ones its siblings. An
            // item names its own element and puts its lists inside that element, so the next
            // sibling is still free when the loop asks for it.
            entry = entry ? entry->GetSibling() : node->GetChild();
            item.Serialize(entry);
        }
    }
    // A node named name with the parts of the date and time; a null time
    // writes the parts of a null date and time (0 and -1).
    void DateTime(const char *name, const QDateTime &value)
    {
        CSerializationInfo *group = AppendGroup(m_f);
        group->SetName(tag(name));
        CSerializationInfo *t = group->GetChild();
        // The parts are taken in the time's own time zone, without conversion. 2024-03-05
        // 14:30:15.250 becomes 2024, 3, 5, 14, 30, 15, 250, and the zone itself is not written.
        const QDate date = value.date();
        const QTime time = value.time();
        // The order must match kDateTimeParts, because the loop pairs names and values by index.
        const int parts[] = {date.year(), date.month(), date.day(), time.hour(), time.minute(),
                             time.second(), time.msec()};
        for (int i = 0; i < 7; ++i)
            t->AddInt(tag(kDateTimeParts[i]), parts[i]);
    }

private:
    CSerializationInfo *m_f;
};

// Expands a field list out of a read document's field node.
class FieldReader {
public:
    // Borrows the field node. The reader offers the same method names as FieldWriter but takes
    // references, through which Fields fills the members.
    explicit FieldReader(const CSerializationInfo *fields) : m_f(fields) {}

    void Text(const char *name, QString &value, const QString &missing = QString())
    {
        value = m_f->GetString(tag(name), missing);
    }
    // The value is assigned even when the element is absent, so a member's earlier value or class
    // default does not survive a read.
    void Int(const char *name, int &value, int missing = 0) { value = m_f->GetInt(tag(name), missing); }
    void Int64(const char *name, qint64 &value) { value = m_f->GetInt64(tag(name)); }
    void Flag(const char *name, bool &value) { value = m_f->GetBool(tag(name)); }
    void Real(const char *name, float &value) { value = m_f->GetFloat(tag(name)); }
    void Time(const char *name, QDateTime &value, TimeRead read)
    {
        // An absent element gives 0 here, so under MsOrNow a missing time also becomes the current
        // time. That fallback is in local time, while a stored time comes back as UTC.
        const qint64 ms = m_f->GetInt64(tag(name));
        if (read == TimeRead::MsUtc)
            value = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        else
            value = ms > 0 ? QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC) : QDateTime::currentDateTime();
    }
    void Seconds32(const char *name, QDateTime &value)
    {
        // An absent element reads as 1970-01-01 00:00 UTC, which is a valid time and not a null
        // one.
        value = QDateTime::fromSecsSinceEpoch(m_f->GetInt64(tag(name)), Qt::UTC);
    }
    void IntList(const char *list, const char *item, QList<int> &values)
    {
        ReadIntList(m_f, tag(list), tag(item), &values);
    }
    void ShortList(const char *list, const char *item, QList<quint16> &values)
    {
        // Read into a temporary first, so that values is cleared only once a list node has been
        // found.
        QList<int> ints;
        if (!ReadIntList(m_f, tag(list), tag(item), &ints))
            return;
        values.clear();
        // Narrowing keeps the low 16 bits: 65536 reads as 0 and -1 as 65535.
        for (int v : ints)
            values.append(quint16(v));
    }
    // Every node named list replaces the items with its children, each read
    // as an item document; without such a node the items stay.
    template <class Item>
    void Items(const char *list, QList<Item> &items)
    {
        // Clearing inside the loop makes the last node of that name win.
        for (const CSerializationInfo *n = m_f; n; n = n->PeekSibling()) {
            if (n->GetName() != QLatin1String(list))
                continue;
            items.clear();
            // Children are not filtered by name. One under another element name is ignored by
            // Deserialize, yet it still adds an item with default values, unlike ReadIntList,
            // which skips such children.
            for (CSerializationInfo *e = n->PeekChild(); e; e = e->PeekSibling()) {
                Item item;
                item.Deserialize(e);
                items.append(item);
            }
        }
    }
    // Without a node of that name the time stays; an invalid date reads as
    // a null time.
    void DateTime(const char *name, QDateTime &value)
    {
        // Takes the first group of that name, whereas for lists the last one counts.
        const CSerializationInfo *group = FindGroup(m_f, tag(name));
        if (!group)
            return;
        // A group without content gives 0 for every part, hence an invalid date and a null time.
        const CSerializationInfo *t = group->PeekChild() ? group->PeekChild() : &kEmptyNode;
        int parts[7];
        for (int i = 0; i < 7; ++i)
            parts[i] = t->GetInt(tag(kDateTimeParts[i]));
        const QDate date(parts[0], parts[1], parts[2]);
        const QTime time(parts[3], parts[4], parts[5], parts[6]);
        // Built as local time from the bare parts, so it is the clock reading that travels, not
        // the instant. A null time written as year 0, month 0, day 0 fails the date check and
        // comes back null.
        value = date.isValid() ? QDateTime(date, time) : QDateTime();
    }

private:
    const CSerializationInfo *m_f;
};

// Needs a non-null info. Because doc is const, Self in Fields deduces to a const type and the
// writer cannot change the object. GetChild supplies the field node before any row runs, so lists
// have a node to follow even if the scalars hold defaults.
template <class Document>
void WriteDocument(const Document &doc, CSerializationInfo *info, const QString &root)
{
    info->SetName(root);
    FieldWriter writer(info->GetChild());
    Document::Fields(doc, writer);
}

// A null info or another root leaves doc as it was. With the right root, scalars are overwritten
// throughout, while lists and date groups change only if their node is present.
template <class Document>
void ReadDocument(Document &doc, CSerializationInfo *info, const QString &root)
{
    const CSerializationInfo *fields = fieldsOf(info, root);
    if (!fields)
        return;
    FieldReader reader(fields);
    Document::Fields(doc, reader);
}

const QString kFilterItem = QStringLiteral("FilterItem");
// Shared by the filter's field list and by CPDIDecoderFilterParam::Deserialize, which looks at the
// type before the item is read; both must use the same name.
const char kFilterType[] = "Type";

} // namespace

// A document class whose Serialize and Deserialize expand its field list
// under one root element.
#define PDI_DOCUMENT_IO(Class, Root)                                          \
    void Class::Serialize(CSerializationInfo *info) const                     \
    {                                                                         \
        WriteDocument(*this, info, QStringLiteral(Root));                     \
    }                                                                         \
    void Class::Deserialize(CSerializationInfo *info)                         \
    {                                                                         \
        ReadDocument(*this, info, QStringLiteral(Root));                      \
    }

// Walks to the end of the sibling chain, where GetSibling adds a node. With a field node and one
// list present, the new node is third. fields must not be null.
CSerializationInfo *AppendGroup(CSerializationInfo *fields)
{
    CSerializationInfo *last = fields;
    while (last->PeekSibling())
        last = last->PeekSibling();
    return last->GetSibling();
}

const CSerializationInfo *FindGroup(const CSerializationInfo *fields, const QString &name)
{
    for (const CSerializationInfo *n = fields; n; n = n->PeekSibling()) {
        if (n->GetName() == name)
            return n;
    }
    return nullptr;
}

// Values {3, 5} with list "Channels" and item "Channel" give one "Channels" node with two
// "Channel" children, whose own child nodes hold "Value" 3 and "Value" 5.
void WriteIntList(CSerializationInfo *fields, const QString &list, const QString &item,
                  const QList<int> &values)
{
    if (values.isEmpty())
        return;
    CSerializationInfo *node = AppendGroup(fields);
    node->SetName(list);
    CSerializationInfo *entry = nullptr;
    for (int value : values) {
        entry = entry ? entry->GetSibling() : node->GetChild();
        entry->SetName(item);
        entry->GetChild()->AddInt(QStringLiteral("Value"), value);
    }
}

// A null fields pointer gives false. A list node without matching children gives true and an empty
// list, so callers can tell an empty list from an absent one.
bool ReadIntList(const CSerializationInfo *fields, const QString &list, const QString &item,
                 QList<int> *values)
{
    bool found = false;
    for (const CSerializationInfo *n = fields; n; n = n->PeekSibling()) {
        if (n->GetName() != list)
            continue;
        found = true;
        values->clear();
        for (const CSerializationInfo *e = n->PeekChild(); e; e = e->PeekSibling()) {
            if (e->GetName() != item)
                continue;
            const CSerializationInfo *v = e->PeekChild();
            // An item without content still counts as an entry, with value 0, so the number of
            // values matches the number of item elements.
            values->append(v ? v->GetInt(QStringLiteral("Value")) : 0);
        }
    }
    return found;
}

// --- live -------------------------------------------------------------------

template <class Self, class V>
void CPDILiveConnParam::Fields(Self &s, V &v)
{
    // The row order is the element order in the document, so moving a row changes the written
    // output. Only AsyncWaitTime names a fallback: a document without "Protocol" reads as an empty
    // string, not as the class default "TCP".
    v.Text("Address", s.m_Address);
    v.Int("Port", s.m_Port);
    v.Int("Webport", s.m_Webport);
    v.Text("User", s.m_User);
    v.Text("Password", s.m_Password);
    v.Flag("IsAsync", s.m_Async);
    v.Text("ModelParam", s.m_ModelParam);
    v.Int("AsyncWaitTime", s.m_AsyncWaitTime, 10000);
    v.Text("Protocol", s.m_Protocol);
    v.Text("PtzType", s.m_PtzType);
    v.Int("OemCode", s.m_OemCode);
}
// The live, setup and search connection classes all use the root "ConnectionInfo", so the root
// check does not tell them apart. Each reads the elements it knows and gives the rest their
// fallbacks.
PDI_DOCUMENT_IO(CPDILiveConnParam, "ConnectionInfo")

void CPDILiveStreamParam::Set(int streamDataType, int channel)
{
    *this = CPDILiveStreamParam();
    // The whole object has just been reset, so a protocol, port or URL set before this call is
    // lost; set them afterwards.
    m_StreamDataType = streamDataType;
    m_Channel = channel;
}

void CPDILiveStreamParam::Set(int streamDataType, int channel, int port)
{
    // Must come before the port is stored, since it puts the port back to 554.
    Set(streamDataType, channel);
    m_Port = port;
}

template <class Self, class V>
void CPDILiveStreamParam::Fields(Self &s, V &v)
{
    // A missing "Channel" reads as 0 and a missing "Port" as 0, although a new object starts with
    // -1 and 554.
    v.Int("StreamDataType", s.m_StreamDataType);
    v.Int("Channel", s.m_Channel);
    v.Text("Protocol", s.m_Protocol);
    v.Int("Port", s.m_Port);
    v.Text("URL1", s.m_URL1);
    v.Text("URL2", s.m_URL2);
}
PDI_DOCUMENT_IO(CPDILiveStreamParam, "StreamInfo")

template <class Self, class V>
void CPDILiveRelayParam::Fields(Self &s, V &v)
{
    v.Int("Channel", s.m_Channel);
    v.Int("Relay", s.m_Relay);
    v.Flag("On", s.m_On);
}
PDI_DOCUMENT_IO(CPDILiveRelayParam, "LiveRelayParam")

template <class Self, class V>
void CPDIChannelStatus::Fields(Self &s, V &v)
{
    v.Int("Channel", s.m_Channel);
    v.Int("StatusType", s.m_StatusType);
    v.Text("Value", s.m_Value);
}
PDI_DOCUMENT_IO(CPDIChannelStatus, "StatusItem")

template <class Self, class V>
void CPDIChannelStatusParam::Fields(Self &s, V &v)
{
    v.Int("ChannelType", s.m_ChannelType);
    v.Int("MaxChannel", s.m_MaxChannel);
    v.Int("StatusType", s.m_StatusType);
    // "ReqChannels" holds children named "Channel" with plain numbers, while the children of
    // "StatusItems" are complete "StatusItem" documents, named by CPDIChannelStatus itself.
    v.IntList("ReqChannels", "Channel", s.m_ReqChannels);
    v.Items("StatusItems", s.m_StatusItems);
}
PDI_DOCUMENT_IO(CPDIChannelStatusParam, "ChannelStatusParam")

void CPDIChannelStatusParam::AddPlainStatus(int channel, const QString &connection, const QString &recording,
                                            const QString &firmware)
{
    // Rows are appended in this order behind those already present, so a second call for the same
    // channel adds nine more. The zeros are strings because a status value is text whatever its
    // type.
    const std::pair<int, QString> items[] = {
        {PDI_STATUS_CONNECTION, connection},
        {PDI_STATUS_RECORDING1, recording},
        {PDI_STATUS_SIZE_A, QStringLiteral("0")},
        {PDI_STATUS_SIZE_B, QStringLiteral("0")},
        {PDI_STATUS_FRAME_RATE, QStringLiteral("0")},
        {PDI_STATUS_BIT_RATE, QStringLiteral("0")},
        {PDI_STATUS_CODEC, QString()},
        {PDI_STATUS_RESOLUTION, QString()},
        {PDI_STATUS_FIRMWARE, firmware},
    };
    for (const auto &item : items)
        AddStatusItem(channel, item.first, item.second);
}

// --- setup ------------------------------------------------------------------

void CPDISetupConnParam::Set(const QString &address, int port, const QString &user,
                             const QString &password, bool isAsync, const QString &modelParam,
                             int asyncWaitTime)
{
    m_Address = address;
    m_Port = port;
    m_User = user;
    m_Password = password;
    m_Async = isAsync;
    m_ModelParam = modelParam;
    m_AsyncWaitTime = asyncWaitTime;
    // An OEM code has to be set after this call, which clears it. The constructor also runs
    // through here.
    m_OemCode = 0;
}

template <class Self, class V>
void CPDISetupConnParam::Fields(Self &s, V &v)
{
    v.Text("Address", s.m_Address);
    v.Int("Port", s.m_Port);
    v.Text("User", s.m_User);
    v.Text("Password", s.m_Password);
    v.Flag("IsAsync", s.m_Async);
    v.Text("ModelParam", s.m_ModelParam);
    v.Int("AsyncWaitTime", s.m_AsyncWaitTime, 10000);
    v.Int("OemCode", s.m_OemCode);
}
PDI_DOCUMENT_IO(CPDISetupConnParam, "ConnectionInfo")

// --- search and export connection ---------------------------------------------

void CPDISearchConnParam::Set(const QString &address, int port, int streamPort,
                              const QString &user, const QString &password, bool isAsync,
                              const QString &modelParam, const QString &streamUri,
                              int asyncWaitTime)
{
    m_Address = address;
    m_Port = port;
    m_StreamPort = streamPort;
    m_User = user;
    m_Password = password;
    m_Async = isAsync;
    m_ModelParam = modelParam;
    m_StreamUri = streamUri;
    m_AsyncWaitTime = asyncWaitTime;
    // Cleared along with the nine values, so SetOemCode belongs after Set.
    m_OemCode = 0;
}

template <class Self, class V>
void CPDISearchConnParam::Fields(Self &s, V &v)
{
    // The document order differs from the argument order of Set: "StreamUri" comes after
    // "AsyncWaitTime", and "SearchPort" has no argument there.
    v.Text("Address", s.m_Address);
    v.Int("Port", s.m_Port);
    v.Int("StreamPort", s.m_StreamPort);
    v.Int("SearchPort", s.m_SearchPort);
    v.Text("User", s.m_User);
    v.Text("Password", s.m_Password);
    v.Flag("IsAsync", s.m_Async);
    v.Text("ModelParam", s.m_ModelParam);
    v.Int("AsyncWaitTime", s.m_AsyncWaitTime, 10000);
    v.Text("StreamUri", s.m_StreamUri);
    v.Int("OemCode", s.m_OemCode);
    v.Flag("Stream1", s.m_Stream1);
}
PDI_DOCUMENT_IO(CPDISearchConnParam, "ConnectionInfo")

void CPDISearchStreamParam::Set(int streamDataType, int channel, qint64 playbackTime,
                                const QString &protocol)
{
    m_StreamDataType = streamDataType;
    m_Channel = channel;
    m_PlaybackTime = playbackTime;
    m_Protocol = protocol;
}

template <class Self, class V>
void CPDISearchStreamParam::Fields(Self &s, V &v)
{
    v.Int("StreamDataType", s.m_StreamDataType);
    v.Int("Channel", s.m_Channel);
    // Carried as the bare number, without the conversion or current-time fallback that QDateTime
    // fields get; a missing element reads as 0.
    v.Int64("PlaybackTime", s.m_PlaybackTime);
    v.Text("Protocol", s.m_Protocol);
}
PDI_DOCUMENT_IO(CPDISearchStreamParam, "StreamInfo")

// --- export -------------------------------------------------------------------

void CPDIExportInfoParam::SetStartTime(const QDateTime &time)
{
    m_StartTime = time;
    // Only the setter logs. Reading a document assigns m_StartTime directly and leaves no line
    // here.
    qCDebug(lcPdi, "[CPDIExportInfoParam::SetStartTime] %s", qUtf8Printable(time.toString(Qt::ISODateWithMs)));
}

template <class Self, class V>
void CPDIExportInfoParam::Fields(Self &s, V &v)
{
    // "OverlappedID" and "OverlapID" are separate elements with separate members. A missing
    // "IncludeViewer" reads as false, although a new object has it true.
    v.Int("Method", s.m_Method);
    v.Time("StartTime", s.m_StartTime, TimeRead::MsOrNow);
    v.Time("EndTime", s.m_EndTime, TimeRead::MsOrNow);
    v.Int("OverlappedID", s.m_OverlappedID);
    v.Text("Password", s.m_Password);
    v.Text("FilePath", s.m_FilePath);
    v.Flag("IncludeViewer", s.m_IncludeViewer);
    v.Int("OverlapID", s.m_OverlapID);
    v.Flag("Stream1", s.m_Stream1);
    v.Flag("UseStartDst", s.m_UseStartDst);
    v.Flag("UseEndDst", s.m_UseEndDst);
    v.IntList("Channels", "Channel", s.m_Channels);
}

// The virtual root name lets CPDIExportCalcSizeParam write the same rows under "ExportCalcSize".
// The hook runs last and gets the root node with the fields and the channel list already in place.
void CPDIExportInfoParam::Serialize(CSerializationInfo *info) const
{
    WriteDocument(*this, info, GetRootName());
    OnSerialized(info);
}

void CPDIExportInfoParam::Deserialize(CSerializationInfo *info)
{
    // Checked here as well because ReadDocument does not report a mismatch; without this,
    // OnDeserialized would run for a document that was not read.
    if (!fieldsOf(info, GetRootName()))
        return;
    ReadDocument(*this, info, GetRootName());
    OnDeserialized(info);
}

// --- search -------------------------------------------------------------------

void CPDISearchPlaybackParam::Set(int type, const QDateTime &time, float speed)
{
    *this = CPDISearchPlaybackParam();
    // The object has just been reset, which makes UseTime and Stop true and OverlapID -1; other
    // values have to be set after this call.
    m_PlaybackType = type;
    m_PlaybackTime = time;
    m_Speed = speed;
}

template <class Self, class V>
void CPDISearchPlaybackParam::Fields(Self &s, V &v)
{
    v.Int("PlaybackType", s.m_PlaybackType);
    v.Real("Speed", s.m_Speed);
    v.Flag("UseTime", s.m_UseTime);
    v.Flag("IsStop", s.m_Stop);
    v.Flag("IsResume", s.m_Resume);
    v.Int("OverlapID", s.m_OverlapID);
    v.Int("StreamQuality", s.m_StreamQuality);
    // Written as a group of parts behind the field node, not as milliseconds, so without the group
    // the member keeps its earlier time instead of becoming the current one.
    v.DateTime("PlaybackTime", s.m_PlaybackTime);
}
PDI_DOCUMENT_IO(CPDISearchPlaybackParam, "SearchPlayback")

void CPDISearchRecStatusParam::Set(int unit, int channel)
{
    // RequestTime and Status are left alone, so a reused object carries its earlier request time
    // until SetRequestTime is called.
    m_StatusUnit = unit;
    m_Channel = channel;
    m_OverlapID = -1;
    m_Read = false;
    m_Range = 0;
}

template <class Self, class V>
void CPDISearchRecStatusParam::Fields(Self &s, V &v)
{
    v.Int("Channel", s.m_Channel);
    v.Int("StatusUnit", s.m_StatusUnit);
    // Whole seconds: 1700000000250 ms is written as 1700000000, and the fraction is gone after
    // reading.
    v.Seconds32("RequestTime", s.m_RequestTime);
    v.Int("OverlapID", s.m_OverlapID);
    v.Flag("Read", s.m_Read);
    v.Int("Range", s.m_Range);
    v.ShortList("Status", "Item", s.m_Status);
}
PDI_DOCUMENT_IO(CPDISearchRecStatusParam, "RecordStatus")

template <class Self, class V>
void CPDISearchOverlappedInfoParam::Fields(Self &s, V &v)
{
    // With MsUtc a 0 or a missing element reads as the start of 1970, where the event and export
    // times would become the current time.
    v.Time("PlaybackTime", s.m_PlaybackTime, TimeRead::MsUtc);
    v.Flag("Dst", s.m_Dst);
    v.IntList("OverlappedIDs", "OverlappedID", s.m_OverlappedIDs);
}
PDI_DOCUMENT_IO(CPDISearchOverlappedInfoParam, "OverlappedInfo")

void CPDISearchEventParam::Reset()
{
    // Both lists are copied before the assignment below wipes them, then put back. The other
    // fields return to their defaults, such as MaxLimits 30 and OverlapID -1.
    const QList<int> channels = m_Channels;
    const QList<int> eventTypes = m_EventTypes;
    *this = CPDISearchEventParam();
    m_Channels = channels;
    m_EventTypes = eventTypes;
}

template <class Self, class V>
void CPDISearchEventParam::Fields(Self &s, V &v)
{
    v.Time("StartTime", s.m_StartTime, TimeRead::MsOrNow);
    v.Time("EndTime", s.m_EndTime, TimeRead::MsOrNow);
    v.Int("OverlappedID", s.m_OverlappedID);
    v.Int("StartIndex", s.m_StartIndex);
    v.Int("EndIndex", s.m_EndIndex);
    v.Int("OverlapID", s.m_OverlapID);
    v.Text("Filter", s.m_Filter);
    // No fallback is named, so a document without this element gives 0, not the class default 30.
    v.Int("MaxLimits", s.m_MaxLimits);
    v.Flag("UseStartDst", s.m_UseStartDst);
    v.Flag("UseEndDst", s.m_UseEndDst);
    v.IntList("Channels", "Channel", s.m_Channels);
    v.IntList("EventTypes", "EventType", s.m_EventTypes);
}
PDI_DOCUMENT_IO(CPDISearchEventParam, "EventInfo")

// --- decoder filters ----------------------------------------------------------

template <class Self, class V>
void _PDIFILTERBASE::Fields(Self &s, V &v)
{
    v.Int(kFilterType, s.type);
    v.Flag("Enable", s.enable);
}

// The filter kinds inherit this pair and differ only in the type code they pass to the base. A
// kind with a member of its own would need its own field list and overrides for it to be written.
void _PDIFILTERBASE::Serialize(CSerializationInfo *info) const
{
    WriteDocument(*this, info, kFilterItem);
}

void _PDIFILTERBASE::Deserialize(CSerializationInfo *info)
{
    ReadDocument(*this, info, kFilterItem);
}

// Codes are compared whole, not as bit flags: 3, the sum of deinterlace and clockwise rotation,
// gives null, and so does PDI_FILTER_NONE.
std::unique_ptr<_PDIFILTERBASE> _PDIFILTERBASE::Create(int type, bool enable)
{
    switch (type) {
    case PDI_FILTER_DEINTERLACE:
        return std::make_unique<_PDIFILTERDEINTERLACE>(enable);
    case PDI_FILTER_ROTATION_CW90:
        return std::make_unique<_PDIFILTERROTATIONCW90>(enable);
    case PDI_FILTER_ROTATION_ACW90:
        return std::make_unique<_PDIFILTERROTATIONACW90>(enable);
    case PDI_FILTER_QUAD_CEILING:
        return std::make_unique<_PDIFILTERQUADCEILING>(enable);
    case PDI_FILTER_QUAD_WALL:
        return std::make_unique<_PDIFILTERQUADWALL>(enable);
    case PDI_FILTER_PERI_CEILING:
        return std::make_unique<_PDIFILTERPERICEILING>(enable);
    case PDI_FILTER_PERI_WALL:
        return std::make_unique<_PDIFILTERPERIWALL>(enable);
    default:
        return nullptr;
    }
}

void CPDIDecoderFilterParam::SetFilter(int type, bool enable)
{
    // The first item of the type is updated in place, which keeps its position in the list and so
    // in the document.
    for (auto &filter : m_filters) {
        if (filter->type == type) {
            filter->enable = enable;
            return;
        }
    }
    if (auto filter = _PDIFILTERBASE::Create(type, enable))
        m_filters.push_back(std::move(filter));
}

void CPDIDecoderFilterParam::Serialize(CSerializationInfo *info) const
{
    info->SetName(QStringLiteral("FilterItems"));
    CSerializationInfo *node = nullptr;
    for (const auto &filter : m_filters) {
        // Items are direct children of the root, with no field node before them. An empty list
        // leaves a root that has a name and no children.
        node = node ? node->GetSibling() : info->GetChild();
        filter->Serialize(node);
    }
}

void CPDIDecoderFilterParam::Deserialize(CSerializationInfo *info)
{
    if (!info || info->GetName() != QLatin1String("FilterItems"))
        return;
    for (CSerializationInfo *n = info->PeekChild(); n; n = n->PeekSibling()) {
        // The content check comes first because the type is read through PeekChild below, which is
        // null for an empty item.
        if (n->GetName() != kFilterItem || !n->PeekChild())
            continue;
        // The item's type decides its kind before the item reads itself.
        const int type = n->PeekChild()->GetInt(tag(kFilterType));
        // Created disabled; the item's own Deserialize then sets the flag. Type 4 with "Enable"
        // true first gives a disabled counter-clockwise rotation, then an enabled one.
        auto filter = _PDIFILTERBASE::Create(type, false);
        if (!filter)
            continue;
        filter->Deserialize(n);
        // Existing items stay and types are not compared, so reading two documents into one object
        // can leave two items of one type; SetFilter then updates the first of them.
        m_filters.push_back(std::move(filter));
    }
}
