// The skin loader: loads "OrvaliteV2.so" once and keeps the one skin object
// it makes, loaded for the themes of the call that made it, while a main
// window holds it or for good once a plain caller has asked for it.
#pragma once

#include <skin/skinentry.h>

#include <QString>

// The process-wide skin, made on the first successful call from the library
// in the program's folder; later calls return it whatever themes they pass.
// Null while no skin could be made (the next call tries again). Safe from
// any thread; the skin itself is built and used on the GUI thread. A skin
// handed out here is never unloaded.
GUI_SKIN::CSkinEntry *loadSkin(int themeColor, int themeFont);
// The same, with the library taken from folder, which must be absolute.
GUI_SKIN::CSkinEntry *loadSkin(int themeColor, int themeFont, const QString &folder);

// A main window's hold on the same skin: null (and nothing held) when none
// could be made. The last hold let go unloads the skin, unless loadSkin has
// handed it out, and the next call makes a new one.
GUI_SKIN::CSkinEntry *holdSkin(int themeColor, int themeFont);
GUI_SKIN::CSkinEntry *holdSkin(int themeColor, int themeFont, const QString &folder);
// Lets go of one hold; true when that unloaded the skin.
bool releaseSkin();

// The skin library's file name.
extern const char *const kSkinLibraryFile;
