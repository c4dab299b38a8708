// The refresh pass against the simulated host: how names become rows, the sort, and the outcomes of the
// kernel module snapshot.

#include "framework/Afx.h"
#include "inventory/Inventory.h"
#include "tests/sim/CheckBoxInventory.h"
#include "tests/sim/SimHost.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>

namespace {

using TestInventory = CheckBoxInventory;

class RefreshTest : public ::testing::Test {
protected:
    SimHost host;
    std::unique_ptr<TestInventory> inventory;

    // Constructs the inventory as the dialog does: after the host is set up, so that a missing library
    // is missing at binding time.
    TestInventory& Start(bool withHeader = true) {
        inventory = std::make_unique<TestInventory>();
        inventory->m_list.m_hWnd =
            host.CreateList({"Driver", "Version", "Description", "Company", "Path"}, withHeader);
        inventory->PrepareSystemLocations();
        return *inventory;
    }
    SimHost::List& List() { return host.ListOf(inventory->m_list); }
    std::vector<std::string> Column(size_t column) {
        std::vector<std::string> cells;
        for (const auto& row : List().rows) cells.push_back(row[column]);
        return cells;
    }
    std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const auto& m : host.messages) texts.push_back(m.text);
        return texts;
    }
    bool ProcessPassRan() {
        for (const auto& name : host.libraryLoads)
            if (SimHost::Fold(name) == "psapi.dll") return true;
        return false;
    }
};

// ---- System locations ----

TEST_F(RefreshTest, SystemLocationsAreLowerCaseWithCapitalFirstByte) {
    host.systemDirectory = "c:\\WINNT\\System32";
    host.environment = {{"SYSTEMROOT", "c:\\WINNT"}, {"systemdrive", "c:"}};
    TestInventory& inv = Start();
    EXPECT_EQ(CString("C:\\winnt\\system32"), inv.m_strSystemDir);
    EXPECT_EQ(CString("C:\\winnt"), inv.m_strSystemRoot);
    EXPECT_EQ(CString("C:"), inv.m_strSystemDrive);
}

TEST_F(RefreshTest, MissingSystemLocationsStayEmpty) {
    host.systemDirectory.clear();
    host.environment.clear();
    TestInventory& inv = Start();
    EXPECT_TRUE(inv.m_strSystemDir.IsEmpty());
    EXPECT_TRUE(inv.m_strSystemRoot.IsEmpty());
    EXPECT_TRUE(inv.m_strSystemDrive.IsEmpty());
}

// ---- AddRow: from a name to file name and folder ----

struct RowCase {
    const char* name;
    bool process;
    const char* existing; // the one file that exists, or nullptr
    const char* file;
    const char* folder;
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << '"' << c.name << '"' << (c.process ? " process" : " module"); }

class AddRowTest : public RefreshTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(AddRowTest, ResolvesSplitsAndCapitalizes) {
    const RowCase& c = GetParam();
    if (c.existing) host.AddFile(c.existing);
    TestInventory& inv = Start();
    inv.AddRow(c.name, c.process);
    ASSERT_EQ(1u, List().rows.size());
    EXPECT_EQ(c.file, List().rows[0][0]);
    EXPECT_EQ(c.folder, List().rows[0][4]);
}

const RowCase kRowCases[] = {
    // \SystemRoot\ is replaced by the system root.
    {"\\SystemRoot\\System32\\DRIVERS\\ACPI.sys", false, "C:\\windows\\system32\\drivers\\acpi.sys", "acpi.sys",
     "C:\\windows\\system32\\drivers"},
    // ... every occurrence of it, not only the leading one.
    {"\\SystemRoot\\SystemRoot\\a.sys", false, "C:\\windowsC:\\windows\\a.sys", "a.sys", "C:\\windowsC:\\windows"},
    // A file that does not exist is shown as received, in its own case.
    {"\\SystemRoot\\System32\\DRIVERS\\Gone.sys", false, nullptr, "Gone.sys", "\\SystemRoot\\System32\\DRIVERS"},
    // A leading backslash gets the system drive.
    {"\\WINDOWS\\system32\\ntoskrnl.exe", false, "C:\\windows\\system32\\ntoskrnl.exe", "ntoskrnl.exe",
     "C:\\windows\\system32"},
    // \??\ is removed.
    {"\\??\\C:\\Tools\\x.sys", false, "C:\\tools\\x.sys", "x.sys", "C:\\tools"},
    // A bare module name is looked for in the drivers folder, a bare process name in the system directory.
    {"kdcom.dll", false, "C:\\windows\\system32\\drivers\\kdcom.dll", "kdcom.dll", "C:\\windows\\system32\\drivers"},
    {"smss.exe", true, "C:\\windows\\system32\\smss.exe", "smss.exe", "C:\\windows\\system32"},
    {"smss.exe", false, "C:\\windows\\system32\\smss.exe", "smss.exe", "???"},
    // Placeholders resolve to nothing and have no folder.
    {"Idle", true, nullptr, "Idle", "???"},
    {"PID = 1234", true, nullptr, "PID = 1234", "???"},
    // A name that already holds a drive stays as it is, lower-cased when it exists.
    {"C:\\Program Files\\App\\App.EXE", true, "c:\\program files\\app\\app.exe", "app.exe",
     "C:\\program files\\app"},
    // A relative name stays relative; its folder's first byte is upper-cased.
    {"system32\\x.sys", false, "system32\\x.sys", "x.sys", "System32"},
    // Forward slashes alone do not make a path: the name is bare, and split at its last slash.
    {"c:/tools/x.sys", false, nullptr, "x.sys", "C:/tools"},
    // A backslash wins over a later slash.
    {"C:\\a/b.sys", false, nullptr, "a/b.sys", "C:"},
    // An empty name: the drivers folder itself does not count as its file.
    {"", false, nullptr, "", "???"},
};

INSTANTIATE_TEST_SUITE_P(Names, AddRowTest, ::testing::ValuesIn(kRowCases));

TEST_F(RefreshTest, LeadingBackslashWithoutSystemDriveStaysAsItIs) {
    host.environment.erase("SystemDrive");
    host.AddFile("\\windows\\x.sys");
    TestInventory& inv = Start();
    inv.AddRow("\\WINDOWS\\X.SYS", FALSE);
    EXPECT_EQ("x.sys", List().rows[0][0]);
    EXPECT_EQ("\\windows", List().rows[0][4]);
}

TEST_F(RefreshTest, RowsCarryTheIconAndAreAppended) {
    TestInventory& inv = Start();
    inv.m_nIconImage = 7;
    inv.AddRows({ReportedRow("b.sys", FALSE), ReportedRow("a.sys", FALSE)});
    EXPECT_EQ((std::vector<std::string>{"b.sys", "a.sys"}), Column(0));
    EXPECT_EQ((std::vector<int>{7, 7}), List().images);
}

TEST_F(RefreshTest, FailedInsertWritesNoCells) {
    TestInventory& inv = Start();
    inv.AddRow("a.sys", FALSE);
    List().failInsert = true;
    inv.AddRow("b.sys", FALSE);
    ASSERT_EQ(1u, List().rows.size());
    EXPECT_EQ("???", List().rows[0][4]);
}

// ---- SplitPath and the sort ----

TEST(SplitPath, SplitsAtTheLastSeparator) {
    SimHost host;
    struct {
        const char *path, *folder, *file;
    } cases[] = {
        {"C:\\a\\b.sys", "C:\\a", "b.sys"}, {"a/b/c.sys", "a/b", "c.sys"}, {"a\\b/c", "a", "b/c"},
        {"abc", "???", "abc"},              {"\\x", "", "x"},              {"x\\", "x", ""},
        {"", "???", ""},
    };
    for (const auto& c : cases) {
        CString folder, file;
        SplitPath(c.path, folder, file);
        EXPECT_EQ(CString(c.folder), folder) << c.path;
        EXPECT_EQ(CString(c.file), file) << c.path;
    }
}

TEST(SplitPath, IgnoresABackslashThatIsTheSecondByteOfADoubleByteCharacter) {
    SimHost host;
    host.codePage = 932;
    // 0x95 0x5C is one character whose second byte looks like a backslash.
    CString folder, file;
    SplitPath("C:\\dir\\\x95\x5C.sys", folder, file);
    EXPECT_EQ(CString("C:\\dir"), folder);
    EXPECT_EQ(CString("\x95\x5C.sys"), file);
}

TEST(SortByFileName, OrdersByFileNameWithoutCaseOrFolder) {
    SimHost host;
    CStringArray names = {"\\z\\c.sys", "\\y\\B.sys", "C:/w/b0.sys", "\\x\\a.SYS", "_z.sys", "Idle", "PID = 8"};
    CInventory::SortByFileName(names);
    CStringArray expected = {"_z.sys", "\\x\\a.SYS", "\\y\\B.sys", "C:/w/b0.sys", "\\z\\c.sys", "Idle", "PID = 8"};
    EXPECT_EQ(expected, names);
}

TEST(SortByFileName, KeepsBothModulesOfTheSameFileName) {
    SimHost host;
    CStringArray names = {"\\b\\x.sys", "a.sys", "\\a\\X.SYS"};
    CInventory::SortByFileName(names);
    ASSERT_EQ(3u, names.size());
    EXPECT_EQ(CString("a.sys"), names[0]);
    EXPECT_EQ(0, CompareFileNames(&names[1], &names[2]));
}

// ---- The pass ----

TEST_F(RefreshTest, PassListsModulesSortedAndEmptiesThePreviousRows) {
    host.SetModules({"\\SystemRoot\\system32\\ntoskrnl.exe", "\\SystemRoot\\system32\\hal.dll",
                     "\\SystemRoot\\system32\\drivers\\mountmgr.sys"});
    host.AddFile("C:\\windows\\system32\\ntoskrnl.exe");
    host.AddFile("C:\\windows\\system32\\hal.dll");
    host.AddFile("C:\\windows\\system32\\drivers\\mountmgr.sys");
    TestInventory& inv = Start();
    inv.AddRow("left over", FALSE);
    inv.RefreshList();
    EXPECT_EQ((std::vector<std::string>{"hal.dll", "mountmgr.sys", "ntoskrnl.exe"}), Column(0));
    EXPECT_EQ((std::vector<std::string>{"C:\\windows\\system32", "C:\\windows\\system32\\drivers",
                                        "C:\\windows\\system32"}),
              Column(4));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(0, host.waitDepth);
    EXPECT_EQ(1, host.waitCursorShown);
}

// The table and the list hold the same rows; without a list window the pass fills the table alone and
// touches no control.
TEST_F(RefreshTest, TableKeepsTheRowsTheListShows) {
    host.SetModules({"\\SystemRoot\\system32\\ntoskrnl.exe", "\\SystemRoot\\system32\\drivers\\Gone.sys"});
    host.AddFile("C:\\windows\\system32\\ntoskrnl.exe");
    SimHost::Version kernel;
    kernel.fixed = SimHost::Fixed(5, 1, 2600, 0);
    kernel.translations = std::vector<uint32_t>{0x04b00409};
    kernel.strings = {{"040904b0\\FileDescription", "Kernel"}, {"040904b0\\CompanyName", "Acme"}};
    host.SetVersion("C:\\windows\\system32\\ntoskrnl.exe", kernel);
    host.processes = {{4, ""}};
    TestInventory& inv = Start();
    inv.checkBox = TRUE;
    inv.RefreshList();

    ASSERT_EQ(3u, inv.m_rows.size());
    ASSERT_EQ(List().rows.size(), inv.m_rows.size());
    for (size_t i = 0; i < inv.m_rows.size(); ++i)
        for (size_t column = 0; column < CInventoryRow::kColumns; ++column)
            EXPECT_EQ(List().rows[i][column], inv.m_rows[i].cells[column].str()) << i << "," << column;
    EXPECT_EQ(CString("C:\\windows\\system32\\ntoskrnl.exe"), inv.m_rows.at(1).path);
    EXPECT_EQ(CString("\\SystemRoot\\system32\\drivers\\Gone.sys"), inv.m_rows.at(0).path);
    EXPECT_FALSE(inv.m_rows.at(0).bProcess);
    EXPECT_TRUE(inv.m_rows.back().bProcess);

    const CRowTable withList = inv.m_rows;
    HWND list = inv.m_list;
    inv.m_list.m_hWnd = nullptr;
    inv.RefreshList();
    ASSERT_EQ(withList.size(), inv.m_rows.size());
    for (size_t i = 0; i < withList.size(); ++i)
        for (size_t column = 0; column < CInventoryRow::kColumns; ++column)
            EXPECT_EQ(withList[i].cells[column], inv.m_rows[i].cells[column]);
    EXPECT_EQ(withList.size(), host.ListOf(list).rows.size());
}

TEST_F(RefreshTest, RowsGoInWithoutDrawingAndTheListIsRepaintedOnceAfter) {
    host.SetModules({"\\SystemRoot\\system32\\b.sys", "\\SystemRoot\\system32\\a.sys"});
    host.processes = {{8, "C:\\x.exe"}};
    TestInventory& inv = Start();
    inv.checkBox = TRUE;
    for (int pass = 1; pass <= 2; ++pass) {
        inv.RefreshList();
        EXPECT_EQ(3u, List().rows.size());
        EXPECT_EQ(0, List().rowsInsertedDrawing);
        EXPECT_EQ(0, List().emptiedDrawing);
        EXPECT_TRUE(List().redraw);
        EXPECT_EQ(pass, List().repaints);
    }
}

TEST_F(RefreshTest, FirstColumnTitleFollowsTheOptionAsReadAtTheStartOfThePass) {
    host.SetModules({});
    TestInventory& inv = Start();
    inv.checkBox = TRUE;
    inv.RefreshList();
    EXPECT_EQ("Driver / Process", List().columns[0]);
    EXPECT_TRUE(inv.m_bIncludeProcesses);
    inv.checkBox = FALSE; // toggled, not refreshed: nothing changes
    EXPECT_EQ("Driver / Process", List().columns[0]);
    inv.RefreshList();
    EXPECT_EQ("Driver", List().columns[0]);
    EXPECT_FALSE(inv.m_bIncludeProcesses);
}

TEST_F(RefreshTest, ListWithoutHeaderKeepsItsTitle) {
    host.SetModules({});
    TestInventory& inv = Start(false);
    inv.checkBox = TRUE;
    inv.RefreshList();
    EXPECT_EQ("Driver", List().columns[0]);
}

// The five outcomes of the module snapshot, each with and without the process option.
struct Outcome {
    const char* what;
    void (*setUp)(SimHost&);
    const char* message; // nullptr: none
    size_t moduleRows;
    bool processPass;
};

const Outcome kOutcomes[] = {
    {"not NT", [](SimHost& h) { h.platformId = VER_PLATFORM_WIN32_WINDOWS; },
     "Error: You will at least need an NT based system!", 2, true},
    {"entry point missing", [](SimHost& h) { h.missing.insert("ntdll.dll!NtQuerySystemInformation"); },
     "Error: Function call returns invalid buffer size (0 Bytes)", 0, false},
    {"library missing", [](SimHost& h) { h.missing.insert("ntdll.dll"); },
     "Error: Function call returns invalid buffer size (0 Bytes)", 0, false},
    {"size above limit", [](SimHost& h) { h.probeLength = 512001; },
     "Error: Function call returns invalid buffer size (512001 Bytes)", 0, false},
    {"size at limit", [](SimHost& h) { h.probeLength = 512000; }, nullptr, 2, true},
    {"allocation fails", [](SimHost& h) { h.failAllocFrom = 0; },
     "Error: Failed to allocate memory (600 Bytes)", 0, false},
    {"filling call fails", [](SimHost& h) { h.fillStatus = static_cast<LONG>(0xC0000001); },
     "Error: Function returns error code (-1073741823)", 0, true},
    {"list grew since the probe", [](SimHost& h) { h.probeLength = 300; },
     "Error: Function returns error code (-1073741820)", 0, true},
    {"no modules", [](SimHost& h) { h.SetModules({}); }, nullptr, 0, true},
    {"a size reported, nothing written",
     [](SimHost& h) { std::vector<uint8_t>().swap(h.moduleBuffer), h.probeLength = 600; }, nullptr, 0, true},
};

void PrintTo(const Outcome& o, std::ostream* os) { *os << o.what; }

class OutcomeTest : public RefreshTest, public ::testing::WithParamInterface<Outcome> {};

TEST_P(OutcomeTest, ShowsItsMessageAndDecidesTheProcessPass) {
    const Outcome& o = GetParam();
    host.pointerSize = 8;
    host.SetModules({"\\SystemRoot\\system32\\b.sys", "\\SystemRoot\\system32\\a.sys"}); // 600 bytes
    host.processes = {{4, ""}};
    o.setUp(host);
    for (BOOL option : {FALSE, TRUE}) {
        host.messages.clear();
        host.libraryLoads.clear();
        TestInventory& inv = Start();
        inv.checkBox = option;
        inv.RefreshList();
        EXPECT_EQ(o.message ? std::vector<std::string>{o.message} : std::vector<std::string>{}, Messages());
        for (const auto& m : host.messages) {
            EXPECT_EQ("Kernlist", m.caption);
            EXPECT_TRUE(m.listsDrawing);
        }
        size_t processRows = option && o.processPass ? 1 : 0;
        EXPECT_EQ(o.moduleRows + processRows, List().rows.size());
        EXPECT_EQ(option && o.processPass, ProcessPassRan());
        EXPECT_EQ(option ? "Driver / Process" : "Driver", List().columns[0]);
        EXPECT_EQ(0, host.waitDepth);
        // Every message comes before the list is emptied: the list draws while it is up, and again after the
        // pass.
        EXPECT_TRUE(List().redraw);
        EXPECT_EQ(0, List().rowsInsertedDrawing);
    }
}

INSTANTIATE_TEST_SUITE_P(Snapshot, OutcomeTest, ::testing::ValuesIn(kOutcomes),
                         [](const ::testing::TestParamInfo<Outcome>& info) {
                             std::string name = info.param.what;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

namespace {
HWND FakeMainWindow() { return reinterpret_cast<HWND>(0x4711); }
} // namespace

// The box is owned by the main window, whichever window is active: the pass cannot be started again under it.
TEST_F(RefreshTest, MessageCaptionIsTheExecutableNameAndItsOwnerTheMainWindow) {
    host.moduleFileName = "D:\\Downloads\\renamed.copy.EXE";
    host.platformId = 0;
    host.SetModules({});
    AfxSetOwnerWindowSource(FakeMainWindow);
    Start().RefreshList();
    AfxSetOwnerWindowSource(nullptr);
    ASSERT_EQ(1u, host.messages.size());
    EXPECT_EQ("renamed.copy", host.messages[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_OK), host.messages[0].type);
    EXPECT_EQ(FakeMainWindow(), host.messages[0].owner);
}

// ---- The module buffer ----

class ModuleBufferTest : public RefreshTest, public ::testing::WithParamInterface<unsigned> {
protected:
    // The reported names of the modules, in the snapshot's order.
    CStringArray QueryNames() {
        CRowTable modules;
        EXPECT_TRUE(Start().QueryModuleNames(modules));
        CStringArray names;
        for (const CInventoryRow& row : modules) {
            EXPECT_FALSE(row.bProcess);
            names.push_back(row.path);
        }
        return names;
    }
};

TEST_P(ModuleBufferTest, ReadsNamesInBufferOrderInTheBuildsLayout) {
    host.pointerSize = GetParam();
    host.SetModules({"\\SystemRoot\\b.sys", "\\??\\C:\\a.sys", std::string(256, 'x'), "c.sys"});
    CStringArray names = QueryNames();
    CStringArray expected = {"\\SystemRoot\\b.sys", "\\??\\C:\\a.sys", CString(std::string(256, 'x')), "c.sys"};
    EXPECT_EQ(expected, names);
    // The probe passes length 0; the filling call the reported size, not the size of the allocation.
    EXPECT_EQ((std::vector<ULONG>{0, static_cast<ULONG>(host.moduleBuffer.size())}), host.ntQueryLengths);
}

TEST_P(ModuleBufferTest, ReadsNoEntryBeyondTheReportedSize) {
    host.pointerSize = GetParam();
    host.SetModules({"a.sys", "b.sys"});
    uint32_t claimed = 1000000;
    std::memcpy(host.moduleBuffer.data(), &claimed, 4);
    host.moduleBuffer.resize(host.moduleBuffer.size() - 1); // the second entry is cut short
    EXPECT_EQ(CStringArray{"a.sys"}, QueryNames());
}

// The simulated buffers are laid out by the compiler from the system's records, not from the reader's offsets;
// read in the other build's layout they give no right name, so each layout is pinned to its pointer size.
TEST_P(ModuleBufferTest, BufferOfTheOtherLayoutIsNotReadAsThisOne) {
    host.pointerSize = GetParam();
    host.moduleBuffer = SimHost::ModuleBuffer({"\\SystemRoot\\a.sys", "\\SystemRoot\\b.sys"}, 12 - GetParam());
    for (const CString& name : QueryNames()) EXPECT_EQ(nullptr, std::strstr(name, ".sys")) << name.str();
}

INSTANTIATE_TEST_SUITE_P(Layouts, ModuleBufferTest, ::testing::Values(4u, 8u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return info.param == 4 ? std::string("Bits32") : std::string("Bits64");
                         });

} // namespace
