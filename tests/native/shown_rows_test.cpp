// The rows as the user works with them, against the simulated host: the order of each column, the order kept
// through a refresh and written by "Save...", the selection and what is copied.

#include "inventory/Inventory.h"
#include "inventory/RowOrder.h"
#include "report/Report.h"
#include "inventory/TabText.h"
#include "tests/sim/CheckBoxInventory.h"
#include "tests/sim/RowCells.h"
#include "tests/sim/SimHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> FileNames(const CRowTable& rows) {
    std::vector<std::string> names;
    for (const CInventoryRow& row : rows)
        names.push_back(row.cells[CInventoryRow::kFileName].str());
    return names;
}

CRowTable Sorted(CRowTable rows, int column, CRowOrder::Direction direction) {
    CRowOrder order;
    order.column = column;
    order.direction = direction;
    SortRows(rows, order);
    return rows;
}

// Five rows in the refresh pass's order (modules, then processes, each by file name), with ties in every
// column: 9.9 and 9.9.0.0, "Beta" and "beta", "acme" and "Acme", the folder C:\x.
CRowTable PassRows() {
    CRowTable rows = RowsOfCells({
        {"A.sys", "9.9", "alpha", "Acme", "C:\\y"},
        {"b.sys", "10.0.1", "Beta", "acme", "C:\\x"},
        {"c.sys", "???", "???", "???", "???"},
        {"a.exe", "1.2.3.4", "beta", "???", "C:\\z"},
        {"d.exe", "9.9.0.0", "Gamma", "Zed", "C:\\x"},
    });
    rows[3].bProcess = rows[4].bProcess = TRUE;
    return rows;
}

TEST(SortRows, EachColumnInBothDirections) {
    SimHost host;
    struct Case {
        int column;
        CRowOrder::Direction direction;
        std::vector<std::string> order;
    } cases[] = {
        {CInventoryRow::kFileName, CRowOrder::kAscending, {"a.exe", "A.sys", "b.sys", "c.sys", "d.exe"}},
        {CInventoryRow::kFileName, CRowOrder::kDescending, {"d.exe", "c.sys", "b.sys", "A.sys", "a.exe"}},
        // As numbers: 1.2.3.4 < 9.9 = 9.9.0.0 < 10.0.1; the tie keeps the module first; "???" last both ways.
        {CInventoryRow::kVersion, CRowOrder::kAscending, {"a.exe", "A.sys", "d.exe", "b.sys", "c.sys"}},
        {CInventoryRow::kVersion, CRowOrder::kDescending, {"b.sys", "A.sys", "d.exe", "a.exe", "c.sys"}},
        {CInventoryRow::kDescription, CRowOrder::kAscending, {"A.sys", "b.sys", "a.exe", "d.exe", "c.sys"}},
        {CInventoryRow::kDescription, CRowOrder::kDescending, {"d.exe", "b.sys", "a.exe", "A.sys", "c.sys"}},
        // The two unknown companies keep the pass's order: the module c.sys before the process a.exe.
        {CInventoryRow::kCompany, CRowOrder::kAscending, {"A.sys", "b.sys", "d.exe", "c.sys", "a.exe"}},
        {CInventoryRow::kCompany, CRowOrder::kDescending, {"d.exe", "A.sys", "b.sys", "c.sys", "a.exe"}},
        {CInventoryRow::kFolder, CRowOrder::kAscending, {"b.sys", "d.exe", "A.sys", "a.exe", "c.sys"}},
        {CInventoryRow::kFolder, CRowOrder::kDescending, {"a.exe", "A.sys", "b.sys", "d.exe", "c.sys"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.column) + (c.direction == CRowOrder::kAscending ? " ascending" : " descending"));
        EXPECT_EQ(c.order, FileNames(Sorted(PassRows(), c.column, c.direction)));
    }
}

// Ties keep the file-name order whatever order an earlier sort left.
TEST(SortRows, TiesDoNotDependOnTheOrderBefore) {
    SimHost host;
    const CRowTable byFolder = Sorted(PassRows(), CInventoryRow::kFolder, CRowOrder::kDescending);
    EXPECT_EQ(FileNames(Sorted(PassRows(), CInventoryRow::kVersion, CRowOrder::kAscending)),
              FileNames(Sorted(byFolder, CInventoryRow::kVersion, CRowOrder::kAscending)));
}

TEST(SortRows, VersionsAreFourNumbersAndAnythingElseComesLast) {
    SimHost host;
    struct Case {
        const char *lower, *higher;
        bool higherIsVersion; // else it comes last in both directions
    } cases[] = {
        {"9.9", "10.0.1", true},
        {"1.9", "1.10", true},
        {"6.1.7601.21863", "6.1.7601.100000", true}, // beyond 16 bits, as a text could hold
        {"0.0.0.1", "4294967295.0.0.0", true},
        {"99.99.99.99", "???", false},
        {"1.0", "", false},
        {"1.0", "1.2.3.4.5", false},
        {"1.0", "1.0 beta", false},
        {"1.0", "4294967296", false}, // beyond 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lower) + " < " + c.higher);
        const CRowTable rows = RowsOfCells({{"higher.sys", c.higher, "", "", ""}, {"lower.sys", c.lower, "", "", ""}});
        const std::vector<std::string> lowerFirst = {"lower.sys", "higher.sys"};
        const std::vector<std::string> higherFirst = {"higher.sys", "lower.sys"};
        EXPECT_EQ(lowerFirst, FileNames(Sorted(rows, CInventoryRow::kVersion, CRowOrder::kAscending)));
        EXPECT_EQ(c.higherIsVersion ? higherFirst : lowerFirst,
                  FileNames(Sorted(rows, CInventoryRow::kVersion, CRowOrder::kDescending)));
    }
}

// In code page 932 a full-width small letter sorts with its capital, as the file-name sort folds it; compared
// as bytes, the small ａ (82 81) would come after Ｂ (82 61).
TEST(SortRows, DoubleByteTextsFoldCaseAsTheFileNameSortDoes) {
    SimHost host;
    host.codePage = 932;
    const CRowTable rows = RowsOfCells({
        {"z.sys", "", "\x82\x61", "", ""},        // Ｂ
        {"y.sys", "", "\x82\x81", "", ""},        // ａ
        {"x.sys", "", "\x82\x60", "", ""},        // Ａ: the same as ａ, so the file name decides
        {"w.sys", "", "b", "", ""},               // single-byte letters come before double-byte ones
        {"\x95\x5C.sys", "", "\x82\x60", "", ""}, // a trail byte 5C is no path separator: the whole name sorts
    });
    EXPECT_EQ((std::vector<std::string>{"w.sys", "x.sys", "y.sys", "\x95\x5C.sys", "z.sys"}),
              FileNames(Sorted(rows, CInventoryRow::kDescription, CRowOrder::kAscending)));
}

TEST(RowOrder, SecondClickOnTheSameHeaderReverses) {
    CRowOrder order;
    EXPECT_FALSE(order.IsChosen());
    order = order.AfterClickOn(1);
    EXPECT_EQ(CRowOrder::kAscending, order.direction);
    order = order.AfterClickOn(1);
    EXPECT_EQ(CRowOrder::kDescending, order.direction);
    order = order.AfterClickOn(1);
    EXPECT_EQ(CRowOrder::kAscending, order.direction);
    order = order.AfterClickOn(3);
    EXPECT_EQ(3, order.column);
    EXPECT_EQ(CRowOrder::kAscending, order.direction);
}

// ---- The inventory with a list ----

class ShownRowsTest : public ::testing::Test {
protected:
    ShownRowsTest() {
        // Module versions 10.0.1 (a.sys), 9.9 (b.sys), none (c.sys); one process without a file.
        host.SetModules(
            {"\\SystemRoot\\system32\\a.sys", "\\SystemRoot\\system32\\c.sys", "\\SystemRoot\\system32\\b.sys"});
        SetVersion("C:\\windows\\system32\\a.sys", SimHost::Fixed(10, 0, 1, 0), "Alpha \x93\xfa\x96\x7b");
        SetVersion("C:\\windows\\system32\\b.sys", SimHost::Fixed(9, 9, 0, 0), "Beta");
        host.processes = {{8, "Idle"}};
        host.codePage = 932;
        inventory.m_list.m_hWnd = host.CreateList();
        inventory.PrepareSystemLocations();
    }
    void SetVersion(const std::string& path, const VS_FIXEDFILEINFO& fixed, const std::string& description) {
        host.AddFile(path);
        SimHost::Version version;
        version.fixed = fixed;
        version.translations = std::vector<uint32_t>{0x04b00409};
        version.strings = {{"040904b0\\FileDescription", description}};
        host.SetVersion(path, version);
    }
    SimHost::List& List() { return host.ListOf(inventory.m_list); }
    std::vector<std::string> ListColumn(size_t column) {
        std::vector<std::string> cells;
        for (const auto& row : List().rows)
            cells.push_back(row[column]);
        return cells;
    }
    // The list shows the table, row for row.
    void ExpectListShowsTheTable() {
        ASSERT_EQ(List().rows.size(), inventory.m_rows.size());
        for (size_t i = 0; i < inventory.m_rows.size(); ++i)
            for (int column = 0; column < CInventoryRow::kColumns; ++column)
                EXPECT_EQ(List().rows[i][static_cast<size_t>(column)], inventory.m_rows[i].cells[column].str());
    }

    // The window that copies and shell views are done for.
    const HWND kOwner = reinterpret_cast<HWND>(0x4711);
    SimHost host;
    CheckBoxInventory inventory;
};

TEST_F(ShownRowsTest, HeaderClicksSortAndTheArrowIsOnThatColumnAlone) {
    inventory.checkBox = TRUE;
    inventory.RefreshList();
    EXPECT_EQ((std::vector<std::string>{"a.sys", "b.sys", "c.sys", "Idle"}), ListColumn(0));
    EXPECT_TRUE(List().sortArrows.empty()); // before any click no arrow is set at all

    inventory.SortByColumn(CInventoryRow::kVersion);
    EXPECT_EQ((std::vector<std::string>{"b.sys", "a.sys", "c.sys", "Idle"}), ListColumn(0));
    EXPECT_EQ((std::vector<int>{0, HDF_SORTUP, 0, 0, 0}), List().sortArrows);
    ExpectListShowsTheTable();

    inventory.SortByColumn(CInventoryRow::kVersion);
    EXPECT_EQ((std::vector<std::string>{"a.sys", "b.sys", "c.sys", "Idle"}), ListColumn(0));
    EXPECT_EQ((std::vector<int>{0, HDF_SORTDOWN, 0, 0, 0}), List().sortArrows);

    inventory.SortByColumn(CInventoryRow::kDescription);
    EXPECT_EQ((std::vector<int>{0, 0, HDF_SORTUP, 0, 0}), List().sortArrows);
    EXPECT_EQ(1 + 3, List().repaints); // the refresh pass, then once per click
    EXPECT_EQ(0, List().rowsInsertedDrawing);
}

TEST_F(ShownRowsTest, RefreshKeepsTheColumnAndDirection) {
    inventory.RefreshList();
    inventory.SortByColumn(CInventoryRow::kVersion);
    inventory.SortByColumn(CInventoryRow::kVersion);
    host.SetModules(
        {"\\SystemRoot\\system32\\b.sys", "\\SystemRoot\\system32\\d.sys", "\\SystemRoot\\system32\\a.sys"});
    SetVersion("C:\\windows\\system32\\d.sys", SimHost::Fixed(9, 10, 0, 0), "Delta");
    inventory.RefreshList();

    EXPECT_EQ((std::vector<std::string>{"a.sys", "d.sys", "b.sys"}), ListColumn(0));
    EXPECT_EQ((std::vector<int>{0, HDF_SORTDOWN, 0, 0, 0}), List().sortArrows);
    EXPECT_EQ(0, List().rowsInsertedDrawing);
    ExpectListShowsTheTable();
}

TEST_F(ShownRowsTest, SaveWritesTheRowsInTheOrderShown) {
    inventory.RefreshList();
    inventory.SortByColumn(CInventoryRow::kVersion);
    SaveReport(inventory.m_rows, inventory.m_bIncludeProcesses);

    const std::string& report = host.files["C:\\Reports\\Kernlist.txt"];
    const size_t b = report.find("\nb.sys "), a = report.find("\na.sys "), c = report.find("\nc.sys ");
    ASSERT_NE(std::string::npos, a);
    ASSERT_NE(std::string::npos, b);
    ASSERT_NE(std::string::npos, c);
    EXPECT_LT(b, a);
    EXPECT_LT(a, c);
}

TEST_F(ShownRowsTest, CopyPutsTheSelectedRowsTabSeparatedWithTitles) {
    inventory.checkBox = TRUE;
    inventory.RefreshList();
    inventory.SortByColumn(CInventoryRow::kVersion);  // b.sys, a.sys, c.sys, Idle
    EXPECT_FALSE(inventory.CopySelectedRows(kOwner)); // nothing selected: the clipboard is left alone
    EXPECT_EQ(nullptr, host.clipboardOwner);

    host.ListSetItemState(inventory.m_list, 1, LVIS_SELECTED, LVIS_SELECTED);
    host.ListSetItemState(inventory.m_list, 3, LVIS_SELECTED, LVIS_SELECTED);
    ASSERT_TRUE(inventory.CopySelectedRows(kOwner));
    EXPECT_EQ(kOwner, host.clipboardOwner);
    EXPECT_EQ("Driver / Process\tVersion\tDescription\tCompany\tPath\r\n"
              "a.sys\t10.0.1.0\tAlpha \x93\xfa\x96\x7b\t\tC:\\windows\\system32\r\n"
              "Idle\t???\t???\t???\t???\r\n",
              host.clipboardText);
    // The UTF-16 text is the ANSI text converted from the code page: the two Shift-JIS characters are two.
    EXPECT_NE(std::wstring::npos, host.clipboardWide.find(L"Alpha \u65e5\u672c\t"));
    EXPECT_EQ(host.clipboardText.size() - 2, host.clipboardWide.size());

    inventory.SelectAllRows();
    ASSERT_TRUE(inventory.CopySelectedRows(kOwner));
    EXPECT_EQ(5, std::count(host.clipboardText.begin(), host.clipboardText.end(), '\n'));
    EXPECT_EQ(4 * 5, std::count(host.clipboardText.begin(), host.clipboardText.end(), '\t'));
}

TEST(TabText, CellsWithTabsOrLineBreaksStayOneField) {
    SimHost host;
    const CRowTable rows = RowsOfCells({{"a\tb", "1", "two\r\nlines", "x\ny", ""}});
    EXPECT_EQ("Driver\tVersion\tDescription\tCompany\tPath\r\na b\t1\ttwo  lines\tx y\t\r\n",
              TabSeparatedRows(rows, {0}, FALSE).str());
}

TEST_F(ShownRowsTest, CopyPathOnlyForRowsWithAFileLocation) {
    inventory.checkBox = TRUE;
    inventory.RefreshList(); // a.sys, b.sys, c.sys (no file: its folder is the reported one), Idle
    ASSERT_TRUE(inventory.CopyPathOf(1, kOwner));
    EXPECT_EQ("C:\\windows\\system32\\b.sys", host.clipboardText);
    EXPECT_FALSE(inventory.CopyPathOf(3, kOwner)); // "Idle" has the folder "???"
    EXPECT_FALSE(inventory.CopyPathOf(4, kOwner)); // no such row
    EXPECT_EQ("C:\\windows\\system32\\b.sys", host.clipboardText);
    host.clipboardFails = true;
    EXPECT_FALSE(inventory.CopyPathOf(0, kOwner));
}

// ---- The shell's views of a row's file ----

TEST_F(ShownRowsTest, OpenFileLocationSelectsTheFileInItsFolder) {
    inventory.checkBox = TRUE;
    inventory.RefreshList(); // a.sys, b.sys, c.sys, Idle
    EXPECT_TRUE(host.libraryLoads.end() ==
                std::find(host.libraryLoads.begin(), host.libraryLoads.end(), "shell32.dll")); // not before use

    EXPECT_EQ(S_OK, inventory.OpenFileLocation(1));
    ASSERT_EQ(1u, host.shellCalls.size());
    EXPECT_EQ("open folder", host.shellCalls[0].what);
    EXPECT_EQ(L"C:\\windows\\system32\\b.sys", host.shellCalls[0].path);
    EXPECT_EQ(0, host.itemListsOutstanding);

    EXPECT_EQ(E_FAIL, inventory.OpenFileLocation(3)); // "Idle": no file location, no call
    host.openFolderResult = E_OUTOFMEMORY;
    EXPECT_EQ(E_OUTOFMEMORY, inventory.OpenFileLocation(0));
    EXPECT_EQ(2u, host.shellCalls.size());

    inventory.m_shell.reset(); // COM is ended as often as it was set up
    EXPECT_EQ(1, host.comStarts);
    EXPECT_EQ(1, host.comEnds);
}

TEST_F(ShownRowsTest, PropertiesUseTheShellsPropertiesVerbOwnedByTheDialog) {
    inventory.checkBox = TRUE;
    inventory.RefreshList();
    ASSERT_TRUE(inventory.ShowFileProperties(0, kOwner));
    ASSERT_EQ(1u, host.shellCalls.size());
    const SimHost::ShellCall& call = host.shellCalls[0];
    EXPECT_EQ("properties", call.what);
    EXPECT_EQ(L"properties", call.verb);
    EXPECT_EQ(L"C:\\windows\\system32\\a.sys", call.path);
    EXPECT_EQ(kOwner, call.owner);
    EXPECT_EQ(static_cast<ULONG>(SEE_MASK_INVOKEIDLIST | SEE_MASK_FLAG_NO_UI),
              call.mask); // our message, not the shell's
    EXPECT_EQ(SW_SHOWNORMAL, call.show);

    EXPECT_FALSE(inventory.ShowFileProperties(3, kOwner));
    host.shellExecuteResult = FALSE;
    EXPECT_FALSE(inventory.ShowFileProperties(1, kOwner));
    EXPECT_EQ(2u, host.shellCalls.size());
}

TEST(ShellViews, MissingShellFailsWithoutACall) {
    for (const char* missing :
         {"shell32.dll", "shell32.dll!SHOpenFolderAndSelectItems", "shell32.dll!ShellExecuteExW"}) {
        SCOPED_TRACE(missing);
        SimHost host;
        host.missing = {missing};
        host.SetModules({"\\SystemRoot\\system32\\a.sys"});
        host.AddFile("C:\\windows\\system32\\a.sys");
        CheckBoxInventory inventory;
        inventory.PrepareSystemLocations();
        inventory.RefreshList();
        const bool openMissing = std::string(missing) != "shell32.dll!ShellExecuteExW";
        const bool propertiesMissing = std::string(missing) != "shell32.dll!SHOpenFolderAndSelectItems";
        EXPECT_EQ(openMissing ? E_NOTIMPL : S_OK, inventory.OpenFileLocation(0));
        EXPECT_EQ(!propertiesMissing, inventory.ShowFileProperties(0, nullptr) != FALSE);
        EXPECT_EQ(size_t(!openMissing) + size_t(!propertiesMissing), host.shellCalls.size());
    }
}

// A 32-bit build on 64-bit Windows: the file manager, a 64-bit program, gets the path as shown; the
// properties sheet, in this process, the path through Sysnative that the version cells were read from.
TEST(ShellViews, UnderWow64OnlyThePropertiesSheetGoesThroughSysnative) {
    SimHost host;
    host.RunUnderWow64();
    host.SetModules({"\\SystemRoot\\system32\\drivers\\a.sys"});
    host.AddFile("C:\\windows\\system32\\drivers\\a.sys"); // the native file, which Sysnative reaches
    CheckBoxInventory inventory;
    inventory.PrepareSystemLocations();
    inventory.RefreshList();
    ASSERT_EQ(CString("C:\\windows\\system32\\drivers\\a.sys"), inventory.m_rows.at(0).path);
    inventory.OpenFileLocation(0);
    inventory.ShowFileProperties(0, nullptr);
    ASSERT_EQ(2u, host.shellCalls.size());
    EXPECT_EQ(L"C:\\windows\\system32\\drivers\\a.sys", host.shellCalls[0].path);
    EXPECT_EQ(L"C:\\windows\\sysnative\\drivers\\a.sys", host.shellCalls[1].path);
}

} // namespace
