// Windows icon files whose pictures are stored as PNG (32-bit RGBA).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QVector>

namespace artgen {

// The icon file holding the pictures in the given order; empty when a
// picture cannot be encoded or is larger than 256 pixels.
QByteArray icoFile(const QVector<QImage> &pictures);

} // namespace artgen
