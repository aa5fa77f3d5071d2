// Plays one event sound (a PCM WAV file) once on an output device, then
// deletes itself.
#pragma once

#include <QAudio>
#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QBuffer>
#include <QFile>
#include <QObject>
#include <QString>

class QAudioOutput;

class QEventAudioOutput : public QObject
{
    Q_OBJECT
public:
    QEventAudioOutput(const QAudioDeviceInfo &device, const QString &fileName, QObject *parent = nullptr);
    ~QEventAudioOutput() override;

    // Opens the file and prepares an output in the file's format; leaves
    // none when the file is missing or has no header.
    void open();
    // Plays the file once and deletes this object when done, or at once
    // when there is nothing to play.
    void play();

    QAudioOutput *output() const { return m_output; }
    QAudioFormat format() const { return m_format; }
    QString path() const { return m_path; }

public slots:
    void slotStateChanged(QAudio::State state);

private:
    QFile m_file;
    // The samples after the header: the output needs the exact length to
    // start a sound shorter than its pre-buffer.
    QBuffer m_samples;
    QString m_path;
    QAudioFormat m_format;
    QAudioOutput *m_output = nullptr;
    QAudioDeviceInfo m_device;
};
