// Drives a Kernlist that is already running, for scripts/run.sh:
//   kernlist_drive wait        waits until the dialog shows, filled
//   kernlist_drive save PATH   saves the report through "Save..." and the save dialog, and waits for it
//   kernlist_drive save-csv PATH  saves the columns shown as CSV the same way, through the file type "CSV"
//   kernlist_drive columns     prints the list's column titles from left to right, one a line
//   kernlist_drive close       closes the dialog and waits until the program has ended
//   kernlist_drive refresh-at  ticks "Include process list" and prints where "Refresh" is on the screen
//                              ("X Y"), for a click through the X server once this tool has ended and so is
//                              not among the processes listed
//   kernlist_drive image NAME  prints the image index of each row whose first cell is NAME
// Exit code 0 when it worked; otherwise a message on stderr and 1.

#include "tests/e2e/Driver.h"

#include <cstdio>
#include <cstring>

using namespace e2e;

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "kernlist_drive: %s\n", what);
    return 1;
}

bool FileEndsWithLineEnd(const std::string& path) {
    std::string content;
    return ReadWholeFile(path, content) && content.size() >= 2 && content.compare(content.size() - 2, 2, "\r\n") == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Fail(
            "usage: kernlist_drive wait | save PATH | save-csv PATH | columns | close | refresh-at | image NAME");
    HWND dialog = WaitForMainDialog(0);
    if (!dialog) return Fail("no Kernlist window");
    DWORD pid = 0;
    HANDLE process = OpenProcessOf(dialog, pid);
    if (!process) return Fail("cannot open the Kernlist process");
    const std::string command = argv[1];
    int result = 0;

    if (command == "wait") {
        CRemoteListView list(process, GetDlgItem(dialog, kList));
        if (!WaitUntil([&] { return list.GetItemCount() > 0; })) result = Fail("the list stayed empty");
    } else if ((command == "save" || command == "save-csv") && argc > 2) {
        const std::string path = WindowsPathOf(argv[2]);
        DeleteFileA(path.c_str());
        std::string error;
        if (!SaveThroughDialog(pid, dialog, path, error, command == "save-csv" ? kCsvFileType : 0))
            result = Fail(error.c_str());
        else if (!WaitUntil([&] { return FileEndsWithLineEnd(path); }))
            result = Fail("no report was written");
        // Kernlist answers again only once its save handler has returned and the file is closed.
        Send(dialog, WM_NULL);
        if (HWND box = OtherDialogOf(pid, {dialog})) {
            for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
                if (ClassName(child) == "Static" && !WindowText(child).empty())
                    std::fprintf(stderr, "kernlist_drive: Kernlist says: %s\n", WindowText(child).c_str());
            PostClick(box, IDOK);
            result = 1;
        }
    } else if (command == "columns") {
        for (const std::string& title : CRemoteListView(process, GetDlgItem(dialog, kList)).GetTitlesFromLeft())
            std::printf("%s\n", title.c_str());
    } else if (command == "refresh-at") {
        Send(GetDlgItem(dialog, kIncludeProcesses), BM_SETCHECK, BST_CHECKED);
        RECT r;
        GetWindowRect(GetDlgItem(dialog, kRefresh), &r);
        std::printf("%ld %ld\n", (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    } else if (command == "image" && argc > 2) {
        CRemoteListView list(process, GetDlgItem(dialog, kList));
        int printed = 0;
        for (int row = 0; row < list.GetItemCount(); ++row)
            if (list.GetItemText(row, 0) == argv[2]) printed += std::printf("%d\n", list.GetItemImage(row)) > 0;
        if (!printed) result = Fail("no such row");
    } else if (command == "close") {
        PostClick(dialog, kClose);
        if (WaitForSingleObject(process, kPatienceMs) != WAIT_OBJECT_0) result = Fail("Kernlist did not end");
    } else {
        result = Fail("unknown command");
    }
    CloseHandle(process);
    return result;
}
