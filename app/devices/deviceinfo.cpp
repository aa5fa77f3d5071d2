#include "deviceinfo.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDomDocument>
#include <QRegularExpression>

#include <common/xml.h>
#include <devices/deviceslog.h>

namespace {

std::mutex g_defaultPasswordLock;
QString g_defaultPassword = QStringLiteral("kvrtq");

// Stream URLs often carry "user:password@"; the log gets the URL without them.
QString MaskUrlCredentials(const QString &text)
{
    static const QRegularExpression userInfo(
        QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^/\\s<>\"]*@"));
    QString masked = text;
    masked.replace(userInfo, QStringLiteral("\\1***:***@"));
    return masked;
}

} // namespace

DEVICE_INFO::DEVICE_INFO(QObject *parent) : QObject(parent)
{
    m_d.password = DefaultPassword();
}

DEVICE_INFO::~DEVICE_INFO() = default;

void DEVICE_INFO::SetDefaultPassword(const QString &password)
{
    std::lock_guard<std::mutex> lock(g_defaultPasswordLock);
    g_defaultPassword = password;
}

QString DEVICE_INFO::DefaultPassword()
{
    std::lock_guard<std::mutex> lock(g_defaultPasswordLock);
    return g_defaultPassword;
}

QString DEVICE_INFO::NameWithFallback(const QString &name, const QString &reported)
{
    if (!name.isEmpty())
        return name;
    if (!reported.isEmpty())
        return reported;
    return QCoreApplication::translate("DEVICE_INFO", "Camera");
}

QString DEVICE_INFO::GetDeviceName(bool fallback) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return fallback ? NameWithFallback(m_d.deviceName, m_d.reportedName) : m_d.deviceName;
}

bool DEVICE_INFO::SetDeviceName(const QString &name)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_d.deviceName == name)
        return false;
    m_d.deviceName = name;
    return true;
}

void DEVICE_INFO::SetConfigOptions(const QString &text)
{
    std::lock_guard<std::mutex> lock(m_lock);
    ApplyConfigOptions(m_d, text);
}

void DEVICE_INFO::SetConfigTxt(const QString &text)
{
    std::lock_guard<std::mutex> lock(m_lock);
    ApplyConfigTxt(m_d, text);
}

void DEVICE_INFO::ApplyConfigOptions(Data &d, const QString &text)
{
    d.configOptions = text;
    if (!text.isEmpty())
        d.optionTokens = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
}

void DEVICE_INFO::ApplyConfigTxt(Data &d, const QString &text)
{
    d.configTxt = text;
    d.configMap.clear();
    if (text.isEmpty())
        return;
    // A character class: CR, LF and '|' all end a part.
    static const QRegularExpression lineEnd(QStringLiteral("[\n|\r\n|\r]"));
    const QStringList parts = text.split(lineEnd, Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part == QLatin1String("="))
            continue;
        QStringList pieces = part.split(QLatin1Char('='), Qt::SkipEmptyParts);
        // Only equals signs ("==") leave no key at all.
        if (pieces.isEmpty())
            continue;
        if (pieces.size() < 2)
            pieces.append(QString());
        d.configMap.insert(pieces.at(0), pieces.at(1));
    }
}

void DEVICE_INFO::AddViewOptions(quint32 bits)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_d.viewOptions |= bits;
}

void DEVICE_INFO::RemoveViewOptions(quint32 bits)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_d.viewOptions &= ~bits;
}

int DEVICE_INFO::GetServicePort() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_d.searchPort != 0)
        return m_d.searchPort;
    if (IsRecorderType(m_d.deviceType))
        return m_d.streamPort;
    return m_d.httpPort;
}

void DEVICE_INFO::SetEventEnableAll(bool on)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_d.eventEnable = on;
    for (DEVICE_EVENT_SLOT &slot : m_d.eventSlots)
        slot.SetEnabled(on);
}

DEVICE_EVENT_SLOT DEVICE_INFO::GetEventSlot(int index) const
{
    if (index < 0 || index >= kEventSlotCount)
        return DEVICE_EVENT_SLOT();
    std::lock_guard<std::mutex> lock(m_lock);
    return m_d.eventSlots[index];
}

void DEVICE_INFO::SetEventSlot(int index, const DEVICE_EVENT_SLOT &slot)
{
    if (index < 0 || index >= kEventSlotCount)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_d.eventSlots[index] = slot;
}

bool DEVICE_INFO::IsPtzEnable() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_d.builtinPtz || m_d.ptz || m_d.manualPtz;
}

void DEVICE_INFO::ParsePtzOptions()
{
    std::lock_guard<std::mutex> lock(m_lock);
    ApplyPtzOptions(m_d);
}

void DEVICE_INFO::ApplyPtzOptions(Data &d)
{
    const QString options = d.configOptions;
    d.ptz = d.manualPtz = d.builtinPtz = d.smartFocus = false;
    if (IsRecorderType(d.deviceType)) {
        // Recorders always offer PTZ.
        d.ptz = d.smartFocus = true;
        return;
    }
    if (options.contains(QLatin1String("SMART_FOCUS")))
        d.smartFocus = true;
    const QStringList tokens = options.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    for (const QString &token : tokens) {
        if (!token.contains(QLatin1String("PTZ"), Qt::CaseInsensitive))
            continue;
        if (token == QLatin1String("M_PTZ"))
            d.manualPtz = true;
        else if (token == QLatin1String("PTZ"))
            d.ptz = true;
        else if (token == QLatin1String("BUILTIN_PTZ"))
            d.builtinPtz = true;
    }
}

int DEVICE_INFO::GetChildCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_d.children.size();
}

QList<TySpDeviceInfo> DEVICE_INFO::GetChildren() const { return Read(&Data::children); }
void DEVICE_INFO::SetChildren(const QList<TySpDeviceInfo> &children) { Write(&Data::children, children); }

void DEVICE_INFO::AddChild(const TySpDeviceInfo &child)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_d.children.append(child);
}

void DEVICE_INFO::ClearChildren()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_d.children.clear();
}

void DEVICE_INFO::InsertStream(Data &d, const DEVICE_STREAM_ENTRY &entry, bool firstStreamChoice)
{
    d.streams.insert(d.streams.size(), entry);
    if (!firstStreamChoice)
        return;
    const int n = d.streams.size();
    if (n == 1)
        d.highStream = 0;
    if (entry.codecId == 3)
        d.lowStream = n - 1;
    if (n >= 3)
        d.lowStream = 2;
}

void DEVICE_INFO::AddStream(const DEVICE_STREAM_ENTRY &entry, bool firstStreamChoice)
{
    std::lock_guard<std::mutex> lock(m_lock);
    InsertStream(m_d, entry, firstStreamChoice);
}

bool DEVICE_INFO::GetStream(int index, DEVICE_STREAM_ENTRY &entry) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_d.streams.constFind(index);
    if (it == m_d.streams.cend())
        return false;
    entry = it.value();
    return true;
}

int DEVICE_INFO::GetStreamCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_d.streams.size();
}

void DEVICE_INFO::ClearStreams()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_d.streams.clear();
}

QMap<int, DEVICE_STREAM_ENTRY> DEVICE_INFO::GetStreams() const { return Read(&Data::streams); }

void DEVICE_INFO::SetStreamsFromXml(const QString &xml)
{
    if (xml.isEmpty())
        return;
    QDomDocument doc;
    if (!doc.setContent(xml))
        return;
    const QDomElement root = doc.documentElement();
    const int channelId = root.attribute(QStringLiteral("id"), QStringLiteral("none")).toInt();
    const QDomNodeList list = root.elementsByTagName(QStringLiteral("stream"));
    QList<DEVICE_STREAM_ENTRY> entries;
    for (int i = 0; i < list.size(); ++i) {
        const QDomElement e = list.at(i).toElement();
        DEVICE_STREAM_ENTRY s;
        s.streamId = quint8(e.attribute(QStringLiteral("id"), QStringLiteral("-")).toInt());
        s.codecId = e.attribute(QStringLiteral("codecid"), QStringLiteral("0")).toInt();
        s.resolution = e.attribute(QStringLiteral("resolution"), QStringLiteral("-"));
        s.fps = quint8(e.attribute(QStringLiteral("fps"), QStringLiteral("0")).toInt());
        s.bitrate = e.attribute(QStringLiteral("bitrate"), QStringLiteral("0")).toInt();
        s.gop = quint8(e.attribute(QStringLiteral("gop"), QStringLiteral("0")).toInt());
        s.channelId = quint8(channelId);
        s.url = e.firstChild().nodeValue();
        entries.append(s);
    }
    std::lock_guard<std::mutex> lock(m_lock);
    for (const DEVICE_STREAM_ENTRY &s : entries)
        InsertStream(m_d, s, false);
}

void DEVICE_INFO::AddGroup(const QString &key, const TySpDeviceGroupInfo &group)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_d.groups.contains(key))
        m_d.groups.insert(key, group);
}

QList<TySpDeviceGroupInfo> DEVICE_INFO::GetGroupList() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_d.groups.values();
}

void DEVICE_INFO::RemoveGroup(const QString &key)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_d.groups.remove(key);
}

void DEVICE_INFO::ClearGroups()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_d.groups.clear();
}

QString DEVICE_INFO::MakeInfoXml() const
{
    QDomDocument doc;
    QDomElement info = doc.createElement(QStringLiteral("InfoXml"));
    QDomElement rotation = doc.createElement(QStringLiteral("Rotation"));
    rotation.setAttribute(QStringLiteral("angle"), QString::number(GetRotationAngle()));
    info.appendChild(rotation);
    doc.appendChild(info);
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r") + doc.toString(1);
}

void DEVICE_INFO::ParseInfoXml()
{
    CXML xml;
    if (!xml.LoadText(GetInfoXml()))
        return;
    const QDomElement root = xml.GetRoot();
    bool found = false;
    float angle = 0;
    for (QDomNode n = root.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.nodeName() != QLatin1String("Rotation"))
            continue;
        found = true;
        angle = CXML::GetAttribute(&n, QStringLiteral("angle"), QString()).toFloat();
    }
    if (found)
        SetRotationAngle(angle);
}

QString DEVICE_INFO::GetConfigValue(const QString &key) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_d.configMap.value(key);
}

bool DEVICE_INFO::HasManualTrigger() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const QString &token : m_d.optionTokens)
        if (token.compare(QLatin1String("MANUAL_TRIGGER"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QStringList DEVICE_INFO::GetOptionTokens() const { return Read(&Data::optionTokens); }

std::atomic<quint64> DEVICE_INFO::s_uniqueKeyWrites{0};

void DEVICE_INFO::CopyFrom(const DEVICE_INFO &other)
{
    CopyRecord(other, true);
    ++s_uniqueKeyWrites;
}
void DEVICE_INFO::CopySettingsFrom(const DEVICE_INFO &other) { CopyRecord(other, false); }

void DEVICE_INFO::CopyRecord(const DEVICE_INFO &other, bool withIdentity)
{
    // A snapshot of the source first, so the two locks are never held together.
    Data src;
    {
        std::lock_guard<std::mutex> lock(other.m_lock);
        src = other.m_d;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    Data &d = m_d;
    // Kept on every copy.
    const int channel = d.deviceChannel;
    const int sequence = d.sequence;
    const int manageId = d.manageId;
    const int connectStatus = d.connectStatus;
    const QMap<QString, TySpDeviceGroupInfo> groups = d.groups;
    const bool addedInSetup = d.addedInSetup;
    const bool videoSignal = d.videoSignal;
    const int supportVA = d.supportVA;
    const QString vaOptions = d.vaOptions;
    const QString resolvedAddress = d.resolvedAddress;
    const quint32 viewOptions = d.viewOptions;
    const QString streamProtocol = d.streamProtocol;
    const int discoveryFailure = d.discoveryFailure;
    // Identity, kept by a settings copy.
    const QString uuid = d.uuid, parentUuid = d.parentUuid, uniqueKey = d.uniqueKey;
    const qint64 deviceIndex = d.deviceIndex, parentIndex = d.parentDeviceIndex;
    const int maxChannel = d.deviceMaxChannel;
    const qint64 protocolId = d.pdiProtocolId, modelId = d.pdiModelId, makerId = d.manufactureId;
    const QList<TySpDeviceInfo> children = d.children;
    // Trust this record earned from the device, not a setting of the copy.
    const QString certificatePin = d.certificatePin;
    const QString configTxt = src.configTxt, configOptions = src.configOptions;
    const QStringList oldTokens = d.optionTokens;

    d = src;
    d.deviceName = NameWithFallback(src.deviceName, src.reportedName);
    d.deviceChannel = channel;
    d.sequence = sequence;
    d.manageId = manageId;
    d.connectStatus = connectStatus;
    d.groups = groups;
    d.addedInSetup = addedInSetup;
    d.videoSignal = videoSignal;
    d.supportVA = supportVA;
    d.vaOptions = vaOptions;
    d.resolvedAddress = resolvedAddress;
    d.viewOptions = viewOptions;
    d.streamProtocol = streamProtocol;
    d.discoveryFailure = discoveryFailure;
    if (!withIdentity) {
        d.uuid = uuid;
        d.parentUuid = parentUuid;
        d.deviceIndex = deviceIndex;
        d.parentDeviceIndex = parentIndex;
        d.deviceMaxChannel = maxChannel;
        d.pdiProtocolId = protocolId;
        d.pdiModelId = modelId;
        d.manufactureId = makerId;
        d.uniqueKey = uniqueKey;
        d.children = children;
        d.certificatePin = certificatePin;
    }
    // Through the setters' rules: the maps are rebuilt, an empty option text
    // keeps this record's tokens.
    d.optionTokens = oldTokens;
    ApplyConfigTxt(d, configTxt);
    ApplyConfigOptions(d, configOptions);
    ApplyPtzOptions(d);
}

QString MakeChannelStreamXml(const DEVICE_INFO &record)
{
    // Written by hand in the DOM's own form (one-space indent), so the
    // attributes come out in a fixed order.
    QString xml = QStringLiteral("<?xml version = \"1.0\" encoding =\"utf-8\"?>\n"
                                 "<channel id=\"1\" name=\"ch1\"");
    const QMap<int, DEVICE_STREAM_ENTRY> streams = record.GetStreams();
    const int count = streams.size();
    QString body;
    for (int i = 0; i < count; ++i) {
        auto it = streams.constFind(i);
        if (it == streams.cend())
            continue;
        const DEVICE_STREAM_ENTRY &s = it.value();
        body += QStringLiteral(" <stream id=\"%1\" codecid=\"%2\" resolution=\"%3\" fps=\"%4\" "
                               "bitrate=\"%5\" gop=\"%6\"")
                    .arg(int(s.streamId))
                    .arg(s.codecId)
                    .arg(CXML::DomEscape(s.resolution, true))
                    .arg(int(s.fps))
                    .arg(s.bitrate)
                    .arg(int(s.gop));
        body += s.url.isEmpty() ? QStringLiteral("/>\n")
                                : QStringLiteral(">%1</stream>\n").arg(CXML::DomEscape(s.url, false));
    }
    xml += body.isEmpty() ? QStringLiteral("/>\n") : QStringLiteral(">\n") + body + QStringLiteral("</channel>\n");
    qCDebug(lcDevices, "xml string : %s", qUtf8Printable(MaskUrlCredentials(xml)));
    return xml;
}

QString MakeChannelStreamXml(const TySpDeviceInfo &record)
{
    return record ? MakeChannelStreamXml(*record) : MakeChannelStreamXml(DEVICE_INFO());
}
