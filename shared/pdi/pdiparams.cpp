#include "pdiparams.h"

#include <QtDebug>

namespace {

const CSerializationInfo kEmptyNode;

// The node that holds the fields of a document read under root, or null
// when the document has another root element. A root without content
// reads as an empty field node.
const CSerializationInfo *fieldsOf(const CSerializationInfo *info, const QString &root)
{
    if (!info || info->GetName() != root)
        return nullptr;
    const CSerializationInfo *fields = info->PeekChild();
    return fields ? fields : &kEmptyNode;
}

// Times as the documents carry them.
qint64 toMs(const QDateTime &time)
{
    return time.isValid() ? time.toMSecsSinceEpoch() : 0;
}

// Whole seconds since 1970 UTC as 32 unsigned bits; a null time gives
// 4294967295, as QDateTime::toTime_t does.
qint64 toSeconds32(const QDateTime &time)
{
    return time.isValid() ? qint64(quint32(time.toSecsSinceEpoch())) : qint64(0xFFFFFFFFu);
}

QDateTime fromMsOrNow(qint64 ms)
{
    return ms > 0 ? QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC) : QDateTime::currentDateTime();
}

} // namespace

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
            values->append(v ? v->GetInt(QStringLiteral("Value")) : 0);
        }
    }
    return found;
}

// --- live -------------------------------------------------------------------

void CPDILiveConnParam::Serialize(CSerializationInfo *info) const
{
    info->SetName(QStringLiteral("ConnectionInfo"));
    CSerializationInfo *f = info->GetChild();
    f->AddString(QStringLiteral("Address"), m_Address);
    f->AddInt(QStringLiteral("Port"), m_Port);
    f->AddInt(QStringLiteral("Webport"), m_Webport);
    f->AddString(QStringLiteral("User"), m_User);
    f->AddString(QStringLiteral("Password"), m_Password);
    f->AddBool(QStringLiteral("IsAsync"), m_Async);
    f->AddString(QStringLiteral("ModelParam"), m_ModelParam);
    f->AddInt(QStringLiteral("AsyncWaitTime"), m_AsyncWaitTime);
    f->AddString(QStringLiteral("Protocol"), m_Protocol);
    f->AddString(QStringLiteral("PtzType"), m_PtzType);
    f->AddInt(QStringLiteral("OemCode"), m_OemCode);
}

void CPDILiveConnParam::Deserialize(CSerializationInfo *info)
{
    const CSerializationInfo *f = fieldsOf(info, QStringLiteral("ConnectionInfo"));
    if (!f)
        return;
    m_Address = f->GetString(QStringLiteral("Address"));
    m_Port = f->GetInt(QStringLiteral("Port"));
    m_Webport = f->GetInt(QStringLiteral("Webport"));
    m_User = f->GetString(QStringLiteral("User"));
    m_Password = f->GetString(QStringLiteral("Password"));
    m_Async = f->GetBool(QStringLiteral("IsAsync"));
    m_ModelParam = f->GetString(QStringLiteral("ModelParam"));
    m_AsyncWaitTime = f->GetInt(QStringLiteral("AsyncWaitTime"), 10000);
    m_Protocol = f->GetString(QStringLiteral("Protocol"));
    m_PtzType = f->GetString(QStringLiteral("PtzType"));
    m_OemCode = f->GetInt(QStringLiteral("OemCode"));
}

void CPDILiveStreamParam::Set(int streamDataType, int channel)
{
    *this = CPDILiveStreamParam();
    m_StreamDataType = streamDataType;
    m_Channel = channel;
}

void CPDILiveStreamParam::Set(int streamDataType, int channel, int port)
{
    Set(streamDataType, channel);
    m_Port = port;
}

void CPDILiveStreamParam::Serialize(CSerializationInfo *info) const
{
    info->SetName(QStringLiteral("StreamInfo"));
    CSerializationInfo *f = info->GetChild();
    f->AddInt(QStringLiteral("StreamDataType"), m_StreamDataType);
    f->AddInt(QStringLiteral("Channel"), m_Channel);
    f->AddString(QStringLiteral("Protocol"), m_Protocol);
    f->AddInt(QStringLiteral("Port"), m_Port);
    f->AddString(QStringLiteral("URL1"), m_URL1);
    f->AddString(QStringLiteral("URL2"), m_URL2);
}

void CPDILiveStreamParam::Deserialize(CSerializationInfo *info)
{
    const CSerializationInfo *f = fieldsOf(info, QStringLiteral("StreamInfo"));
    if (!f)
        return;
    m_StreamDataType = f->GetInt(QStringLiteral("StreamDataType"));
    m_Channel = f->GetInt(QStringLiteral("Channel"));
    m_Protocol = f->GetString(QStringLiteral("Protocol"));
    m_Port = f->GetInt(QStringLiteral("Port"));
    m_URL1 = f->GetString(QStringLiteral("URL1"));
    m_URL2 = f->GetString(QStringLiteral("URL2"));
}

void CPDILiveRelayParam::Serialize(CSerializationInfo *info) const
{
    info->SetName(QStringLiteral("LiveRelayParam"));
    CSerializationInfo *f = info->GetChild();
    f->AddInt(QStringLiteral("Channel"), m_Channel);
    f->AddInt(QStringLiteral("Relay"), m_Relay);
    f->AddBool(QStringLiteral("On"), m_On);
}

void CPDILiveRelayParam::Deserialize(CSerializationInfo *info)
{
    const CSerializationInfo *f = fieldsOf(info, QStringLiteral("LiveRelayParam"));
    if (!f)
        return;
    m_Channel = f->GetInt(QStringLiteral("Channel"));
    m_Relay = f->GetInt(QStringLiteral("Relay"));
    m_On = f->GetBool(QStringLiteral("On"));
}

void CPDIChannelStatus::Serialize(CSerializationInfo *info) const
{
    info->SetName(QStringLiteral("StatusItem"));
    CSerializationInfo *f = info->GetChild();
    f->AddInt(QStringLiteral("Channel"), m_Channel);
    f->AddInt(QStringLiteral("StatusType"), m_StatusType);
    f->AddString(QStringLiteral("Value"), m_Value);
}

void CPDIChannelStatus::Deserialize(CSerializationInfo *info)
{
    const CSerializationInfo *f = fieldsOf(info, QStringLiteral("StatusItem"));
    if (!f)
        return;
    m_Channel = f->GetInt(QStringLiteral("Channel"));
    m_StatusType = f->GetInt(QStringLiteral("StatusType"));
    m_Value = f->GetString(QStringLiteral("Value"));
}

void CPDIChannelStatusParam::Serialize(CSerializationInfo *info) const
{
    info->SetName(QStringLiteral("ChannelStatusParam"));
    CSerializationInfo *f = info->GetChild();
    f->AddInt(QStringLiteral("ChannelType"), m_ChannelType);
    f->AddInt(QStringLiteral("MaxChannel"), m_MaxChannel);
    f->AddInt(QStringLiteral("StatusType"), m_StatusType);
    WriteIntList(f, QStringLiteral("ReqChannels"), QStringLiteral("Channel"), m_ReqChannels);
    if (!m_StatusItems.isEmpty()) {
        CSerializationInfo *list = AppendGroup(f);
        list->SetName(QStringLiteral("StatusItems"));
        CSerializationInfo *node = nullptr;
        for (const CPDIChannelStatus &item : m_StatusItems) {
            node = node ? node->GetSibling() : list->GetChild();
            item.Serialize(node);
        }
    }
}

void CPDIChannelStatusParam::Deserialize(CSerializationInfo *info)
{
    const CSerializationInfo *f = fieldsOf(info, QStringLiteral("ChannelStatusParam"));
    if (!f)
        return;
    m_ChannelType = f->GetInt(QStringLiteral("ChannelType"));
    m_MaxChannel = f->GetInt(QStringLiteral("MaxChannel"));
    m_StatusType = f->GetInt(QStringLiteral("StatusType"));
    ReadIntList(f, QStringLiteral("ReqChannels"), QStringLiteral("Channel"), &m_ReqChannels);
    for (const CSerializationInfo *n = f; n; n = n->PeekSibling()) {
        if (n->GetName() != QLatin1String("StatusItems"))
            continue;
        m_StatusItems.clear();
        for (CSerializationInfo *e = n->PeekChild(); e; e = e->PeekSibling()) {
            CPDIChannelStatus item;
            item.Deserialize(e);
            m_StatusItems.append(item);
        }
    }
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
    m_OemCode = 0;
}

void CPDISetupConnParam::Serialize(CSerializationInfo *info) const
{
    info->SetName(QStringLiteral("ConnectionInfo"));
    CSerializationInfo *f = info->GetChild();
    f->AddString(QStringLiteral("Address"), m_Address);
    f->AddInt(QStringLiteral("Port"), m_Port);
    f->AddString(QStringLiteral("User"), m_User);
    f->AddString(QStringLiteral("Password"), m_Password);
    f->AddBool(QStringLiteral("IsAsync"), m_Async);
    f->AddString(QStringLiteral("ModelParam"), m_ModelParam);
    f->AddInt(QStringLiteral("AsyncWaitTime"), m_AsyncWaitTime);
    f->AddInt(QStringLiteral("OemCode"), m_OemCode);
}

void CPDISetupConnParam::Deserialize(CSerializationInfo *info)
{
    const CSerializationInfo *f = fieldsOf(info, QStringLiteral("ConnectionInfo"));
    if (!f)
        return;
    m_Address = f->GetString(QStringLiteral("Address"));
    m_Port = f->GetInt(QStringLiteral("Port"));
    m_User = f->GetString(QStringLiteral("User"));
    m_Password = f->GetString(QStringLiteral("Password"));
    m_Async = f->GetBool(QStringLiteral("IsAsync"));
    m_ModelParam = f->GetString(QStringLiteral("ModelParam"));
    m_AsyncWaitTime = f->GetInt(QStringLiteral("AsyncWaitTime"), 10000);
    m_OemCode = f->GetInt(QStringLiteral("OemCode"));
}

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
    m_OemCode = 0;
}

void CPDISearchConnParam::Serialize(CSerializationInfo *info) const
{
    info->SetName(QStringLiteral("ConnectionInfo"));
    CSerializationInfo *f = info->GetChild();
    f->AddString(QStringLiteral("Address"), m_Address);
    f->AddInt(QStringLiteral("Port"), m_Port);
    f->AddInt(QStringLiteral("StreamPort"), m_StreamPort);
    f->AddInt(QStringLiteral("SearchPort"), m_SearchPort);
    f->AddString(QStringLiteral("User"), m_User);
    f->AddString(QStringLiteral("Password"), m_Password);
    f->AddBool(QStringLiteral("IsAsync"), m_Async);
    f->AddString(QStringLiteral("ModelParam"), m_ModelParam);
    f->AddInt(QStringLiteral("AsyncWaitTime"), m_AsyncWaitTime);
    f->AddString(QStringLiteral("StreamUri"), m_StreamUri);
    f->AddInt(QStringLiteral("OemCode"), m_OemCode);
    f->AddBool(QStringLiteral("Stream1"), m_Stream1);
}

void CPDISearchConnParam::Deserialize(CSerializationInfo *info)
{
    const CSerializationInfo *f = fieldsOf(info, QStringLiteral("ConnectionInfo"));
    if (!f)
        return;
    m_Address = f->GetString(QStringLiteral("Address"));
    m_Port = f->GetInt(QStringLiteral("Port"));
    m_StreamPort = f->GetInt(QStringLiteral("StreamPort"));
    m_SearchPort = f->GetInt(QStringLiteral("SearchPort"));
    m_User = f->GetString(QStringLiteral("User"));
    m_Password = f->GetString(QStringLiteral("Password"));
    m_Async = f->GetBool(QStringLiteral("IsAsync"));
    m_ModelParam = f->GetString(QStringLiteral("ModelParam"));
    m_AsyncWaitTime = f->GetInt(QStringLiteral("AsyncWaitTime"), 10000);
    m_StreamUri = f->GetString(QStringLiteral("StreamUri"));
    m_OemCode = f->GetInt(QStringLiteral("OemCode"));
    m_Stream1 = f->GetBool(QStringLiteral("Stream1"));
}

void CPDISearchStreamParam::Set(int streamDataType, int channel, qint64 playbackTime,
                                const QString &protocol)
{
    m_StreamDataType = streamDataType;
    m_Channel = channel;
    m_PlaybackTime = playbackTime;
    m_Protocol = protocol;
}

void CPDISearchStreamParam::Serialize(CSerializationInfo *info) const
{
    info->SetName(QStringLiteral("StreamInfo"));
    CSerializationInfo *f = info->GetChild();
    f->AddInt(QStringLiteral("StreamDataType"), m_StreamDataType);
    f->AddInt(QStringLiteral("Channel"), m_Channel);
    f->AddInt64(QStringLiteral("PlaybackTime"), m_PlaybackTime);
    f->AddString(QStringLiteral("Protocol"), m_Protocol);
}

void CPDISearchStreamParam::Deserialize(CSerializationInfo *info)
{
    const CSerializationInfo *f = fieldsOf(info, QStringLiteral("StreamInfo"));
    if (!f)
        return;
    m_StreamDataType = f->GetInt(QStringLiteral("StreamDataType"));
    m_Channel = f->GetInt(QStringLiteral("Channel"));
    m_PlaybackTime = f->GetInt64(QStringLiteral("PlaybackTime"));
    m_Protocol = f->GetString(QStringLiteral("Protocol"));
}

// --- export -------------------------------------------------------------------

void CPDIExportInfoParam::SetStartTime(const QDateTime &time)
{
    m_StartTime = time;
    qDebug("[CPDIExportInfoParam::SetStartTime] %s", qUtf8Printable(time.toString(Qt::ISODateWithMs)));
}

void CPDIExportInfoParam::Serialize(CSerializationInfo *info) const
{
    info->SetName(GetRootName());
    CSerializationInfo *f = info->GetChild();
    f->AddInt(QStringLiteral("Method"), m_Method);
    f->AddInt64(QStringLiteral("StartTime"), toMs(m_StartTime));
    f->AddInt64(QStringLiteral("EndTime"), toMs(m_EndTime));
    f->AddInt(QStringLiteral("OverlappedID"), m_OverlappedID);
    f->AddString(QStringLiteral("Password"), m_Password);
    f->AddString(QStringLiteral("FilePath"), m_FilePath);
    f->AddBool(QStringLiteral("IncludeViewer"), m_IncludeViewer);
    f->AddInt(QStringLiteral("OverlapID"), m_OverlapID);
    f->AddBool(QStringLiteral("Stream1"), m_Stream1);
    f->AddBool(QStringLiteral("UseStartDst"), m_UseStartDst);
    f->AddBool(QStringLiteral("UseEndDst"), m_UseEndDst);
    WriteIntList(f, QStringLiteral("Channels"), QStringLiteral("Channel"), m_Channels);
    OnSerialized(info);
}

void CPDIExportInfoParam::Deserialize(CSerializationInfo *info)
{
    const CSerializationInfo *f = fieldsOf(info, GetRootName());
    if (!f)
        return;
    m_Method = f->GetInt(QStringLiteral("Method"));
    m_StartTime = fromMsOrNow(f->GetInt64(QStringLiteral("StartTime")));
    m_EndTime = fromMsOrNow(f->GetInt64(QStringLiteral("EndTime")));
    m_OverlappedID = f->GetInt(QStringLiteral("OverlappedID"));
    m_Password = f->GetString(QStringLiteral("Password"));
    m_FilePath = f->GetString(QStringLiteral("FilePath"));
    m_IncludeViewer = f->GetBool(QStringLiteral("IncludeViewer"));
    m_OverlapID = f->GetInt(QStringLiteral("OverlapID"));
    m_Stream1 = f->GetBool(QStringLiteral("Stream1"));
    m_UseStartDst = f->GetBool(QStringLiteral("UseStartDst"));
    m_UseEndDst = f->GetBool(QStringLiteral("UseEndDst"));
    ReadIntList(f, QStringLiteral("Channels"), QStringLiteral("Channel"), &m_Channels);
    OnDeserialized(info);
}

// --- search -------------------------------------------------------------------

void CPDISearchPlaybackParam::Set(int type, const QDateTime &time, float speed)
{
    *this = CPDISearchPlaybackParam();
    m_PlaybackType = type;
    m_PlaybackTime = time;
    m_Speed = speed;
}

void CPDISearchPlaybackParam::Serialize(CSerializationInfo *info) const
{
    info->SetName(QStringLiteral("SearchPlayback"));
    CSerializationInfo *f = info->GetChild();
    f->AddInt(QStringLiteral("PlaybackType"), m_PlaybackType);
    f->AddFloat(QStringLiteral("Speed"), m_Speed);
    f->AddBool(QStringLiteral("UseTime"), m_UseTime);
    f->AddBool(QStringLiteral("IsStop"), m_Stop);
    f->AddBool(QStringLiteral("IsResume"), m_Resume);
    f->AddInt(QStringLiteral("OverlapID"), m_OverlapID);
    f->AddInt(QStringLiteral("StreamQuality"), m_StreamQuality);
    CSerializationInfo *group = AppendGroup(f);
    group->SetName(QStringLiteral("PlaybackTime"));
    CSerializationInfo *t = group->GetChild();
    // A null time writes the fields of a null date and time (0 and -1).
    const QDate date = m_PlaybackTime.date();
    const QTime time = m_PlaybackTime.time();
    t->AddInt(QStringLiteral("Year"), date.year());
    t->AddInt(QStringLiteral("Month"), date.month());
    t->AddInt(QStringLiteral("Day"), date.day());
    t->AddInt(QStringLiteral("Hour"), time.hour());
    t->AddInt(QStringLiteral("Minute"), time.minute());
    t->AddInt(QStringLiteral("Second"), time.second());
    t->AddInt(QStringLiteral("MSecond"), time.msec());
}

void CPDISearchPlaybackParam::Deserialize(CSerializationInfo *info)
{
    const CSerializationInfo *f = fieldsOf(info, QStringLiteral("SearchPlayback"));
    if (!f)
        return;
    m_PlaybackType = f->GetInt(QStringLiteral("PlaybackType"));
    m_Speed = f->GetFloat(QStringLiteral("Speed"));
    m_UseTime = f->GetBool(QStringLiteral("UseTime"));
    m_Stop = f->GetBool(QStringLiteral("IsStop"));
    m_Resume = f->GetBool(QStringLiteral("IsResume"));
    m_OverlapID = f->GetInt(QStringLiteral("OverlapID"));
    m_StreamQuality = f->GetInt(QStringLiteral("StreamQuality"));
    const CSerializationInfo *group = FindGroup(f, QStringLiteral("PlaybackTime"));
    if (group) {
        const CSerializationInfo *t = group->PeekChild() ? group->PeekChild() : &kEmptyNode;
        const QDate date(t->GetInt(QStringLiteral("Year")), t->GetInt(QStringLiteral("Month")),
                         t->GetInt(QStringLiteral("Day")));
        const QTime time(t->GetInt(QStringLiteral("Hour")), t->GetInt(QStringLiteral("Minute")),
                         t->GetInt(QStringLiteral("Second")), t->GetInt(QStringLiteral("MSecond")));
        m_PlaybackTime = date.isValid() ? QDateTime(date, time) : QDateTime();
    }
}

void CPDISearchRecStatusParam::Set(int unit, int channel)
{
    m_StatusUnit = unit;
    m_Channel = channel;
    m_OverlapID = -1;
    m_Read = false;
    m_Range = 0;
}

void CPDISearchRecStatusParam::Serialize(CSerializationInfo *info) const
{
    info->SetName(QStringLiteral("RecordStatus"));
    CSerializationInfo *f = info->GetChild();
    f->AddInt(QStringLiteral("Channel"), m_Channel);
    f->AddInt(QStringLiteral("StatusUnit"), m_StatusUnit);
    f->AddInt64(QStringLiteral("RequestTime"), toSeconds32(m_RequestTime));
    f->AddInt(QStringLiteral("OverlapID"), m_OverlapID);
    f->AddBool(QStringLiteral("Read"), m_Read);
    f->AddInt(QStringLiteral("Range"), m_Range);
    QList<int> status;
    status.reserve(m_Status.size());
    for (quint16 v : m_Status)
        status.append(v);
    WriteIntList(f, QStringLiteral("Status"), QStringLiteral("Item"), status);
}

void CPDISearchRecStatusParam::Deserialize(CSerializationInfo *info)
{
    const CSerializationInfo *f = fieldsOf(info, QStringLiteral("RecordStatus"));
    if (!f)
        return;
    m_Channel = f->GetInt(QStringLiteral("Channel"));
    m_StatusUnit = f->GetInt(QStringLiteral("StatusUnit"));
    m_RequestTime = QDateTime::fromSecsSinceEpoch(f->GetInt64(QStringLiteral("RequestTime")), Qt::UTC);
    m_OverlapID = f->GetInt(QStringLiteral("OverlapID"));
    m_Read = f->GetBool(QStringLiteral("Read"));
    m_Range = f->GetInt(QStringLiteral("Range"));
    QList<int> status;
    if (ReadIntList(f, QStringLiteral("Status"), QStringLiteral("Item"), &status)) {
        m_Status.clear();
        for (int v : status)
            m_Status.append(quint16(v));
    }
}

void CPDISearchOverlappedInfoParam::Serialize(CSerializationInfo *info) const
{
    info->SetName(QStringLiteral("OverlappedInfo"));
    CSerializationInfo *f = info->GetChild();
    f->AddInt64(QStringLiteral("PlaybackTime"), toMs(m_PlaybackTime));
    f->AddBool(QStringLiteral("Dst"), m_Dst);
    WriteIntList(f, QStringLiteral("OverlappedIDs"), QStringLiteral("OverlappedID"), m_OverlappedIDs);
}

void CPDISearchOverlappedInfoParam::Deserialize(CSerializationInfo *info)
{
    const CSerializationInfo *f = fieldsOf(info, QStringLiteral("OverlappedInfo"));
    if (!f)
        return;
    m_PlaybackTime = QDateTime::fromMSecsSinceEpoch(f->GetInt64(QStringLiteral("PlaybackTime")), Qt::UTC);
    m_Dst = f->GetBool(QStringLiteral("Dst"));
    ReadIntList(f, QStringLiteral("OverlappedIDs"), QStringLiteral("OverlappedID"), &m_OverlappedIDs);
}

void CPDISearchEventParam::Reset()
{
    const QList<int> channels = m_Channels;
    const QList<int> eventTypes = m_EventTypes;
    *this = CPDISearchEventParam();
    m_Channels = channels;
    m_EventTypes = eventTypes;
}

void CPDISearchEventParam::Serialize(CSerializationInfo *info) const
{
    info->SetName(QStringLiteral("EventInfo"));
    CSerializationInfo *f = info->GetChild();
    f->AddInt64(QStringLiteral("StartTime"), toMs(m_StartTime));
    f->AddInt64(QStringLiteral("EndTime"), toMs(m_EndTime));
    f->AddInt(QStringLiteral("OverlappedID"), m_OverlappedID);
    f->AddInt(QStringLiteral("StartIndex"), m_StartIndex);
    f->AddInt(QStringLiteral("EndIndex"), m_EndIndex);
    f->AddInt(QStringLiteral("OverlapID"), m_OverlapID);
    f->AddString(QStringLiteral("Filter"), m_Filter);
    f->AddInt(QStringLiteral("MaxLimits"), m_MaxLimits);
    f->AddBool(QStringLiteral("UseStartDst"), m_UseStartDst);
    f->AddBool(QStringLiteral("UseEndDst"), m_UseEndDst);
    WriteIntList(f, QStringLiteral("Channels"), QStringLiteral("Channel"), m_Channels);
    WriteIntList(f, QStringLiteral("EventTypes"), QStringLiteral("EventType"), m_EventTypes);
}

void CPDISearchEventParam::Deserialize(CSerializationInfo *info)
{
    const CSerializationInfo *f = fieldsOf(info, QStringLiteral("EventInfo"));
    if (!f)
        return;
    m_StartTime = fromMsOrNow(f->GetInt64(QStringLiteral("StartTime")));
    m_EndTime = fromMsOrNow(f->GetInt64(QStringLiteral("EndTime")));
    m_OverlappedID = f->GetInt(QStringLiteral("OverlappedID"));
    m_StartIndex = f->GetInt(QStringLiteral("StartIndex"));
    m_EndIndex = f->GetInt(QStringLiteral("EndIndex"));
    m_OverlapID = f->GetInt(QStringLiteral("OverlapID"));
    m_Filter = f->GetString(QStringLiteral("Filter"));
    m_MaxLimits = f->GetInt(QStringLiteral("MaxLimits"));
    m_UseStartDst = f->GetBool(QStringLiteral("UseStartDst"));
    m_UseEndDst = f->GetBool(QStringLiteral("UseEndDst"));
    ReadIntList(f, QStringLiteral("Channels"), QStringLiteral("Channel"), &m_Channels);
    ReadIntList(f, QStringLiteral("EventTypes"), QStringLiteral("EventType"), &m_EventTypes);
}

// --- decoder filters ----------------------------------------------------------

void _PDIFILTERBASE::Serialize(CSerializationInfo *info) const
{
    info->SetName(QStringLiteral("FilterItem"));
    CSerializationInfo *f = info->GetChild();
    f->AddInt(QStringLiteral("Type"), type);
    f->AddBool(QStringLiteral("Enable"), enable);
}

void _PDIFILTERBASE::Deserialize(CSerializationInfo *info)
{
    const CSerializationInfo *f = fieldsOf(info, QStringLiteral("FilterItem"));
    if (!f)
        return;
    type = f->GetInt(QStringLiteral("Type"));
    enable = f->GetBool(QStringLiteral("Enable"));
}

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
        node = node ? node->GetSibling() : info->GetChild();
        filter->Serialize(node);
    }
}

void CPDIDecoderFilterParam::Deserialize(CSerializationInfo *info)
{
    if (!info || info->GetName() != QLatin1String("FilterItems"))
        return;
    for (CSerializationInfo *n = info->PeekChild(); n; n = n->PeekSibling()) {
        if (n->GetName() != QLatin1String("FilterItem") || !n->PeekChild())
            continue;
        const int type = n->PeekChild()->GetInt(QStringLiteral("Type"));
        auto filter = _PDIFILTERBASE::Create(type, false);
        if (!filter)
            continue;
        filter->Deserialize(n);
        m_filters.push_back(std::move(filter));
    }
}
