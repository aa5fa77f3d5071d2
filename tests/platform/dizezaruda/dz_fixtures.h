// Media made by the ffmpeg program for the stand-in's tests, and FFmpeg's
// own decode of it to compare with.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace dztest {

// Runs ffmpeg with args (output files below the test's scratch folder);
// returns the named output file's bytes, empty on failure.
QByteArray Ffmpeg(const QStringList &args, const QString &outputName);

// Writes data to a scratch file and returns its path.
QString ScratchFile(const QString &name, const QByteArray &data);

// Largest absolute difference between two equally long byte strings; -1
// when their lengths differ.
int MaxDifference(const QByteArray &a, const QByteArray &b);

} // namespace dztest
