#include "skinloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <mutex>

const char *const kSkinLibraryFile = "OrvaliteV2.so";

namespace {

// A standard mutex: the thread checker sees its hand-overs.
std::mutex g_skinMutex;
GUI_SKIN::CSkinEntry *g_skin = nullptr;
int g_holds = 0;
// A plain loadSkin caller keeps no count: the skin then stays for the process.
bool g_kept = false;

GUI_SKIN::CSkinEntry *makeSkin(int themeColor, int themeFont, const QString &folder)
{
    if (g_skin)
        return g_skin;
    // Only by absolute path: the search path never picks the library.
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        return nullptr;
    // The library stays mapped for the life of the process; the object that
    // loaded it is dropped without unloading.
    QLibrary library(QDir(folder).filePath(QString::fromLatin1(kSkinLibraryFile)));
    if (!library.load())
        return nullptr;
    auto initialize = reinterpret_cast<SKIN_InitializeFn>(library.resolve(SKIN_INITIALIZE_NAME));
    if (!initialize)
        return nullptr;
    GUI_SKIN::CSkinEntry *skin = initialize();
    if (!skin)
        return nullptr;
    // A failed load still leaves a usable object; it is kept either way.
    skin->loadGui(static_cast<GUI_SKIN::CSkinEntry::THEME_COLOR>(themeColor),
                  static_cast<GUI_SKIN::CSkinEntry::THEME_FONT>(themeFont));
    g_skin = skin;
    return skin;
}

} // namespace

GUI_SKIN::CSkinEntry *loadSkin(int themeColor, int themeFont)
{
    return loadSkin(themeColor, themeFont, QCoreApplication::applicationDirPath());
}

GUI_SKIN::CSkinEntry *loadSkin(int themeColor, int themeFont, const QString &folder)
{
    std::lock_guard<std::mutex> locker(g_skinMutex);
    GUI_SKIN::CSkinEntry *skin = makeSkin(themeColor, themeFont, folder);
    if (skin)
        g_kept = true;
    return skin;
}

GUI_SKIN::CSkinEntry *holdSkin(int themeColor, int themeFont)
{
    return holdSkin(themeColor, themeFont, QCoreApplication::applicationDirPath());
}

GUI_SKIN::CSkinEntry *holdSkin(int themeColor, int themeFont, const QString &folder)
{
    std::lock_guard<std::mutex> locker(g_skinMutex);
    GUI_SKIN::CSkinEntry *skin = makeSkin(themeColor, themeFont, folder);
    if (skin)
        ++g_holds;
    return skin;
}

bool releaseSkin()
{
    std::lock_guard<std::mutex> locker(g_skinMutex);
    if (g_holds == 0 || --g_holds > 0 || g_kept || !g_skin)
        return false;
    GUI_SKIN::CSkinEntry *skin = g_skin;
    g_skin = nullptr;
    skin->unloadGui();  // ends the object
    return true;
}
