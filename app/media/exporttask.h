// One queued clip export.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class IExportSession;

struct EXPORT_TASK
{
    enum Kind { KindNone = 0, KindNative = 1, KindMp4 = 4 };
    enum Status { Waiting = 0, Running = 1, Ended = 2 };
    enum Result { ResultNone = 0, Completed = 1, Failed = 2, Cancelled = 3 };

    EXPORT_TASK() : created(QDateTime::currentDateTime()) {}

    quint64 taskId = 0;  // drawn from a process-wide counter by the creator
    QDateTime created;
    QString deviceKey;
    int deviceType = 0;
    QStringList channelKeys;
    int exportKind = KindNone;
    QDateTime start;
    QDateTime end;
    int startValue = 0;  // -1 from the dialog: the section id of the device export
    QString password;    // viewer password of a native export
    QString outputPath;
    // The files the export writes: a native export its one path, an MP4
    // export one name per channel.
    QStringList outputNames;
    int streamFlag = 0;  // handed to the device export start as a bool
    int streamMode = 0;  // media selector of every export stream
    quint64 size = 0;    // estimate, then the session's report, then the file's size
    quint64 progressTotal = 0;
    std::uint8_t optionByte = 0;
    int sessionValue = -1;
    QList<int> channelNumbers;
    std::uint8_t streamChoice = 0;  // 1 main stream, 0 second stream
    std::uint8_t hashFlag = 0;
    std::uint8_t startDst = 0;
    std::uint8_t endDst = 0;
    // The running task's session; copies handed out of the executor hold none.
    IExportSession *session = nullptr;
    int status = Waiting;
    int result = ResultNone;
    int progress = 0;
};
