#pragma once
// Thin wrappers for driving another process's windows: the child process, memory inside it, its list view
// and header, its top-level windows, and bounded polling. Messages whose parameters point to memory are not
// carried between processes, so their records and text buffers live in the target's address space.

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

namespace e2e {

// Every wait is bounded; a slow machine only makes the poll take longer, never a test fail.
constexpr DWORD kPatienceMs = 60000;

// Polls the condition every 50 ms until it holds or the time is up; the result is the condition's last value.
inline bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = kPatienceMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        if (condition()) return true;
        if (GetTickCount64() >= end) return false;
        Sleep(50);
    }
}

// A program that this driver started. It is ended on destruction if it is still running.
class CChildProcess {
public:
    CChildProcess() = default;
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;
    ~CChildProcess() {
        if (!m_info.hProcess) return;
        if (IsRunning()) TerminateProcess(m_info.hProcess, 1);
        WaitForSingleObject(m_info.hProcess, kPatienceMs);
        CloseHandle(m_info.hThread);
        CloseHandle(m_info.hProcess);
    }
    bool Start(const std::string& commandLine) {
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        std::vector<char> line(commandLine.begin(), commandLine.end());
        line.push_back('\0');
        return CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &m_info);
    }
    bool IsRunning() const { return WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT; }
    bool WaitForExit(DWORD timeoutMs = kPatienceMs) const {
        return WaitForSingleObject(m_info.hProcess, timeoutMs) == WAIT_OBJECT_0;
    }
    HANDLE Handle() const { return m_info.hProcess; }
    DWORD Id() const { return m_info.dwProcessId; }
    DWORD ThreadId() const { return m_info.dwThreadId; }

private:
    PROCESS_INFORMATION m_info = {};
};

// A block of memory inside another process, freed on destruction.
class CRemoteBuffer {
public:
    CRemoteBuffer(HANDLE process, SIZE_T size)
        : m_process(process), m_size(size),
          m_address(VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {}
    CRemoteBuffer(const CRemoteBuffer&) = delete;
    CRemoteBuffer& operator=(const CRemoteBuffer&) = delete;
    ~CRemoteBuffer() {
        if (m_address) VirtualFreeEx(m_process, m_address, 0, MEM_RELEASE);
    }
    explicit operator bool() const { return m_address != nullptr; }
    char* Address(SIZE_T offset = 0) const { return static_cast<char*>(m_address) + offset; }
    SIZE_T Size() const { return m_size; }
    bool Write(SIZE_T offset, const void* data, SIZE_T size) const {
        return WriteProcessMemory(m_process, Address(offset), data, size, nullptr);
    }
    bool Read(SIZE_T offset, void* data, SIZE_T size) const {
        return ReadProcessMemory(m_process, Address(offset), data, size, nullptr);
    }

private:
    HANDLE m_process;
    SIZE_T m_size;
    void* m_address;
};

// Sends a message and gives up after the patience time, so a hung target cannot hang the driver.
inline LRESULT Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, kPatienceMs, &result);
    return static_cast<LRESULT>(result);
}

// The text of a record-and-buffer query (LVM_GETITEMTEXTA, HDM_GETITEMA): the record is written into the
// target's memory with its text pointer aimed just behind it, and the buffer grows until the text fits.
template <class Record, class Prepare>
std::string RemoteText(HANDLE process, HWND window, UINT message, WPARAM wParam, Prepare prepare) {
    for (SIZE_T capacity = 1024;; capacity *= 4) {
        CRemoteBuffer remote(process, sizeof(Record) + capacity);
        if (!remote) return "<no remote memory>";
        Record record = {};
        prepare(record, remote.Address(sizeof(Record)), static_cast<int>(capacity));
        const char zero = '\0';
        remote.Write(sizeof(Record), &zero, 1);
        if (!remote.Write(0, &record, sizeof record)) return "<remote write failed>";
        Send(window, message, wParam, reinterpret_cast<LPARAM>(remote.Address()));
        std::string text(capacity, '\0');
        remote.Read(sizeof(Record), &text[0], capacity);
        text.resize(strnlen(text.data(), capacity));
        if (text.size() + 1 < capacity || capacity >= (1u << 24)) return text;
    }
}

// A list view of another process, read cell by cell.
class CRemoteListView {
public:
    CRemoteListView(HANDLE process, HWND list) : m_process(process), m_hWnd(list) {}
    int GetItemCount() const { return static_cast<int>(Send(m_hWnd, LVM_GETITEMCOUNT)); }
    HWND GetHeader() const { return reinterpret_cast<HWND>(Send(m_hWnd, LVM_GETHEADER)); }
    std::string GetItemText(int item, int subItem) const {
        return RemoteText<LVITEMA>(m_process, m_hWnd, LVM_GETITEMTEXTA, item, [&](LVITEMA& r, char* text, int max) {
            r.mask = LVIF_TEXT;
            r.iItem = item;
            r.iSubItem = subItem;
            r.pszText = text;
            r.cchTextMax = max;
        });
    }
    // The row's image index in the list's small image list; -1 when it cannot be read.
    int GetItemImage(int item) const {
        LVITEMA record = {};
        record.mask = LVIF_IMAGE;
        record.iItem = item;
        return RemoteRecord(m_hWnd, LVM_GETITEMA, 0, record) ? record.iImage : -1;
    }
    int GetColumnCount() const { return static_cast<int>(Send(GetHeader(), HDM_GETITEMCOUNT)); }
    std::string GetColumnTitle(int column) const {
        return RemoteText<HDITEMA>(m_process, GetHeader(), HDM_GETITEMA, column, [](HDITEMA& r, char* text, int max) {
            r.mask = HDI_TEXT;
            r.pszText = text;
            r.cchTextMax = max;
        });
    }
    int GetColumnWidth(int column) const { return static_cast<int>(Send(m_hWnd, LVM_GETCOLUMNWIDTH, column)); }
    // The columns from left to right on the screen, each by its index; empty when it cannot be read.
    std::vector<int> GetColumnOrder() const {
        const int count = GetColumnCount();
        if (count <= 0) return {};
        std::vector<int> order(static_cast<size_t>(count));
        CRemoteBuffer remote(m_process, order.size() * sizeof(int));
        if (!remote || !Send(m_hWnd, LVM_GETCOLUMNORDERARRAY, count, reinterpret_cast<LPARAM>(remote.Address())) ||
            !remote.Read(0, order.data(), order.size() * sizeof(int)))
            return {};
        return order;
    }
    // The column titles from left to right on the screen.
    std::vector<std::string> GetTitlesFromLeft() const {
        std::vector<std::string> titles;
        for (int column : GetColumnOrder())
            titles.push_back(GetColumnTitle(column));
        return titles;
    }
    // HDF_SORTUP, HDF_SORTDOWN or 0: the arrow on a column's header.
    int GetSortArrow(int column) const {
        HDITEMA item = {};
        item.mask = HDI_FORMAT;
        if (!RemoteRecord(GetHeader(), HDM_GETITEMA, column, item)) return -1;
        return item.fmt & (HDF_SORTUP | HDF_SORTDOWN);
    }
    // A column's header and a row's label, in screen coordinates.
    RECT GetHeaderItemScreenRect(int column) const {
        RECT r = {};
        RemoteRecord(GetHeader(), HDM_GETITEMRECT, column, r);
        MapWindowPoints(GetHeader(), nullptr, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    RECT GetItemScreenRect(int item) const {
        RECT r = {LVIR_LABEL, 0, 0, 0};
        RemoteRecord(m_hWnd, LVM_GETITEMRECT, item, r);
        MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    // Every row, five cells each, in index order.
    std::vector<std::vector<std::string>> GetRows(int columns = 5) const {
        std::vector<std::vector<std::string>> rows(GetItemCount());
        for (size_t row = 0; row < rows.size(); ++row)
            for (int column = 0; column < columns; ++column)
                rows[row].push_back(GetItemText(static_cast<int>(row), column));
        return rows;
    }

private:
    // A message whose record the target reads and fills in its own memory.
    template <class Record> bool RemoteRecord(HWND window, UINT message, WPARAM wParam, Record& record) const {
        CRemoteBuffer remote(m_process, sizeof record);
        if (!remote || !remote.Write(0, &record, sizeof record)) return false;
        const bool answered = Send(window, message, wParam, reinterpret_cast<LPARAM>(remote.Address())) != 0;
        return remote.Read(0, &record, sizeof record) && answered;
    }

    HANDLE m_process;
    HWND m_hWnd;
};

inline std::string WindowText(HWND window) {
    char text[1024] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

inline std::string ClassName(HWND window) {
    char name[256] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

struct DialogSearch {
    DWORD pid;
    std::vector<HWND> found;
};

inline BOOL CALLBACK CollectDialog(HWND window, LPARAM param) {
    auto& search = *reinterpret_cast<DialogSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search.pid && IsWindowVisible(window) && ClassName(window) == "#32770") search.found.push_back(window);
    return TRUE;
}

// The visible top-level dialog boxes (#32770) of a process, in Z order.
inline std::vector<HWND> DialogsOf(DWORD pid) {
    DialogSearch search{pid, {}};
    EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A visible dialog of the process other than those given; null when there is none.
inline HWND OtherDialogOf(DWORD pid, std::vector<HWND> known) {
    for (HWND dialog : DialogsOf(pid)) {
        bool isKnown = false;
        for (HWND k : known)
            isKnown = isKnown || k == dialog;
        if (!isKnown) return dialog;
    }
    return nullptr;
}

// A dialog of the process other than those given, once one shows; null when none does in the patience time.
inline HWND WaitForOtherDialog(DWORD pid, const std::vector<HWND>& known) {
    HWND found = nullptr;
    WaitUntil([&] { return (found = OtherDialogOf(pid, known)) != nullptr; });
    return found;
}

// The window that has the keyboard focus in the given thread of another process.
inline HWND FocusOf(DWORD threadId) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(threadId, &info) ? info.hwndFocus : nullptr;
}

// A key pressed in another process: the dialog manager of its modal loop sees the key messages that reach
// its focus window through the queue.
inline void PressKey(HWND focus, UINT key) {
    PostMessageA(focus, WM_KEYDOWN, key, 1);
    PostMessageA(focus, WM_KEYUP, key, 0xC0000001);
}

// What a click on a push button sends to its dialog, posted, so that a handler that runs a modal loop of
// its own does not block the driver.
inline void PostClick(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The rectangle of a window in the client coordinates of another (usually its parent).
inline RECT RectIn(HWND window, HWND reference) {
    RECT rect;
    GetWindowRect(window, &rect);
    MapWindowPoints(HWND_DESKTOP, reference, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Wine maps the Linux file system to drive Z:.
inline std::string WindowsPathOf(const std::string& path) {
    std::string result = path;
    for (char& c : result)
        if (c == '/') c = '\\';
    return path.size() && path[0] == '/' ? "Z:" + result : result;
}

inline bool ReadWholeFile(const std::string& path, std::string& content) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    content.clear();
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got)
        content.append(chunk, got);
    CloseHandle(file);
    return true;
}

} // namespace e2e
