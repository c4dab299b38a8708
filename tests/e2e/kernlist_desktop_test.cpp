// Kernlist on the desktops people use: with another program active, at 150 % and on a DPI change, in a dark
// high-contrast theme, in a Japanese locale (code page 932), and by keyboard. Each setting runs in a Wine
// prefix of its own, made by tests/e2e/wine-setting.sh; a test of another setting than the running one fails
// its precondition, so each run selects its suite with --gtest_filter.
//
// Arguments: the path of Kernlist.exe, a scratch folder in the build tree, the screenshot tool (may be
// empty) and the X input tool (xdotool, may be empty).

#include "app/Identity.h"
#include "tests/e2e/Kernlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace e2e;

namespace {

std::string g_exe, g_scratch, g_scratchUnix, g_importTool, g_inputTool;

int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

void Screenshot(const std::string& name) {
    if (g_importTool.empty()) return;
    EXPECT_TRUE(TakeScreenshot(g_importTool, g_scratchUnix, g_scratch, name)) << name;
    std::printf("screenshot: %s/%s\n", g_scratchUnix.c_str(), name.c_str());
}

// ---- Owner --------------------------------------------------------------------------------------------

LRESULT CALLBACK PlainWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hWnd, message, wParam, lParam);
}

// A top-level window of another program (this driver), active while Kernlist works: a box that took the active
// window as its owner would then have none.
class COtherProgramWindow {
public:
    COtherProgramWindow() {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = PlainWindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "KernlistTestOther";
        RegisterClassA(&wc);
        m_hWnd = CreateWindowExA(0, wc.lpszClassName, "Another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                 100, nullptr, nullptr, wc.hInstance, nullptr);
    }
    ~COtherProgramWindow() { DestroyWindow(m_hWnd); }
    bool Activate() {
        SetForegroundWindow(m_hWnd);
        SetActiveWindow(m_hWnd);
        Pump();
        return GetForegroundWindow() == m_hWnd;
    }
    static void Pump() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
    HWND m_hWnd;
};

// A real mouse click through the X server, as a user's: Wine then decides which window receives it, and a
// disabled window receives none. Returns once the tool has run and Kernlist has had time to react.
bool ClickOnScreen(const RECT& target, int button = 1) {
    CChildProcess tool;
    const int x = (target.left + target.right) / 2, y = (target.top + target.bottom) / 2;
    if (!tool.Start("\"" + g_inputTool + "\" mousemove " + std::to_string(x) + " " + std::to_string(y) + " click " +
                    std::to_string(button)))
        return false;
    tool.WaitForExit();
    Sleep(1000);
    return true;
}

// Moves a box away from the rectangle, so that a click there reaches the window below and not the box.
void MoveAwayFrom(HWND box, const RECT& spot) {
    RECT r;
    GetWindowRect(box, &r);
    const int height = r.bottom - r.top;
    const int y = spot.top > height + 10 ? 0 : spot.bottom + 10;
    SetWindowPos(box, nullptr, 0, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// While the box is up: it is owned by Kernlist's dialog, the dialog is disabled, and a user's click on
// "Refresh" starts no pass (the first column's title would follow the check box, which is set).
void ExpectModalToTheDialog(CKernlist& kernlist, HWND box, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(kernlist.Dialog(), GetWindow(box, GW_OWNER)) << "owner";
    EXPECT_FALSE(IsWindowEnabled(kernlist.Dialog())) << "the dialog stays usable under the box";
    ASSERT_TRUE(kernlist.IsChecked());
    ASSERT_EQ("Driver", kernlist.FirstColumnTitle());
    if (g_inputTool.empty()) return;
    const RECT refresh = [&] {
        RECT r;
        GetWindowRect(kernlist.Control(kRefresh), &r);
        return r;
    }();
    MoveAwayFrom(box, refresh);
    ASSERT_TRUE(ClickOnScreen(refresh));
    EXPECT_EQ("Driver", kernlist.FirstColumnTitle()) << "a refresh pass ran under the box";
    EXPECT_TRUE(IsWindow(box));
}

TEST(Owner, SaveDialogAndMessageBoxDisableTheDialogWhileAnotherProgramIsActive) {
    CKernlist kernlist(g_exe);
    ASSERT_TRUE(kernlist.Ready());
    kernlist.ClickCheckBox(); // takes effect only at a refresh pass
    COtherProgramWindow other;
    ASSERT_TRUE(other.Activate()) << "the other program's window did not become active";

    PostClick(kernlist.Dialog(), kSave);
    HWND fileDialog = WaitForOtherDialog(kernlist.Process().Id(), {kernlist.Dialog()});
    ASSERT_TRUE(fileDialog) << "no save dialog";
    ExpectModalToTheDialog(kernlist, fileDialog, "save dialog");
    PostClick(fileDialog, IDCANCEL);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(fileDialog) || !IsWindowVisible(fileDialog); }));
    EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(kernlist.Dialog()) != FALSE; }));

    // A save into a folder that does not exist: its message box.
    ASSERT_TRUE(other.Activate());
    std::string error;
    ASSERT_TRUE(SaveThroughDialog(kernlist.Process().Id(), kernlist.Dialog(),
                                  g_scratch + "\\no-such-folder\\report.txt", error))
        << error;
    HWND box = WaitForOtherDialog(kernlist.Process().Id(), {kernlist.Dialog()});
    ASSERT_TRUE(box) << "no message box";
    ExpectModalToTheDialog(kernlist, box, "message box");
    PostClick(box, IDOK);
    EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(kernlist.Dialog()) != FALSE; }));
}

// Wine reports a platform outside the NT family to a program whose version it is told to fake: every refresh
// pass then opens with a message box, also the first one, while the dialog is still hidden.
class CFakeOldPlatform {
public:
    CFakeOldPlatform() {
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\Kernlist.exe", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &m_key, nullptr);
        RegSetValueExA(m_key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>("win98"), 6);
    }
    ~CFakeOldPlatform() {
        RegDeleteValueA(m_key, "Version");
        RegCloseKey(m_key);
    }

private:
    HKEY m_key = nullptr;
};

const char kNotNt[] = "Error: You will at least need an NT based system!";

std::string BoxText(HWND box) {
    std::string text;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (ClassName(child) == "Static") text += WindowText(child);
    return text;
}

TEST(Owner, MessageBoxesOfThePassDisableTheDialogAlsoBeforeItShows) {
    CFakeOldPlatform oldPlatform;
    COtherProgramWindow other;
    ASSERT_TRUE(other.Activate());
    CChildProcess process;
    ASSERT_TRUE(process.Start("\"" + g_exe + "\""));

    // The first pass runs inside the dialog's initialisation: the dialog exists, hidden, and owns the box.
    HWND box = WaitForOtherDialog(process.Id(), {});
    ASSERT_TRUE(box) << "no message box at start";
    if (BoxText(box).find(kNotNt) == std::string::npos) GTEST_SKIP() << "Wine does not fake the platform here";
    // DialogsOf sees visible windows only; the hidden dialog is found through the box.
    HWND dialog = GetWindow(box, GW_OWNER);
    ASSERT_NE(nullptr, dialog) << "the first pass's box has no owner";
    EXPECT_EQ("Kernlist", WindowText(dialog));
    EXPECT_NE(nullptr, GetDlgItem(dialog, kList));
    EXPECT_FALSE(IsWindowVisible(dialog));
    EXPECT_FALSE(IsWindowEnabled(dialog));
    PostClick(box, IDOK);
    HWND shown = WaitForMainDialog(process.Id());
    ASSERT_EQ(dialog, shown);
    EXPECT_TRUE(IsWindowEnabled(dialog));

    // A pass with processes, started by a click that does not activate Kernlist; while its box is up the user
    // clicks "Refresh". A second pass inside the first would leave every module row twice.
    HANDLE handle = process.Handle();
    CRemoteListView list(handle, GetDlgItem(dialog, kList));
    Send(GetDlgItem(dialog, kIncludeProcesses), BM_CLICK);
    ASSERT_TRUE(other.Activate());
    PostClick(dialog, kRefresh);
    box = WaitForOtherDialog(process.Id(), {dialog});
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(dialog, GetWindow(box, GW_OWNER));
    EXPECT_FALSE(IsWindowEnabled(dialog));
    if (!g_inputTool.empty()) {
        RECT refresh;
        GetWindowRect(GetDlgItem(dialog, kRefresh), &refresh);
        MoveAwayFrom(box, refresh);
        ASSERT_TRUE(ClickOnScreen(refresh));
        EXPECT_EQ(box, OtherDialogOf(process.Id(), {dialog})) << "a second pass opened a box of its own";
    }
    PostClick(box, IDOK);
    ASSERT_TRUE(WaitUntil([&] { return list.GetColumnTitle(0) == "Driver / Process" && IsWindowEnabled(dialog); }));
    Send(dialog, WM_NULL); // the pass has ended once the dialog answers
    // Anything that a second pass opened would show now.
    if (HWND late = OtherDialogOf(process.Id(), {dialog})) {
        ADD_FAILURE() << "another box: " << BoxText(late);
        PostClick(late, IDOK);
    }
    std::vector<std::string> names;
    for (const auto& row : list.GetRows())
        names.push_back(row[0]);
    for (const std::string& module : kModuleNames)
        EXPECT_EQ(1, std::count(names.begin(), names.end(), module)) << module;
    PostClick(dialog, kClose);
    EXPECT_TRUE(process.WaitForExit());
}

// ---- Keyboard -----------------------------------------------------------------------------------------

TEST(Keyboard, TabVisitsEveryControlInTemplateOrderAndNeverStopsOnTheBanner) {
    CKernlist kernlist(g_exe);
    ASSERT_TRUE(kernlist.Ready());
    const int order[] = {kRefresh, kClose, kList, kSave, kIncludeProcesses, kRefresh};
    ASSERT_EQ(kernlist.Control(kRefresh), kernlist.Focus());
    for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i) {
        HWND from = kernlist.Focus();
        PressKey(from, VK_TAB);
        HWND expected = kernlist.Control(order[i]);
        EXPECT_TRUE(WaitUntil([&] { return kernlist.Focus() == expected; }, 5000))
            << "after Tab from " << GetDlgCtrlID(from) << " the focus is on " << GetDlgCtrlID(kernlist.Focus())
            << ", not " << order[i];
    }
    // Escape closes, as before.
    PressKey(kernlist.Focus(), VK_ESCAPE);
    EXPECT_TRUE(kernlist.Process().WaitForExit());
}

// ---- Working with the list -------------------------------------------------------------------------------

// Keys typed through the X server, as a user's: Kernlist reads the state of Ctrl and Shift with them.
bool TypeKeys(const std::string& keys) {
    CChildProcess tool;
    if (!tool.Start("\"" + g_inputTool + "\" key --delay 100 " + keys)) return false;
    tool.WaitForExit();
    Sleep(1000);
    return true;
}

// The clipboard's text in both forms, read with the clipboard functions.
struct ClipboardText {
    std::string ansi;
    std::wstring wide;
};

ClipboardText ReadClipboard() {
    ClipboardText text;
    if (!OpenClipboard(nullptr)) return text;
    if (HANDLE data = GetClipboardData(CF_TEXT))
        if (const char* p = static_cast<const char*>(GlobalLock(data))) {
            text.ansi = p;
            GlobalUnlock(data);
        }
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT))
        if (const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(data))) {
            text.wide = p;
            GlobalUnlock(data);
        }
    CloseClipboard();
    return text;
}

void EmptyTheClipboard() {
    if (!OpenClipboard(nullptr)) return;
    EmptyClipboard();
    CloseClipboard();
}

std::wstring Widened(const std::string& text) {
    std::wstring wide(text.size() + 1, L'\0');
    wide.resize(static_cast<size_t>(
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], static_cast<int>(wide.size())) - 1));
    return wide;
}

// Four numbers from "a.b.c.d"; none for anything else ("???").
std::vector<unsigned long> VersionNumbers(const std::string& text) {
    std::vector<unsigned long> numbers;
    unsigned long parts[4];
    if (std::sscanf(text.c_str(), "%lu.%lu.%lu.%lu", &parts[0], &parts[1], &parts[2], &parts[3]) == 4)
        numbers.assign(parts, parts + 4);
    return numbers;
}

// Rows in version order: ascending as numbers, every "???" after the real ones.
bool InVersionOrder(const Rows& rows) {
    for (size_t i = 1; i < rows.size(); ++i) {
        const auto a = VersionNumbers(rows[i - 1][1]), b = VersionNumbers(rows[i][1]);
        if (a.empty() && !b.empty()) return false;
        if (!a.empty() && !b.empty() && b < a) return false;
    }
    return true;
}

// The report's lines of rows, in the report's fixed-width format.
std::string ReportLines(const Rows& rows) {
    std::string lines;
    for (const auto& r : rows)
        lines += ReportLine(r[0], r[1], r[2], r[3], r[4]) + "\r\n";
    return lines;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Clicks and keys go through the X server, as a user's do.
class ListWork : public ::testing::Test {
protected:
    void SetUp() override {
        if (g_inputTool.empty()) GTEST_SKIP() << "no X input tool";
    }
};

TEST_F(ListWork, VersionHeaderSortsWithItsArrowAndSaveFollowsTheShownOrder) {
    CKernlist kernlist(g_exe);
    ASSERT_TRUE(kernlist.Ready());
    CRemoteListView list = kernlist.List();
    const Rows before = list.GetRows();
    ASSERT_FALSE(before.empty());
    for (int column = 0; column < 5; ++column)
        EXPECT_EQ(0, list.GetSortArrow(column)) << "no arrow before a click, column " << column;

    ASSERT_TRUE(ClickOnScreen(list.GetHeaderItemScreenRect(1)));
    ASSERT_TRUE(WaitUntil([&] { return list.GetSortArrow(1) == HDF_SORTUP; }));
    for (int column : {0, 2, 3, 4})
        EXPECT_EQ(0, list.GetSortArrow(column)) << column;
    const Rows sorted = list.GetRows();
    EXPECT_TRUE(InVersionOrder(sorted));
    EXPECT_TRUE(std::is_permutation(before.begin(), before.end(), sorted.begin(), sorted.end()));
    EXPECT_NE(before, sorted) << "Wine's modules are not in version order by file name";
    Screenshot("sorted-by-version.png");

    const std::string path = g_scratch + "\\sorted.txt";
    DeleteFileA(path.c_str());
    std::string error;
    ASSERT_TRUE(SaveThroughDialog(kernlist.Process().Id(), kernlist.Dialog(), path, error)) << error;
    std::string report;
    const std::string lines = ReportLines(sorted);
    EXPECT_TRUE(WaitUntil([&] { return ReadWholeFile(path, report) && EndsWith(report, lines); }))
        << "the report's rows are not the list's, in its order:\n"
        << report;
    EXPECT_NE(std::string::npos, report.find("Path      \r\n\r\n" + lines)) << report;

    // A second click reverses the real versions; "???" stays last.
    ASSERT_TRUE(ClickOnScreen(list.GetHeaderItemScreenRect(1)));
    ASSERT_TRUE(WaitUntil([&] { return list.GetSortArrow(1) == HDF_SORTDOWN; }));
    const Rows reversed = list.GetRows();
    ASSERT_EQ(sorted.size(), reversed.size());
    EXPECT_TRUE(VersionNumbers(reversed.front()[1]) >= VersionNumbers(sorted.front()[1]));
    EXPECT_EQ("???", reversed.back()[1]);

    // Refresh keeps the column and the direction.
    kernlist.ClickRefresh();
    EXPECT_EQ(reversed, list.GetRows());
    EXPECT_EQ(HDF_SORTDOWN, list.GetSortArrow(1));
}

TEST_F(ListWork, CtrlAAndCtrlCPutEveryRowOnTheClipboardTabSeparated) {
    CKernlist kernlist(g_exe);
    ASSERT_TRUE(kernlist.Ready());
    kernlist.ClickCheckBox();
    kernlist.ClickRefresh();
    CRemoteListView list = kernlist.List();
    const Rows rows = list.GetRows();
    ASSERT_GT(rows.size(), 3u);
    EmptyTheClipboard();

    ASSERT_TRUE(ClickOnScreen(list.GetItemScreenRect(0))); // the focus on the list, one row selected
    ASSERT_TRUE(TypeKeys("ctrl+a ctrl+c"));

    std::string expected = "Driver / Process\tVersion\tDescription\tCompany\tPath\r\n";
    for (const auto& row : rows)
        expected += row[0] + "\t" + row[1] + "\t" + row[2] + "\t" + row[3] + "\t" + row[4] + "\r\n";
    const ClipboardText clipboard = ReadClipboard();
    EXPECT_EQ(expected, clipboard.ansi);
    EXPECT_EQ(Widened(expected), clipboard.wide);
}

// The menu's entries are read through the menu window's handle where the system lets another process read them;
// "Copy path" is then chosen by its mnemonic, as a user would.
TEST_F(ListWork, ShiftF10OpensTheRowMenuAndCopyPathGivesTheRowsPath) {
    CKernlist kernlist(g_exe);
    ASSERT_TRUE(kernlist.Ready());
    CRemoteListView list = kernlist.List();
    const Rows rows = list.GetRows();
    ASSERT_FALSE(rows.empty());
    EmptyTheClipboard();

    ASSERT_TRUE(ClickOnScreen(list.GetItemScreenRect(0)));
    ASSERT_TRUE(TypeKeys("shift+F10"));
    HWND menu = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        menu = FindWindowA("#32768", nullptr);
        return menu && IsWindowVisible(menu);
    })) << "no menu came up";
    DWORD pid = 0;
    GetWindowThreadProcessId(menu, &pid);
    EXPECT_EQ(kernlist.Process().Id(), pid);
    Screenshot("row-menu.png");
    const HMENU items = reinterpret_cast<HMENU>(Send(menu, MN_GETHMENU));
    std::vector<std::string> entries;
    char text[128];
    for (int i = 0; items && i < GetMenuItemCount(items); ++i)
        if (GetMenuStringA(items, i, text, sizeof text, MF_BYPOSITION) > 0) entries.push_back(text);
    if (!entries.empty())
        EXPECT_EQ((std::vector<std::string>{"&Copy\tCtrl+C", "Open file &location", "P&roperties", "Copy &path",
                                            "Hide &Windows components", "Colu&mns"}),
                  entries);
    else
        std::printf("the menu's entries cannot be read from this process here; checked by their effect\n");

    ASSERT_TRUE(TypeKeys("p")); // "Copy path"
    EXPECT_TRUE(WaitUntil([] { return !IsWindowVisible(FindWindowA("#32768", nullptr)); }));
    EXPECT_EQ(rows[0][4] + "\\" + rows[0][0], ReadClipboard().ansi);
}

// The user's settings in this prefix's registry, gone before the test and after it: the other tests of the
// prefix see the five columns.
class CFreshSettings {
public:
    CFreshSettings() { Clear(); }
    ~CFreshSettings() { Clear(); }
    CFreshSettings(const CFreshSettings&) = delete;
    CFreshSettings& operator=(const CFreshSettings&) = delete;

private:
    static void Clear() { RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Kernlist"); }
};

// The pop-up menu of the process once it shows; null when none does.
HWND WaitForMenu(DWORD pid) {
    HWND menu = nullptr;
    WaitUntil([&] {
        menu = FindWindowA("#32768", nullptr);
        DWORD owner = 0;
        if (menu) GetWindowThreadProcessId(menu, &owner);
        return menu && IsWindowVisible(menu) && owner == pid;
    });
    return menu;
}

bool MenuGone() {
    return WaitUntil([] {
        HWND menu = FindWindowA("#32768", nullptr);
        return !menu || !IsWindowVisible(menu);
    });
}

// The entries of a menu window, where another process may read them; empty where it may not.
std::vector<std::string> MenuEntries(HWND menu) {
    const HMENU items = reinterpret_cast<HMENU>(Send(menu, MN_GETHMENU));
    std::vector<std::string> entries;
    char text[128];
    for (int i = 0; items && i < GetMenuItemCount(items); ++i)
        if (GetMenuStringA(items, i, text, sizeof text, MF_BYPOSITION) > 0) entries.push_back(text);
    return entries;
}

// The columns in the header's menu, in its order, and the entry that follows them.
const std::vector<std::string> kColumnMenu = {
    "Driver",    "Version",    "Description", "Company",   "Path",      "Service", "Start type",
    "Load order", "Image base", "Image size",  "Process id", "Full path", "Signature", "Origin",
    "Verdict",   "SHA-256",    "Memory integrity"};

size_t MenuPosition(const std::string& title) {
    return static_cast<size_t>(std::find(kColumnMenu.begin(), kColumnMenu.end(), title) - kColumnMenu.begin());
}

// A right click on a column's header opens the columns' menu; the arrow keys go down to the entry of the title
// (each a step; none is chosen when the menu opens) and Enter picks it.
void PickInHeaderMenu(CKernlist& kernlist, const std::string& title, const char* screenshot = nullptr) {
    CRemoteListView list = kernlist.List();
    ASSERT_TRUE(ClickOnScreen(list.GetHeaderItemScreenRect(1), 3));
    HWND menu = WaitForMenu(kernlist.Process().Id());
    ASSERT_TRUE(menu) << "no menu came up on the header";
    std::vector<std::string> expected = kColumnMenu;
    expected.push_back("&Reset columns");
    const std::vector<std::string> entries = MenuEntries(menu);
    if (!entries.empty()) {
        EXPECT_EQ(expected, entries);
    }
    if (screenshot) Screenshot(screenshot);
    std::string keys;
    for (size_t step = 0; step <= MenuPosition(title); ++step)
        keys += " Down";
    ASSERT_TRUE(TypeKeys(keys + " Return"));
    ASSERT_TRUE(MenuGone());
}

// A column added from the header's menu fills in, the next start shows the columns as they were left, and a save
// as CSV writes the columns shown. The keyboard reaches the same menu through the rows' menu.
TEST_F(ListWork, HeaderMenuAddsColumnsThatTheNextStartKeepsAndCsvSavesThem) {
    CFreshSettings fresh;
    std::vector<std::string> titles;
    std::vector<int> widths;
    {
        CKernlist kernlist(g_exe);
        ASSERT_TRUE(kernlist.Ready());
        CRemoteListView list = kernlist.List();
        ASSERT_EQ(5, list.GetColumnCount());
        PickInHeaderMenu(kernlist, "Load order");
        ASSERT_TRUE(WaitUntil([&] { return list.GetColumnCount() == 6; })) << "no column was added";
        EXPECT_EQ("Load order", list.GetColumnTitle(5));
        // The modules in the pass's order, each with its place in the system's list.
        std::vector<std::string> loadOrders;
        for (const auto& row : list.GetRows(6))
            loadOrders.push_back(row[5]);
        EXPECT_EQ((std::vector<std::string>{"1", "2", "0"}), loadOrders) << "hal.dll, mountmgr.sys, ntoskrnl.exe";

        // A column of facts that a check finds: its cells fill in as the check goes.
        PickInHeaderMenu(kernlist, "Signature");
        ASSERT_TRUE(WaitUntil([&] { return list.GetColumnCount() == 7; }));
        EXPECT_TRUE(WaitUntil([&] {
            for (int row = 0; row < list.GetItemCount(); ++row)
                if (list.GetItemText(row, 6).empty()) return false;
            return true;
        })) << "the signatures did not fill in";
        std::printf("signature of %s: %s\n", list.GetItemText(0, 0).c_str(), list.GetItemText(0, 6).c_str());

        // The menu once more, with its check marks, on the columns added (scrolled into view), for the screenshot;
        // Escape leaves it.
        Send(kernlist.Control(kList), LVM_SCROLL, 400, 0);
        ASSERT_TRUE(ClickOnScreen(list.GetHeaderItemScreenRect(4), 3));
        ASSERT_TRUE(WaitForMenu(kernlist.Process().Id()));
        Screenshot("header-menu.png");
        ASSERT_TRUE(TypeKeys("Escape"));
        ASSERT_TRUE(MenuGone());
        EXPECT_EQ(7, list.GetColumnCount()) << "Escape changed the columns";
        titles = list.GetTitlesFromLeft();
        for (int column = 0; column < 7; ++column)
            widths.push_back(list.GetColumnWidth(column));
        PostClick(kernlist.Dialog(), kClose);
        ASSERT_TRUE(kernlist.Process().WaitForExit());
    }
    EXPECT_EQ(
        (std::vector<std::string>{"Driver", "Version", "Description", "Company", "Path", "Load order", "Signature"}),
        titles);

    CKernlist kernlist(g_exe);
    ASSERT_TRUE(kernlist.Ready());
    CRemoteListView list = kernlist.List();
    EXPECT_EQ(titles, list.GetTitlesFromLeft()) << "the next start shows other columns";
    for (int column = 0; column < list.GetColumnCount(); ++column)
        EXPECT_EQ(widths.at(size_t(column)), list.GetColumnWidth(column)) << column;
    ASSERT_TRUE(WaitUntil([&] { return !list.GetItemText(0, 6).empty(); }));

    const std::string path = g_scratch + "\\shown.csv";
    DeleteFileA(path.c_str());
    std::string error;
    ASSERT_TRUE(SaveThroughDialog(kernlist.Process().Id(), kernlist.Dialog(), path, error, kCsvFileType)) << error;
    std::string expected = "Driver,Version,Description,Company,Path,Load order,Signature\r\n";
    for (const auto& row : list.GetRows(7)) {
        std::string line;
        for (const std::string& cell : row)
            line += (line.empty() ? "" : ",") + cell; // Wine's cells hold no comma, quote or line break
        expected += line + "\r\n";
    }
    std::string csv;
    EXPECT_TRUE(WaitUntil([&] { return ReadWholeFile(path, csv) && csv == expected; })) << csv;

    // From the keyboard: Shift+F10 in the list, then the columns' menu inside the rows' menu, and its reset.
    ASSERT_TRUE(ClickOnScreen(list.GetItemScreenRect(0)));
    ASSERT_TRUE(TypeKeys("shift+F10"));
    ASSERT_TRUE(WaitForMenu(kernlist.Process().Id()));
    ASSERT_TRUE(TypeKeys("m r"));
    ASSERT_TRUE(MenuGone());
    EXPECT_TRUE(WaitUntil([&] { return list.GetColumnCount() == 5; })) << "the columns were not reset";
    EXPECT_EQ((std::vector<std::string>{"Driver", "Version", "Description", "Company", "Path"}),
              list.GetTitlesFromLeft());
}

// The Service and Memory integrity columns fill in from their checks. Wine registers mountmgr.sys as the service
// MountMgr; the kernel image and the hardware layer are loaded by the boot loader and name no service.
TEST_F(ListWork, ServiceAndMemoryIntegrityColumnsFillFromTheirChecks) {
    CFreshSettings fresh;
    CKernlist kernlist(g_exe);
    ASSERT_TRUE(kernlist.Ready());
    CRemoteListView list = kernlist.List();
    PickInHeaderMenu(kernlist, "Service");
    ASSERT_TRUE(WaitUntil([&] { return list.GetColumnCount() == 6; })) << "no column was added";
    EXPECT_EQ("Service", list.GetColumnTitle(5));
    auto cellsOf = [&](int column) {
        std::map<std::string, std::string> cells;
        for (const auto& row : list.GetRows(list.GetColumnCount()))
            cells[row[0]] = row[size_t(column)];
        return cells;
    };
    EXPECT_TRUE(WaitUntil([&] { return cellsOf(5)["mountmgr.sys"] == "MountMgr"; })) << cellsOf(5)["mountmgr.sys"];
    EXPECT_EQ("", cellsOf(5)["ntoskrnl.exe"]);
    EXPECT_EQ("", cellsOf(5)["hal.dll"]);

    PickInHeaderMenu(kernlist, "Memory integrity");
    ASSERT_TRUE(WaitUntil([&] { return list.GetColumnCount() == 7; })) << "no column was added";
    EXPECT_EQ("Memory integrity", list.GetColumnTitle(6));
    EXPECT_TRUE(WaitUntil([&] {
        for (const auto& cell : cellsOf(6))
            if (cell.second.empty()) return false;
        return true;
    })) << "the memory integrity verdicts did not fill in";
    for (const auto& cell : cellsOf(6)) {
        std::printf("memory integrity of %s: %s\n", cell.first.c_str(), cell.second.c_str());
        const std::string& verdict = cell.second;
        EXPECT_TRUE(verdict == "compatible (file)" || verdict == "unreadable" || verdict.rfind("incompatible:", 0) == 0)
            << cell.first << ": " << verdict;
    }
    Send(kernlist.Control(kList), LVM_SCROLL, 600, 0); // the new columns into view
    Screenshot("service-memint-columns.png");
}

// ---- DPI ----------------------------------------------------------------------------------------------

struct Geometry {
    int banner;                 // banner window height
    std::vector<RECT> controls; // in the dialog's client coordinates, in kControlPlacements order
    std::vector<int> columns;
};

Geometry Measure(CKernlist& kernlist) {
    Geometry g;
    RECT banner = RectIn(BannerOf(kernlist.Dialog()), kernlist.Dialog());
    g.banner = banner.bottom - banner.top;
    for (const Placement& c : kControlPlacements)
        g.controls.push_back(RectIn(kernlist.Control(c.id), kernlist.Dialog()));
    for (int column = 0; column < 5; ++column)
        g.columns.push_back(static_cast<int>(Send(kernlist.Control(kList), LVM_GETCOLUMNWIDTH, column)));
    return g;
}

// The banner's icon, at (margin, margin), fills the square between the sizes small and large: it is drawn at
// the large size, not at the small one nor stretched from it (the artwork reaches to 2 pixels off its edges).
void ExpectIconDrawnBeyond(HWND banner, int margin, int small, int large) {
    RedrawWindow(banner, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    POINT origin = {margin, margin};
    ClientToScreen(banner, &origin);
    const COLORREF background = GetSysColor(COLOR_WINDOW);
    RECT beyond = {origin.x + small + 2, origin.y + small + 2, origin.x + large - 2, origin.y + large - 2};
    EXPECT_TRUE(WaitUntil([&] { return PixelsOtherThan(beyond, background) > 20; }))
        << "the icon is not drawn at " << large << " pixels";
}

TEST(Dpi144, BannerControlsColumnsAndIconAreScaledAndFollowADpiChange) {
    ASSERT_EQ(144, ScreenDpi()) << "the desktop is not at 144 DPI";
    CUnitDialog units;
    CKernlist kernlist(g_exe);
    ASSERT_TRUE(kernlist.Ready());
    kernlist.ClickCheckBox();
    kernlist.ClickRefresh();

    Geometry at144 = Measure(kernlist);
    EXPECT_EQ(90, at144.banner);
    for (size_t i = 0; i < at144.controls.size(); ++i) {
        const Placement& c = kControlPlacements[i];
        RECT expected = units.Pixels(c.x, c.y, c.cx, c.cy);
        OffsetRect(&expected, 0, 90);
        EXPECT_TRUE(EqualRect(&expected, &at144.controls[i]))
            << "control " << c.id << " at " << at144.controls[i].left << "," << at144.controls[i].top << ", expected "
            << expected.left << "," << expected.top;
    }
    EXPECT_EQ(std::vector<int>({150, 150, 300, 225, 375}), at144.columns);

    // The icon is drawn at 48 pixels: its lower right part, beyond a 32-pixel icon, holds drawing too.
    HWND banner = BannerOf(kernlist.Dialog());
    ExpectIconDrawnBeyond(banner, 8, 32, 48);
    Screenshot("desktop-144dpi.png");

    // The window moves to a monitor at 192 DPI: the system suggests a rectangle, twice as large here.
    RECT window;
    GetWindowRect(kernlist.Dialog(), &window);
    RECT suggested = {window.left, window.top, window.left + (window.right - window.left) * 4 / 3,
                      window.top + (window.bottom - window.top) * 4 / 3};
    CRemoteBuffer remote(kernlist.Process().Handle(), sizeof suggested);
    ASSERT_TRUE(remote && remote.Write(0, &suggested, sizeof suggested));
    Send(kernlist.Dialog(), WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(remote.Address()));

    Geometry at192 = Measure(kernlist);
    EXPECT_EQ(120, at192.banner);
    RECT now;
    GetWindowRect(kernlist.Dialog(), &now);
    EXPECT_TRUE(EqualRect(&suggested, &now)) << "the dialog does not take the suggested rectangle";
    for (size_t i = 0; i < at192.controls.size(); ++i) {
        const RECT& r = at144.controls[i];
        RECT expected = {MulDiv(r.left, 192, 144), MulDiv(r.top - 90, 192, 144) + 120, 0, 0};
        expected.right = expected.left + MulDiv(r.right - r.left, 192, 144);
        expected.bottom = expected.top + MulDiv(r.bottom - r.top, 192, 144);
        EXPECT_TRUE(EqualRect(&expected, &at192.controls[i]))
            << "control " << kControlPlacements[i].id << " at " << at192.controls[i].left << ","
            << at192.controls[i].top << ", expected " << expected.left << "," << expected.top;
    }
    EXPECT_EQ(std::vector<int>({200, 200, 400, 300, 500}), at192.columns);
    RECT bannerRect = RectIn(banner, kernlist.Dialog());
    EXPECT_EQ(now.right - now.left, bannerRect.right - bannerRect.left) << "the banner spans the whole window";
    ExpectIconDrawnBeyond(banner, 10, 48, 64);
    Screenshot("desktop-192dpi.png");
}

// ---- Colours ------------------------------------------------------------------------------------------

// Counts the pixels of a screen rectangle that have the colour given.
int PixelsOf(const RECT& screen, COLORREF colour) {
    int all = (screen.right - screen.left) * (screen.bottom - screen.top);
    return all - PixelsOtherThan(screen, colour);
}

TEST(DarkTheme, BannerTextIsDrawnInTheWindowTextColour) {
    ASSERT_EQ(RGB(0, 0, 0), GetSysColor(COLOR_WINDOW)) << "the desktop has no dark window colour";
    ASSERT_EQ(RGB(255, 255, 255), GetSysColor(COLOR_WINDOWTEXT));
    CKernlist kernlist(g_exe);
    ASSERT_TRUE(kernlist.Ready());
    HWND banner = BannerOf(kernlist.Dialog());
    RedrawWindow(banner, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    POINT origin = {0, 0};
    ClientToScreen(banner, &origin);
    RECT title = {origin.x + 47, origin.y + 5, origin.x + 300, origin.y + 20};
    RECT subtitle = {origin.x + 57, origin.y + 20, origin.x + 300, origin.y + 40};
    EXPECT_TRUE(WaitUntil([&] { return PixelsOf(title, RGB(255, 255, 255)) > 50; })) << "no white title";
    EXPECT_GT(PixelsOf(subtitle, RGB(255, 255, 255)), 50) << "no white subtitle";
    EXPECT_GT(PixelsOf(title, RGB(0, 0, 0)), 500) << "no black background";
    Screenshot("desktop-dark.png");

    // The user switches back to light colours while Kernlist runs: the banner follows at once.
    const int elements[] = {COLOR_WINDOW, COLOR_WINDOWTEXT};
    const COLORREF light[] = {RGB(255, 255, 255), RGB(0, 0, 0)};
    const COLORREF dark[] = {RGB(0, 0, 0), RGB(255, 255, 255)};
    ASSERT_TRUE(SetSysColors(2, elements, light));
    EXPECT_TRUE(WaitUntil([&] { return PixelsOf(title, RGB(255, 255, 255)) > 500; }, 10000))
        << "the banner kept its dark background";
    EXPECT_GT(PixelsOf(title, RGB(0, 0, 0)), 50) << "no black title";
    SetSysColors(2, elements, dark);
}

// ---- Japanese locale ----------------------------------------------------------------------------------

// A folder named in code page 932: kanji (93 FA 96 7B 8C EA) and the full-width capitals "KERN".
const std::string kJapaneseFolder = "\x93\xFA\x96\x7B\x8C\xEA\x82\x6A\x82\x64\x82\x71\x82\x6D";

// Lower-cased as the run-time library's _mbslwr does in code page 932: ASCII capitals and the full-width Latin
// capitals (82 60..82 79 to 82 81..82 9A); other double-byte characters as they are.
std::string LowerIn932(const std::string& text) {
    std::string result = text;
    for (size_t i = 0; i < result.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(result[i]);
        if (IsDBCSLeadByte(c) && i + 1 < result.size()) {
            unsigned char trail = static_cast<unsigned char>(result[i + 1]);
            if (c == 0x82 && trail >= 0x60 && trail <= 0x79) result[i + 1] = static_cast<char>(trail + 0x21);
            ++i;
        } else if (c >= 'A' && c <= 'Z') {
            result[i] = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

TEST(Japanese, OwnRowAndReportKeepTheShiftJisFolderLowerCasedAsTheRunTimeLibraryDoes) {
    ASSERT_EQ(932u, GetACP()) << "Wine does not run in code page 932";
    const std::string folder = g_scratch + "\\" + kJapaneseFolder;
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string exe = folder + "\\Kernlist.exe";
    ASSERT_TRUE(CopyFileA(g_exe.c_str(), exe.c_str(), FALSE)) << "cannot copy Kernlist into the folder";

    CKernlist kernlist(exe);
    ASSERT_TRUE(kernlist.Ready());
    kernlist.ClickCheckBox();
    kernlist.ClickRefresh();
    std::string expectedFolder = LowerIn932(folder);
    expectedFolder[0] = static_cast<char>(toupper(static_cast<unsigned char>(expectedFolder[0])));
    ASSERT_NE(std::string::npos, expectedFolder.find("\x82\x8B\x82\x85\x82\x92\x82\x8E")) << "full-width kern";

    CRemoteListView list = kernlist.List();
    EXPECT_EQ(1, CountOwnRows(list.GetRows(), "kernlist.exe", expectedFolder))
        << "no row of its own with the folder lower-cased in code page 932";
    Screenshot("desktop-japanese.png");

    // The report holds the same bytes, in code page 932.
    const std::string report = folder + "\\report.txt";
    DeleteFileA(report.c_str()); // else the save dialog asks before replacing it
    std::string error;
    ASSERT_TRUE(SaveThroughDialog(kernlist.Process().Id(), kernlist.Dialog(), report, error)) << error;
    std::string content;
    EXPECT_TRUE(WaitUntil([&] {
        return ReadWholeFile(report, content) && content.size() > 2 && content.substr(content.size() - 2) == "\r\n";
    }));
    Send(kernlist.Dialog(), WM_NULL);
    ASSERT_TRUE(ReadWholeFile(report, content));
    std::string ownLine = "kernlist.exe" + std::string(15 - 12, ' ') + "   " + KERNLIST_VERSION_TEXT;
    const size_t at = content.find("\r\n" + ownLine);
    ASSERT_NE(std::string::npos, at) << "no line of its own in the report";
    const size_t end = content.find("\r\n", at + 2);
    EXPECT_EQ(expectedFolder, content.substr(end - expectedFolder.size(), expectedFolder.size()))
        << "the line ends with another folder";
    EXPECT_EQ(std::string::npos, content.find("\xE6\x97\xA5")) << "UTF-8 in the report";
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s KERNLIST_EXE SCRATCH_FOLDER [SCREENSHOT_TOOL [INPUT_TOOL]]\n", argv[0]);
        return 2;
    }
    g_exe = WindowsPathOf(argv[1]);
    g_scratchUnix = argv[2];
    g_scratch = WindowsPathOf(argv[2]);
    if (argc > 3) g_importTool = argv[3];
    if (argc > 4) g_inputTool = argv[4];
    CreateDirectoryA(g_scratch.c_str(), nullptr);
    return RUN_ALL_TESTS();
}
