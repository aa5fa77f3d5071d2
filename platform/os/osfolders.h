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
// Creates folder (and its parents) and limits it to its owner.
bool MakeOwnerOnlyFolder(const QString &folder);
// Full path of the running program, empty when it cannot be read.
QString ProgramFilePath();

// Registry roots.
enum RegistryRoot { LocalMachine, CurrentUser };
// Reads a 32-bit value. LocalMachine keys live in the system-scope settings
// file "<org>/HKEY_LOCAL_MACHINE.ini", CurrentUser keys in the user-scope one;
// the key path's backslashes become groups.
bool ReadRegistryDword(RegistryRoot root, const QString &keyPath, const QString &valueName, int &value);

} // namespace os
