// The shared library is the static core linked whole; its exports are the
// qel_ names of include/qel.h (qel.map hides everything else).
#include "qel.h"
