// The built-in screen layouts as rows of tbl_layouts.
#pragma once

#include "records.h"

namespace Database {

constexpr int kFirstBuiltinLayout = 10000;
constexpr int kLastBuiltinLayout = 10016;

// The row of a built-in layout code (view_layout, name, XML); null for a
// code that is not built in.
TySpLayoutInfo builtinLayout(int code);

} // namespace Database
