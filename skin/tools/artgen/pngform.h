// The form a picture is written in: the smallest PNG colour type that keeps
// every pixel as drawn, so that the skin's load inflates and converts as
// little as it can.
#pragma once

#include <QImage>

namespace artgen {

// From a drawn ARGB32 picture: an indexed picture when it has at most 256
// colours (a transparency chunk only when one of them is not opaque), else
// RGB32 when it is opaque, else the picture itself. Qt's PNG writer writes
// these as colour types 3, 2 and 6; its reader gives every pixel back.
QImage compactForm(const QImage &drawn);

} // namespace artgen
