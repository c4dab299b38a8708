// The floor of a refresh pass: the same platform calls in a bare loop (one module query, one open per
// process, one existence check and one version read per row), then the rows into the list with redraw off
// and one repaint. Written plainly, with the API imported; it follows Kernlist's rules only as far as this
// machine's names need.

#include "bench/wine/Floor.h"

#include <psapi.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Row {
    std::string key, cells[5];
};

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

// The Terminal Services list, bound when a process does not open: the bare dialog never needs it.
bool SessionProcesses(WTS_PROCESS_INFOA** list, DWORD* count) {
    typedef BOOL(WINAPI * Enumerate)(HANDLE, DWORD, DWORD, WTS_PROCESS_INFOA**, DWORD*);
    static HMODULE wts = ::LoadLibraryA("wtsapi32.dll");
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

struct Locations {
    std::string system, root, drive;
    Locations() {
        char buffer[MAX_PATH] = {};
        ::GetSystemDirectoryA(buffer, MAX_PATH - 1);
        system = Lower(buffer);
        ::GetEnvironmentVariableA("SystemRoot", buffer, MAX_PATH);
        root = Lower(buffer);
        ::GetEnvironmentVariableA("SystemDrive", buffer, MAX_PATH);
        drive = Lower(buffer);
    }
};

Row MakeRow(const Locations& at, const std::string& name, bool process) {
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

    Row row;
    size_t slash = path.rfind('\\');
    row.cells[0] = slash == std::string::npos ? path : path.substr(slash + 1);
    row.cells[4] = slash == std::string::npos ? "???" : path.substr(0, slash);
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
    const char* names[] = {"FileDescription", "CompanyName"};
    for (int i = 0; i < 2; ++i) {
        char block[128];
        std::snprintf(block, sizeof block, "\\StringFileInfo\\%04x%04x\\%s", unsigned(translation & 0xFFFF),
                      unsigned(translation >> 16), names[i]);
        row.cells[2 + i] = ::VerQueryValueA(data.data(), block, &value, &length) ? static_cast<const char*>(value) : "";
    }
    return row;
}

void AddSorted(std::vector<Row>& rows, const Locations& at, const std::vector<std::string>& names, bool process) {
    size_t first = rows.size();
    for (const std::string& name : names)
        rows.push_back(MakeRow(at, name, process));
    std::sort(rows.begin() + static_cast<long>(first), rows.end(),
              [](const Row& a, const Row& b) { return a.key < b.key; });
}

} // namespace

int FloorRefresh(HWND list, bool processes, int image) {
    static const Locations at;
    std::vector<Row> rows;
    AddSorted(rows, at, ModuleNames(), false);
    if (processes) AddSorted(rows, at, ProcessNames(), true);
    FillList(list, rows.size(), image, [&](size_t i, int column) { return rows[i].cells[column].c_str(); });
    return static_cast<int>(rows.size());
}

void FillList(HWND list, size_t count, int image, const std::function<const char*(size_t, int)>& cell) {
    ::SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    ::SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    ::SendMessageA(list, LVM_SETITEMCOUNT, count, 0);
    for (size_t i = 0; i < count; ++i) {
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = 0x7fffffff;
        item.pszText = const_cast<char*>(cell(i, 0));
        item.iImage = image;
        int at = static_cast<int>(::SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        for (int column = 1; column < 5; ++column) {
            LVITEMA sub = {};
            sub.iSubItem = column;
            sub.pszText = const_cast<char*>(cell(i, column));
            ::SendMessageA(list, LVM_SETITEMTEXTA, at, reinterpret_cast<LPARAM>(&sub));
        }
    }
    ::SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(list, nullptr, TRUE);
}

void SetUpList(HWND list) {
    ::SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
    const char* titles[] = {"Driver", "Version", "Description", "Company", "Path"};
    const int widths[] = {100, 100, 200, 150, 250};
    for (int i = 0; i < 5; ++i) {
        LVCOLUMNA column = {};
        column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH;
        column.cx = widths[i];
        column.pszText = const_cast<char*>(titles[i]);
        ::SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLORDDB | ILC_MASK, 3, 5);
    ImageList_ReplaceIcon(images, -1, ::LoadIcon(nullptr, IDI_APPLICATION));
    ::SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
}
