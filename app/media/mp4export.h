// A multi-channel stream of frame records into one MP4 file per channel:
// one writer per channel number, each creating its file at its channel's
// first video key frame.
#pragma once

#include "streamframe.h"

#include <QMap>
#include <QString>
#include <QStringList>

class FFFileWriter;
class IHubDevices;

class Mp4Export
{
public:
    Mp4Export();
    Mp4Export(const Mp4Export &) = delete;
    Mp4Export &operator=(const Mp4Export &) = delete;
    virtual ~Mp4Export();

    // Where the channel records are looked up; the application's hub when
    // none is given.
    void SetConfig(IHubDevices *devices) { m_devices = devices; }

    // Closes the writers of an earlier open and makes one per key whose
    // channel record exists. With per-channel names a file is named from
    // baseName cut at its first "[CH]", then "[n].mp4" with n the channel
    // number plus 1; otherwise baseName + ".mp4". Always 0.
    int Open(const QString &baseName, const QStringList &deviceKeys, bool perChannelNames);
    // The channel writer's result; -1 when the frame's channel has none.
    int Write(const STREAM_FRAME &frame);
    void Close();

    // The names Open gives: what the export task lists as its outputs.
    static QString ChannelFileName(const QString &baseName, int channel);
    QString GetFileName(int channel) const;

private:
    IHubDevices *m_devices = nullptr;
    QMap<int, FFFileWriter *> m_writers;
    QStringList m_keys;
};
