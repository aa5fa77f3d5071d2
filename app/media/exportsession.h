// The export side of a device session, as the export executor drives it.
// The device session manager implements it; until then, and in tests, a
// recording fake stands in.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class CMessageSender;
class QGlobalConfig;

class IExportSession
{
public:
    // Notification codes a session posts on its message sender, with its
    // session id as the first parameter and the data as the second.
    enum Notification {
        ExportCompleted = 3,
        ExportFailed = 4,
        ExportStopped = 5,
        ExportProgress = 6,  // data: the progress value
        ExportSize = 7,      // data: a new quint64 with the size; the receiver deletes it
    };

    virtual ~IExportSession() = default;

    // The id the session was made with: the export task's id.
    virtual qint64 GetSessionId() const = 0;
    // 1 when another owner keeps the session: a releaser only forgets it.
    virtual int GetKeptFlag() const = 0;
    virtual CMessageSender *GetMessageSender() = 0;

    // 1 the main stream, 0 the second stream.
    virtual void SetExportOption(std::uint8_t streamChoice) = 0;
    virtual bool ConnectExport(std::uint8_t hashFlag) = 0;
    virtual void OpenExportStream(const QString &channelKey, const QDateTime &start, int mediaSelector) = 0;
    virtual void OpenExportStreams(const QStringList &channelKeys, const QDateTime &start,
                                   int mediaSelector) = 0;
    // The export settings StartExport reads.
    virtual void SetExportPassword(const QString &password) = 0;
    virtual void SetExportPath(const QString &path) = 0;
    virtual void SetExportKind(int kind) = 0;
    virtual void SetExportFlag(std::uint8_t flag) = 0;
    virtual void SetExportValue(int value) = 0;
    virtual bool StartExport(const QDateTime &start, const QDateTime &end, bool startDst, bool endDst,
                             int sectionId, bool includeViewer, const QList<int> &channels) = 0;
    // The export session's size estimate in bytes.
    virtual quint64 CalcDataSize(const QList<int> &channels, const QDateTime &start, const QDateTime &end,
                                 bool startDst, bool endDst, int sectionId, bool includeViewer,
                                 int exportKind) = 0;
    virtual void CloseExport() = 0;
};

// Makes the session of one export task: (task id as session id, device
// type, device key, model id, configuration hub); null when none can be made.
using ExportSessionFactory = std::function<IExportSession *(qint64 sessionId, int deviceType,
                                                            const QString &deviceKey, qint64 modelId,
                                                            QGlobalConfig *config)>;
