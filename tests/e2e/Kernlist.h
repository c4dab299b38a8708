#pragma once
// A Kernlist that a test starts and reads, what the end-to-end tests expect of it (its template's placements,
// the module rows, its own process row), and what they measure of its window: dialog units as the dialog
// manager maps them, and pixels on the screen.

#include "app/Identity.h"
#include "tests/e2e/Driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2e {

using Rows = std::vector<std::vector<std::string>>;

// The kernel modules that Wine reports, sorted by file name.
inline const std::vector<std::string> kModuleNames = {"hal.dll", "mountmgr.sys", "ntoskrnl.exe"};

// Each control's place in the dialog template, in dialog units, in template order.
struct Placement {
    int id, x, y, cx, cy;
};
constexpr Placement kControlPlacements[] = {
    {kRefresh, 204, 274, 50, 16}, {kClose, 270, 274, 50, 16},          {kList, 7, 7, 445, 260},
    {kSave, 138, 274, 50, 16},    {kIncludeProcesses, 9, 276, 77, 10},
};

// A line of the report's rows without its line end: five cells, each padded to its column's width.
inline std::string ReportLine(const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                              const std::string& e) {
    std::string line;
    const std::string* cells[] = {&a, &b, &c, &d, &e};
    const int widths[] = {15, 15, 55, 35, 10};
    for (int i = 0; i < 5; ++i) {
        line += *cells[i];
        if (cells[i]->size() < size_t(widths[i])) line.append(widths[i] - cells[i]->size(), ' ');
        if (i < 4) line += "   ";
    }
    return line;
}

// The rows of Kernlist's own process: those that name its file in its folder; each must show the version
// block of the executable.
inline int CountOwnRows(const Rows& rows, const std::string& file, const std::string& folder) {
    int own = 0;
    for (const auto& row : rows) {
        if (row[0] != file || row[4] != folder) continue;
        ++own;
        EXPECT_EQ(KERNLIST_VERSION_TEXT, row[1]);
        EXPECT_EQ(KERNLIST_DESCRIPTION, row[2]);
        EXPECT_EQ(KERNLIST_COMPANY, row[3]);
    }
    return own;
}

// One Kernlist started by the test, with its main dialog; ended by the destructor if still running.
class CKernlist {
public:
    explicit CKernlist(const std::string& exe) {
        if (m_process.Start("\"" + exe + "\"")) m_dialog = WaitForMainDialog(m_process.Id());
    }
    bool Ready() const { return m_dialog != nullptr; }
    HWND Dialog() const { return m_dialog; }
    HWND Control(int id) const { return GetDlgItem(m_dialog, id); }
    CRemoteListView List() const { return CRemoteListView(m_process.Handle(), Control(kList)); }
    CChildProcess& Process() { return m_process; }
    HWND Focus() const { return FocusOf(m_process.ThreadId()); }

    void ClickCheckBox() { Send(Control(kIncludeProcesses), BM_CLICK); }
    bool IsChecked() const { return Send(Control(kIncludeProcesses), BM_GETCHECK) == BST_CHECKED; }
    // A click on "Refresh"; returns when its handler has run.
    void ClickRefresh() { Send(Control(kRefresh), BM_CLICK); }
    std::string FirstColumnTitle() const { return List().GetColumnTitle(0); }

private:
    CChildProcess m_process;
    HWND m_dialog = nullptr;
};

inline INT_PTR CALLBACK IgnoreMessage(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// A dialog of this driver's own, from a template with the main window's style and font and no controls,
// maps the template's dialog units to pixels exactly as the dialog manager did for Kernlist's dialog.
class CUnitDialog {
public:
    CUnitDialog() {
        std::vector<WORD> t;
        auto dword = [&](DWORD v) {
            t.push_back(LOWORD(v));
            t.push_back(HIWORD(v));
        };
        auto text = [&](const wchar_t* s) {
            do
                t.push_back(*s);
            while (*s++);
        };
        t.push_back(1);      // DLGTEMPLATEEX version
        t.push_back(0xFFFF); // signature
        dword(0);            // help id
        dword(WS_EX_APPWINDOW);
        dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS);
        t.insert(t.end(), {0, 0, 0, 459, 297}); // no items; x, y, cx, cy
        t.insert(t.end(), {0, 0});              // no menu, no class
        text(L"Kernlist");
        t.insert(t.end(), {8, 0, MAKEWORD(0, 1)}); // 8 points, weight 0, not italic, DEFAULT_CHARSET
        text(L"MS Shell Dlg");
        m_hWnd = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(t.data()),
                                            nullptr, IgnoreMessage, 0);
    }
    ~CUnitDialog() { DestroyWindow(m_hWnd); }
    // Position and size in pixels of a rectangle of dialog units, each mapped on its own as the dialog
    // manager maps a control's position and size.
    RECT Pixels(int x, int y, int cx, int cy) const {
        RECT r = {x, y, cx, cy};
        MapDialogRect(m_hWnd, &r);
        return {r.left, r.top, r.left + r.right, r.top + r.bottom};
    }
    HWND m_hWnd;
};

inline bool IsCompletePng(const std::string& path) {
    std::string content;
    return ReadWholeFile(path, content) && content.size() > 12 && content.compare(0, 4, "\x89PNG") == 0 &&
           content.compare(content.size() - 8, 4, "IEND") == 0;
}

// Counts the pixels of a screen rectangle that differ from the colour given.
inline int PixelsOtherThan(const RECT& screen, COLORREF colour) {
    HDC dc = GetDC(nullptr);
    int count = 0;
    for (int y = screen.top; y < screen.bottom; ++y)
        for (int x = screen.left; x < screen.right; ++x)
            count += GetPixel(dc, x, y) != colour;
    ReleaseDC(nullptr, dc);
    return count;
}

// The banner strip: the dialog's one child without a control id.
inline HWND BannerOf(HWND dialog) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetDlgCtrlID(child) == 0) return child;
    return nullptr;
}

// A screenshot of the whole screen by ImageMagick's import, a Linux program that Wine starts; true once the
// PNG file is complete. unixFolder and folder name the same folder for Linux and for Windows.
inline bool TakeScreenshot(const std::string& importTool, const std::string& unixFolder, const std::string& folder,
                           const std::string& name) {
    const std::string png = folder + "\\" + name;
    DeleteFileA(png.c_str());
    CChildProcess import;
    if (!import.Start("\"" + importTool + "\" -window root \"" + unixFolder + "/" + name + "\"")) return false;
    // Wine hands the Linux program its own process; the finished file is the sign that it is done.
    return WaitUntil([&] { return IsCompletePng(png); });
}

} // namespace e2e
