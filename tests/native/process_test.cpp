// The process pass against the simulated Psapi and Terminal Services: how each identifier gets its name,
// what a missing library or a failing call leaves, and that every opened process handle is closed.

#include "inventory/Inventory.h"
#include "platform/PsApi.h"
#include "platform/WtsApi.h"
#include "tests/sim/CheckBoxInventory.h"
#include "tests/sim/SimHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

typedef std::vector<std::string> Names;

// Refresh makes every inventory of these tests and sets checkBox again from its argument; the
// value given here is the starting state.
struct ProcessInventory : CheckBoxInventory {
    ProcessInventory() { checkBox = TRUE; }
};

// The two flags say whether the process can be opened and whether its modules can then be read.
// The three helpers cover the combinations that lead to different names: a path, the fallback
// list, or a placeholder.
SimHost::Process Opens(DWORD pid, std::string path) { return {pid, std::move(path), true, true}; }
SimHost::Process Closed(DWORD pid) { return {pid, "", false, true}; }
// The path is there to be noticed: if hidden.exe turned up in a row, the name would have come from
// a process whose modules cannot be read.
SimHost::Process Unreadable(DWORD pid) { return {pid, "C:\\hidden.exe", true, false}; }

// One host serves a whole test, so counters and settings carry over from one Refresh to the next.
// Tests that loop over cases therefore set or clear what they check at the top of each turn.
class ProcessTest : public ::testing::Test {
protected:
    // Declared before the inventory, so it is destroyed after it: the inventory still needs the
    // host when it releases its libraries.
    SimHost host;
    std::unique_ptr<ProcessInventory> inventory;

    // Leaves the list of kernel modules empty, so that the rows of a test are processes unless it
    // sets modules itself.
    ProcessTest() { host.SetModules({}); }

    // A whole refresh pass with the option set, after the host is set up (bindings see what is missing).
    Names Refresh(BOOL includeProcesses = TRUE) {
        // A new inventory binds its libraries anew. A test that changes host.missing must come
        // through here, whereas a plain RefreshList keeps the bindings of the inventory it is
        // called on.
        inventory = std::make_unique<ProcessInventory>();
        inventory->checkBox = includeProcesses;
        inventory->m_list.m_hWnd = host.CreateList();
        inventory->PrepareSystemLocations();
        inventory->RefreshList();
        return Column(0);
    }
    // Reads the cells back from the simulated list control, in the order of its rows. The tests
    // use column 0 for the name, 1 for the version, 3 for the company and 4 for the folder.
    Names Column(size_t column) {
        Names cells;
        for (const auto& row : host.ListOf(inventory->m_list).rows)
            cells.push_back(row[column]);
        return cells;
    }
    // The recorded names are folded before the comparison but the argument is not, so it must be
    // given in lower case.
    int Loads(const char* library) {
        int n = 0;
        for (const auto& name : host.libraryLoads)
            n += SimHost::Fold(name) == library;
        return n;
    }
};

} // namespace

TEST_F(ProcessTest, EachIdentifierNamedByModulePathFallbackOrPlaceholder) {
    host.SetModules({"\\SystemRoot\\system32\\ntoskrnl.exe"});
    host.AddFile("C:\\windows\\system32\\ntoskrnl.exe");
    host.AddFile("C:\\windows\\system32\\smss.exe");
    host.AddFile("C:\\windows\\system32\\csrss.exe");
    host.AddFile("C:\\windows\\system32\\winlogon.exe");
    host.AddFile("C:\\windows\\system32\\lsass.exe");
    host.AddFile("D:\\Apps\\Zeta.exe");
    // Covers each source of a name once: identifiers 0 and 4 get Idle and System, an opened
    // process its module path in three notations, 700 the fallback list, and 800, which is in no
    // list, its number.
    host.processes = {Closed(0),
                      Unreadable(4),
                      Opens(400, "\\SystemRoot\\System32\\smss.exe"),
                      Opens(500, "\\??\\C:\\WINDOWS\\system32\\csrss.exe"),
                      Opens(600, "C:\\WINDOWS\\system32\\winlogon.exe"),
                      Closed(700),
                      Closed(800),
                      Opens(900, "D:\\Apps\\Zeta.exe")};
    // Identifier 600 opens and has a path, so its record must be ignored. LSASS.EXE comes without
    // a path; the row still gets a folder and a version, because a file of that name is in
    // system32.
    host.wtsRecords = {{700, std::string("LSASS.EXE")}, {600, std::string("ignored.exe")}};
    host.SetVersion(
        "C:\\windows\\system32\\lsass.exe",
        {SimHost::Fixed(5, 1, 2600, 0), std::vector<uint32_t>{0x04b00409}, {{"040904b0\\CompanyName", "Sys Co"}}});

    EXPECT_EQ((Names{"ntoskrnl.exe", "csrss.exe", "Idle", "lsass.exe", "PID = 800", "smss.exe", "System",
                     "winlogon.exe", "zeta.exe"}),
              Refresh());
    EXPECT_EQ((Names{"C:\\windows\\system32", "C:\\windows\\system32", "???", "C:\\windows\\system32", "???",
                     "C:\\windows\\system32", "???", "C:\\windows\\system32", "D:\\apps"}),
              Column(4));
    EXPECT_EQ((Names{"???", "???", "???", "5.1.2600.0", "???", "???", "???", "???", "???"}), Column(1));
    EXPECT_EQ("Sys Co", Column(3)[3]);
    EXPECT_TRUE(host.messages.empty());
}

// Names are sorted within the modules and within the processes, but not across them: a.exe comes
// after zz.sys. Both lists are given in reverse order, so the order cannot come from the input.
TEST_F(ProcessTest, ProcessRowsFollowAllModuleRows) {
    host.SetModules({"\\SystemRoot\\system32\\zz.sys", "\\SystemRoot\\system32\\yy.sys"});
    host.processes = {Opens(12, "C:\\b.exe"), Opens(8, "C:\\a.exe")};
    EXPECT_EQ((Names{"yy.sys", "zz.sys", "a.exe", "b.exe"}), Refresh());
}

TEST_F(ProcessTest, OptionNotSetLoadsNeitherLibrary) {
    host.processes = {Opens(8, "C:\\a.exe")};
    EXPECT_EQ(Names{}, Refresh(FALSE));
    EXPECT_EQ(0, Loads("psapi.dll"));
    EXPECT_EQ(0, Loads("wtsapi32.dll"));
    EXPECT_EQ(0, host.openProcessCalls);
}

TEST_F(ProcessTest, LibrariesAreBoundAtTheFirstPassAndKeptUntilTheInventoryGoes) {
    host.processes = {Opens(8, "C:\\a.exe"), Closed(12)};
    host.wtsRecords = {{12, std::string("b.exe")}};
    // The first pass creates the inventory and the others reuse it. Each must end with the same
    // two rows, so a pass replaces the rows of the one before and does not add to them.
    for (int pass = 0; pass < 3; ++pass) {
        if (pass == 0)
            Refresh();
        else
            inventory->RefreshList();
        EXPECT_EQ((Names{"a.exe", "b.exe"}), Column(0)) << "pass " << pass;
    }
    EXPECT_EQ(1, Loads("psapi.dll"));
    EXPECT_EQ(1, Loads("wtsapi32.dll"));
    // Destroys the inventory while the host is still alive, so that the count of loaded libraries
    // can be read afterwards.
    inventory.reset();
    EXPECT_EQ(0, host.loadedLibraries);
}

TEST_F(ProcessTest, TerminalServicesAreAskedOncePerPassAndOnlyWhenAProcessDoesNotOpen) {
    host.processes = {Opens(8, "C:\\a.exe"), Unreadable(16)};
    host.wtsRecords = {{12, std::string("b.exe")}, {20, std::string("c.exe")}};
    Refresh();
    // Identifier 16 has no name, but it did open, and that is no cause to ask for the list. The
    // library is not even loaded.
    EXPECT_EQ(0, Loads("wtsapi32.dll"));
    EXPECT_EQ(0, host.wtsFreeCalls);

    host.processes.push_back(Closed(12));
    host.processes.push_back(Closed(20));
    inventory->RefreshList();
    inventory->RefreshList();
    EXPECT_EQ((Names{"a.exe", "b.exe", "c.exe", "PID = 16"}), Column(0));
    // Two passes with two closed processes each give two calls, not four: the list is fetched at
    // the first process that does not open and serves the rest of the pass.
    EXPECT_EQ(2, host.wtsFreeCalls);
}

// Without identifiers the pass ends with the module rows, opens no process and shows no message.
// Counts of 0, 1 and 3 bytes belong here because an identifier takes 4 bytes and 3 / 4 is 0.
TEST_F(ProcessTest, NoProcessRowsWhenTheIdentifiersCannotBeHad) {
    struct Case {
        const char* what;
        std::set<std::string> missing;
        bool fails;
        std::optional<DWORD> bytes;
    } cases[] = {
        {"Psapi.dll missing", {"psapi.dll"}, false, std::nullopt},
        {"EnumProcesses missing", {"psapi.dll!EnumProcesses"}, false, std::nullopt},
        {"EnumProcesses fails", {}, true, std::nullopt},
        {"0 bytes", {}, false, 0},
        {"1 byte", {}, false, 1},
        {"3 bytes", {}, false, 3},
    };
    for (const auto& c : cases) {
        host.missing = c.missing;
        host.enumProcessesFails = c.fails;
        host.enumProcessesBytes = c.bytes;
        host.SetModules({"\\SystemRoot\\system32\\hal.dll"});
        host.processes = {Opens(8, "C:\\a.exe"), Closed(12)};
        host.wtsRecords = {{12, std::string("b.exe")}};
        // The counter belongs to the shared host and is cleared so that each case is judged by its
        // own calls.
        host.openProcessCalls = 0;
        EXPECT_EQ(Names{"hal.dll"}, Refresh()) << c.what;
        EXPECT_EQ(0, host.openProcessCalls) << c.what;
        EXPECT_TRUE(host.messages.empty()) << c.what;
    }
}

TEST_F(ProcessTest, ByteCountDecidesHowManyIdentifiersAreRead) {
    // 5000 identifiers in steps of 4, more than the 4096 that fit into 16384 bytes. None of them
    // opens or has a fallback name, so each identifier read makes one call and one row.
    for (DWORD pid = 8; pid < 8 + 4 * 5000; pid += 4)
        host.processes.push_back(Closed(pid));
    struct Case {
        std::optional<DWORD> bytes;
        size_t rows;
    } cases[] = {
        {7, 1},               // the remainder is dropped
        {std::nullopt, 4096}, // the platform fills all 16384 bytes
        {16384 + 4, 4096},    // a count beyond the buffer reads no further
    };
    for (const auto& c : cases) {
        host.enumProcessesBytes = c.bytes;
        host.openProcessCalls = 0;
        EXPECT_EQ(c.rows, Refresh().size()) << c.rows;
        EXPECT_EQ(static_cast<int>(c.rows), host.openProcessCalls);
    }
    // The first 4096 identifiers as delivered: 8 up to 8 + 4 * 4095.
    Names rows = Column(0);
    // The last case is still on display. 8 + 4 * 4095 = 16388 is the last identifier in the buffer
    // and 16392 the first one beyond it; a count of 16388 bytes, or 4097 identifiers, must not
    // bring it in.
    EXPECT_EQ(1, std::count(rows.begin(), rows.end(), "PID = 16388"));
    EXPECT_EQ(0, std::count(rows.begin(), rows.end(), "PID = 16392"));
}

TEST_F(ProcessTest, EveryOpenedHandleIsClosedAndAsksForOneHandleOfThisBuild) {
    host.processes = {Opens(8, "C:\\a.exe"), Unreadable(12), Closed(16), Opens(20, "C:\\b.exe")};
    Refresh();
    // All four are tried but three open, which is why three sizes are expected below. The handle
    // of the unreadable process must be closed too, although its modules were not had.
    EXPECT_EQ(4, host.openProcessCalls);
    EXPECT_TRUE(host.openProcessHandles.empty());
    // A 32-bit size would leave a 64-bit module handle unwritten.
    EXPECT_EQ((std::vector<DWORD>{sizeof(HMODULE), sizeof(HMODULE), sizeof(HMODULE)}), host.enumProcessModulesSizes);
}

TEST_F(ProcessTest, FallbackNamesOnlyForProcessesThatCannotBeOpened) {
    host.processes = {Closed(0), Unreadable(4), Closed(8), Closed(12), Closed(16), Unreadable(20), Closed(24)};
    host.wtsRecords = {
        {0, std::string("Idle.exe")},   // identifier 0 not opened: the name replaces "Idle"
        {4, std::string("system.exe")}, // opened, modules unreadable: "System" stays
        {8, std::string("")},           // empty: the placeholder stays
        {12, std::nullopt},             // null name: no entry
        {16, std::string("first.exe")},
        {16, std::string("Second.EXE")}, // the later record wins
        {20, std::string("hidden.exe")}, // opened: the map is not consulted
    };
    // The placeholders are sorted as text, so "PID = 8" follows "PID = 24". Identifier 24 has no
    // record at all and keeps its number like 12, whose record has no name.
    EXPECT_EQ((Names{"idle.exe", "PID = 12", "PID = 20", "PID = 24", "PID = 8", "second.exe", "System"}), Refresh());
    EXPECT_EQ(1, host.wtsFreeCalls);
    EXPECT_EQ(0, host.wtsOutstandingLists);
}

// Each way of having no list has the same effect: the closed process keeps its number while the
// opened one still gets its path. Nothing was handed out, so WTSFreeMemory must not be called, not
// even when the call succeeds with a null list.
TEST_F(ProcessTest, WithoutTheFallbackListOpenedProcessesStillGetTheirPaths) {
    struct Case {
        const char* what;
        std::set<std::string> missing;
        bool fails, nullList;
    } cases[] = {
        {"wtsapi32.dll missing", {"wtsapi32.dll"}, false, false},
        {"WTSEnumerateProcessesA missing", {"wtsapi32.dll!WTSEnumerateProcessesA"}, false, false},
        {"the call fails", {}, true, false},
        {"a null list", {}, false, true},
    };
    for (const auto& c : cases) {
        host.missing = c.missing;
        host.wtsFails = c.fails;
        host.wtsNullList = c.nullList;
        host.processes = {Opens(8, "C:\\a.exe"), Closed(12), Unreadable(16)};
        host.wtsRecords = {{12, std::string("b.exe")}};
        host.wtsFreeCalls = 0;
        EXPECT_EQ((Names{"a.exe", "PID = 12", "PID = 16"}), Refresh()) << c.what;
        EXPECT_EQ(0, host.wtsFreeCalls) << c.what;
    }
}

TEST_F(ProcessTest, ListIsReturnedEvenWhenEmptyAndKeptWithoutWTSFreeMemory) {
    // There are no records yet, so the call succeeds with an empty list. That list is memory of
    // the library all the same and has to be given back.
    host.processes = {Closed(12)};
    Refresh();
    EXPECT_EQ(1, host.wtsFreeCalls);
    EXPECT_EQ(0, host.wtsOutstandingLists);

    // Without this entry point the names are still used, but the list cannot be returned: the
    // count of calls stays at 1 from the first pass and one list remains outstanding.
    host.missing = {"wtsapi32.dll!WTSFreeMemory"};
    host.processes = {Closed(12)};
    host.wtsRecords = {{12, std::string("b.exe")}};
    EXPECT_EQ(Names{"b.exe"}, Refresh());
    EXPECT_EQ(1, host.wtsFreeCalls);
    EXPECT_EQ(1, host.wtsOutstandingLists);
}

// Identifier 8 opens but its path cannot be had. It keeps its number although the list holds a
// name for it, since the list is for processes that do not open, and its handle is closed
// nonetheless.
TEST_F(ProcessTest, MissingModuleEntryPointsKeepPlaceholdersOfOpenedProcesses) {
    for (const char* entry : {"psapi.dll!EnumProcessModules", "psapi.dll!GetModuleFileNameExA"}) {
        host.missing = {entry};
        host.processes = {Opens(8, "C:\\a.exe"), Closed(12)};
        host.wtsRecords = {{8, std::string("a-fallback.exe")}, {12, std::string("b.exe")}};
        EXPECT_EQ((Names{"b.exe", "PID = 8"}), Refresh()) << entry;
        EXPECT_TRUE(host.openProcessHandles.empty()) << entry;
    }
}

TEST_F(ProcessTest, BindingsReportMissingEntryPointsAsInvalidFunction) {
    host.missing = {"psapi.dll", "wtsapi32.dll"};
    CPsApi psapi;
    CWtsApi wts;
    // 77 is a mark: if it is unchanged after the failed call, the binding left the output alone.
    // The last error is set to 0 before each call so that the code found afterwards comes from
    // that call.
    DWORD ids[4], written = 77;
    host.lastError = 0;
    EXPECT_EQ(0, psapi.EnumProcesses(ids, sizeof ids, &written));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_FUNCTION), host.lastError);
    EXPECT_EQ(77u, written);
    HMODULE module = nullptr;
    host.lastError = 0;
    EXPECT_EQ(0, psapi.EnumProcessModules(nullptr, &module, sizeof module, &written));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_FUNCTION), host.lastError);
    char name[8];
    host.lastError = 0;
    EXPECT_EQ(0u, psapi.GetModuleFileNameExA(nullptr, nullptr, name, sizeof name));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_FUNCTION), host.lastError);
    WTS_PROCESS_INFOA* list = nullptr;
    DWORD count = 0;
    host.lastError = 0;
    EXPECT_EQ(0, wts.WTSEnumerateProcessesA(WTS_CURRENT_SERVER_HANDLE, 0, 1, &list, &count));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_FUNCTION), host.lastError);
    wts.WTSFreeMemory(list); // does nothing without the entry point
}

TEST_F(ProcessTest, LongFallbackNameIsFittedIntoTheNameBuffer) {
    // Code page 932 has characters of two bytes. The second byte of the one used here, 0x5C,
    // equals a backslash, so the name must also not be split there as if it were a path.
    host.codePage = 932;
    struct Case {
        const char* what;
        std::string name;
        // The buffer has 260 bytes, one of them for the closing zero. After 257 letters the
        // character fills bytes 258 and 259 and stays; after 258 it would need byte 260, so it is
        // dropped whole and 258 bytes remain.
        size_t kept;
    } cases[] = {
        {"single-byte", std::string(300, 'a'), 259},
        {"double-byte character ends at byte 259", std::string(257, 'a') + "\x95\x5C" + "tail", 259},
        {"double-byte character would straddle the cut", std::string(258, 'a') + "\x95\x5C" + "tail", 258},
    };
    for (const auto& c : cases) {
        host.processes = {Closed(12)};
        host.wtsRecords = {{12, c.name}};
        EXPECT_EQ(Names{c.name.substr(0, c.kept)}, Refresh()) << c.what;
    }
}

// A path cut to the 260-byte buffer: the documented call ends it with a zero byte, while some systems fill
// the whole buffer and leave the zero out. Either way the name is its first 259 bytes.
TEST_F(ProcessTest, LongModulePathIsCutAt259BytesWithOrWithoutItsZeroByte) {
    // 3 + 300 + 4 = 307 bytes. The first 259 are "C:\" and 256 letters, which gives the name
    // expected below and "C:" as the folder; the extension is lost in the cut.
    const std::string path = "C:\\" + std::string(300, 'a') + ".exe";
    for (bool terminates : {true, false}) {
        SimHost::Process p = Opens(8, path);
        p.terminatesWhenCut = terminates;
        host.processes = {p};
        EXPECT_EQ(Names{path.substr(3, 256)}, Refresh()) << terminates;
        EXPECT_EQ(Names{"C:"}, Column(4)) << terminates;
    }
}
