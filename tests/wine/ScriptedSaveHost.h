#pragma once
// The real host, except that it answers the save dialog with a scripted path and keeps message boxes from
// blocking the run: the save dialog cannot be clicked from a program.

#include "platform/HostWin32.h"

#include <string>
#include <vector>

class ScriptedSaveHost final : public HostWin32 {
public:
    ScriptedSaveHost() : m_previous(SetHost(this)) {}
    ~ScriptedSaveHost() override { SetHost(m_previous); }

    std::string savePath;
    std::vector<std::string> messages;

    int GetSaveFileNameA(HWND, LPCSTR, LPCSTR, DWORD, LPCSTR, CString& path, int&) override {
        path = savePath.c_str();
        return IDOK;
    }
    int MessageBoxA(HWND, LPCSTR text, LPCSTR, UINT) override {
        messages.push_back(text);
        return IDOK;
    }

private:
    Host* m_previous;
};
