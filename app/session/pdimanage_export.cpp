// The recorded-video half of the session manager, export side: a device
// export of a time range into the clip stream, which writes the file here,
// or into a file the plug-in writes; its progress, size and end reach the
// session's handlers as numbered messages that carry the session id.
#include "clipstream.h"
#include "pdimanage.h"
#include "recordedside.h"

#include <config/globalconfig.h>
#include <database/activelogdatabase.h>
#include <devices/entities.h>

#include <QDebug>
#include <session/sessionlog.h>

namespace {

constexpr int kLogCodeExportDone = 5;
constexpr int kLogCodeExportFailed = 6;
constexpr int kAllMedia = 7;
// The code pdimanage_search.cpp's deferred-work dispatch closes an export on.
enum ExportDeferredWork : int { kDeferredExportClose = 1 };

} // namespace

IExportSession *CPDIManage::CreateExportSession(qint64 sessionId, int deviceType, const QString &deviceKey,
                                               qint64 modelId, QGlobalConfig *config)
{
    return new CPDIManage(int(sessionId), deviceType, deviceKey, int(modelId), config, false);
}

// Hands out a shared copy, so a caller can go on using the clip after CloseExport has reset
// m_clipStream; m_clipMutex guards the pointer, not the calls made on the clip.
TySpClipStream CPDIManage::GetClipStream()
{
    std::lock_guard<std::mutex> lock(m_clipMutex);
    return m_clipStream;
}

bool CPDIManage::HasClipStream()
{
    return GetClipStream() != nullptr;
}

// Closes an earlier export, makes a new clip and connects m_export to the device. False means no
// clip is left behind. When a clip was already open, or the connect fails, CloseExport also posts
// ExportFailed, so the handlers can see that message besides the return value.
bool CPDIManage::ConnectExport(std::uint8_t hashFlag)
{
    std::lock_guard<std::recursive_mutex> lock(m_exportMutex);
    CloseExport();
    const TySpDeviceInfo device = m_config ? m_config->getDeviceInfo(m_deviceKey) : TySpDeviceInfo();
    if (!device)
        return false;
    // The plug-in gets m_gateId as a number in pointer form, not the session's address;
    // CloseExport unregisters with the same handlers and value.
    void *gate = reinterpret_cast<void *>(m_gateId);
    m_export.RegisterHandler(PDI_HANDLER_NOTIFY, PDIHandlerPtr(&CPDIManage::ExportNotifyHandler), gate);
    m_export.RegisterHandler(PDI_HANDLER_STREAM, PDIHandlerPtr(&CPDIManage::ExportStreamHandler), gate);
    auto clip = std::make_shared<CPDIClipStream>(this, GetIndex(), m_pdiModelId, 0, nullptr, hashFlag != 0);
    clip->RegisterHandler(&CPDIManage::OnClipStreamMessage, this);
    {
        // The clip is published before the connect, because OnExportNotify and OnExportStreamData
        // drop whatever arrives while GetClipStream is empty.
        std::lock_guard<std::mutex> clipLock(m_clipMutex);
        m_clipStream = clip;
    }

    CEntityDeviceModel model(m_config);
    m_config->GetEntity(IDataStore::KindDeviceModels, qint64(m_pdiModelId), &model);
    const int oemCode = m_config->getClientInfo() ? int(m_config->getClientInfo()->brand_code) : 0;
    // m_exportFlag is read here, so SetExportFlag has to come before ConnectExport; a later change
    // waits for the next connect.
    m_export.SetStream1(m_exportFlag);
    bool connected = false;
    try {
        connected = ConnectRecordedSide(*this, m_export, device, [&](const QString &address) {
            return m_export.Connect(address, device->GetServicePort(), device->GetStreamPort(), device->GetID(),
                                    device->GetPassword(), model.GetConnectionParam(), oemCode, false, 0);
        });
    } catch (...) {
        // An exception counts as a refused connect, so the cleanup below still runs and the
        // handlers do not stay registered.
        connected = false;
    }
    if (!connected)
        CloseExport();
    return connected;
}

// The clip marks the export as open: without one this returns at once, so a second call posts
// nothing. The plug-in's callbacks go first, then the streams, then the session's handler on the
// clip, and the clip is released last, after the device is disconnected.
void CPDIManage::CloseExport()
{
    std::lock_guard<std::recursive_mutex> lock(m_exportMutex);
    const TySpClipStream clip = GetClipStream();
    if (!clip)
        return;
    void *gate = reinterpret_cast<void *>(m_gateId);
    m_export.UnregisterHandler(PDI_HANDLER_NOTIFY, PDIHandlerPtr(&CPDIManage::ExportNotifyHandler), gate);
    m_export.UnregisterHandler(PDI_HANDLER_STREAM, PDIHandlerPtr(&CPDIManage::ExportStreamHandler), gate);
    CloseAllExportStreams(kAllMedia);
    // Unregistered before StopExport, so a message the clip sends while stopping is not posted as
    // ExportStopped or written to the log.
    clip->UnregisterHandler(&CPDIManage::OnClipStreamMessage, this);
    StopExport();
    m_export.Disconnect();
    {
        std::lock_guard<std::mutex> clipLock(m_clipMutex);
        m_clipStream.reset();
    }
    // This ExportFailed carries the session's own address as its value, where a clip that failed
    // by itself posts 0.
    Post(IExportSession::ExportFailed, intptr_t(GetSessionId()), reinterpret_cast<intptr_t>(this), true);
}

void CPDIManage::PostCloseExport()
{
    PostDeferred(kDeferredExportClose);
}

// ---------------------------------------------------------------- export streams

void CPDIManage::OpenExportStream(const QString &channelKey, const QDateTime &start, int mediaSelector)
{
    std::lock_guard<std::recursive_mutex> lock(m_exportMutex);
    const TySpDeviceInfo record = m_config ? m_config->getDeviceInfo(channelKey) : TySpDeviceInfo();
    if (!record)
        return;
    if (!m_export.OpenStream(MediaBits(mediaSelector), record->GetDeviceChannel(), start))
        qCWarning(lcSession, "Can't open stream");
    // One entry per key: selectors of repeated opens are merged, so 1 and then 4 leave a single
    // entry holding 5.
    for (auto &entry : m_exportStreams) {
        if (entry.first == channelKey) {
            entry.second |= mediaSelector;
            return;
        }
    }
    m_exportStreams.emplace_back(channelKey, mediaSelector);
}

void CPDIManage::OpenExportStreams(const QStringList &channelKeys, const QDateTime &start, int mediaSelector)
{
    std::lock_guard<std::recursive_mutex> lock(m_exportMutex);
    std::list<int> channels;
    QStringList known;
    for (const QString &key : channelKeys) {
        if (const TySpDeviceInfo record = m_config ? m_config->getDeviceInfo(key) : TySpDeviceInfo()) {
            channels.push_back(record->GetDeviceChannel());
            known << key;
        }
    }
    if (!m_export.OpenStreamEx(MediaBits(mediaSelector), channels, start))
        qCWarning(lcSession, "Can't open stream");
    for (const QString &key : qAsConst(known)) {
        bool found = false;
        for (auto &entry : m_exportStreams) {
            if (entry.first == key) {
                entry.second |= mediaSelector;
                found = true;
            }
        }
        if (!found)
            m_exportStreams.emplace_back(key, mediaSelector);
    }
}

void CPDIManage::CloseExportStream(const QString &channelKey, int mediaSelector)
{
    std::lock_guard<std::recursive_mutex> lock(m_exportMutex);
    if (const TySpDeviceInfo record = m_config ? m_config->getDeviceInfo(channelKey) : TySpDeviceInfo())
        m_export.CloseStream(MediaBits(mediaSelector), record->GetDeviceChannel());
    for (auto it = m_exportStreams.begin(); it != m_exportStreams.end(); ++it) {
        if (it->first != channelKey)
            continue;
        // Clears the closed bits: an entry holding 5 closed with 1 keeps 4, and closed with 4
        // after that reaches 0 and is erased. The return follows at once because erase ends the
        // iterator's validity.
        it->second &= ~mediaSelector;
        if (it->second == 0)
            m_exportStreams.erase(it);
        return;
    }
}

void CPDIManage::CloseAllExportStreams(int mediaSelector)
{
    std::lock_guard<std::recursive_mutex> lock(m_exportMutex);
    m_export.CloseStreamAll(MediaBits(mediaSelector));
    // Iterates a copy, since CloseExportStream erases from m_exportStreams. Each entry is closed
    // with the bits it holds, which brings it to 0 and removes it.
    const auto streams = m_exportStreams;
    for (const auto &entry : streams)
        CloseExportStream(entry.first, entry.second);
}

// ---------------------------------------------------------------- settings and start

void CPDIManage::SetExportPassword(const QString &password)
{
    std::lock_guard<std::recursive_mutex> lock(m_exportMutex);
    m_exportPassword = password;
}

void CPDIManage::SetExportPath(const QString &path)
{
    std::lock_guard<std::recursive_mutex> lock(m_exportMutex);
    m_exportPath = path;
}

void CPDIManage::SetExportKind(int kind)
{
    std::lock_guard<std::recursive_mutex> lock(m_exportMutex);
    m_exportKind = kind;
}

void CPDIManage::SetExportFlag(std::uint8_t flag)
{
    std::lock_guard<std::recursive_mutex> lock(m_exportMutex);
    m_exportFlag = flag != 0;
}

void CPDIManage::SetExportValue(int value)
{
    std::lock_guard<std::recursive_mutex> lock(m_exportMutex);
    m_exportValue = value;
}

// Needs the clip that ConnectExport made. The clip gets its settings first, then its file is
// opened, and the device starts last, so that data finds a clip ready for it.
bool CPDIManage::StartExport(const QDateTime &start, const QDateTime &end, bool startDst, bool endDst, int sectionId,
                             bool includeViewer, const QList<int> &channels)
{
    std::lock_guard<std::recursive_mutex> lock(m_exportMutex);
    const TySpClipStream clip = GetClipStream();
    if (!clip)
        return false;
    try {
        clip->SetMode(m_exportKind);
        clip->SetStartTime(start, startDst);
        clip->SetEndTime(end, endDst);
        clip->SetPassword(m_exportPassword);
        clip->SetFilePath(m_exportPath);
        clip->SetIncludeViewer(includeViewer);
        // Bit 0 of the kind sends the data into the clip, bits 1 and 2 let the plug-in write the
        // file. Kind 1 or 3 goes to the clip, 2 or 4 to the plug-in, and 8 has none of these bits:
        // it returns true with nothing started.
        const bool intoClip = (m_exportKind & 1) != 0;
        if (!intoClip && (m_exportKind & 6) == 0)
            return true;
        QStringList keys;
        for (const auto &entry : m_exportStreams) {
            if (m_config && m_config->getDeviceInfo(entry.first))
                keys << entry.first;
        }
        clip->SetDeviceKeys(keys);
        // A clip whose file cannot be opened is no export: the device is not started.
        if (!clip->Begin()) {
            qCWarning(lcSession, "[CPDIManage::StartExport] ERROR - the clip's file cannot be opened");
            return false;
        }
        // CalcDataSize leaves its section id as the overlap ID; -1 replaces that before the start,
        // and the section is passed as an argument instead.
        m_export.SetOverlapID(-1);
        // The device gets no path, password or viewer choice here, because the clip already holds
        // them and writes the file.
        if (intoClip)
            return m_export.Start(QString(), start, end, startDst, endDst, sectionId, QString(), false, channels);
        return m_export.Start(m_exportPath, start, end, startDst, endDst, sectionId, m_exportPassword, includeViewer,
                              channels);
    } catch (...) {
        qCWarning(lcSession, "[CPDIManage::Export] ERROR - Unexpected Exception.");
        return false;
    }
}

void CPDIManage::StopExport()
{
    std::lock_guard<std::recursive_mutex> lock(m_exportMutex);
    // The clip first: an end the device reports while it stops must not
    // finish a cancelled clip as a whole one.
    if (const TySpClipStream clip = GetClipStream())
        clip->Stop();
    m_export.Stop();
}

// Zero and negative results both come back as 0, so a caller cannot tell the two apart.
quint64 CPDIManage::CalcDataSize(const QList<int> &channels, const QDateTime &start, const QDateTime &end,
                                 bool startDst, bool endDst, int sectionId, bool includeViewer, int)
{
    std::lock_guard<std::recursive_mutex> lock(m_exportMutex);
    m_export.SetOverlapID(sectionId);
    const qint64 size = m_export.CalcDataSize(channels, start, end, startDst, endDst, sectionId, includeViewer);
    return size > 0 ? quint64(size) : 0;
}

// ---------------------------------------------------------------- what the export reports

void CPDIManage::OnExportNotify(PDIHANDLE handle, _PDINOTIFYMSG *msg)
{
    // Messages for a handle other than the current one are dropped. No m_exportMutex here: a
    // callback would otherwise wait for a call such as StopExport that holds it while the plug-in
    // stops.
    if (handle != m_export.GetHandle())
        return;
    if (const TySpClipStream clip = GetClipStream())
        clip->OnNotify(msg);
}

void CPDIManage::OnExportStreamData(PDIHANDLE handle, _PDISTREAMDATA *record)
{
    if (handle != m_export.GetHandle())
        return;
    if (const TySpClipStream clip = GetClipStream())
        clip->OnStreamData(record);
}

// Turns the clip's codes into session messages; user is the session that ConnectExport registered.
// The end posts 1, a failure 0, a stop or progress passes the clip's own value on. A stopped
// export is logged under the same code as a failed one. Other codes are ignored.
void CPDIManage::OnClipStreamMessage(int code, intptr_t, intptr_t value, void *user)
{
    auto *session = static_cast<CPDIManage *>(user);
    const intptr_t id = intptr_t(session->GetSessionId());
    switch (code) {
    case CPDIClipStream::kMsgEnded:
        session->Post(IExportSession::ExportCompleted, id, 1, false);
        session->LogRecordedActivity(kLogCodeExportDone, QString());
        break;
    case CPDIClipStream::kMsgFailed:
        session->Post(IExportSession::ExportFailed, id, 0, false);
        session->LogRecordedActivity(kLogCodeExportFailed, QString());
        break;
    case CPDIClipStream::kMsgStopped:
        session->Post(IExportSession::ExportStopped, id, value, false);
        session->LogRecordedActivity(kLogCodeExportFailed, QString());
        break;
    case CPDIClipStream::kMsgProgress:
        session->Post(IExportSession::ExportProgress, id, value, false);
        break;
    case CPDIClipStream::kMsgSize:
        // The receiver deletes the block.
        session->Post(IExportSession::ExportSize, id, reinterpret_cast<intptr_t>(new quint64(quint64(value))), false);
        break;
    default:
        break;
    }
}
