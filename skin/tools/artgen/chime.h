// The alert sound: a two-tone chime, synthesised, written as a PCM WAV file.
#pragma once

#include <QByteArray>

namespace artgen {

inline constexpr int kChimeRate = 44100;
inline constexpr int kChimeChannels = 2;
inline constexpr double kChimeSeconds = 4.5;

// The whole WAV file: 16-bit stereo PCM at 44.1 kHz.
QByteArray chimeWav();

} // namespace artgen
