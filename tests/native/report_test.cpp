// The text report against the simulated host: the file's exact bytes, and every way a save can fail.

#include "app/Identity.h"
#include "framework/Afx.h"
#include "framework/File.h"
#include "inventory/Inventory.h"
#include "report/Report.h"
#include "tests/sim/CheckBoxInventory.h"
#include "tests/sim/RowCells.h"
#include "tests/sim/SimHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const char* const kPath = "C:\\Reports\\Kernlist.txt";

// Line 1 as the simulated host's computer name and time text make it.
std::string Header(bool processes) {
    return std::string(KERNLIST_IDENTIFICATION) +
           (processes ? " : Loaded Kernel Modules and running processes on Computer 'TESTBOX'  -  12/15/25 12:00:00"
                      : " : Loaded Kernel Modules on Computer 'TESTBOX'  -  12/15/25 12:00:00");
}

// Everything up to the first row: line 1, two empty lines, the title line and an empty line.
// The expected lines show one literal per field and separator, so the formatter leaves them alone.
// clang-format off
std::string Top(bool processes) {
    return Header(processes) + "\r\n\r\n\r\n" +
           (processes ? "Driver / Process" "   " "Version        " "   "
                      : "Driver         " "   " "Version        " "   ") +
           "Description                                            " "   " "Company                            " "   "
           "Path      " "\r\n\r\n";
}
// clang-format on

using TestInventory = CheckBoxInventory;

std::vector<std::vector<std::string>> ManyRows(int count) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({"row" + std::to_string(i) + ".sys", "1.0.0." + std::to_string(i),
                        "Driver number " + std::to_string(i), "Acme", "C:\\windows\\system32\\drivers"});
    return rows;
}

} // namespace

namespace {
HWND FakeMainWindow() { return reinterpret_cast<HWND>(0x4711); }
} // namespace

// Both the save dialog and the message of a failed save are owned by the main window, so that no refresh pass
// can run while they are up.
TEST(Report, SaveDialogAndMessagesAreOwnedByTheMainWindow) {
    SimHost host;
    host.createError = ERROR_ACCESS_DENIED;
    AfxSetOwnerWindowSource(FakeMainWindow);
    SaveReport({}, FALSE);
    AfxSetOwnerWindowSource(nullptr);
    ASSERT_EQ(1u, host.saveRequests.size());
    EXPECT_EQ(FakeMainWindow(), host.saveRequests[0].owner);
    ASSERT_EQ(1u, host.messages.size());
    EXPECT_EQ(FakeMainWindow(), host.messages[0].owner);
}

TEST(Report, EmptyListGivesHeaderAndTitlesOnly) {
    SimHost host;
    SaveReport({}, FALSE);

    EXPECT_EQ(Top(false), host.files[kPath]);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(0, host.openFiles);
    EXPECT_EQ(std::vector<std::string>{"%c"}, host.timeFormats);

    ASSERT_EQ(1u, host.saveRequests.size());
    EXPECT_EQ("txt", host.saveRequests[0].defaultExt);
    EXPECT_EQ("Kernlist.txt", host.saveRequests[0].fileName);
    EXPECT_EQ(static_cast<DWORD>(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT), host.saveRequests[0].flags);
    EXPECT_EQ("Text Files (*.txt)|*.txt|All Files (*.*)|*.*||", host.saveRequests[0].filter);
}

// The header and the first title follow the option of the last refresh pass, even when the check box has
// changed since; the rows are those of that pass, in the list's order.
TEST(Report, FollowsTheLastRefreshPassInBothOptionStates) {
    // clang-format off
    const std::string rows =
        "Gone.sys       " "   " "???            " "   " "???                                                    " "   "
        "???                                " "   " "\\SystemRoot\\System32\\DRIVERS" "\r\n"
        "hal.dll        " "   " "???            " "   " "???                                                    " "   "
        "???                                " "   " "C:\\windows\\system32" "\r\n"
        "ntoskrnl.exe   " "   " "???            " "   " "???                                                    " "   "
        "???                                " "   " "C:\\windows\\system32" "\r\n";
    // clang-format on

    for (BOOL option : {FALSE, TRUE}) {
        SCOPED_TRACE(option ? "with processes" : "modules only");
        SimHost host;
        host.SetModules({"\\SystemRoot\\system32\\ntoskrnl.exe", "\\SystemRoot\\System32\\DRIVERS\\Gone.sys",
                         "\\SystemRoot\\system32\\hal.dll"});
        host.AddFile("C:\\windows\\system32\\ntoskrnl.exe");
        host.AddFile("C:\\windows\\system32\\hal.dll");
        TestInventory dialog;
        dialog.m_list.m_hWnd = host.CreateList();
        dialog.PrepareSystemLocations();
        dialog.checkBox = option;
        dialog.RefreshList();
        dialog.checkBox = !option;

        SaveReport(dialog.m_rows, dialog.m_bIncludeProcesses);

        EXPECT_EQ(Top(option) + rows, host.files[kPath]);
        EXPECT_TRUE(host.messages.empty());
    }
}

TEST(Report, LongCellsPushLaterFieldsAndNothingIsCut) {
    SimHost host;
    const CRowTable cells = RowsOfCells({
        {"long.sys", "1.0.0.1", "A description of exactly seventy bytes, which is longer than its field", "Acme",
         "C:\\"},
        {"a_name_longer_than_15.sys", "10000.20000.30000.40000", "", "A company name that is longer than 35 bytes",
         "C:\\a\\deeper\\folder"},
        {"", "", "", "", ""},
        {"lf.sys", "???", "two\nlines", "Soci\xe9t\xe9", "???"},
    });
    SaveReport(cells, FALSE);

    // clang-format off
    EXPECT_EQ(Top(false) +
                  "long.sys       " "   " "1.0.0.1        " "   "
                  "A description of exactly seventy bytes, which is longer than its field" "   "
                  "Acme                               " "   " "C:\\       " "\r\n"
                  "a_name_longer_than_15.sys" "   " "10000.20000.30000.40000" "   "
                  "                                                       " "   "
                  "A company name that is longer than 35 bytes" "   " "C:\\a\\deeper\\folder" "\r\n"
                  "               " "   " "               " "   "
                  "                                                       " "   "
                  "                                   " "   " "          " "\r\n"
                  // The line feed inside the cell becomes CR LF; the padding counts the cell's own bytes.
                  "lf.sys         " "   " "???            " "   "
                  "two\r\nlines                                              " "   "
                  "Soci\xe9" "t\xe9" "                            " "   " "???       " "\r\n",
              host.files[kPath]);
    // clang-format on
}

// A report many times the file's buffer, with a line far longer than any real one and a cell holding a line
// feed among them, comes out whole: every line as its cells padded to their fields, nothing lost or doubled
// where the buffer goes to the file.
TEST(Report, LargeReportWithAVeryLongLineIsWrittenWhole) {
    SimHost host;
    std::vector<std::vector<std::string>> cells = ManyRows(4000);
    cells[1000][2] = std::string(5000, 'd');
    cells[3999][3] = "two\nlines";
    SaveReport(RowsOfCells(cells), FALSE);

    const size_t widths[] = {15, 15, 55, 35, 10};
    std::string expected = Top(false);
    for (const std::vector<std::string>& row : cells) {
        for (size_t column = 0; column < row.size(); ++column) {
            std::string cell = row[column] == "two\nlines" ? "two\r\nlines" : row[column];
            // The padding counts the cell's own bytes, a line feed as one.
            expected += cell + std::string(widths[column] - std::min(widths[column], row[column].size()), ' ');
            expected += column + 1 < row.size() ? "   " : "\r\n";
        }
    }
    ASSERT_GT(expected.size(), 8u * 64 * 1024);
    EXPECT_TRUE(host.files[kPath] == expected) << "sizes " << host.files[kPath].size() << " and " << expected.size();
    EXPECT_TRUE(host.messages.empty());
}

TEST(Report, CancelledDialogCreatesNothing) {
    SimHost host;
    host.saveDialogResult = IDCANCEL;
    SaveReport(RowsOfCells(ManyRows(2)), TRUE);

    EXPECT_TRUE(host.files.empty());
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(1u, host.saveRequests.size());
}

TEST(Report, FileThatCannotBeCreatedIsNamedInItsCausesText) {
    struct Case {
        DWORD error;
        const char* text;
    } cases[] = {
        {ERROR_ACCESS_DENIED, "Cannot write C:\\Reports\\Kernlist.txt because access was denied. The file may be "
                              "read-only, or the folder or disk may be protected."},
        {ERROR_WRITE_PROTECT, "Cannot write C:\\Reports\\Kernlist.txt because access was denied. The file may be "
                              "read-only, or the folder or disk may be protected."},
        {ERROR_SHARING_VIOLATION, "Cannot write C:\\Reports\\Kernlist.txt because another program is using it."},
        {ERROR_LOCK_VIOLATION, "Cannot write C:\\Reports\\Kernlist.txt because another program is using it."},
        {ERROR_PATH_NOT_FOUND,
         "Cannot create C:\\Reports\\Kernlist.txt because its folder does not exist or the name is not valid."},
        {ERROR_INVALID_NAME,
         "Cannot create C:\\Reports\\Kernlist.txt because its folder does not exist or the name is not valid."},
        {ERROR_FILE_NOT_FOUND, "C:\\Reports\\Kernlist.txt was not found."},
        {ERROR_DISK_FULL, "Disk full while accessing C:\\Reports\\Kernlist.txt."},
        {ERROR_HANDLE_DISK_FULL, "Disk full while accessing C:\\Reports\\Kernlist.txt."},
        {1117, "An unexpected error occurred while accessing C:\\Reports\\Kernlist.txt."}, // an I/O device error
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        SimHost host;
        host.createError = c.error;
        SaveReport(RowsOfCells(ManyRows(2)), FALSE);

        EXPECT_TRUE(host.files.empty());
        EXPECT_TRUE(host.timeFormats.empty()); // nothing of the report was even made
        ASSERT_EQ(1u, host.messages.size());
        EXPECT_EQ(c.text, host.messages[0].text);
        EXPECT_EQ("Kernlist", host.messages[0].caption);
        EXPECT_EQ(static_cast<UINT>(MB_OK), host.messages[0].type);
    }
}

// A write that fails keeps what reached the file and closes it; a close that fails as well while that is
// being handled neither ends the program nor adds a second message.
TEST(Report, FailedWriteOrCloseKeepsEarlierBytesAndClosesTheFile) {
    SimHost reference;
    SaveReport(RowsOfCells(ManyRows(100)), FALSE);
    const std::string whole = reference.files[kPath];
    ASSERT_GT(whole.size(), 10000u); // so that the failures below come in the middle of the report

    struct Case {
        const char* what;
        size_t writeLimit;
        bool closeFails;
    } cases[] = {
        {"write fails mid-report", 6000, false},
        {"write fails and then close fails", 6000, true},
        {"last write-out fails", whole.size() - 10, false},
        {"only the close fails", SIZE_MAX, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimHost host;
        host.writeLimit = c.writeLimit;
        host.closeFails = c.closeFails;
        const CRowTable rows = RowsOfCells(ManyRows(100));
        SaveReport(rows, FALSE);

        EXPECT_EQ(whole.substr(0, c.writeLimit), host.files[kPath]);
        EXPECT_EQ(0, host.openFiles);
        ASSERT_EQ(1u, host.messages.size());
        EXPECT_EQ("Disk full while accessing C:\\Reports\\Kernlist.txt.", host.messages[0].text);
        EXPECT_EQ(RowsOfCells(ManyRows(100))[99].cells[2], rows[99].cells[2]); // the rows are untouched
    }
}

// "Save..." reads the inventory's rows, not the list: a list window that is gone, answering 0 to every
// question, changes nothing in the report.
TEST(Report, RowsComeFromTheInventoryNotFromTheListWindow) {
    SimHost host;
    host.SetModules({"\\SystemRoot\\system32\\b.sys", "\\SystemRoot\\system32\\a.sys"});
    TestInventory dialog;
    dialog.m_list.m_hWnd = host.CreateList();
    dialog.PrepareSystemLocations();
    dialog.RefreshList();
    host.ListOf(dialog.m_list).gone = true;
    SaveReport(dialog.m_rows, FALSE);

    // clang-format off
    EXPECT_EQ(Top(false) +
                  "a.sys          " "   " "???            " "   " "???                                                    " "   "
                  "???                                " "   " "\\SystemRoot\\system32" "\r\n"
                  "b.sys          " "   " "???            " "   " "???                                                    " "   "
                  "???                                " "   " "\\SystemRoot\\system32" "\r\n",
              host.files[kPath]);
    // clang-format on
    EXPECT_TRUE(host.messages.empty());
}

// Any other failure while writing is shown plainly; the file is still closed with what was written.
TEST(Report, OtherExceptionIsShownAndTheFileClosed) {
    SimHost host;
    host.writeThrows = true;
    SaveReport(RowsOfCells(ManyRows(100)), FALSE);

    ASSERT_EQ(1u, host.messages.size());
    EXPECT_EQ("Unknown exception while writing file!", host.messages[0].text);
    EXPECT_EQ(0, host.openFiles);
    EXPECT_EQ(Top(false), host.files[kPath].substr(0, Top(false).size()));
}

TEST(FileException, NameWithPercentOneStaysAsItIs) {
    CFileException e(CFileException::diskFull, ERROR_DISK_FULL, "C:\\100%1\\x.txt");
    EXPECT_EQ(CString("Disk full while accessing C:\\100%1\\x.txt."), e.GetErrorMessage());
}
