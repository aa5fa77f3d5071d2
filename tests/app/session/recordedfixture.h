// Recorded video against the recording plug-in: a recorder with channels
// in the hub, a playback panel of recording surfaces with its control
// manager, and packets of several channels stamped with recording times.
#pragma once

#include "sessionfixture.h"
#include "testpanel.h"

#include <media/pbmanage.h>

#include <QDateTime>

#include <memory>

namespace recordedtest {

// A recording time: local wall clock counted as UTC, as every playback time.
inline QDateTime Clock(int hour, int minute, int second, int ms = 0)
{
    return QDateTime(QDate(2024, 3, 10), QTime(hour, minute, second, ms), Qt::UTC);
}

// A recorded video packet; the length tells packets apart in the decoder's log.
inline PDITestEvent Frame(int id, int channel, const QDateTime &time, int frameType = 1)
{
    PDITestEvent e;
    e.kind = PDI_HANDLER_STREAM;
    e.streamId = 2;
    e.mediaType = 1;
    e.channel = channel;
    e.data = QByteArray(id, 'v');
    e.codec = 3;
    e.width = 160;
    e.height = 120;
    e.frameType = frameType;
    e.captureTime = time.toMSecsSinceEpoch() / 1000;
    e.captureMs = int(time.toMSecsSinceEpoch() % 1000);
    return e;
}

inline PDITestEvent Notice(int code, int value = 0, qint64 payload = 0, int payloadRecord = 0)
{
    PDITestEvent e;
    e.kind = PDI_HANDLER_NOTIFY;
    e.code = code;
    e.value = value;
    e.payload = payload;
    e.payloadRecord = payloadRecord;
    return e;
}

} // namespace recordedtest

class RecordedTest : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        CDizezarUda::SetRecording(true);
        panel = std::make_unique<TestPanel>(QSize(640, 480), 16, 4);
        control = std::make_unique<CPBManage>();
        control->SetContext(panel.get());
    }
    void TearDown() override
    {
        // The control manager forgets the sessions before they go.
        if (control)
            control->SetSession(nullptr);
        sessions.clear();
        control.reset();
        panel.reset();
        CDizezarUda::SetRecording(false);
        SessionTest::TearDown();
    }

    // A recorder of the given type with channels of childType, numbered from 0.
    TySpDeviceInfo AddRecorder(int channels, int type = 6, int childType = 8, qint64 model = kModelTest)
    {
        TySpDeviceInfo recorder(new DEVICE_INFO);
        recorder->SetDeviceType(type);
        recorder->SetPdiModelID(model);
        recorder->SetDeviceName(QStringLiteral("NVR"));
        recorder->SetAddress(QStringLiteral("127.0.0.1"));
        recorder->SetDeviceMaxChannel(channels);
        hub->addDevice(recorder, false, false);
        for (int i = 0; i < channels; ++i) {
            TySpDeviceInfo child(new DEVICE_INFO);
            child->SetDeviceType(childType);
            child->SetDeviceChannel(i);
            child->SetPdiModelID(model);
            child->SetDeviceName(QStringLiteral("Cam %1").arg(i + 1));
            hub->addDevice(child, false, false);
            child->SetParentUuid(recorder->GetUuid());
            recorder->AddChild(child);
        }
        return recorder;
    }
    QString ChannelKey(const TySpDeviceInfo &recorder, int channel) const
    {
        return recorder->GetChildren().value(channel)->GetUuid();
    }

    // Lengths of the packets the plug-in's decoders were given, of a channel (-1: all).
    QList<qint64> Decoded(int channel = -1) const
    {
        QList<qint64> ids;
        for (const PDITestCall &c : Calls("PDIDECODER_Decode")) {
            if (channel < 0 || c.values.value(0) == channel)
                ids << c.values.value(1);
        }
        return ids;
    }
    // The documents of every call of an export, in order.
    QStringList Documents(const QString &exportName) const
    {
        QStringList docs;
        for (const PDITestCall &c : Calls(exportName))
            docs << c.documents.value(0);
        return docs;
    }

    std::unique_ptr<TestPanel> panel;
    std::unique_ptr<CPBManage> control;
};
