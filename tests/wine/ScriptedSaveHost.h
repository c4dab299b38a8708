#pragma once
// A host that forwards everything to the real one, except that it answers the save dialog with a scripted
// path and keeps message boxes from blocking the run: the save dialog cannot be clicked from a program.

#include "platform/Host.h"

#include <string>
#include <vector>

class ScriptedSaveHost final : public Host {
public:
    ScriptedSaveHost() : m_real(DefaultHost()), m_previous(SetHost(this)) {}
    ~ScriptedSaveHost() override { SetHost(m_previous); }

    std::string savePath;
    std::vector<std::string> messages;

    int GetSaveFileNameA(HWND, LPCSTR, LPCSTR, DWORD, LPCSTR, CString& path) override {
        path = savePath.c_str();
        return IDOK;
    }
    int MessageBoxA(HWND, LPCSTR text, LPCSTR, UINT) override {
        messages.push_back(text);
        return IDOK;
    }

    DWORD GetPlatformId() override { return m_real.GetPlatformId(); }
    CString GetSystemDirectoryA() override { return m_real.GetSystemDirectoryA(); }
    CString GetEnvironmentVariableA(LPCSTR name) override { return m_real.GetEnvironmentVariableA(name); }
    DWORD GetFileAttributesA(LPCSTR path) override { return m_real.GetFileAttributesA(path); }
    CString GetComputerNameA() override { return m_real.GetComputerNameA(); }
    CString GetModuleFileNameA() override { return m_real.GetModuleFileNameA(); }
    CString GetFullPathNameA(LPCSTR path) override { return m_real.GetFullPathNameA(path); }
    unsigned PointerSize() override { return m_real.PointerSize(); }
    CString GetVersionText() override { return m_real.GetVersionText(); }
    WORD GetNativeArchitecture() override { return m_real.GetNativeArchitecture(); }
    void* Alloc(size_t size) override { return m_real.Alloc(size); }
    void Free(void* p) override { m_real.Free(p); }
    HMODULE LoadSystemLibrary(LPCSTR name) override { return m_real.LoadSystemLibrary(name); }
    FARPROC GetProcAddress(HMODULE module, LPCSTR name) override { return m_real.GetProcAddress(module, name); }
    BOOL FreeLibrary(HMODULE module) override { return m_real.FreeLibrary(module); }
    void SetLastError(DWORD error) override { m_real.SetLastError(error); }
    DWORD GetLastError() override { return m_real.GetLastError(); }
    HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD pid) override {
        return m_real.OpenProcess(access, inherit, pid);
    }
    BOOL CloseHandle(HANDLE handle) override { return m_real.CloseHandle(handle); }
    BOOL IsWow64Process() override { return m_real.IsWow64Process(); }
    CString QueryFullProcessImageNameA(HANDLE process) override { return m_real.QueryFullProcessImageNameA(process); }
    HANDLE CreateFileA(LPCSTR path) override { return m_real.CreateFileA(path); }
    BOOL WriteFile(HANDLE file, const void* data, DWORD size) override { return m_real.WriteFile(file, data, size); }
    HANDLE OpenFileForReadA(LPCSTR path) override { return m_real.OpenFileForReadA(path); }
    BOOL ReadFile(HANDLE file, void* data, DWORD size, DWORD* read) override {
        return m_real.ReadFile(file, data, size, read);
    }
    BOOL GetTempFileNameA(LPCSTR folder, LPCSTR prefix, CString& path) override {
        return m_real.GetTempFileNameA(folder, prefix, path);
    }
    BOOL MoveFileExA(LPCSTR from, LPCSTR to) override { return m_real.MoveFileExA(from, to); }
    BOOL DeleteFileA(LPCSTR path) override { return m_real.DeleteFileA(path); }
    HANDLE GetStdHandle(DWORD which) override { return m_real.GetStdHandle(which); }
    int64_t GetCurrentTime() override { return m_real.GetCurrentTime(); }
    CString FormatTime(int64_t time, LPCSTR format) override { return m_real.FormatTime(time, format); }
    int GetUtcOffsetMinutes(int64_t time) override { return m_real.GetUtcOffsetMinutes(time); }
    BOOL IsLeadByte(BYTE c) override { return m_real.IsLeadByte(c); }
    int ToLower(int c) override { return m_real.ToLower(c); }
    int ToUpper(int c) override { return m_real.ToUpper(c); }
    unsigned DoubleByteToLower(unsigned c) override { return m_real.DoubleByteToLower(c); }
    unsigned DoubleByteToUpper(unsigned c) override { return m_real.DoubleByteToUpper(c); }
    std::string AnsiToUtf8(LPCSTR text) override { return m_real.AnsiToUtf8(text); }
    std::wstring AnsiToWide(LPCSTR text) override { return m_real.AnsiToWide(text); }
    void BeginWaitCursor() override { m_real.BeginWaitCursor(); }
    void EndWaitCursor() override { m_real.EndWaitCursor(); }
    BOOL ListDeleteAllItems(HWND list) override { return m_real.ListDeleteAllItems(list); }
    void ListSetRedraw(HWND list, BOOL redraw) override { m_real.ListSetRedraw(list, redraw); }
    HWND ListGetHeader(HWND list) override { return m_real.ListGetHeader(list); }
    BOOL HeaderSetItemText(HWND header, int item, LPCSTR text) override {
        return m_real.HeaderSetItemText(header, item, text);
    }
    int ListInsertColumn(HWND list, int column, LPCSTR title, int width) override {
        return m_real.ListInsertColumn(list, column, title, width);
    }
    int ListInsertItem(HWND list, int item, LPCSTR text, int image) override {
        return m_real.ListInsertItem(list, item, text, image);
    }
    BOOL ListSetItemText(HWND list, int item, int subItem, LPCSTR text) override {
        return m_real.ListSetItemText(list, item, subItem, text);
    }
    int ListGetNextItem(HWND list, int start, UINT flags) override {
        return m_real.ListGetNextItem(list, start, flags);
    }
    void ListGetItemText(HWND list, int item, int subItem, CString& text) override {
        m_real.ListGetItemText(list, item, subItem, text);
    }

private:
    Host& m_real;
    Host* m_previous;
};
