#include "libwrapbase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QtDebug>
#include <pdi/pdilog.h>

CLibWrapBase::~CLibWrapBase()
{
    QMutexLocker lock(&m_mutex);
    if (m_loaded)
        m_library.unload();
    m_cache.clear();
}

static bool holdsSeparatorOrNul(const QString &text)
{
    return text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('\\'))
        || text.contains(QChar(0));
}

bool CLibWrapBase::MakeLibraryPath(const QString &dir, const QString &name, const QString &ext,
                                   QString *path)
{
    if (name.isEmpty() || holdsSeparatorOrNul(name) || holdsSeparatorOrNul(ext))
        return false;
    QString folder = dir;
    if (folder.isEmpty()) {
        if (!QCoreApplication::instance())
            return false;
        folder = QCoreApplication::applicationDirPath();
    }
    if (folder.contains(QChar(0)) || !QDir::isAbsolutePath(folder))
        return false;
    *path = folder + QLatin1Char('/') + name + QLatin1Char('.') + ext;
    return true;
}

bool CLibWrapBase::Load(const QString &dir, const QString &name, const QString &ext)
{
    QString path;
    if (!MakeLibraryPath(dir, name, ext, &path)) {
        qCWarning(lcPdi, "[CLibWrapBase::Load] refused library name \"%s\" in \"%s\"",
                  qUtf8Printable(name), qUtf8Printable(dir));
        return false;
    }
    return Load(path);
}

bool CLibWrapBase::Load(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    if (m_loaded)
        return true;
    // QLibrary would try other prefixes and suffixes, and dlopen the search
    // path, for anything but an existing file named absolutely.
    const QFileInfo info(path);
    if (!QDir::isAbsolutePath(path) || path.contains(QChar(0)) || !info.isFile()) {
        qCWarning(lcPdi, "[CLibWrapBase::Load] no library file \"%s\"", qUtf8Printable(path));
        return false;
    }
    m_library.setFileName(info.absoluteFilePath());
    if (!m_library.load()) {
        qCWarning(lcPdi, "[CLibWrapBase::Load] %s", qUtf8Printable(m_library.errorString()));
        return false;
    }
    m_path = info.absoluteFilePath();
    m_loaded = true;
    return true;
}

void CLibWrapBase::Unload()
{
    QMutexLocker lock(&m_mutex);
    if (m_loaded) {
        m_library.unload();
        m_loaded = false;
        m_path.clear();
        m_cache.clear();
    }
}

bool CLibWrapBase::IsLoaded() const
{
    QMutexLocker lock(&m_mutex);
    return m_loaded;
}

QString CLibWrapBase::GetPath() const
{
    QMutexLocker lock(&m_mutex);
    return m_path;
}

QFunctionPointer CLibWrapBase::Resolve(int id, const char *name)
{
    QMutexLocker lock(&m_mutex);
    if (!m_loaded)
        return nullptr;
    auto it = m_cache.find(id);
    if (it == m_cache.end())
        it = m_cache.emplace(id, LookUp(name)).first;
    return it->second;
}

QFunctionPointer CLibWrapBase::LookUp(const char *name)
{
    return m_library.resolve(name);
}
