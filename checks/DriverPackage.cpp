// The package of a driver in the driver store: its folder and INF file, and what setupapi says of them.

#include "checks/DriverPackage.h"

#include "platform/Host.h"
#include "platform/SetupApi.h"

#include <string>
#include <vector>

namespace {

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(const std::string& text, const std::string& start) {
    if (text.size() < start.size()) return false;
    for (size_t i = 0; i < start.size(); ++i)
        if (FoldAscii(text[i]) != FoldAscii(start[i])) return false;
    return true;
}

bool EndsWithNoCase(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && StartsWithNoCase(text.substr(text.size() - end.size()), end);
}

// The INF file of a package folder: the one its name starts with ("x.inf_amd64_..." holds x.inf), else the
// only INF file there; empty when there is none to tell.
CString PackageInf(const std::string& folder, const CStringArray& files) {
    std::vector<std::string> infs;
    for (const CString& name : files)
        if (EndsWithNoCase(name.str(), ".inf")) infs.push_back(name.str());
    for (const std::string& inf : infs)
        if (StartsWithNoCase(folder, inf + "_")) return inf;
    return infs.size() == 1 ? CString(infs[0]) : CString();
}

// setupapi's own errors (0xE0000000 and up) read best in hexadecimal, the system's in decimal.
CString CallFailure(LPCSTR call, DWORD error) {
    CString text;
    text.Format(error >= 0x80000000 ? "%s failed (error 0x%08lX)" : "%s failed (error %lu)", call,
                static_cast<unsigned long>(error));
    return text;
}

void AddNote(CDriverPackage& package, const CString& note) {
    if (!package.note.IsEmpty()) package.note += "; ";
    package.note += note;
}

void FindPublishedName(CSetupApi& setup, const std::wstring& inf, CDriverPackage& package) {
    Host& host = TheHost();
    std::vector<WCHAR> name(MAX_PATH);
    DWORD needed = 0;
    BOOL ok = setup.GetInfPublishedName(inf.c_str(), name.data(), static_cast<DWORD>(name.size()), &needed);
    if (!ok && host.GetLastError() == ERROR_INSUFFICIENT_BUFFER && needed > name.size()) {
        name.resize(needed);
        ok = setup.GetInfPublishedName(inf.c_str(), name.data(), static_cast<DWORD>(name.size()), &needed);
    }
    if (!ok) return AddNote(package, CallFailure("SetupGetInfPublishedNameW", host.GetLastError()));
    std::wstring path(name.data());
    package.publishedName = host.WideToAnsi(path.substr(path.find_last_of(L'\\') + 1));
}

void FindProvider(CSetupApi& setup, const std::wstring& inf, CDriverPackage& package) {
    Host& host = TheHost();
    HINF handle = setup.OpenInfFile(inf.c_str(), INF_STYLE_WIN4);
    if (handle == INVALID_HANDLE_VALUE) return AddNote(package, CallFailure("SetupOpenInfFileW", host.GetLastError()));
    std::vector<WCHAR> text(256);
    DWORD needed = 0;
    BOOL ok = setup.GetLineText(handle, L"Version", L"Provider", text.data(), static_cast<DWORD>(text.size()), &needed);
    if (!ok && host.GetLastError() == ERROR_INSUFFICIENT_BUFFER && needed > text.size()) {
        text.resize(needed);
        ok = setup.GetLineText(handle, L"Version", L"Provider", text.data(), static_cast<DWORD>(text.size()), &needed);
    }
    DWORD error = ok ? ERROR_SUCCESS : host.GetLastError();
    setup.CloseInfFile(handle);
    if (!ok) return AddNote(package, CallFailure("SetupGetLineTextW", error));
    package.provider = host.WideToAnsi(text.data());
}

} // namespace

// A 32-bit build under WOW64 reads the store as the 64-bit one does: the file system does not redirect
// System32\DriverStore (from Windows 7 on; memory integrity needs Windows 10).
bool FindDriverPackage(CSetupApi& setup, const CString& path, CDriverPackage& package) {
    Host& host = TheHost();
    const std::string store = host.GetSystemDirectoryA().str() + "\\DriverStore\\FileRepository\\";
    const std::string file = path.str();
    if (!StartsWithNoCase(file, store)) return false;
    const size_t end = file.find('\\', store.size());
    if (end == std::string::npos || end == store.size()) return false; // no package folder between
    package = CDriverPackage();
    package.folder = file.substr(store.size(), end - store.size());
    const CString folderPath = file.substr(0, end);
    const CString inf = PackageInf(package.folder.str(), host.ListFolderA(folderPath));
    if (inf.IsEmpty()) {
        package.note = "no INF file in the package's folder";
        return true;
    }
    package.inf = folderPath + "\\" + inf;
    const std::wstring wideInf = host.AnsiToWide(package.inf);
    FindPublishedName(setup, wideInf, package);
    FindProvider(setup, wideInf, package);
    return true;
}

CString DriverPackageText(const CDriverPackage& package) {
    CString text = package.publishedName.IsEmpty() ? package.folder : package.publishedName;
    if (!package.provider.IsEmpty()) text += ", provider " + package.provider;
    if (!package.note.IsEmpty()) text += " (" + package.note + ")";
    return text;
}
