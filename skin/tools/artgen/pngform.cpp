/*
 * Turns a drawn picture into PNG bytes in memory, in two steps. compactForm scans the ARGB32
 * pixels and picks an indexed, RGB32 or ARGB32 image; pngFile maps that format to a colour type,
 * lays the pixels out as file rows and passes them to libpng, whose callbacks append to a byte
 * array. The image's format is the sole link between the steps, so a new form needs a case in
 * pngFile too. libpng errors come back through a long jump with their message in the caller's
 * string.
 */
#include "pngform.h"

#include <algorithm>

#include <QHash>
#include <QVector>

#include <png.h>

#include <vector>

namespace artgen {

namespace {

// Qt's writer takes an indexed picture whose table is the grey ramp
// 0, 1, 2 ... for a grey one, whose reader gives another format back.
bool isGreyRamp(const QVector<QRgb> &table)
{
    // qRgb sets alpha to 255, so a translucent grey breaks the ramp. Order counts: black then
    // white is no ramp, as entry 1 is not (1, 1, 1), while a lone opaque black is one, and so is
    // an empty table.
    for (int i = 0; i < table.size(); ++i)
        if (table.at(i) != qRgb(i, i, i))
            return false;
    return true;
}

} // namespace

// Colours get their index in scan order, first seen first, so the same pixels give the same table
// on every run.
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
            // The table may grow to 257 entries, which marks it as too full; from then on no
            // colour is looked up or added, but the loop goes on because opaque needs every pixel.
            if (table.size() <= 256 && !index.contains(line[x])) {
                index.insert(line[x], table.size());
                table << line[x];
            }
        }
    }
    if (table.size() <= 256 && !isGreyRamp(table)) {
        QImage indexed(argb.size(), QImage::Format_Indexed8);
        indexed.setColorTable(table);
        // A new image does not take over the drawn one's density, which pngFile reads for the
        // file.
        indexed.setDotsPerMeterX(argb.dotsPerMeterX());
        indexed.setDotsPerMeterY(argb.dotsPerMeterY());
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
    // The handle shares its pixels with the drawn picture until this call detaches it, so the
    // caller's image stays ARGB32.
    rgb.reinterpretAsFormat(QImage::Format_RGB32);
    return rgb;
}

namespace {

void appendBytes(png_structp png, png_bytep data, size_t length)
{
    // libpng delivers the file in pieces, in order; the io pointer is the array given to
    // png_set_write_fn.
    static_cast<QByteArray *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data),
                                                           int(length));
}

// Passed because libpng puts its own stdio flush in place of a null one, and the io pointer here
// is no FILE.
void noFlush(png_structp) {}

void failWrite(png_structp png, png_const_charp message)
{
    *static_cast<QString *>(png_get_error_ptr(png)) = QString::fromLatin1(message);
    // libpng requires that an error handler does not return; this lands at the setjmp in pngFile.
    png_longjmp(png, 1);
}

// Drops warnings, which libpng would otherwise print to stderr.
void ignore(png_structp, png_const_charp) {}

} // namespace

QByteArray pngFile(const QImage &compact, QString &error)
{
    int colourType;
    int channels;
    switch (compact.format()) {
    case QImage::Format_Indexed8:
        colourType = PNG_COLOR_TYPE_PALETTE;
        channels = 1;
        break;
    case QImage::Format_RGB32:
        colourType = PNG_COLOR_TYPE_RGB;
        channels = 3;
        break;
    case QImage::Format_ARGB32:
        colourType = PNG_COLOR_TYPE_RGB_ALPHA;
        channels = 4;
        break;
    default:
        error = QStringLiteral("no PNG form for image format %1").arg(int(compact.format()));
        return {};
    }
    const int w = compact.width(), h = compact.height();
    // Rows in the file's byte order, made before libpng may jump out.
    std::vector<png_byte> rows(size_t(w) * size_t(h) * size_t(channels));
    for (int y = 0; y < h; ++y) {
        png_byte *out = rows.data() + size_t(y) * size_t(w) * size_t(channels);
        if (channels == 1) {
            // Copies w bytes and not the whole scan line, since QImage pads lines to four bytes: a
            // width of 5 takes 8 there and 5 here.
            std::copy_n(compact.constScanLine(y), w, out);
            continue;
        }
        const QRgb *line = reinterpret_cast<const QRgb *>(compact.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            *out++ = png_byte(qRed(line[x]));
            *out++ = png_byte(qGreen(line[x]));
            *out++ = png_byte(qBlue(line[x]));
            if (channels == 4)
                *out++ = png_byte(qAlpha(line[x]));
        }
    }
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    if (channels == 1) {
        for (QRgb c : compact.colorTable()) {
            palette.push_back({png_byte(qRed(c)), png_byte(qGreen(c)), png_byte(qBlue(c))});
            alphas.push_back(png_byte(qAlpha(c)));
        }
        // A tRNS chunk may be shorter than the palette, and entries past its end count as opaque.
        // Alphas 0, 255, 128, 255, 255 shrink to 0, 255, 128; an opaque table leaves none and so
        // no chunk.
        while (!alphas.empty() && alphas.back() == 255)
            alphas.pop_back();
    }

    QByteArray file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, failWrite, ignore);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = QStringLiteral("out of memory");
        return {};
    }
    // Reached a second time when libpng fails. png and info are not assigned after this point, so
    // both are still valid to destroy here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &file, appendBytes, noFlush);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!alphas.empty())
        png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    if (compact.dotsPerMeterX() > 0 && compact.dotsPerMeterY() > 0)
        png_set_pHYs(png, info, png_uint_32(compact.dotsPerMeterX()),
                     png_uint_32(compact.dotsPerMeterY()), PNG_RESOLUTION_METER);
    // Writes the chunks that come before the pixels, so palette, alphas and density must be set by
    // now.
    png_write_info(png, info);
    for (int y = 0; y < h; ++y)
        png_write_row(png, rows.data() + size_t(y) * size_t(w) * size_t(channels));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file;
}

} // namespace artgen
