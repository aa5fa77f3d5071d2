// A shown surface for the tests, and pictures to feed it.
#pragma once

#include <dizezaruda/dizezaruda.h>
#include <dizezaruda/dizezarudawindow.h>

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <vector>

namespace dztest {

// A surface of count views in a shown window of the given size.
class ShownSurface
{
public:
    explicit ShownSurface(int count = 64, QSize size = QSize(640, 480), bool live = true);
    ~ShownSurface();
    ShownSurface(const ShownSurface &) = delete;
    ShownSurface &operator=(const ShownSurface &) = delete;

    CDizezarUda *operator->() const { return m_surface; }
    CDizezarUda *get() const { return m_surface; }
    QDizezarUdaWindow *window() const { return m_surface->GetSurface(); }
    // The logical rectangle of a view on the page shown.
    QRect viewRect(int view) const;
    // Runs the event loop until the surface has drawn `more` further view pictures.
    bool waitPainted(quint64 more = 1);
    // Runs the event loop until the surface has made one more paint pass
    // (every change it shows asks for one).
    bool waitRepaint();
    // The window's pixels as drawn.
    QImage grab() const;

private:
    CDizezarUda *m_surface;
};

// A packed picture of one colour in an output format of the decoder.
struct SolidPicture {
    SolidPicture(int width, int height, QRgb color);
    _MEDIA_INFO_T info(int view) const;
    std::vector<uint8_t> bytes;
    int width;
    int height;
};

// 16-bit PCM of one value for every sample.
struct SteadySound {
    SteadySound(int frames, int channels, int rate, int16_t value);
    _MEDIA_INFO_T info(int view) const;
    std::vector<int16_t> pcm;
    int channels;
    int rate;
};

// Peak signal-to-noise ratio of two equally sized pictures over R, G and B.
double Psnr(const QImage &a, const QImage &b);

} // namespace dztest
