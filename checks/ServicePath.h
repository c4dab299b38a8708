#pragma once
// Where the image path of a driver service leads: the forms that the registry holds (NT names, paths relative to
// the Windows folder, quoted paths, none at all) made into the full Win32 path of the file, the form that the
// inventory's rows have, so that the two can be joined.

#include "framework/String.h"

class CInventory;

// The folders that a service's image path is resolved against, as the inventory keeps them: the Windows folder
// (\SystemRoot, and the base of a relative path) and the system drive (of a path that begins at the root).
struct CSystemFolders {
    CString windowsDir;  // "C:\Windows"
    CString systemDrive; // "C:"
};
CSystemFolders SystemFoldersOf(const CInventory& inventory);

// The file that the kernel's loader reaches from the image path registered for serviceName:
//   \SystemRoot\..., %SystemRoot%\..., %windir%\...      the Windows folder
//   \??\C:\..., \DosDevices\C:\..., \GLOBAL??\C:\...     the Win32 path after the prefix
//   \\?\C:\..., \\.\C:\...                               the same
//   \??\UNC\server\share\..., \\?\UNC\server\share\...   \\server\share\...
//   C:\... and \\server\share\...                        as they are
//   \... (\Windows\...)                                  on the system drive
//   anything else (System32\drivers\x.sys)               relative to the Windows folder
// A path in quotes counts without them. A path without a file name (none at all, or a folder) names the file
// <serviceName>.sys, in System32\drivers or in that folder, as the loader does. "." and ".." parts and doubled
// backslashes are folded away. The path is resolved as text: under WOW64 a 32-bit build gets what a 64-bit build
// gets, and the inventory reaches the file the way it reaches any row's. Empty when the path cannot be made a Win32
// path: an NT name that reaches no drive letter or network share, such as a volume by its GUID.
CString ResolveImagePath(const CString& imagePath, const CString& serviceName, const CSystemFolders& folders);

// What identifies the file of a resolved path, or of a row's path, in a join: the path resolved as above (a
// row's path is full already, unless the system named a file that could not be found) and lower-cased.
std::string PathJoinKey(const CString& path, const CSystemFolders& folders);
