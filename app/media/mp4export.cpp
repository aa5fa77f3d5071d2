/*
 * Routes each frame to the writer of its channel. Open builds the channel-to-writer map from the
 * device records, Write looks the writer up by the frame's channel number, and Close finishes and
 * deletes them all. The map owns the writers.
 */
#include "mp4export.h"

#include "fffilewriter.h"

#include <config/hubinterfaces.h>
#include <devices/deviceinfo.h>

Mp4Export::Mp4Export() = default;

Mp4Export::~Mp4Export()
{
    Close();
}

QString Mp4Export::ChannelFileName(const QString &baseName, int channel)
{
    // Text after the marker is dropped too: "cam[CH]x" with channel 2 gives "cam[3].mp4".
    const int cut = baseName.indexOf(QLatin1String("[CH]"));
    return (cut < 0 ? baseName : baseName.left(cut)) + QStringLiteral("[%1].mp4").arg(channel + 1);
}

int Mp4Export::Open(const QString &baseName, const QStringList &deviceKeys, bool perChannelNames)
{
    m_keys = deviceKeys;
    Close();
    for (const QString &key : deviceKeys) {
        const TySpDeviceInfo record = m_devices ? m_devices->getDeviceInfo(key) : TySpDeviceInfo();
        if (!record)
            continue;
        const int channel = record->GetDeviceChannel();
        const QString name =
            perChannelNames ? ChannelFileName(baseName, channel) : baseName + QStringLiteral(".mp4");
        // A second key of the same channel takes the slot; the writer it
        // displaces has not written anything yet.
        delete m_writers.take(channel);
        auto *writer = new FFFileWriter;
        writer->SetPath(name);
        m_writers.insert(channel, writer);
    }
    return 0;
}

int Mp4Export::Write(const STREAM_FRAME &frame)
{
    // A lookup with value() yields null for an unknown channel without inserting an entry.
    FFFileWriter *writer = m_writers.value(frame.channel);
    return writer ? writer->Write(frame) : -1;
}

void Mp4Export::Close()
{
    for (FFFileWriter *writer : qAsConst(m_writers)) {
        writer->Close();
        delete writer;
    }
    // Emptying the map makes a repeated Close, such as the destructor's, harmless.
    m_writers.clear();
}

QString Mp4Export::GetFileName(int channel) const
{
    const FFFileWriter *writer = m_writers.value(channel);
    return writer ? writer->GetPath() : QString();
}
