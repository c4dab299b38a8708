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

// The box of the save dialog's file types ("Save as type"), a combo box, and the entry of "CSV (*.csv)" in
// Kernlist's list of them.
constexpr int kFileTypeBox = 0x470;
constexpr int kCsvFileType = 2;

// Picks an entry (from 1) of the save dialog's file types, as a user's choice in its box: the selection, then
// the two notifications that a choice sends.
inline void ChooseFileType(HWND fileDialog, int filterIndex) {
    HWND types = GetDlgItem(fileDialog, kFileTypeBox);
    Send(types, CB_SETCURSEL, filterIndex - 1);
    for (WORD code : {WORD(CBN_SELCHANGE), WORD(CBN_SELENDOK)})
        Send(fileDialog, WM_COMMAND, MAKEWPARAM(kFileTypeBox, code), reinterpret_cast<LPARAM>(types));
}

// Presses "Save...", waits for the save dialog, picks the file type (unless filterIndex is 0), types the path into
// its file-name box and confirms. Returns once the save dialog has gone; what the program then does with the
// path is up to the caller to observe. error tells what did not happen.
inline bool SaveThroughDialog(DWORD pid, HWND mainDialog, const std::string& path, std::string& error,
                              int filterIndex = 0) {
    PostClick(mainDialog, kSave);
    HWND fileDialog = WaitForOtherDialog(pid, {mainDialog});
    if (!fileDialog) {
        error = "no save dialog appeared";
        return false;
    }
    if (filterIndex > 0) ChooseFileType(fileDialog, filterIndex);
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
