// The rows of the floors: the platform calls of a pass in a bare loop (one module query, one open per process,
// one existence check and one version read per row), sorted by file name. Written plainly, with the API
// imported; it follows Kernlist's rules only as far as this machine's names need (single-byte code pages, no
// WOW64), but as far as that, to the same cells, so that a floor's output can be compared with Kernlist's. No
// window system: the console floor uses it too.

#include "bench/wine/FloorRows.h"

#include <psapi.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> ModuleNames() {
    typedef LONG(WINAPI * Query)(ULONG, void*, ULONG, ULONG*);
    static Query query = reinterpret_cast<Query>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    ULONG needed = 0;
    query(11, nullptr, 0, &needed);
    std::vector<char> buffer(needed);
    std::vector<std::string> names;
    if (query(11, buffer.data(), needed, &needed) != 0) return names;
    const size_t first = sizeof(void*) == 8 ? 8 : 4, size = sizeof(void*) == 8 ? 296 : 284,
                 name = sizeof(void*) == 8 ? 40 : 28;
    ULONG count = *reinterpret_cast<ULONG*>(buffer.data());
    for (ULONG i = 0; i < count; ++i)
        names.push_back(buffer.data() + first + i * size + name);
    return names;
}

// The Terminal Services list, bound when a process does not open (the bare dialog never needs it), from the
// system directory as Kernlist binds it.
bool SessionProcesses(WTS_PROCESS_INFOA** list, DWORD* count) {
    typedef BOOL(WINAPI * Enumerate)(HANDLE, DWORD, DWORD, WTS_PROCESS_INFOA**, DWORD*);
    static HMODULE wts = ::LoadLibraryExA("wtsapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    FARPROC proc = wts ? ::GetProcAddress(wts, "WTSEnumerateProcessesA") : nullptr;
    return proc && reinterpret_cast<Enumerate>(reinterpret_cast<void (*)()>(proc))(WTS_CURRENT_SERVER_HANDLE, 0, 1,
                                                                                   list, count);
}

void FreeSessionProcesses(WTS_PROCESS_INFOA* list) {
    typedef void(WINAPI * Free)(void*);
    FARPROC proc = ::GetProcAddress(::GetModuleHandleA("wtsapi32.dll"), "WTSFreeMemory");
    if (proc) reinterpret_cast<Free>(reinterpret_cast<void (*)()>(proc))(list);
}

std::vector<std::string> ProcessNames() {
    DWORD ids[4096], written = 0;
    std::vector<std::string> names;
    if (!::EnumProcesses(ids, sizeof ids, &written)) return names;
    bool haveSessionList = false;
    WTS_PROCESS_INFOA* list = nullptr;
    DWORD listCount = 0;
    for (DWORD i = 0; i < written / 4; ++i) {
        char name[MAX_PATH] = {};
        std::snprintf(name, sizeof name,
                      ids[i] == 0   ? "Idle"
                      : ids[i] == 4 ? "System"
                                    : "PID = %lu",
                      static_cast<unsigned long>(ids[i]));
        if (HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ids[i])) {
            HMODULE module;
            DWORD needed;
            if (::EnumProcessModules(process, &module, sizeof module, &needed))
                ::GetModuleFileNameExA(process, module, name, MAX_PATH);
            ::CloseHandle(process);
        } else {
            if (!haveSessionList) haveSessionList = SessionProcesses(&list, &listCount);
            for (DWORD j = 0; haveSessionList && list && j < listCount; ++j)
                if (list[j].ProcessId == ids[i] && list[j].pProcessName)
                    std::snprintf(name, sizeof name, "%s", Lower(list[j].pProcessName).c_str());
        }
        names.push_back(name);
    }
    if (haveSessionList && list) FreeSessionProcesses(list);
    return names;
}

// Folders keep the first letter of their drive in upper case, as Kernlist shows them.
std::string Capitalized(std::string s) {
    if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

struct Locations {
    std::string system, root, drive;
    Locations() {
        char buffer[MAX_PATH] = {};
        ::GetSystemDirectoryA(buffer, MAX_PATH - 1);
        system = Capitalized(Lower(buffer));
        ::GetEnvironmentVariableA("SystemRoot", buffer, MAX_PATH);
        root = Capitalized(Lower(buffer));
        ::GetEnvironmentVariableA("SystemDrive", buffer, MAX_PATH);
        drive = Capitalized(Lower(buffer));
    }
};

// A string of the version resource: under the translation's code page, else under Unicode (1200), where
// many files keep their strings whatever their translation table says.
std::string VersionString(const std::vector<char>& data, DWORD translation, const char* name) {
    for (unsigned codePage : {unsigned(translation >> 16), 1200u}) {
        char block[128];
        std::snprintf(block, sizeof block, "\\StringFileInfo\\%04x%04x\\%s", unsigned(translation & 0xFFFF), codePage,
                      name);
        void* value;
        UINT length;
        if (::VerQueryValueA(data.data(), block, &value, &length)) return static_cast<const char*>(value);
    }
    return "";
}

FloorRow MakeRow(const Locations& at, const std::string& name, bool process) {
    std::string path = Lower(name);
    if (path.find('\\') == std::string::npos)
        path = at.system + (process ? "\\" : "\\drivers\\") + path;
    else if (path.rfind("\\systemroot\\", 0) == 0)
        path = at.root + path.substr(11);
    else if (path.rfind("\\??\\", 0) == 0)
        path = path.substr(4);
    else if (path[0] == '\\')
        path = at.drive + path;
    if (::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) path = name;

    FloorRow row;
    size_t slash = path.rfind('\\');
    row.cells[0] = slash == std::string::npos ? path : path.substr(slash + 1);
    row.cells[4] = slash == std::string::npos ? "???" : Capitalized(path.substr(0, slash));
    row.key = Lower(row.cells[0]);
    row.cells[1] = row.cells[2] = row.cells[3] = "???";

    DWORD handle = 0, size = ::GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (size == 0) return row;
    std::vector<char> data(size);
    void* value;
    UINT length;
    if (!::GetFileVersionInfoA(path.c_str(), 0, size, data.data()) ||
        !::VerQueryValueA(data.data(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO))
        return row;
    const VS_FIXEDFILEINFO* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    char text[64];
    std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFF,
                  fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF);
    row.cells[1] = text;
    DWORD translation = 0x04E40409;
    if (::VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &value, &length) && length >= 4)
        std::memcpy(&translation, value, 4);
    row.cells[2] = VersionString(data, translation, "FileDescription");
    row.cells[3] = VersionString(data, translation, "CompanyName");
    return row;
}

void AddSorted(std::vector<FloorRow>& rows, const Locations& at, const std::vector<std::string>& names, bool process) {
    size_t first = rows.size();
    for (const std::string& name : names)
        rows.push_back(MakeRow(at, name, process));
    std::sort(rows.begin() + static_cast<long>(first), rows.end(),
              [](const FloorRow& a, const FloorRow& b) { return a.key < b.key; });
}

} // namespace

std::vector<FloorRow> FloorRows(bool processes) {
    static const Locations at;
    std::vector<FloorRow> rows;
    AddSorted(rows, at, ModuleNames(), false);
    if (processes) AddSorted(rows, at, ProcessNames(), true);
    return rows;
}
