/*
 * Builds the format from its arguments alone and asks no device, so the caller has to check that
 * it is supported.
 */
#include "audioformat.h"

QAudioFormat MakePcmFormat(int sampleRate, int channels, int sampleSize)
{
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleSize(sampleSize);
    format.setSampleType(sampleSize == 8 ? QAudioFormat::UnSignedInt : QAudioFormat::SignedInt);
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setCodec(QStringLiteral("audio/pcm"));
    return format;
}
