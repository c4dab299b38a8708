// The shell's views of a file with the real shell32 and ole32, and the clipboard with the real user32: what
// the system answers. Under Wine the file manager and the properties sheet may do little; the answers are
// printed, and what must hold everywhere is checked.

#include "platform/Host.h"
#include "platform/ShellApi.h"
#include "tests/e2e/Remote.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::wstring SystemFile(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    ::GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\" + name;
}

struct FileManagerSearch {
    const char* folder;
    HWND found;
};

// A plain function, not a lambda: the 32-bit build needs the callback's stdcall convention.
BOOL CALLBACK MatchFileManager(HWND window, LPARAM param) {
    auto* s = reinterpret_cast<FileManagerSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    char title[256] = {};
    GetWindowTextA(window, title, sizeof title);
    if (pid != GetCurrentProcessId() && IsWindowVisible(window) && _stricmp(title, s->folder) == 0)
        s->found = window;
    return s->found == nullptr;
}

// A visible top-level window of another process whose title names the folder: the file manager's.
HWND FileManagerOn(const char* folder) {
    FileManagerSearch search = {folder, nullptr};
    EnumWindows(MatchFileManager, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The file manager comes up on the file's folder; it is closed again so that no program of the test outlives it.
TEST(ShellViews, FileManagerOpensTheFilesFolder) {
    CShellApi shell;
    // In a Wine prefix whose services are still starting the shell's classes are not registered yet
    // (REGDB_E_CLASSNOTREG); the call is asked again once they can be.
    HRESULT opened = REGDB_E_CLASSNOTREG;
    for (int attempt = 0; attempt < 10 && opened == REGDB_E_CLASSNOTREG; ++attempt, Sleep(attempt ? 1000 : 0))
        opened = shell.OpenFolderAndSelect(SystemFile(L"kernel32.dll").c_str());
    std::printf("open folder of kernel32.dll: 0x%08lx\n", static_cast<unsigned long>(opened));
    ASSERT_GE(opened, 0);
    HWND window = nullptr;
    EXPECT_TRUE(e2e::WaitUntil([&] { return (window = FileManagerOn("system32")) != nullptr; })) << "no file manager";
    if (!window) return;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(e2e::WaitUntil([&] { return !IsWindow(window); }));
    if (process) {
        WaitForSingleObject(process, 10000);
        CloseHandle(process);
    }
}

TEST(ShellViews, MissingFileIsRefusedAndThePropertiesVerbIsBound) {
    CShellApi shell;
    EXPECT_LT(shell.OpenFolderAndSelect(L"Q:\\no\\such\\folder\\x.sys"), 0);

    ::SetLastError(0);
    const BOOL shown = shell.ShowProperties(nullptr, SystemFile(L"kernel32.dll").c_str());
    const DWORD error = shown ? 0 : ::GetLastError();
    std::printf("properties of kernel32.dll: %d, last error %lu\n", shown, static_cast<unsigned long>(error));
    EXPECT_NE(static_cast<DWORD>(ERROR_INVALID_FUNCTION), error) << "the entry point was not bound";
}

// The clipboard holds the ANSI text as CF_TEXT and its conversion from the code page as CF_UNICODETEXT.
TEST(Clipboard, TextIsThereInBothForms) {
    const char text[] = "a.sys\t1.0\tSoci\xe9t\xe9\r\n";
    ASSERT_TRUE(TheHost().SetClipboardText(nullptr, text));
    ASSERT_TRUE(::OpenClipboard(nullptr));
    HANDLE ansi = ::GetClipboardData(CF_TEXT), wide = ::GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(nullptr, ansi);
    ASSERT_NE(nullptr, wide);
    EXPECT_EQ(std::string(text), static_cast<const char*>(::GlobalLock(ansi)));
    ::GlobalUnlock(ansi);
    EXPECT_EQ(TheHost().AnsiToWide(text), static_cast<const wchar_t*>(::GlobalLock(wide)));
    ::GlobalUnlock(wide);
    ::CloseClipboard();
}

} // namespace
