/*
 * Answers the Host interface by calling the system and turning what it writes into strings and
 * vectors that own their memory. A failed query gives an empty string, a zero or its input
 * unchanged, depending on the method; handle and file calls pass the system's result on, so
 * GetLastError tells the reason. Entry points that may be absent from kernel32 are looked up by
 * name through Kernel32Proc and kept in function statics. The object itself has no data members.
 * The operations on windows are stubs for a derived class to override.
 */
#pragma once
// The real Windows host, kernel side: every operation that a console program needs, on kernel32 and the C
// run-time alone. The window side (message boxes, the save dialog, the list control, the cursor) lives in
// HostWin32.h, which only the dialog's program links; here those operations fail, so that kernlist-cli.exe
// imports no window system.

#include "platform/Host.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

class HostWin32Console : public Host {
public:
    DWORD GetPlatformId() override {
        // The result is not tested: a failed call leaves the record zero, so the platform is then
        // 0.
        OSVERSIONINFOA info;
        GetVersionInfo(info);
        return info.dwPlatformId;
    }

    CString GetSystemDirectoryA() override {
        // Zeroed first, so a failed call gives an empty string, which LoadSystemLibrary tests for.
        char buffer[MAX_PATH] = {};
        ::GetSystemDirectoryA(buffer, MAX_PATH - 1);
        return buffer;
    }

    CString GetEnvironmentVariableA(LPCSTR name) override {
        // Without a buffer the call returns the room needed, closing zero included: "abc" gives 4,
        // and the second call then returns 3. An unset variable gives 0 and looks the same to the
        // caller as an empty one.
        DWORD size = ::GetEnvironmentVariableA(name, nullptr, 0);
        if (size == 0) return CString();
        std::vector<char> buffer(size + 1);
        DWORD length = ::GetEnvironmentVariableA(name, buffer.data(), size + 1);
        // A length above size means that the value grew between the two calls and did not fit; the
        // buffer is then not usable.
        return length <= size ? CString(buffer.data(), length) : CString();
    }

    DWORD GetFileAttributesA(LPCSTR path) override { return ::GetFileAttributesA(path); }

    CString GetComputerNameA() override {
        char buffer[MAX_PATH];
        buffer[0] = '\0';
        // Room on the way in, length on the way out. The length is not needed, because the text
        // ends in a zero.
        DWORD size = MAX_PATH - 1;
        ::GetComputerNameA(buffer, &size);
        return buffer;
    }

    std::wstring GetComputerNameDnsFullyQualified() override {
        // This first call is meant to fail: it only stores the room needed, closing zero included.
        // A name of 8 characters gives size 9, a buffer of 10, and a length of 8 after the second
        // call.
        DWORD size = 0;
        ::GetComputerNameExW(ComputerNameDnsFullyQualified, nullptr, &size);
        if (size == 0) return std::wstring();
        std::vector<wchar_t> buffer(size + 1);
        DWORD length = size + 1;
        if (!::GetComputerNameExW(ComputerNameDnsFullyQualified, buffer.data(), &length)) return std::wstring();
        return std::wstring(buffer.data(), std::min<DWORD>(length, size));
    }

    CString GetModuleFileNameA() override {
        // The call is told of one byte less than there is, so the last byte stays zero and a path
        // cut at the limit still ends properly.
        char buffer[MAX_PATH] = {};
        ::GetModuleFileNameA(nullptr, buffer, MAX_PATH - 1);
        return buffer;
    }

    CString GetFullPathNameA(LPCSTR path) override {
        // The size includes the closing zero, the later length does not: "a.txt" in C:\data gives
        // 14, then 13. Nothing here checks that the file exists.
        DWORD size = ::GetFullPathNameA(path, 0, nullptr, nullptr);
        if (size == 0) return path;
        std::vector<char> buffer(size);
        DWORD length = ::GetFullPathNameA(path, size, buffer.data(), nullptr);
        // A length of size or more means that the result no longer fits, as when the current
        // folder changed between the calls; the path then goes back as it came.
        return length > 0 && length < size ? CString(buffer.data(), length) : CString(path);
    }

    unsigned PointerSize() override { return sizeof(void*); }

    CString GetVersionText() override {
        OSVERSIONINFOA info;
        if (!GetVersionInfo(info)) return CString();
        CString text;
        text.Format("%lu.%lu.%lu", info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber);
        // The space is added only together with a service pack text, so the version never ends in
        // a blank.
        if (info.szCSDVersion[0]) text += CString(" ") + info.szCSDVersion;
        return text;
    }

    WORD GetNativeArchitecture() override {
        // The native call reports the machine's own processor even to a 32-bit program on 64-bit
        // Windows, where GetSystemInfo would describe the emulated one.
        SYSTEM_INFO info;
        std::memset(&info, 0, sizeof info);
        ::GetNativeSystemInfo(&info);
        return info.wProcessorArchitecture;
    }

    // Gives null instead of throwing when memory runs out, so the caller must test the result. The
    // block must go back through Free, which accepts null.
    void* Alloc(size_t size) override { return ::operator new(size, std::nothrow); }
    void Free(void* p) override { ::operator delete(p); }

    HMODULE LoadSystemLibrary(LPCSTR name) override {
        // LOAD_LIBRARY_SEARCH_SYSTEM32 exists from Windows 8 on, and on Windows 7 and Vista with KB2533623;
        // elsewhere LoadLibraryExA rejects the flag and the full path under the system directory does it.
        HMODULE module = ::LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        // Only a rejected flag leads to the second attempt. Any other failure, such as a missing
        // library, is final and leaves its error for the caller.
        if (module || ::GetLastError() != ERROR_INVALID_PARAMETER) return module;
        CString path = GetSystemDirectoryA();
        // Without the directory the path would begin with a backslash and name a file in the root
        // of the current drive.
        if (path.IsEmpty()) return nullptr;
        return ::LoadLibraryA(path + "\\" + name);
    }

    FARPROC GetProcAddress(HMODULE module, LPCSTR name) override { return ::GetProcAddress(module, name); }
    BOOL FreeLibrary(HMODULE module) override { return ::FreeLibrary(module); }
    void SetLastError(DWORD error) override { ::SetLastError(error); }
    DWORD GetLastError() override { return ::GetLastError(); }

    // Failure gives null here, whereas CreateFileA and OpenFileForReadA give INVALID_HANDLE_VALUE;
    // a caller must test for the right one.
    HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD pid) override { return ::OpenProcess(access, inherit, pid); }
    BOOL CloseHandle(HANDLE handle) override { return ::CloseHandle(handle); }

    BOOL IsWow64Process() override {
        typedef BOOL(WINAPI * PFN_IsWow64Process)(HANDLE process, BOOL * wow64);
        // Looked up at the first call and kept, also when it is null.
        static const auto isWow64 = ProcCast<PFN_IsWow64Process>(Kernel32Proc("IsWow64Process"));
        BOOL wow64 = FALSE;
        return isWow64 && isWow64(::GetCurrentProcess(), &wow64) && wow64;
    }

    CString QueryFullProcessImageNameA(HANDLE process) override {
        typedef BOOL(WINAPI * PFN_QueryFullProcessImageNameA)(HANDLE process, DWORD flags, LPSTR name, DWORD * size);
        static const auto query = ProcCast<PFN_QueryFullProcessImageNameA>(Kernel32Proc("QueryFullProcessImageNameA"));
        // No system call has failed at this point, so the error is set by hand for a caller that
        // asks GetLastError.
        if (!query) {
            ::SetLastError(ERROR_INVALID_FUNCTION);
            return CString();
        }
        std::vector<char> buffer(32768); // the longest path the system knows
        // Room in characters on the way in, length without the closing zero on the way out.
        DWORD size = static_cast<DWORD>(buffer.size());
        if (!query(process, 0, buffer.data(), &size)) return CString();
        return CString(buffer.data(), size);
    }

    HANDLE CreateFileA(LPCSTR path) override {
        // An existing file is emptied at once, and share mode 0 keeps everyone else from opening
        // it until the handle is closed.
        return ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    }

    BOOL WriteFile(HANDLE file, const void* data, DWORD size) override {
        DWORD written = 0;
        if (!::WriteFile(file, data, size, &written, nullptr)) return FALSE;
        // A write can succeed and still store less than asked, say 1000 of 4096 bytes. The system
        // sets no error for that, so it is turned into a failure with one.
        if (written == size) return TRUE;
        ::SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }

    HANDLE OpenFileForReadA(LPCSTR path) override {
        // Others may read the file meanwhile but not write it; the open fails if someone already
        // has it open for writing.
        return ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    }

    BOOL ReadFile(HANDLE file, void* data, DWORD size, DWORD* read) override {
        // At the end of the file this succeeds with a count of 0, so a reading loop must test the
        // count as well as the result.
        return ::ReadFile(file, data, size, read, nullptr);
    }

    BOOL GetFileSizeEx(HANDLE file, uint64_t& size) override {
        LARGE_INTEGER value;
        if (!::GetFileSizeEx(file, &value)) return FALSE;
        size = static_cast<uint64_t>(value.QuadPart);
        return TRUE;
    }

    BOOL GetTempFileNameA(LPCSTR folder, LPCSTR prefix, CString& path) override {
        char buffer[MAX_PATH] = {};
        // With the number 0 the system picks a free name and also creates the file, empty, to
        // reserve it. The caller has to replace or delete it.
        if (!::GetTempFileNameA(folder, prefix, 0, buffer)) return FALSE;
        path = buffer;
        return TRUE;
    }

    BOOL MoveFileExA(LPCSTR from, LPCSTR to) override {
        // Replaces an existing target and returns only once the move is on the disk. Copying is
        // not allowed, so a file cannot move to another volume.
        return ::MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    }

    BOOL DeleteFileA(LPCSTR path) override { return ::DeleteFileA(path); }
    HANDLE GetStdHandle(DWORD which) override { return ::GetStdHandle(which); }

    CStringArray ListFolderA(LPCSTR folder) override {
        CStringArray names;
        WIN32_FIND_DATAA found;
        const CString pattern = CString(folder) + "\\*";
        HANDLE search = ::FindFirstFileA(pattern, &found);
        // A folder that cannot be read gives the same empty list as one without files.
        if (search == INVALID_HANDLE_VALUE) return names;
        do {
            // Skipping directories also drops the "." and ".." entries. The names come without the
            // folder and in the file system's order, not sorted.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
        } while (::FindNextFileA(search, &found));
        ::FindClose(search);
        return names;
    }

    int64_t GetCurrentTime() override { return _time64(nullptr); }

    int GetUtcOffsetMinutes(int64_t time) override {
        __time64_t t = time;
        struct tm* local = _localtime64(&t);
        if (!local) return 0;
        // Reads the local clock time as if it were UTC, so the difference from t is the offset at
        // that moment, daylight saving included. Two hours ahead gives 7200 / 60 = 120; places
        // behind UTC give a negative number.
        __time64_t localAsUtc = _mkgmtime64(local);
        return localAsUtc == -1 ? 0 : static_cast<int>((localAsUtc - t) / 60);
    }

    CString FormatTime(int64_t time, LPCSTR format) override {
        __time64_t t = time;
        // The result lies in a buffer of the run-time that the next conversion on this thread
        // overwrites, so it is used at once.
        struct tm* local = _localtime64(&t);
        if (!local) return CString();
        char buffer[128];
        // strftime returns 0 when the text and its closing zero exceed the 128 bytes, and the
        // buffer is then undefined.
        return std::strftime(buffer, sizeof buffer, format, local) ? CString(buffer) : CString();
    }

    // Until this runs, the run-time is in the "C" locale, where tolower and toupper change only
    // the ASCII letters. ToLower, ToUpper and FormatTime follow the locale set here, for the whole
    // process.
    void UseUserLocale() override { std::setlocale(LC_ALL, ""); }
    BOOL IsLeadByte(BYTE c) override { return ::IsDBCSLeadByte(c); }
    // The argument must be 0 to 255 or EOF: a char of 0x80 or above has to become an unsigned char
    // first. ToUpper needs the same.
    int ToLower(int c) override { return std::tolower(c); }
    int ToUpper(int c) override { return std::toupper(c); }
    unsigned DoubleByteToLower(unsigned c) override { return MapDoubleByte(c, LCMAP_LOWERCASE); }
    unsigned DoubleByteToUpper(unsigned c) override { return MapDoubleByte(c, LCMAP_UPPERCASE); }

    std::string AnsiToUtf8(LPCSTR text) override {
        // There is no direct conversion, so the text goes through UTF-16. Empty text stops here,
        // because WideCharToMultiByte rejects a length of 0.
        std::wstring wide = AnsiToWide(text);
        if (wide.empty()) return std::string();
        int length =
            ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<size_t>(length > 0 ? length : 0), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr,
                              nullptr);
        return utf8;
    }

    std::wstring AnsiToWide(LPCSTR text) override {
        // With -1 the call reads up to the closing zero and counts it: "abc" gives 4, empty text 1
        // and a failure 0.
        int length = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
        if (length <= 1) return std::wstring();
        std::wstring wide(static_cast<size_t>(length), L'\0');
        ::MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
        // Drops the closing zero, which would otherwise count as a character of the string.
        wide.resize(static_cast<size_t>(length - 1));
        return wide;
    }

    CString WideToAnsi(const std::wstring& text) override {
        // Characters that the ANSI code page lacks become a similar or a default character, so
        // converting there and back can change the text.
        int length = ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                           nullptr);
        std::string ansi(static_cast<size_t>(length > 0 ? length : 0), '\0');
        ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), ansi.data(), length, nullptr,
                              nullptr);
        return ansi;
    }

    std::wstring UpperCaseInvariant(const std::wstring& text) override {
        std::wstring upper(text);
        // The mapping is one to one, so the result fits in a string of the same length. It ignores
        // the user's locale, so the outcome is the same on every machine. Empty text is left out
        // because the call rejects a length of 0.
        if (!text.empty() && !::LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, text.data(),
                                             static_cast<int>(text.size()), &upper[0], static_cast<int>(upper.size())))
            return text;
        return upper;
    }

    // No windows in a console program: these are never reached there, and fail if they were.
    int MessageBoxA(HWND, LPCSTR, LPCSTR, UINT) override { return 0; }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    // Path and filter index stay untouched, as they do in HostWin32 when the dialog is cancelled.
    int GetSaveFileNameA(HWND, LPCSTR, LPCSTR, DWORD, LPCSTR, CString&, int&) override { return IDCANCEL; }
    BOOL ListDeleteAllItems(HWND) override { return FALSE; }
    void ListSetRedraw(HWND, BOOL) override {}
    HWND ListGetHeader(HWND) override { return nullptr; }
    BOOL HeaderSetItemText(HWND, int, LPCSTR) override { return FALSE; }
    // -1 rather than 0, because 0 is the index of a real column or row.
    int ListInsertColumn(HWND, int, LPCSTR, int) override { return -1; }
    int ListInsertItem(HWND, int, LPCSTR, int) override { return -1; }
    BOOL ListSetItemText(HWND, int, int, LPCSTR) override { return FALSE; }
    int ListGetNextItem(HWND, int, UINT) override { return -1; }
    // Emptied, since callers may reuse one string and would otherwise see the text of an earlier
    // cell.
    void ListGetItemText(HWND, int, int, CString& text) override { text.Empty(); }
    BOOL ListSetItemState(HWND, int, UINT, UINT) override { return FALSE; }
    BOOL HeaderSetSortArrow(HWND, int, int) override { return FALSE; }
    BOOL SetClipboardText(HWND, LPCSTR) override { return FALSE; }
    BOOL ListSetItemImage(HWND, int, int) override { return FALSE; }
    BOOL ListDeleteItem(HWND, int) override { return FALSE; }
    BOOL ListEnsureVisible(HWND, int) override { return FALSE; }
    BOOL ListDeleteColumn(HWND, int) override { return FALSE; }
    int ListGetColumnWidth(HWND, int) override { return 0; }
    BOOL ListSetColumnWidth(HWND, int, int) override { return FALSE; }
    std::vector<int> ListGetColumnOrder(HWND) override { return {}; }
    BOOL ListSetColumnOrder(HWND, const std::vector<int>&) override { return FALSE; }
    // The user's settings are the dialog's: the console program keeps none, and would need advapi32 for them.
    BOOL ReadUserString(LPCSTR, LPCSTR, CString&) override { return FALSE; }
    BOOL WriteUserString(LPCSTR, LPCSTR, LPCSTR) override { return FALSE; }
    BOOL ReadUserDword(LPCSTR, LPCSTR, DWORD&) override { return FALSE; }
    BOOL WriteUserDword(LPCSTR, LPCSTR, DWORD) override { return FALSE; }

protected:
    // GetVersionExA into a zeroed record of the basic size (148 bytes); the record stays zero when it fails.
    static BOOL GetVersionInfo(OSVERSIONINFOA& info) {
        std::memset(&info, 0, sizeof info);
        // Must be set before the call, which rejects a record whose size it does not know.
        info.dwOSVersionInfoSize = sizeof info;
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
        return ::GetVersionExA(&info);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    }

    // kernel32 is in every process, so looking its entry points up loads nothing.
    static FARPROC Kernel32Proc(LPCSTR name) {
        // This handle adds no reference to the module, so it must not be freed.
        HMODULE kernel32 = ::GetModuleHandleA("kernel32.dll");
        return kernel32 ? ::GetProcAddress(kernel32, name) : nullptr;
    }

    static unsigned MapDoubleByte(unsigned c, DWORD flags) {
        // The lead byte is the high one: 0x8260 becomes 0x82, 0x60. On the Japanese code page its
        // lower case is 0x82, 0x81, put together again as 0x8281.
        const char in[2] = {static_cast<char>(c >> 8), static_cast<char>(c)};
        // Unsigned, because a signed 0x81 would widen to 0xFFFFFF81 and spoil the high byte when
        // the two are joined.
        unsigned char out[2];
        int length = ::LCMapStringA(LOCALE_USER_DEFAULT, flags, in, 2, reinterpret_cast<char*>(out), 2);
        // Unless exactly two bytes come back, the character is returned unchanged.
        return length == 2 ? static_cast<unsigned>(out[0]) << 8 | out[1] : c;
    }
};
