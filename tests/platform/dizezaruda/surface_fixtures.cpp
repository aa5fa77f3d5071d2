/*
 * Shows a surface in a window for tests, builds constant pictures and sounds to feed it, and
 * measures how alike two images are. ShownSurface owns the surface from construction to
 * destruction and waits for the window to be exposed, since Qt paints nothing before that. Its
 * waits compare the surface's running paint counters with a target while events are handled, so a
 * test can feed a view, wait, and then grab the pixels. The descriptors from info() point into the
 * picture or sound that made them, so that object must live as long as the descriptor is read.
 */
#include "surface_fixtures.h"

#include "testsupport.h"

#include <QScreen>

#include <cmath>
#include <cstring>

namespace dztest {

ShownSurface::ShownSurface(int count, QSize size, bool live)
    : m_surface(CDizezarUda::CreateDizezarUda())
{
    m_surface->Create(count, QRect(QPoint(0, 0), size), live, nullptr);
    if (QDizezarUdaWindow *w = window()) {
        w->show();
        orvtest::waitUntil([w] { return w->isExposed(); });
    }
}

ShownSurface::~ShownSurface()
{
    CDizezarUda::DestroyDizezarUda(m_surface);
}

// Gives an empty rectangle for a view that is not shown. Otherwise it divides the device pixels by
// the pixel ratio and drops the fraction, so 321 at a ratio of 2 becomes 160.
QRect ShownSurface::viewRect(int view) const
{
    QRect r;
    m_surface->GetRect(view, r);
    if (!m_surface->IsShowChannel(view))
        return {};
    const qreal dpr = m_surface->GetDevicePixelRatio();
    return QRect(QPoint(int(r.x() / dpr), int(r.y() / dpr)), QSize(int(r.width() / dpr), int(r.height() / dpr)));
}

bool ShownSurface::waitPainted(quint64 more)
{
    // The target counts from the total at the time of the call, so view pictures painted earlier
    // do not end the wait.
    const quint64 target = m_surface->GetFrameStats().painted + more;
    return orvtest::waitUntil([&] { return m_surface->GetFrameStats().painted >= target; });
}

bool ShownSurface::waitRepaint()
{
    const quint64 target = m_surface->GetFrameStats().paints + 1;
    return orvtest::waitUntil([&] { return m_surface->GetFrameStats().paints >= target; });
}

QImage ShownSurface::grab() const
{
    QDizezarUdaWindow *w = window();
    return w ? w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32)
             : QImage();
}

SolidPicture::SolidPicture(int w, int h, QRgb color) : bytes(size_t(w) * h * 4), width(w), height(h)
{
    // Forces the alpha byte to opaque whatever the colour holds: 0x112233 becomes 0xff112233,
    // stored on a little-endian machine as 33 22 11 ff.
    const uint32_t pixel = 0xff000000u | color;
    for (size_t i = 0; i < bytes.size(); i += 4)
        std::memcpy(&bytes[i], &pixel, 4);
}

_MEDIA_INFO_T SolidPicture::info(int view) const
{
    _MEDIA_INFO_T m;
    m.view = view;
    m.format = DZ_CODEC_H264;
    m.mediaType = 1;
    m.picture.width = width;
    m.picture.height = height;
    m.picture.format = DZ_OUT_RGB32;
    // Rows follow each other without padding, which matches the w * h * 4 bytes allocated.
    m.picture.size.out.lineSize = width * 4;
    m.picture.size.out.bufferSize = int(bytes.size());
    m.picture.data = const_cast<uint8_t *>(bytes.data());
    m.width = width;
    m.height = height;
    return m;
}

SteadySound::SteadySound(int frames, int ch, int r, int16_t value)
    : pcm(size_t(frames) * ch, value), channels(ch), rate(r)
{
}

// Sound travels in the picture fields: width holds the channels, height the sample rate and format
// the bits per sample. The buffer size is in bytes, so 160 mono samples give 320.
_MEDIA_INFO_T SteadySound::info(int view) const
{
    _MEDIA_INFO_T m;
    m.view = view;
    m.format = DZ_CODEC_PCM;
    m.mediaType = 2;
    m.picture.width = channels;
    m.picture.height = rate;
    m.picture.format = 16;
    m.picture.size.out.bufferSize = int(pcm.size() * sizeof(int16_t));
    m.picture.data = reinterpret_cast<uint8_t *>(const_cast<int16_t *>(pcm.data()));
    return m;
}

// Returns 0 for a null image or different sizes, and 99 for identical pictures, where the ratio
// would be infinite. A difference of 1 in every channel gives a mean square error of 1 and so
// about 48.1 dB.
double Psnr(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int dr = qRed(p[col]) - qRed(q[col]);
            const int dg = qGreen(p[col]) - qGreen(q[col]);
            const int db = qBlue(p[col]) - qBlue(q[col]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    const double mse = sum / (3.0 * x.width() * x.height());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

} // namespace dztest
