/*
 * Maps Windows-style folder codes, owner-only file creation and registry reads onto POSIX calls
 * and Qt. The functions keep no state of their own and report failure by an empty string or false.
 * WorkDirectory builds on SpecialFolderPath and only composes a name; creating the folder is left
 * to MakeOwnerOnlyFolder.
 */
#include "osfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

QString SpecialFolderPath(int code)
{
    if (code == FolderLocalAppData)
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (code == FolderCommonAppData) {
        const QStringList all = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
        // the first entry is the user's own folder; the system ones follow
        return all.size() > 1 ? all.at(1) : QString();
    }
    return QString();
}

QString WorkDirectory(const QString &productName)
{
    const QString base = SpecialFolderPath(FolderLocalAppData);
    // An empty base stays empty, as appending to it would give a path at the file system root.
    return base.isEmpty() ? QString() : base + QLatin1Char('/') + productName + QStringLiteral("/MonitoringService");
}

bool MakeOwnerOnlyFolder(const QString &folder)
{
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    return QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool MakeOwnerOnlyFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes creation and the existence check one step, so an existing file fails with
    // EEXIST and keeps its content and mode.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno == EEXIST;
    // The umask may have taken more than group and other rights.
    const bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
}

bool NarrowToOwner(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    // A link is not followed: its target is not ours to change.
    if (::lstat(native.constData(), &st) != 0 || S_ISLNK(st.st_mode) || (st.st_mode & 077) == 0)
        return false;
    // Only group and other bits go; owner and special bits stay, so 0644 becomes 0600 and 0750
    // becomes 0700.
    return ::chmod(native.constData(), st.st_mode & 07700) == 0;
}

QString ProgramFilePath()
{
    char buf[PATH_MAX];
    // readlink adds no terminator, so the length n is what bounds the string.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return QString();
    return QString::fromLocal8Bit(buf, int(n));
}

bool ReadRegistryDword(RegistryRoot root, const QString &keyPath, const QString &valueName, int &value)
{
    QSettings settings(QSettings::IniFormat, root == LocalMachine ? QSettings::SystemScope : QSettings::UserScope,
                       QStringLiteral("Orvalite2"),
                       root == LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE") : QStringLiteral("HKEY_CURRENT_USER"));
    QString key = keyPath;
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (key.endsWith(QLatin1Char('/')))
        key.chop(1);
    const QVariant v = settings.value(key + QLatin1Char('/') + valueName);
    if (!v.isValid())
        return false;
    bool ok = false;
    // Base 0 takes the base from the prefix: "0x10" reads as 16, "010" as 8.
    const qlonglong n = v.toString().toLongLong(&ok, 0);
    if (!ok || n < INT_MIN || n > UINT_MAX)
        return false;
    // Signed and unsigned spellings share one bit pattern: 4294967295 and -1 both give -1.
    value = int(quint32(n));
    return true;
}

} // namespace os
