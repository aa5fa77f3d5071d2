// What the emergency-recording registry asks of a recording session: the
// recording kind of the device session manager implements it; tests use a
// recording fake.
#pragma once

#include <QString>

#include <memory>

class IRecordSession
{
public:
    virtual ~IRecordSession() = default;

    // The device the session serves.
    virtual QString GetDeviceKey() const = 0;
    virtual int GetStreamCount() = 0;
    // True when the record stream of the key has written nothing for a while
    // (or does not exist).
    virtual bool IsRecordIdle(const QString &streamKey) = 0;
    virtual QString GetRecordFileName(const QString &streamKey) = 0;
    virtual QString GetRecordFolder(const QString &streamKey) = 0;
    // Stops the record stream of the key and gives its file its final name.
    virtual void FinishRecording(const QString &streamKey) = 0;
    // Milliseconds left of the key's recording period; -1 when it is over
    // or there is no such stream.
    virtual qint64 GetRemainingTime(const QString &streamKey) = 0;
    // Lengthens the key's recording period.
    virtual void ExtendRecording(const QString &streamKey, int minutes) = 0;
    virtual void CloseStream(const QString &streamKey) = 0;
    virtual void Disconnect() = 0;
};

using TySpRecordSession = std::shared_ptr<IRecordSession>;
