// The form a picture is written in: the smallest PNG colour type that keeps
// every pixel as drawn, rows unfiltered, so that the skin's load inflates,
// unfilters and converts as little as it can.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace artgen {

// From a drawn ARGB32 picture: an indexed picture when it has at most 256
// colours, else RGB32 when it is opaque, else the picture itself.
QImage compactForm(const QImage &drawn);

// The PNG file of a compact form: colour type 3 (a transparency chunk only
// when a colour is not opaque), 2 or 6, eight bits, the picture's pixel
// density, every row with filter "none" (the pictures are flat colours and
// gradients that deflate as well without; unfiltering was most of their
// decoding). Empty, with a message, on failure.
QByteArray pngFile(const QImage &compact, QString &error);

} // namespace artgen
