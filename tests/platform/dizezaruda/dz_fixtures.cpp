/*
 * Runs the ffmpeg program to make or convert test media in the scratch folder, and measures how
 * far two byte strings differ. A test can store coded bytes with ScratchFile, name the returned
 * path as an ffmpeg input, and compare the bytes of that run with its own result.
 */
#include "dz_fixtures.h"

#include <testsupport.h>

#include <QDir>
#include <QFile>
#include <cstdlib>

namespace dztest {

QByteArray Ffmpeg(const QStringList &args, const QString &outputName)
{
    const QString out = QDir(orvtest::scratchDir()).filePath(outputName);
    // One thread each: the suite runs many tests side by side.
    QStringList all{"-hide_banner", "-v", "error", "-nostdin", "-y", "-threads", "1"};
    // ffmpeg applies options to the next file named, so this second -threads covers the output,
    // while the one above covers the first input.
    all << args << "-threads" << "1" << out;
    const auto r = orvtest::runProcess("ffmpeg", all, {}, 60000);
    if (!r.finished || r.exitCode != 0)
        return {};
    QFile f(out);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QString ScratchFile(const QString &name, const QByteArray &data)
{
    const QString path = QDir(orvtest::scratchDir()).filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
    return path;
}

int MaxDifference(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return -1;
    int worst = 0;
    // The cast to uint8_t matters where char is signed: 0xff against 0x01 must count as 254, not
    // as 2.
    for (int i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))));
    return worst;
}

} // namespace dztest
