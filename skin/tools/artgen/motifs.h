// The motifs a manifest row may name, by kind: how each is drawn.
#pragma once

#include "artcanvas.h"

#include <QImage>

namespace artgen {

struct MotifKind {
    const char *name;
    bool (*draw)(Canvas &);
    bool pictogram;  // a mark on a clear ground: selected states get a D2 plate
};

// Null for a kind no motif has.
const MotifKind *findMotif(const QString &kind);
// The application icon, square, at one of its sizes.
QImage appIconPicture(int side);

} // namespace artgen
