#include "skinloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

const char *const kSkinLibraryFile = "OrvaliteV2.so";

namespace {

std::atomic<GUI_SKIN::CSkinEntry *> g_skin{nullptr};
QMutex g_skinMutex;

} // namespace

GUI_SKIN::CSkinEntry *loadSkin(int themeColor, int themeFont)
{
    return loadSkin(themeColor, themeFont, QCoreApplication::applicationDirPath());
}

GUI_SKIN::CSkinEntry *loadSkin(int themeColor, int themeFont, const QString &folder)
{
    if (GUI_SKIN::CSkinEntry *skin = g_skin.load(std::memory_order_acquire))
        return skin;
    QMutexLocker locker(&g_skinMutex);
    if (GUI_SKIN::CSkinEntry *skin = g_skin.load(std::memory_order_acquire))
        return skin;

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
    g_skin.store(skin, std::memory_order_release);
    return skin;
}
