// One run-time loaded library with a per-library cache of resolved exports.
//
// Libraries are loaded only by absolute path from a named folder, never
// through the loader's search path: a file name that holds a path
// separator, a relative folder or a path that is not an existing file is
// refused.
#pragma once

#include <QLibrary>
#include <QRecursiveMutex>
#include <QString>
#include <map>

class CLibWrapBase
{
public:
    CLibWrapBase() = default;
    virtual ~CLibWrapBase();
    CLibWrapBase(const CLibWrapBase &) = delete;
    CLibWrapBase &operator=(const CLibWrapBase &) = delete;

    // Loads dir + "/" + name + "." + ext through Load(path). An empty dir
    // means the program's own folder.
    virtual bool Load(const QString &dir, const QString &name, const QString &ext);
    // Loads the library at an absolute path; true at once when a library is
    // already loaded (the first one stays).
    virtual bool Load(const QString &path);
    // Unloads the library and empties the resolve cache.
    virtual void Unload();

    bool IsLoaded() const;
    // Path of the loaded library, empty while none is loaded.
    QString GetPath() const;

    // The export called name, looked up once per loaded library and kept
    // under id; a name that is missing stays cached as null until Unload.
    // Null while no library is loaded.
    QFunctionPointer Resolve(int id, const char *name);

    // Builds the library path from folder, file name and extension; false
    // when the name or extension holds a path separator or a NUL, the name
    // is empty, or the folder is relative (an empty folder is the
    // program's own).
    static bool MakeLibraryPath(const QString &dir, const QString &name, const QString &ext,
                                QString *path);

protected:
    // One lookup in the loaded library.
    virtual QFunctionPointer LookUp(const char *name);

private:
    mutable QRecursiveMutex m_mutex;
    QLibrary m_library;
    // Our own flag: QLibrary::isLoaded also answers true while another
    // wrapper holds the same file loaded.
    bool m_loaded = false;
    QString m_path;
    std::map<int, QFunctionPointer> m_cache;
};
