// Kernlist.exe from the outside: started as a user starts it, its window read control by control, its
// buttons and keys pressed, its report read back from the disk.
//
// Arguments: the path of Kernlist.exe, a scratch folder in the build tree for reports, copies and the
// screenshot, and optionally the screenshot tool (ImageMagick's import, a Linux program that Wine starts).

#include "app/Identity.h"
#include "tests/e2e/Kernlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

using namespace e2e;

namespace {

std::string g_exe;         // Windows path of Kernlist.exe
std::string g_scratch;     // Windows path of the scratch folder
std::string g_scratchUnix; // the same folder as the screenshot tool sees it
std::string g_importTool;  // empty: no screenshot

// Banner height with the default icon size of 32 pixels.
constexpr int kBannerHeight = 60;

std::string FileNameOf(const std::string& path) { return path.substr(path.find_last_of("\\/") + 1); }
std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of("\\/")); }

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::string> Column(const Rows& rows, int column) {
    std::vector<std::string> cells;
    for (const auto& row : rows)
        cells.push_back(row[column]);
    return cells;
}

std::string ComputerName() {
    char name[MAX_COMPUTERNAME_LENGTH + 2] = "";
    DWORD size = sizeof name;
    GetComputerNameA(name, &size);
    return name;
}

// ---------------------------------------------------------------------------------------------------------

TEST(Startup, ShowsTheDialogAlreadyFilledWithTheModuleRows) {
    CKernlist kernlist(g_exe);
    ASSERT_TRUE(kernlist.Ready()) << "no visible dialog \"Kernlist\" from " << g_exe;
    // The rows are there before any command: the first refresh pass is part of the dialog's start.
    CRemoteListView list = kernlist.List();
    Rows rows = list.GetRows();
    EXPECT_EQ(kModuleNames, Column(rows, 0));
    EXPECT_EQ(
        std::vector<std::string>({"C:\\windows\\system32", "C:\\windows\\system32\\drivers", "C:\\windows\\system32"}),
        Column(rows, 4));

    const char* titles[] = {"Driver", "Version", "Description", "Company", "Path"};
    ASSERT_EQ(5, list.GetColumnCount());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(titles[i], list.GetColumnTitle(i)) << "column " << i;

    EXPECT_FALSE(kernlist.IsChecked());
    EXPECT_EQ("Refresh", WindowText(kernlist.Control(kRefresh)));
    EXPECT_EQ("Close", WindowText(kernlist.Control(kClose)));
    EXPECT_EQ("Save...", WindowText(kernlist.Control(kSave)));
    EXPECT_EQ("Include process list", WindowText(kernlist.Control(kIncludeProcesses)));
    EXPECT_EQ(kernlist.Control(kRefresh), kernlist.Focus()) << "the first tab stop, \"Refresh\", has the focus";
}

TEST(Startup, DialogGrowsByTheBannerAndEveryControlMovesDownByIt) {
    ASSERT_EQ(32, GetSystemMetrics(SM_CYICON)) << "the 60-pixel banner assumes the default icon size";
    CUnitDialog units;
    ASSERT_NE(nullptr, units.m_hWnd);
    CKernlist kernlist(g_exe);
    ASSERT_TRUE(kernlist.Ready());
    HWND dialog = kernlist.Dialog();

    RECT client, window, plainWindow;
    GetClientRect(dialog, &client);
    GetWindowRect(dialog, &window);
    GetWindowRect(units.m_hWnd, &plainWindow);
    RECT templateSize = units.Pixels(0, 0, 459, 297);
    EXPECT_EQ(templateSize.right, client.right);
    EXPECT_EQ(templateSize.bottom + kBannerHeight, client.bottom);
    EXPECT_EQ(plainWindow.right - plainWindow.left, window.right - window.left);
    EXPECT_EQ(plainWindow.bottom - plainWindow.top + kBannerHeight, window.bottom - window.top);

    for (const Placement& c : kControlPlacements) {
        SCOPED_TRACE("control " + std::to_string(c.id));
        HWND control = kernlist.Control(c.id);
        ASSERT_NE(nullptr, control);
        RECT expected = units.Pixels(c.x, c.y, c.cx, c.cy);
        OffsetRect(&expected, 0, kBannerHeight);
        RECT actual = RectIn(control, dialog);
        EXPECT_EQ(expected.left, actual.left);
        EXPECT_EQ(expected.top, actual.top);
        EXPECT_EQ(expected.right, actual.right);
        EXPECT_EQ(expected.bottom, actual.bottom);
    }

    // The banner: the one child without a control id. Its one-pixel border lies just outside the client
    // area at the top and left, and it is as wide as the dialog's whole window.
    HWND banner = nullptr;
    int children = 0;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT), ++children)
        if (GetDlgCtrlID(child) == 0) banner = child;
    EXPECT_EQ(6, children);
    ASSERT_NE(nullptr, banner);
    EXPECT_TRUE(IsWindowVisible(banner));
    RECT bannerRect = RectIn(banner, dialog);
    EXPECT_EQ(-1, bannerRect.left);
    EXPECT_EQ(-1, bannerRect.top);
    EXPECT_EQ(window.right - window.left, bannerRect.right - bannerRect.left);
    EXPECT_EQ(kBannerHeight, bannerRect.bottom - bannerRect.top);
    RECT bannerClient;
    GetClientRect(banner, &bannerClient);
    EXPECT_EQ(kBannerHeight - 2, bannerClient.bottom);
}

TEST(Refresh, CheckBoxTakesEffectAtTheNextRefreshAlsoByEnter) {
    CKernlist kernlist(g_exe);
    ASSERT_TRUE(kernlist.Ready());
    CRemoteListView list = kernlist.List();
    const Rows modules = list.GetRows();
    ASSERT_EQ(kModuleNames, Column(modules, 0));

    kernlist.ClickCheckBox();
    ASSERT_TRUE(kernlist.IsChecked());
    EXPECT_EQ(modules, list.GetRows()) << "the check box alone changes nothing";
    EXPECT_EQ("Driver", kernlist.FirstColumnTitle());

    kernlist.ClickRefresh();
    Rows all = list.GetRows();
    ASSERT_GT(all.size(), modules.size());
    EXPECT_EQ(modules, Rows(all.begin(), all.begin() + modules.size())) << "module rows come first, unchanged";
    EXPECT_EQ("Driver / Process", kernlist.FirstColumnTitle());
    for (size_t i = modules.size(); i < all.size(); ++i)
        EXPECT_EQ(kModuleNames.end(), std::find(kModuleNames.begin(), kModuleNames.end(), all[i][0])) << i;

    // Kernlist's own process row shows the version block of the executable. Its file exists, so the row
    // shows the lower-cased path, the folder's first letter upper-cased.
    std::string ownFolder = Lower(FolderOf(g_exe));
    ownFolder[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(ownFolder[0])));
    const Rows processes(all.begin() + modules.size(), all.end());
    EXPECT_EQ(1, CountOwnRows(processes, Lower(FileNameOf(g_exe)), ownFolder)) << "rows naming " << g_exe;

    // Enter, with the focus on the check box, runs the default button "Refresh".
    kernlist.ClickCheckBox();
    ASSERT_FALSE(kernlist.IsChecked());
    EXPECT_EQ(all.size(), list.GetRows().size());
    HWND focus = kernlist.Focus();
    ASSERT_NE(nullptr, focus);
    PressKey(focus, VK_RETURN);
    EXPECT_TRUE(WaitUntil([&] { return kernlist.FirstColumnTitle() == "Driver"; }));
    EXPECT_EQ(modules, list.GetRows());
    EXPECT_TRUE(kernlist.Process().IsRunning()) << "Enter never closes the dialog";
}

// The report that the list shows: the header with the option of the last refresh pass, the column titles
// and the rows as the list holds them. The time text is the one part that cannot be predicted.
void ExpectReportOfList(const std::string& path, const CRemoteListView& list, bool processes) {
    std::string content;
    ASSERT_TRUE(ReadWholeFile(path, content)) << "no report at " << path;

    const std::string head = std::string(KERNLIST_IDENTIFICATION) +
                             (processes ? " : Loaded Kernel Modules and running processes on Computer '"
                                        : " : Loaded Kernel Modules on Computer '") +
                             ComputerName() + "'  -  ";
    ASSERT_EQ(head, content.substr(0, head.size()));
    const size_t lineEnd = content.find("\r\n", head.size());
    ASSERT_NE(std::string::npos, lineEnd);
    const std::string time = content.substr(head.size(), lineEnd - head.size());
    EXPECT_FALSE(time.empty());
    EXPECT_EQ(std::string::npos, time.find('\n'));

    std::string expected =
        "\r\n\r\n\r\n" +
        ReportLine(processes ? "Driver / Process" : "Driver", "Version", "Description", "Company", "Path") + "\r\n\r\n";
    for (const auto& row : list.GetRows())
        expected += ReportLine(row[0], row[1], row[2], row[3], row[4]) + "\r\n";
    EXPECT_EQ(expected, content.substr(lineEnd));
}

TEST(Save, WritesTheReportThatTheListShows) {
    CKernlist kernlist(g_exe);
    ASSERT_TRUE(kernlist.Ready());
    CRemoteListView list = kernlist.List();
    struct Case {
        const char* file;
        bool refreshFirst; // after the check box has been set
        bool processes;    // what the header and first title then say
    } cases[] = {
        {"report-modules.txt", false, false}, // the check box set but not yet applied
        {"report-processes.txt", true, true},
    };
    kernlist.ClickCheckBox();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.refreshFirst) kernlist.ClickRefresh();
        const std::string path = g_scratch + "\\" + c.file;
        DeleteFileA(path.c_str());
        std::string error;
        ASSERT_TRUE(SaveThroughDialog(kernlist.Process().Id(), kernlist.Dialog(), path, error)) << error;
        // The report is complete once its last row has arrived.
        const std::string lastRow = list.GetItemText(list.GetItemCount() - 1, 0);
        std::string content;
        EXPECT_TRUE(WaitUntil([&] {
            return ReadWholeFile(path, content) && content.find(lastRow) != std::string::npos && content.size() > 2 &&
                   content.substr(content.size() - 2) == "\r\n";
        }));
        // The program is idle again once the dialog answers; only then is the file surely closed.
        EXPECT_EQ(list.GetItemCount(), static_cast<int>(list.GetRows().size()));
        ExpectReportOfList(path, list, c.processes);
        EXPECT_EQ(nullptr, OtherDialogOf(kernlist.Process().Id(), {kernlist.Dialog()})) << "no message box";
    }
}

TEST(Close, EscapeEndsTheProcess) {
    CKernlist kernlist(g_exe);
    ASSERT_TRUE(kernlist.Ready());
    HWND focus = kernlist.Focus();
    ASSERT_NE(nullptr, focus);
    PressKey(focus, VK_ESCAPE);
    EXPECT_TRUE(kernlist.Process().WaitForExit());
    EXPECT_FALSE(IsWindow(kernlist.Dialog()));
}

// A save into a folder that does not exist fails with a message box; its caption is the name the executable
// runs under, without its extension.
TEST(Messages, CaptionIsTheExecutablesNameAlsoWhenRenamed) {
    const std::string renamed = g_scratch + "\\Renamed-Lister.exe";
    ASSERT_TRUE(CopyFileA(g_exe.c_str(), renamed.c_str(), FALSE)) << renamed;
    struct Case {
        std::string exe, caption;
    } cases[] = {{g_exe, "Kernlist"}, {renamed, "Renamed-Lister"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe);
        CKernlist kernlist(c.exe);
        ASSERT_TRUE(kernlist.Ready());
        const std::string path = g_scratch + "\\no-such-folder\\report.txt";
        std::string error;
        ASSERT_TRUE(SaveThroughDialog(kernlist.Process().Id(), kernlist.Dialog(), path, error)) << error;
        HWND box = WaitForOtherDialog(kernlist.Process().Id(), {kernlist.Dialog()});
        ASSERT_TRUE(box) << "no message box";
        EXPECT_EQ(c.caption, WindowText(box));
        std::string message;
        for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (ClassName(child) == "Static") message += WindowText(child);
        EXPECT_NE(std::string::npos, message.find("no-such-folder\\report.txt")) << "names the file: " << message;
        PostClick(box, IDOK);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str()));
        PostClick(kernlist.Dialog(), kClose);
        EXPECT_TRUE(kernlist.Process().WaitForExit());
    }
}

// ---------------------------------------------------------------------------------------------------------

// The running dialog with module and process rows, photographed for a person to look at; the parts of the
// banner that a user would miss first are checked here too.
TEST(Screenshot, OfTheRunningDialog) {
    CKernlist kernlist(g_exe);
    ASSERT_TRUE(kernlist.Ready());
    kernlist.ClickCheckBox();
    kernlist.ClickRefresh();
    RedrawWindow(kernlist.Dialog(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);

    HWND banner = BannerOf(kernlist.Dialog());
    ASSERT_NE(nullptr, banner);
    POINT origin = {0, 0};
    ClientToScreen(banner, &origin);
    const COLORREF background = GetSysColor(COLOR_WINDOW);
    // Icon at (5, 5), 32 by 32; the bold title's one line from (47, 5) to 20; the subtitle below it.
    RECT icon = {origin.x + 5, origin.y + 5, origin.x + 37, origin.y + 37};
    RECT title = {origin.x + 47, origin.y + 5, origin.x + 300, origin.y + 20};
    RECT subtitle = {origin.x + 57, origin.y + 20, origin.x + 300, origin.y + 40};
    EXPECT_TRUE(WaitUntil([&] { return PixelsOtherThan(icon, background) > 50; })) << "no icon in the banner";
    EXPECT_GT(PixelsOtherThan(title, background), 50) << "no title in the banner";
    EXPECT_GT(PixelsOtherThan(subtitle, background), 50) << "no subtitle in the banner";

    if (g_importTool.empty()) GTEST_SKIP() << "no screenshot tool";
    EXPECT_TRUE(TakeScreenshot(g_importTool, g_scratchUnix, g_scratch, "kernlist.png")) << "no screenshot";
    std::printf("screenshot: %s/kernlist.png\n", g_scratchUnix.c_str());
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s KERNLIST_EXE SCRATCH_FOLDER [SCREENSHOT_TOOL]\n", argv[0]);
        return 2;
    }
    g_exe = WindowsPathOf(argv[1]);
    g_scratchUnix = argv[2];
    g_scratch = WindowsPathOf(argv[2]);
    if (argc > 3) g_importTool = argv[3];
    CreateDirectoryA(g_scratch.c_str(), nullptr);
    return RUN_ALL_TESTS();
}
