#pragma once
// The seam between Kernlist's portable code and the operating system. Every platform call that the inventory,
// the report and the framework stand-in make goes through the one Host object: on Windows the real API stands
// behind it (HostWin32Console.h, and HostWin32.h for the window side), in the native unit tests a simulated
// Windows host (tests/sim).
//
// Each operation is one Win32 call, or the fixed few calls that always go together, with the buffer sizes
// that the callers rely on. No policy lives here.

#include "framework/String.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Host {
public:
    virtual ~Host() = default;

    // System facts.
    virtual DWORD GetPlatformId() = 0;                       // GetVersionExA on a zeroed 148-byte record; 0 on failure
    virtual CString GetSystemDirectoryA() = 0;               // 260-byte buffer, size 259; empty on failure
    virtual CString GetEnvironmentVariableA(LPCSTR name) = 0; // empty when the variable does not exist
    virtual DWORD GetFileAttributesA(LPCSTR path) = 0;       // INVALID_FILE_ATTRIBUTES when nothing is there
    virtual CString GetComputerNameA() = 0;                  // 260-byte buffer, size 259; empty on failure
    // GetComputerNameExW(ComputerNameDnsFullyQualified): the host name and its DNS domain; empty on failure.
    virtual std::wstring GetComputerNameDnsFullyQualified() = 0;
    virtual CString GetModuleFileNameA() = 0;                // full path of the running executable
    virtual CString GetFullPathNameA(LPCSTR path) = 0;       // the path itself when it cannot be made full
    virtual unsigned PointerSize() = 0;                      // of the running build: decides the NT buffer layout
    virtual CString GetVersionText() = 0;   // GetVersionExA: "major.minor.build", then " " and the service pack text
    virtual WORD GetNativeArchitecture() = 0; // GetNativeSystemInfo: PROCESSOR_ARCHITECTURE_*

    // Memory that may run out; nullptr when it does.
    virtual void* Alloc(size_t size) = 0;
    virtual void Free(void* p) = 0;

    // Libraries bound at run time. LoadSystemLibrary looks in the system directory only, never in the
    // program's own folder or the current directory.
    virtual HMODULE LoadSystemLibrary(LPCSTR name) = 0;
    virtual FARPROC GetProcAddress(HMODULE module, LPCSTR name) = 0;
    virtual BOOL FreeLibrary(HMODULE module) = 0;
    virtual void SetLastError(DWORD error) = 0;
    virtual DWORD GetLastError() = 0;

    // Processes.
    virtual HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD pid) = 0; // null when it cannot be opened
    virtual BOOL CloseHandle(HANDLE handle) = 0;

    // A 32-bit program on 64-bit Windows: kernel32's IsWow64Process on this process, looked up at run time;
    // FALSE where it is missing (systems that have no WOW64).
    virtual BOOL IsWow64Process() = 0;
    // The image file of a process in Win32 form (kernel32's QueryFullProcessImageNameA, looked up at run
    // time); empty with the last error on failure, ERROR_INVALID_FUNCTION where it is missing.
    virtual CString QueryFullProcessImageNameA(HANDLE process) = 0;

    // Files. CreateFileA opens for reading and writing, shared with nobody, created or emptied
    // (CREATE_ALWAYS); INVALID_HANDLE_VALUE and the last error on failure.
    virtual HANDLE CreateFileA(LPCSTR path) = 0;
    virtual BOOL WriteFile(HANDLE file, const void* data, DWORD size) = 0; // FALSE unless every byte was written
    // Opens an existing file for reading, shared with other readers; INVALID_HANDLE_VALUE and the last error
    // on failure.
    virtual HANDLE OpenFileForReadA(LPCSTR path) = 0;
    virtual BOOL ReadFile(HANDLE file, void* data, DWORD size, DWORD* read) = 0; // read is 0 at the end
    virtual BOOL GetFileSizeEx(HANDLE file, uint64_t& size) = 0;                 // FALSE and the last error on failure
    // GetTempFileNameA with unique number 0: creates an empty file of a new name in folder; FALSE and the
    // last error when it cannot.
    virtual BOOL GetTempFileNameA(LPCSTR folder, LPCSTR prefix, CString& path) = 0;
    virtual BOOL MoveFileExA(LPCSTR from, LPCSTR to) = 0; // MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH
    virtual BOOL DeleteFileA(LPCSTR path) = 0;
    virtual HANDLE GetStdHandle(DWORD which) = 0; // STD_OUTPUT_HANDLE, STD_ERROR_HANDLE; null when there is none
    // The names of the files (not folders) in folder, by FindFirstFileA and FindNextFileA on "folder\*", in the
    // order the system gives them; empty when the folder does not exist or cannot be read.
    virtual CStringArray ListFolderA(LPCSTR folder) = 0;

    // Local time: seconds since 1970 (UTC), and its text by _localtime64 and strftime in a 128-byte buffer,
    // empty when the conversion fails or the text does not fit.
    virtual int64_t GetCurrentTime() = 0;
    virtual CString FormatTime(int64_t time, LPCSTR format) = 0;
    virtual int GetUtcOffsetMinutes(int64_t time) = 0; // local time minus UTC at that time (_localtime64, _mkgmtime64)

    // Sets the run-time locale to the user's default (setlocale(LC_ALL, "")): the case mapping and character
    // classes below and the time text above follow it from then on. Before, the run-time is in the "C" locale.
    virtual void UseUserLocale() = 0;
    // Case mapping and character classes of the run-time locale and its multibyte code page.
    virtual BOOL IsLeadByte(BYTE c) = 0;
    virtual int ToLower(int c) = 0; // single byte
    virtual int ToUpper(int c) = 0; // single byte
    // Text of the ANSI code page as UTF-8: MultiByteToWideChar from CP_ACP, then WideCharToMultiByte to CP_UTF8.
    virtual std::string AnsiToUtf8(LPCSTR text) = 0;
    // Text of the ANSI code page as UTF-16: MultiByteToWideChar from CP_ACP.
    virtual std::wstring AnsiToWide(LPCSTR text) = 0;
    // UTF-16 text in the ANSI code page: WideCharToMultiByte to CP_ACP, with the code page's default character
    // for what it cannot hold.
    virtual CString WideToAnsi(const std::wstring& text) = 0;
    // UTF-16 text upper-cased apart from any language: LCMapStringW with LOCALE_INVARIANT and LCMAP_UPPERCASE
    // into a buffer of the same length; the text itself on failure.
    virtual std::wstring UpperCaseInvariant(const std::wstring& text) = 0;
    // One double-byte character (lead byte << 8 | trail byte) mapped with LCMapStringA in the user's default
    // locale; the character itself when the platform gives no two-byte result.
    virtual unsigned DoubleByteToLower(unsigned c) = 0;
    virtual unsigned DoubleByteToUpper(unsigned c) = 0;

    // User interface.
    // The modal boxes disable their owner while they are up.
    virtual int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) = 0;
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    // The save dialog. filter uses '|' separators and ends with "||"; filterIndex, from 1, is the entry of the
    // filter chosen first, and after IDOK the one the user left chosen. IDOK with the chosen full path, else
    // IDCANCEL.
    virtual int GetSaveFileNameA(HWND owner, LPCSTR defaultExt, LPCSTR fileName, DWORD flags, LPCSTR filter,
                                 CString& path, int& filterIndex) = 0;

    // The list-view control in report view and its header.
    virtual BOOL ListDeleteAllItems(HWND list) = 0;
    // WM_SETREDRAW. Turned off, the list draws nothing while rows go in; turned on again, its rows and header
    // are repainted once, and its scroll bars show the rows it then holds.
    virtual void ListSetRedraw(HWND list, BOOL redraw) = 0;
    virtual HWND ListGetHeader(HWND list) = 0;                                     // null without a header
    virtual BOOL HeaderSetItemText(HWND header, int item, LPCSTR text) = 0;        // HDI_TEXT only
    virtual int ListInsertColumn(HWND list, int column, LPCSTR title, int width) = 0; // LVCFMT_LEFT
    virtual int ListInsertItem(HWND list, int item, LPCSTR text, int image) = 0;   // -1 on failure
    virtual BOOL ListSetItemText(HWND list, int item, int subItem, LPCSTR text) = 0;
    virtual int ListGetNextItem(HWND list, int start, UINT flags) = 0;             // -1 after the last
    virtual void ListGetItemText(HWND list, int item, int subItem, CString& text) = 0; // the whole text
    // LVM_SETITEMSTATE; item -1 changes every row.
    virtual BOOL ListSetItemState(HWND list, int item, UINT state, UINT mask) = 0;
    // The sort arrow of a header item: HDF_SORTUP, HDF_SORTDOWN or 0 for none; its other format bits are kept.
    virtual BOOL HeaderSetSortArrow(HWND header, int item, int arrow) = 0;

    // The clipboard: text of the ANSI code page, put there as CF_UNICODETEXT (converted from CP_ACP) and as
    // CF_TEXT in place of what it held. FALSE when the clipboard cannot be opened or the memory not had.
    virtual BOOL SetClipboardText(HWND owner, LPCSTR text) = 0;
    virtual BOOL ListSetItemImage(HWND list, int item, int image) = 0; // LVM_SETITEMA with LVIF_IMAGE
    // The rows and columns that the user chooses: LVM_DELETEITEM, LVM_ENSUREVISIBLE (whole item),
    // LVM_DELETECOLUMN, LVM_GETCOLUMNWIDTH (0 on failure), LVM_SETCOLUMNWIDTH.
    virtual BOOL ListDeleteItem(HWND list, int item) = 0;
    virtual BOOL ListEnsureVisible(HWND list, int item) = 0;
    virtual BOOL ListDeleteColumn(HWND list, int column) = 0;
    virtual int ListGetColumnWidth(HWND list, int column) = 0;
    virtual BOOL ListSetColumnWidth(HWND list, int column, int width) = 0;
    // The columns as the user sees them from left to right, each by its index (the header's item count from
    // HDM_GETITEMCOUNT, then LVM_GETCOLUMNORDERARRAY); empty on failure. Setting takes one index per column.
    virtual std::vector<int> ListGetColumnOrder(HWND list) = 0;
    virtual BOOL ListSetColumnOrder(HWND list, const std::vector<int>& order) = 0;

    // The user's settings: values under HKEY_CURRENT_USER\key (advapi32, the key opened and closed by each
    // call; a write creates it). A read is FALSE when the value is missing, of another type, or a string longer
    // than kMaxUserString bytes or without its terminating zero.
    static constexpr DWORD kMaxUserString = 4096;
    virtual BOOL ReadUserString(LPCSTR key, LPCSTR name, CString& value) = 0; // REG_SZ
    virtual BOOL WriteUserString(LPCSTR key, LPCSTR name, LPCSTR value) = 0;
    virtual BOOL ReadUserDword(LPCSTR key, LPCSTR name, DWORD& value) = 0; // REG_DWORD
    virtual BOOL WriteUserDword(LPCSTR key, LPCSTR name, DWORD value) = 0;
};

// The host in use: the one installed last, else the default one. On Windows each program links the default
// it needs: the kernel side of the real host (HostWin32Console.cpp) in the console program, the whole real
// host (HostWin32.cpp) in the dialog's program.
Host& TheHost();
Host* SetHost(Host* host); // returns the previous one; null puts the default back
Host& DefaultHost();

// Converts what GetProcAddress found into the entry point's own type.
template <class Function> Function ProcCast(FARPROC proc) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(proc));
}
