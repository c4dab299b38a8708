// The image path of a driver service resolved to the full path of its file.

#include "checks/ServicePath.h"

#include "framework/Mbcs.h"
#include "inventory/Inventory.h"

#include <cstring>
#include <vector>

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII prefixes only: the first byte of a text always starts a character, so a match cannot begin on the
// second half of a double-byte one, and a prefix without double-byte characters cannot end inside one.
bool BeginsWithNoCase(const std::string& text, const char* prefix) {
    const size_t length = std::strlen(prefix);
    if (text.size() < length) return false;
    for (size_t i = 0; i < length; ++i)
        if (AsciiLower(text[i]) != AsciiLower(prefix[i])) return false;
    return true;
}

bool HasDrive(const std::string& path) { return path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':'; }

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The text between the first pair of quotes; without a closing quote, all after the opening one.
std::string Unquoted(const std::string& text) {
    if (text.empty() || text[0] != '"') return text;
    const size_t close = text.find('"', 1);
    return text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
}

// The parts between backslashes, a backslash inside a double-byte character not counting as one.
std::vector<std::string> SplitParts(const std::string& path) {
    std::vector<std::string> parts;
    const char* part = path.c_str();
    for (const char* separator; (separator = MbsChr(part, '\\')) != nullptr; part = separator + 1)
        parts.emplace_back(part, separator);
    parts.emplace_back(part);
    return parts;
}

// The NT names of a Win32 path: the prefixes before a drive letter that the object manager resolves.
const char* const kWin32Prefixes[] = {"\\??\\", "\\DosDevices\\", "\\GLOBAL??\\", "\\\\?\\", "\\\\.\\"};
const char* const kWindowsPrefixes[] = {"\\SystemRoot", "%SystemRoot%", "%windir%"};

// Two backslashes and a server's name; more backslashes make no server, but a path from the root.
bool IsNetworkPath(const std::string& path) {
    return BeginsWithNoCase(path, "\\\\") && path.size() > 2 && path[2] != '\\';
}

// The path with its prefix naming the Windows folder, or a Win32 path, replaced; a path that starts at the root
// put on the system drive; a relative one put in the Windows folder. Empty for an NT name of something that no
// drive letter or network share reaches (a volume by its GUID, say).
std::string Anchored(const std::string& path, const CSystemFolders& folders) {
    for (const char* prefix : {"\\??\\UNC\\", "\\\\?\\UNC\\"})
        if (BeginsWithNoCase(path, prefix)) return "\\\\" + path.substr(std::strlen(prefix));
    for (const char* prefix : kWin32Prefixes) {
        if (!BeginsWithNoCase(path, prefix)) continue;
        const std::string win32 = path.substr(std::strlen(prefix));
        return HasDrive(win32) || IsNetworkPath(win32) ? win32 : std::string();
    }
    for (const char* prefix : kWindowsPrefixes) {
        const size_t length = std::strlen(prefix);
        if (BeginsWithNoCase(path, prefix) && (path.size() == length || path[length] == '\\'))
            return folders.windowsDir.str() + path.substr(length);
    }
    if (HasDrive(path) || IsNetworkPath(path)) return path;
    if (!path.empty() && path[0] == '\\') return folders.systemDrive.str() + path;
    return folders.windowsDir.str() + "\\" + path;
}

// Joins the parts back, without empty and "." parts, each ".." taking the part before it away (never the
// drive, nor the server and share of a network path).
std::string Folded(const std::string& path) {
    const bool network = IsNetworkPath(path);
    std::vector<std::string> kept;
    size_t root = 0;
    for (const std::string& part : SplitParts(path)) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (kept.size() > root) kept.pop_back();
            continue;
        }
        kept.push_back(part);
        if (kept.size() == 1) root = network ? 2 : 1;
    }
    std::string joined = network ? "\\\\" : "";
    for (size_t i = 0; i < kept.size(); ++i)
        joined += (i ? "\\" : "") + kept[i];
    return joined;
}

} // namespace

CSystemFolders SystemFoldersOf(const CInventory& inventory) {
    CSystemFolders folders{inventory.m_strSystemRoot, inventory.m_strSystemDrive};
    // Without the Systemroot variable the rows know no Windows folder either; the system directory's parent is.
    if (folders.windowsDir.IsEmpty()) {
        const char* separator = LastPathSeparator(inventory.m_strSystemDir);
        if (separator)
            folders.windowsDir = inventory.m_strSystemDir.Left(static_cast<int>(separator - inventory.m_strSystemDir));
    }
    return folders;
}

CString ResolveImagePath(const CString& imagePath, const CString& serviceName, const CSystemFolders& folders) {
    const std::string registered = Unquoted(Trimmed(imagePath.str()));
    if (registered.empty())
        return Folded(folders.windowsDir.str() + "\\System32\\drivers\\" + serviceName.str() + ".sys");
    std::string path = Anchored(registered, folders);
    if (path.empty()) return CString();
    if (SplitParts(path).back().empty()) path += serviceName.str() + ".sys";
    return Folded(path);
}

std::string PathJoinKey(const CString& path, const CSystemFolders& folders) {
    CString key = Folded(Anchored(path.str(), folders));
    return key.MakeLower().str();
}
