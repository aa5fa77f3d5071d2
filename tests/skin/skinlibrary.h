// The real skin library beside the program, loaded by absolute path, and
// skin objects from it that are released when the holder goes.
#pragma once

#include <skin/skinentry.h>

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <memory>
#include <ostream>

// Qt texts in test messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

inline SKIN_InitializeFn skinInitialize()
{
    static SKIN_InitializeFn fn = [] {
        QLibrary library(QDir(QCoreApplication::applicationDirPath()).filePath("OrvaliteV2.so"));
        return library.load() ? reinterpret_cast<SKIN_InitializeFn>(library.resolve("SKIN_Initialize"))
                              : nullptr;
    }();
    return fn;
}

// unloadGui ends only a loaded skin, so a never loaded one is loaded first.
struct SkinRelease {
    void operator()(GUI_SKIN::CSkinEntry *skin) const
    {
        if (!skin->isLoad())
            skin->loadGui(GUI_SKIN::CSkinEntry::THEME_COLOR_0, GUI_SKIN::CSkinEntry::THEME_FONT_0);
        skin->unloadGui();
    }
};
using SkinPtr = std::unique_ptr<GUI_SKIN::CSkinEntry, SkinRelease>;

inline SkinPtr newSkin() { return SkinPtr(skinInitialize() ? skinInitialize()() : nullptr); }

inline SkinPtr loadedSkin(int themeColor, int themeFont)
{
    SkinPtr skin = newSkin();
    if (skin)
        skin->loadGui(GUI_SKIN::CSkinEntry::THEME_COLOR(themeColor),
                      GUI_SKIN::CSkinEntry::THEME_FONT(themeFont));
    return skin;
}
