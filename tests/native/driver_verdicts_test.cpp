// The dialog's block-list check without the dialog: which rows are checked and where their files are, the
// lists of the folder beside the program, a whole run against the simulated host, how verdicts reach their
// rows (by id, only of the current run) and what a row's tip says.

#include "checks/DriverVerdicts.h"
#include "inventory/Inventory.h"
#include "tests/sim/CheckBoxInventory.h"
#include "tests/sim/SimHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CInventoryRow Row(unsigned id, const char* path, BOOL bProcess = FALSE) {
    CInventoryRow row;
    row.id = id;
    row.path = path;
    row.bProcess = bProcess;
    row.cells[CInventoryRow::kFileName] = path;
    return row;
}

CDriverVerdict Verdict(CDriverVerdict::Status status, std::vector<CBlocklistMatch> matches = {}) {
    CDriverVerdict verdict;
    verdict.status = status;
    verdict.matches = std::move(matches);
    return verdict;
}

CBlocklistMatch Blocked(const char* id, const char* name, const char* property, const char* list = "p.xml") {
    CBlocklistMatch match;
    match.kind = CBlocklistMatch::kBlocked;
    match.list = list;
    match.id = id;
    match.name = name;
    match.property = property;
    return match;
}

CVerdictResult Result(unsigned generation, unsigned rowId, CDriverVerdict verdict) {
    CVerdictResult result;
    result.generation = generation;
    result.rowId = rowId;
    result.verdict = std::move(verdict);
    return result;
}

TEST(DriverVerdicts, TheModuleRowsAreCheckedWithTheFileThatTheVersionReadReaches) {
    for (bool wow64 : {false, true}) {
        SimHost host;
        if (wow64) host.RunUnderWow64();
        CheckBoxInventory inventory;
        inventory.PrepareSystemLocations();
        inventory.m_rows = {Row(1, "C:\\WINDOWS\\system32\\ntoskrnl.exe"), Row(2, "C:\\Tools\\app.exe", TRUE),
                            Row(3, "C:\\Drivers\\x.sys")};
        std::vector<std::string> jobs;
        for (const CVerdictJob& job : VerdictJobs(inventory))
            jobs.push_back(std::to_string(job.rowId) + " " + job.path.str());
        EXPECT_EQ((std::vector<std::string>{wow64 ? "1 C:\\windows\\sysnative\\ntoskrnl.exe"
                                                  : "1 C:\\WINDOWS\\system32\\ntoskrnl.exe",
                                            "3 C:\\Drivers\\x.sys"}),
                  jobs)
            << (wow64 ? "WOW64" : "native");
    }
}

const char kPolicy[] = "<SiPolicy xmlns=\"urn:schemas-microsoft-com:sipolicy\"><FileRules>"
                       "<Deny ID=\"ID_DENY_DISK\" FriendlyName=\"disk.sys up to 2\" FileName=\"disk.sys\" "
                       "MaximumFileVersion=\"2.0.0.0\"/></FileRules><SigningScenarios><SigningScenario Value=\"131\" "
                       "ID=\"K\"><ProductSigners><FileRulesRef><FileRuleRef RuleID=\"ID_DENY_DISK\"/></FileRulesRef>"
                       "</ProductSigners></SigningScenario></SigningScenarios></SiPolicy>";

TEST(DriverVerdicts, TheFolderBesideTheProgramGivesItsListsAndNamesTheBadOnes) {
    SimHost host;
    host.moduleFileName = "C:\\Tools\\Kernlist.exe";
    EXPECT_EQ("C:\\Tools\\blocklists", BlocklistFolder().str());
    host.files["C:\\Tools\\blocklists\\b-policy.XML"] = kPolicy;
    host.files["C:\\Tools\\blocklists\\a-broken.xml"] =
        "<SiPolicy xmlns=\"urn:schemas-microsoft-com:sipolicy\">\n<Deny";
    host.files["C:\\Tools\\blocklists\\readme.txt"] = "not a list";
    host.files["C:\\Tools\\other\\c.xml"] = kPolicy;
    CBlocklists lists;
    CString note = AddFolderLists(lists, BlocklistFolder());
    ASSERT_EQ(2u, lists.Lists().size()); // the built-in list and b-policy.XML
    EXPECT_EQ("C:\\Tools\\blocklists\\b-policy.XML", lists.Lists()[1].name.str());
    EXPECT_NE(-1, note.Find("a-broken.xml")) << note;
    EXPECT_NE(-1, note.Find("line 2")) << note;
    EXPECT_EQ(-1, note.Find("readme")) << note;

    SimHost empty;
    CBlocklists builtInOnly;
    EXPECT_EQ("", AddFolderLists(builtInOnly, "C:\\Tools\\blocklists").str());
    EXPECT_EQ(1u, builtInOnly.Lists().size());
}

// The folder takes a policy in whichever encoding Windows tools saved it.
TEST(DriverVerdicts, TheFolderReadsAPolicyInUtf8AndUtf16) {
    SimHost host;
    auto utf16 = [](const std::string& ascii, bool bigEndian) {
        std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char c : ascii)
            out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
        return out;
    };
    const std::string policy = std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n") + kPolicy;
    host.files["C:\\Tools\\blocklists\\a.xml"] = "\xEF\xBB\xBF" + policy;
    host.files["C:\\Tools\\blocklists\\b.xml"] = utf16(policy, false);
    host.files["C:\\Tools\\blocklists\\c.xml"] = utf16(policy, true);
    CBlocklists lists;
    EXPECT_EQ("", AddFolderLists(lists, "C:\\Tools\\blocklists").str());
    ASSERT_EQ(4u, lists.Lists().size());
    for (size_t i = 1; i < 4; ++i)
        EXPECT_TRUE(lists.Lists()[i].policy) << lists.Lists()[i].name.str();
}

// A whole run on the test's thread, as the worker runs it: lists from the folder, each module's file read and
// judged, the verdicts on their rows and the flagged one's image.
TEST(DriverVerdicts, ARunJudgesEachModuleAndFlagsTheNamedOne) {
    SimHost host;
    host.moduleFileName = "C:\\Tools\\Kernlist.exe";
    host.files["C:\\Tools\\blocklists\\policy.xml"] = kPolicy;
    // As the refresh pass resolves them (the simulated disk matches files as they are named).
    const std::string disk = "C:\\windows\\system32\\drivers\\disk.sys",
                      beep = "C:\\windows\\system32\\drivers\\beep.sys";
    for (const std::string& path : {disk, beep}) {
        host.AddFile(path);
        host.files[path] = "MZ not really an image";
    }
    SimHost::Version version;
    version.fixed = SimHost::Fixed(1, 5, 0, 0);
    version.translations = std::vector<uint32_t>{0x04B00409};
    version.strings["040904b0\\OriginalFilename"] = "disk.sys";
    host.SetVersion(disk, version);
    host.SetModules({"\\SystemRoot\\system32\\drivers\\disk.sys", "\\SystemRoot\\system32\\drivers\\beep.sys",
                     "\\SystemRoot\\system32\\drivers\\gone.sys"});

    CheckBoxInventory inventory;
    inventory.m_list.m_hWnd = host.CreateList();
    inventory.m_nIconImage = 0;
    inventory.PrepareSystemLocations();
    inventory.RefreshList();
    ASSERT_EQ(3u, inventory.m_rows.size());

    std::vector<CVerdictResult> results;
    std::atomic<bool> cancel{false};
    const int librariesBefore = host.loadedLibraries;
    {
        CDriverCheckRun run;
        CVerdictWorker::Run(
            5, VerdictJobs(inventory), [&](const std::atomic<bool>&) { return run.Prepare(BlocklistFolder()); },
            [&](const CVerdictJob& job, const std::atomic<bool>& c) { return run.Check(job, c); }, cancel,
            [&](CVerdictResult r) { results.push_back(r); });
    }
    CString note = "stale";
    ApplyVerdicts(inventory, 5, results, 7, note);
    EXPECT_EQ("stale", note.str()); // a run without a note leaves it as it was: the dialog empties it at the start
    std::vector<std::string> verdicts;
    for (const CInventoryRow& row : inventory.m_rows)
        verdicts.push_back(row.cells[CInventoryRow::kFileName].str() + " " + VerdictName(row.verdict.status));
    EXPECT_EQ((std::vector<std::string>{"beep.sys clean", "disk.sys blocked", "gone.sys unreadable"}), verdicts);
    EXPECT_EQ((std::vector<int>{0, 7, 0}), host.ListOf(inventory.m_list).images);
    EXPECT_EQ(librariesBefore, host.loadedLibraries); // the run's own are freed with it
    EXPECT_EQ(0, host.openFiles);
}

TEST(DriverVerdicts, VerdictsFindTheirRowsByIdAndOnlyTheCurrentRunCounts) {
    SimHost host;
    CheckBoxInventory inventory;
    inventory.m_list.m_hWnd = host.CreateList();
    // The list shows the rows in the table's order; here a sort has put row 3 first.
    inventory.m_rows = {Row(3, "c.sys"), Row(1, "a.sys"), Row(2, "app.exe", TRUE)};
    for (const CInventoryRow& row : inventory.m_rows)
        inventory.ShowRow(row);
    CVerdictResult note;
    note.generation = 2;
    note.note = "bad.xml: line 4";
    const std::vector<CVerdictResult> results = {
        Result(1, 1, Verdict(CDriverVerdict::kBlocked, {Blocked("OLD", "old run", "signer")})), // an earlier run
        Result(2, 1, Verdict(CDriverVerdict::kBlocked, {Blocked("ID_DENY_A", "a.sys", "authentihash-sha256")})),
        Result(2, 3, Verdict(CDriverVerdict::kClean)),
        Result(2, 2, Verdict(CDriverVerdict::kBlocked)), // a process row is never judged
        Result(2, 9, Verdict(CDriverVerdict::kBlocked)), // no such row any more
        note,
    };
    CString listNote;
    ApplyVerdicts(inventory, 2, results, 1, listNote);
    EXPECT_EQ((std::vector<int>{0, 1, 0}), host.ListOf(inventory.m_list).images);
    EXPECT_EQ(CDriverVerdict::kClean, inventory.m_rows[0].verdict.status);
    ASSERT_EQ(1u, inventory.m_rows[1].verdict.matches.size());
    EXPECT_EQ("ID_DENY_A", inventory.m_rows[1].verdict.matches[0].id.str());
    EXPECT_EQ(CDriverVerdict::kNotChecked, inventory.m_rows[2].verdict.status);
    EXPECT_EQ("bad.xml: line 4", listNote.str());

    // Shown again in another order, the flagged row keeps its warning.
    inventory.m_nWarningImage = 1;
    host.ListOf(inventory.m_list).rows.clear();
    host.ListOf(inventory.m_list).images.clear();
    std::swap(inventory.m_rows[0], inventory.m_rows[1]);
    for (const CInventoryRow& row : inventory.m_rows)
        inventory.ShowRow(row);
    EXPECT_EQ((std::vector<int>{1, 0, 0}), host.ListOf(inventory.m_list).images);
}

TEST(DriverVerdicts, ARowsTipSaysWhatTheListsSaidOfIt) {
    SimHost host;
    CInventoryRow unreadable = Row(1, "x.sys");
    unreadable.verdict = Verdict(CDriverVerdict::kUnreadable);
    unreadable.verdict.reason = "access denied";
    CInventoryRow blocked = Row(2, "y.sys");
    blocked.verdict = Verdict(CDriverVerdict::kBlocked, {Blocked("ID_A", "y.sys Hash Sha256", "authentihash-sha256"),
                                                         Blocked("ID_B", "y.sys range", "original-filename+version")});
    CInventoryRow clean = Row(3, "z.sys");
    clean.verdict = Verdict(CDriverVerdict::kClean);
    const struct {
        const char* name;
        CInventoryRow row;
        const char* note;
        std::string tip;
    } cases[] = {
        {"process", Row(9, "app.exe", TRUE), "", ""},
        {"not in yet", Row(4, "w.sys"), "", "Being checked against the block lists..."},
        {"clean", clean, "", "Not on any block list"},
        {"unreadable", unreadable, "", "Not checked: access denied"},
        {"blocked, each match on a line of its own", blocked, "",
         "Blocked by a policy\r\n" + MatchText(blocked.verdict.matches[0]).str() + "\r\n" +
             MatchText(blocked.verdict.matches[1]).str()},
        {"a list that could not be read", clean, "C:\\b\\bad.xml: line 3: x",
         "Not on any block list\r\nBlock lists not read:\r\nC:\\b\\bad.xml: line 3: x"},
        {"no note on a process", Row(9, "app.exe", TRUE), "bad.xml", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.tip, VerdictTip(c.row, c.note).str()) << c.name;
    EXPECT_NE(-1, MatchText(blocked.verdict.matches[0]).Find("ID_A"));
}

} // namespace
