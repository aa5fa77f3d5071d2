/*
 * Encodes each picture as PNG first, because the directory ahead of the image data has to state
 * the length and offset of each one. Then it writes the header, one 16-byte entry per picture and
 * the PNG bytes in the same order. A single unusable picture makes the whole result empty.
 */
#include "icofile.h"
#include "lebytes.h"

#include <QBuffer>

namespace artgen {

namespace {

constexpr int kHeaderSize = 6;
constexpr int kEntrySize = 16;
constexpr quint16 kTypeIcon = 1;
constexpr quint16 kBitsPerPixel = 32;
constexpr int kMaxSide = 256;  // stored as 0 in the directory

} // namespace

QByteArray icoFile(const QVector<QImage> &pictures)
{
    QVector<QByteArray> pngs;
    for (const QImage &picture : pictures) {
        if (picture.width() > kMaxSide || picture.height() > kMaxSide || picture.isNull())
            return {};
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG"))
            return {};
        pngs << png;
    }
    QByteArray out;
    put16(out, 0);
    put16(out, kTypeIcon);
    put16(out, quint16(pictures.size()));
    // The image data starts behind the complete directory: with six pictures the first one lies at
    // 6 + 16 * 6 = 102.
    quint32 offset = quint32(kHeaderSize + kEntrySize * pictures.size());
    for (int i = 0; i < pictures.size(); ++i) {
        const QImage &picture = pictures[i];
        out.append(char(picture.width() == kMaxSide ? 0 : picture.width()));
        out.append(char(picture.height() == kMaxSide ? 0 : picture.height()));
        out.append(char(0));  // no palette
        out.append(char(0));
        put16(out, 1);  // colour planes
        put16(out, kBitsPerPixel);
        put32(out, quint32(pngs[i].size()));
        put32(out, offset);
        offset += quint32(pngs[i].size());
    }
    for (const QByteArray &png : pngs)
        out.append(png);
    return out;
}

} // namespace artgen
