// Special folders, the program file and the registry read, mapped onto XDG
// folders and QSettings.
#pragma once

#include <QString>

namespace os {

// Shell folder codes the program asks for.
enum SpecialFolder { FolderLocalAppData = 28, FolderCommonAppData = 35 };

// The folder of a shell folder code; empty for a code not mapped here.
QString SpecialFolderPath(int code);
// Local application data + "/" + product + "/" + "MonitoringService".
QString WorkDirectory(const QString &productName);
// Creates folder (and its parents) and limits it to its owner (0700).
bool MakeOwnerOnlyFolder(const QString &folder);
// Creates an empty file readable and writable by its owner only (0600),
// whatever the umask; an existing file is left as it is. False when it can
// be neither created nor found.
bool MakeOwnerOnlyFile(const QString &path);
// Takes group and other rights off an existing file or folder. True when it
// had any (and now has none); false when it had none or is not there.
bool NarrowToOwner(const QString &path);
// Full path of the running program, empty when it cannot be read.
QString ProgramFilePath();

// Registry roots.
enum RegistryRoot { LocalMachine, CurrentUser };
// Reads a 32-bit value. LocalMachine keys live in the system-scope settings
// file "<org>/HKEY_LOCAL_MACHINE.ini", CurrentUser keys in the user-scope one;
// the key path's backslashes become groups.
bool ReadRegistryDword(RegistryRoot root, const QString &keyPath, const QString &valueName, int &value);

} // namespace os
