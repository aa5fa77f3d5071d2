// The PCM formats the audio classes ask the sound server for.
#pragma once

#include <QAudioFormat>

// Little-endian linear PCM: 8-bit samples unsigned, wider ones signed, the
// only forms the sound servers take.
QAudioFormat MakePcmFormat(int sampleRate, int channels, int sampleSize);
