#include "eventaudiooutput.h"

#include <media/audioformat.h>
#include <media/waveheader.h>

#include <QAudioOutput>

QEventAudioOutput::QEventAudioOutput(const QAudioDeviceInfo &device, const QString &fileName, QObject *parent)
    : QObject(parent), m_path(fileName), m_device(device)
{
    open();
}

QEventAudioOutput::~QEventAudioOutput()
{
    if (m_file.isOpen())
        m_file.close();
    if (m_output) {
        m_output->disconnect(this);
        m_output->stop();
        delete m_output;
    }
}

void QEventAudioOutput::open()
{
    if (m_path.isEmpty())
        return;
    // "qrc:/sound.wav" names the resource ":/sound.wav".
    if (m_path.startsWith(QLatin1String("qrc")))
        m_path = m_path.mid(3);
    if (m_file.isOpen())
        m_file.close();
    m_file.setFileName(m_path);
    if (!m_file.open(QIODevice::ReadOnly))
        return;
    WAVE_FILE_INFO info;
    if (!ReadWaveHeader(&info, m_path))
        return;
    m_format = MakePcmFormat(info.GetSampleRate(), info.GetChannels(), info.GetBitsPerSample());
    if (!m_device.isFormatSupported(m_format))
        m_format = m_device.nearestFormat(m_format);
    // The output pulls the samples only: the header is no sound.
    if (!m_file.seek(WAVE_FILE_INFO::kHeaderSize))
        return;
    m_samples.close();
    m_samples.setData(m_file.readAll());
    m_file.close();
    if (!m_samples.open(QIODevice::ReadOnly))
        return;
    if (!m_output)
        m_output = new QAudioOutput(m_device, m_format, this);
}

void QEventAudioOutput::play()
{
    if (!m_output) {
        // Nobody else holds this object: a sound that cannot play goes now.
        deleteLater();
        return;
    }
    m_output->setVolume(0.2);
    connect(m_output, &QAudioOutput::stateChanged, this, &QEventAudioOutput::slotStateChanged,
            Qt::DirectConnection);
    m_output->start(&m_samples);
    // A device that refuses the format stops at once and never gets idle.
    if (m_output->state() == QAudio::StoppedState)
        deleteLater();
}

void QEventAudioOutput::slotStateChanged(QAudio::State state)
{
    if (state == QAudio::IdleState || (state == QAudio::StoppedState && m_output->error() != QAudio::NoError))
        deleteLater();
}
