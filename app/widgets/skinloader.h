// The skin loader: loads "OrvaliteV2.so" once per process and keeps the one
// skin object it makes, loaded for the themes of the first successful call.
#pragma once

#include <skin/skinentry.h>

#include <QString>

// The process-wide skin, made on the first successful call from the library
// in the program's folder; later calls return it whatever themes they pass.
// Null while no skin could be made (the next call tries again). Safe from
// any thread; the skin itself is built and used on the GUI thread.
GUI_SKIN::CSkinEntry *loadSkin(int themeColor, int themeFont);
// The same, with the library taken from folder, which must be absolute.
GUI_SKIN::CSkinEntry *loadSkin(int themeColor, int themeFont, const QString &folder);

// The skin library's file name.
extern const char *const kSkinLibraryFile;
