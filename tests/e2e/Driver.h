#pragma once
// Driving a running Kernlist: its main dialog and controls, and the save dialog that "Save..." opens.
// Shared by the end-to-end tests and by the tool that scripts/run.sh uses.

#include "tests/e2e/Remote.h"

#include <string>

namespace e2e {

enum ControlId { kRefresh = IDOK, kClose = IDCANCEL, kList = 1001, kSave = 1002, kIncludeProcesses = 1003 };

// The file-name box of the common save dialog: a combo box with an edit control inside.
constexpr int kFileNameBox = 0x47C;

// The main dialog of the process (0: of any process) once it is visible; null when none shows in time.
inline HWND WaitForMainDialog(DWORD pid, DWORD timeoutMs = kPatienceMs) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            if (pid == 0) {
                found = FindWindowA("#32770", "Kernlist");
                return found && IsWindowVisible(found);
            }
            for (HWND dialog : DialogsOf(pid))
                if (WindowText(dialog) == "Kernlist" && GetDlgItem(dialog, kList)) found = dialog;
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

// Presses "Save...", waits for the save dialog, types the path into its file-name box and confirms.
// Returns once the save dialog has gone; what the program then does with the path is up to the caller to
// observe. error tells what did not happen.
inline bool SaveThroughDialog(DWORD pid, HWND mainDialog, const std::string& path, std::string& error) {
    PostClick(mainDialog, kSave);
    HWND fileDialog = WaitForOtherDialog(pid, {mainDialog});
    if (!fileDialog) {
        error = "no save dialog appeared";
        return false;
    }
    HWND nameBox = GetDlgItem(fileDialog, kFileNameBox);
    HWND edit = nameBox ? FindWindowExA(nameBox, nullptr, "Edit", nullptr) : nullptr;
    if (!edit) edit = nameBox;
    if (!edit) {
        error = "the save dialog has no file-name box";
        return false;
    }
    Send(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostClick(fileDialog, IDOK);
    if (!WaitUntil([&] { return !IsWindow(fileDialog) || !IsWindowVisible(fileDialog); })) {
        error = "the save dialog stayed open";
        return false;
    }
    return true;
}

// The process behind a window, opened for reading its memory and waiting for its end.
inline HANDLE OpenProcessOf(HWND window, DWORD& pid) {
    GetWindowThreadProcessId(window, &pid);
    return OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION |
                           SYNCHRONIZE,
                       FALSE, pid);
}

} // namespace e2e
