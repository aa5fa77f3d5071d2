#include "pngform.h"

#include <QHash>
#include <QVector>

namespace artgen {

namespace {

// Qt's writer takes an indexed picture whose table is the grey ramp
// 0, 1, 2 ... for a grey one, whose reader gives another format back.
bool isGreyRamp(const QVector<QRgb> &table)
{
    for (int i = 0; i < table.size(); ++i)
        if (table.at(i) != qRgb(i, i, i))
            return false;
    return true;
}

} // namespace

QImage compactForm(const QImage &drawn)
{
    Q_ASSERT(drawn.format() == QImage::Format_ARGB32);
    const QImage &argb = drawn;
    QHash<QRgb, int> index;
    QVector<QRgb> table;
    bool opaque = true;
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            opaque = opaque && qAlpha(line[x]) == 255;
            if (table.size() <= 256 && !index.contains(line[x])) {
                index.insert(line[x], table.size());
                table << line[x];
            }
        }
    }
    if (table.size() <= 256 && !isGreyRamp(table)) {
        QImage indexed(argb.size(), QImage::Format_Indexed8);
        indexed.setColorTable(table);
        for (int y = 0; y < argb.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
            uchar *out = indexed.scanLine(y);
            for (int x = 0; x < argb.width(); ++x)
                out[x] = uchar(index.value(line[x]));
        }
        return indexed;
    }
    if (!opaque)
        return argb;
    // Every alpha is 255, so the pixels are RGB32 ones as they stand (and
    // no conversion runs on Qt's thread pool).
    QImage rgb = argb;
    rgb.reinterpretAsFormat(QImage::Format_RGB32);
    return rgb;
}

} // namespace artgen
