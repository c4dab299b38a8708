// The dialog's block-list check without the dialog: which rows are checked and where their files are, the
// lists of the folder beside the program, a whole run against the simulated host, how verdicts reach their
// rows (by their file, only of the current run) and what a row's tip says.

#include "checks/DriverList.h"
#include "checks/DriverVerdicts.h"
#include "checks/FileFacts.h"
#include "checks/SiPolicy.h"
#include "inventory/Inventory.h"
#include "tests/sim/CheckBoxInventory.h"
#include "tests/sim/SimHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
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

CVerdictResult Result(unsigned generation, const char* file, CDriverVerdict verdict) {
    CVerdictResult result;
    result.generation = generation;
    result.file = file;
    result.fact = std::move(verdict);
    return result;
}

TEST(DriverVerdicts, TheModuleRowsAreCheckedWithTheFileThatTheVersionReadReaches) {
    for (bool wow64 : {false, true}) {
        SimHost host;
        if (wow64) host.RunUnderWow64();
        CheckBoxInventory inventory;
        inventory.PrepareSystemLocations();
        // Two rows of one file (in another case) make one job.
        inventory.m_rows = {Row(1, "C:\\WINDOWS\\system32\\ntoskrnl.exe"), Row(2, "C:\\Tools\\app.exe", TRUE),
                            Row(3, "C:\\Drivers\\x.sys"), Row(4, "c:\\drivers\\X.SYS")};
        std::vector<std::string> jobs;
        for (const CVerdictJob& job : VerdictJobs(inventory))
            jobs.push_back(job.file.str() + " > " + job.path.str());
        EXPECT_EQ((std::vector<std::string>{
                      wow64 ? "C:\\WINDOWS\\system32\\ntoskrnl.exe > C:\\windows\\sysnative\\ntoskrnl.exe"
                            : "C:\\WINDOWS\\system32\\ntoskrnl.exe > C:\\WINDOWS\\system32\\ntoskrnl.exe",
                      "C:\\Drivers\\x.sys > C:\\Drivers\\x.sys"}),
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

// A tab-separated list of many samples, larger than the pieces a file is read in.
std::string LargeList(int samples) {
    std::string list = "id\tcategory\tsha256\n";
    char line[128];
    for (int i = 0; i < samples; ++i) {
        std::snprintf(line, sizeof line, "id-%d\tvulnerable\t%064x\n", i, i);
        list += line;
    }
    return list;
}

// Close and Refresh stop the run wherever it is: while it reads the lists beside the program, no further piece
// is read, no further list opened, and nothing of them is noted.
TEST(DriverVerdicts, PrepareStopsAtOnceWhenCancelledWhileItReadsTheLists) {
    const char kFirst[] = "C:\\Tools\\blocklists\\a.tsv", kSecond[] = "C:\\Tools\\blocklists\\b.xml",
               kThird[] = "C:\\Tools\\blocklists\\c-broken.tsv";
    const struct {
        const char* name;
        std::string cancelIn;          // the file whose read sets cancel; empty: set before Prepare
        size_t cancelAt;               // the offset of that read
        std::vector<std::string> read; // each read, as "file@offset"
    } cases[] = {
        {"before the first list", "", 0, {}},
        {"amid the first list", kFirst, 0x20000, {"a.tsv@0", "a.tsv@65536", "a.tsv@131072"}},
        {"in the policy's one piece, before its parse", kSecond, 0, {}},
    };
    for (const auto& c : cases) {
        SimHost host;
        host.moduleFileName = "C:\\Tools\\Kernlist.exe";
        host.files[kFirst] = LargeList(5000); // five pieces and a bit
        host.files[kSecond] = kPolicy;
        host.files[kThird] = "no header\n";
        std::vector<std::string> expected = c.read;
        if (c.cancelIn == kSecond) { // the whole first list, to its end, then the policy's piece
            for (size_t at = 0; at <= host.files[kFirst].size(); at += 0x10000)
                expected.push_back("a.tsv@" + std::to_string(at));
            expected.push_back("a.tsv@" + std::to_string(host.files[kFirst].size()));
            expected.push_back("b.xml@0");
        }
        std::atomic<bool> cancel{c.cancelIn.empty()};
        std::vector<std::string> reads;
        host.onRead = [&](const std::string& path, size_t offset) {
            reads.push_back(path.substr(path.rfind('\\') + 1) + "@" + std::to_string(offset));
            if (path == c.cancelIn && offset >= c.cancelAt) cancel = true;
        };
        CDriverCheckRun run;
        EXPECT_EQ("", run.Prepare(BlocklistFolder(), cancel).str()) << c.name << ": no note of the broken list";
        EXPECT_EQ(expected, reads) << c.name;
        EXPECT_EQ(0, host.openFiles) << c.name;
    }
    // Not cancelled, the same folder is read whole and its broken list noted.
    SimHost host;
    host.moduleFileName = "C:\\Tools\\Kernlist.exe";
    host.files[kFirst] = LargeList(5000);
    host.files[kSecond] = kPolicy;
    host.files[kThird] = "no header\n";
    std::atomic<bool> cancel{false};
    CDriverCheckRun run;
    EXPECT_EQ("Block lists not read:\r\nC:\\Tools\\blocklists\\c-broken.tsv: line 1: the header has no 'id' column\r\n"
              "Checked against: " + CBlocklists::BuiltInName().str() + ", a.tsv, b.xml",
              run.Prepare(BlocklistFolder(), cancel).str());
}

// A policy stops between its rules once cancelled.
TEST(DriverVerdicts, APolicyIsNotReadOnceCancelled) {
    CBlocklists lists;
    std::atomic<bool> cancel{true};
    CString error;
    EXPECT_FALSE(lists.AddDocument("p.xml", kPolicy, error, &cancel));
    EXPECT_EQ("cancelled", error.str());
    EXPECT_EQ(1u, lists.Lists().size());
    CSiPolicy policy;
    EXPECT_FALSE(policy.Read(kPolicy, error, &cancel));
    EXPECT_EQ("cancelled", error.str());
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
            5, VerdictJobs(inventory), [&](const std::atomic<bool>& c) { return run.Prepare(BlocklistFolder(), c); },
            [&](const CVerdictJob& job, const std::atomic<bool>& c) { return run.Check(job, c); }, cancel,
            [&](CVerdictResult r) { results.push_back(r); });
    }
    CRunNote note;
    note.lists = "stale";
    CVerdictTable table;
    ApplyVerdicts(inventory, table, 5, results, 7, note);
    // The run's lists: the built-in one and the folder's, by their file names.
    EXPECT_EQ(std::string("Checked against: ") + CBlocklists::BuiltInName().str() + ", policy.xml", note.lists.str());
    EXPECT_EQ("", note.stopped.str());
    std::vector<std::string> verdicts;
    for (const CInventoryRow& row : inventory.m_rows)
        verdicts.push_back(row.cells[CInventoryRow::kFileName].str() + " " + VerdictName(table.Of(row)->status));
    EXPECT_EQ((std::vector<std::string>{"beep.sys clean", "disk.sys blocked", "gone.sys unreadable"}), verdicts);
    EXPECT_EQ((std::vector<int>{0, 7, 0}), host.ListOf(inventory.m_list).images);
    EXPECT_EQ(librariesBefore, host.loadedLibraries); // the run's own are freed with it
    EXPECT_EQ(0, host.openFiles);
}

// The dialog's rule for a row's image, as its list asks for it whenever it shows a row.
struct VerdictInventory : CheckBoxInventory {
    CVerdictTable verdicts;
    int RowImage(const CInventoryRow& row) const override { return ::RowImage(row, verdicts, 1, m_nIconImage); }
};

TEST(DriverVerdicts, VerdictsFindEveryRowOfTheirFileAndOnlyTheCurrentRunCounts) {
    SimHost host;
    VerdictInventory inventory;
    inventory.m_list.m_hWnd = host.CreateList();
    // The list shows the rows in the table's order; here a sort has put c.sys first. Two rows name a.sys, in
    // two cases, and a process runs from c.sys.
    inventory.m_rows = {Row(3, "c.sys"), Row(1, "a.sys"), Row(2, "c.sys", TRUE), Row(4, "A.SYS")};
    for (const CInventoryRow& row : inventory.m_rows)
        inventory.ShowRow(row);
    CVerdictResult note;
    note.generation = 2;
    note.note = "bad.xml: line 4";
    const std::vector<CVerdictResult> results = {
        Result(1, "a.sys", Verdict(CDriverVerdict::kBlocked, {Blocked("OLD", "old run", "signer")})), // earlier run
        Result(2, "a.sys", Verdict(CDriverVerdict::kBlocked, {Blocked("ID_DENY_A", "a.sys", "authentihash-sha256")})),
        Result(2, "c.sys", Verdict(CDriverVerdict::kClean)),
        Result(2, "gone.sys", Verdict(CDriverVerdict::kBlocked)), // no such row any more
        note,
    };
    CRunNote listNote;
    ApplyVerdicts(inventory, inventory.verdicts, 2, results, 1, listNote);
    EXPECT_EQ((std::vector<int>{0, 1, 0, 1}), host.ListOf(inventory.m_list).images);
    CFileFacts facts;
    facts.verdicts = inventory.verdicts;
    const CRowTable& rows = inventory.m_rows;
    EXPECT_EQ(CDriverVerdict::kClean, facts.VerdictOf(rows[0]).status);
    ASSERT_EQ(1u, facts.VerdictOf(rows[1]).matches.size());
    EXPECT_EQ("ID_DENY_A", facts.VerdictOf(rows[1]).matches[0].id.str());
    EXPECT_EQ(CDriverVerdict::kNotChecked, facts.VerdictOf(rows[2]).status); // a process row is never judged
    EXPECT_EQ("ID_DENY_A", facts.VerdictOf(rows[3]).matches[0].id.str());
    EXPECT_EQ("bad.xml: line 4", listNote.lists.str());

    // Shown again in another order, the flagged rows keep their warning.
    host.ListOf(inventory.m_list).rows.clear();
    host.ListOf(inventory.m_list).images.clear();
    std::swap(inventory.m_rows[0], inventory.m_rows[1]);
    for (const CInventoryRow& row : inventory.m_rows)
        inventory.ShowRow(row);
    EXPECT_EQ((std::vector<int>{1, 0, 0, 1}), host.ListOf(inventory.m_list).images);
}

TEST(DriverVerdicts, ARowsTipSaysWhatTheListsSaidOfIt) {
    SimHost host;
    CDriverVerdict unreadable = Verdict(CDriverVerdict::kUnreadable);
    unreadable.reason = "access denied";
    const CDriverVerdict blocked =
        Verdict(CDriverVerdict::kBlocked, {Blocked("ID_A", "y.sys Hash Sha256", "authentihash-sha256"),
                                           Blocked("ID_B", "y.sys range", "original-filename+version")});
    const CDriverVerdict clean = Verdict(CDriverVerdict::kClean), notYet;
    CDriverVerdict cleanButNotAll = clean, blockedButNotAll = blocked;
    cleanButNotAll.notEvaluated = blockedButNotAll.notEvaluated = {{"hash-page", 1040}, {"signer-chain", 1}};
    const CRunNote none, stopped = {"", "out of memory"},
                         badList = {"Block lists not read:\r\nC:\\b\\bad.xml: line 3: x\r\nChecked against: built-in", ""};
    const struct {
        const char* name;
        CInventoryRow row;
        CDriverVerdict verdict;
        CRunNote note;
        std::string tip;
    } cases[] = {
        {"process", Row(9, "app.exe", TRUE), notYet, none, ""},
        {"not in yet", Row(4, "w.sys"), notYet, none, "Being checked against the block lists..."},
        {"clean", Row(3, "z.sys"), clean, none, "Not on any block list"},
        {"unreadable", Row(1, "x.sys"), unreadable, none, "Not checked: access denied"},
        {"blocked, each match on a line of its own", Row(2, "y.sys"), blocked, none,
         "Blocked by a policy\r\n" + MatchText(blocked.matches[0]).str() + "\r\n" +
             MatchText(blocked.matches[1]).str()},
        {"a list that could not be read", Row(3, "z.sys"), clean, badList,
         "Not on any block list\r\nBlock lists not read:\r\nC:\\b\\bad.xml: line 3: x\r\nChecked against: built-in"},
        {"no note on a process", Row(9, "app.exe", TRUE), notYet, badList, ""},
        {"the run stopped before the file", Row(4, "w.sys"), notYet, stopped,
         "Not checked: the check stopped (out of memory)"},
        {"the run stopped after the file", Row(3, "z.sys"), clean, stopped, "Not on any block list"},
        {"clean, but not every rule evaluated", Row(3, "z.sys"), cleanButNotAll, badList,
         "Not on any block list\r\nRules not evaluated: hash-page 1040, signer-chain 1\r\nBlock lists not read:\r\n"
         "C:\\b\\bad.xml: line 3: x\r\nChecked against: built-in"},
        {"flagged, and not every rule evaluated", Row(2, "y.sys"), blockedButNotAll, none,
         "Blocked by a policy\r\n" + MatchText(blocked.matches[0]).str() + "\r\n" +
             MatchText(blocked.matches[1]).str() + "\r\nRules not evaluated: hash-page 1040, signer-chain 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.tip, VerdictTip(c.row, c.verdict, c.note).str()) << c.name;
    EXPECT_NE(-1, MatchText(blocked.matches[0]).Find("ID_A"));
}

// The built-in list is dated: more than 180 days past its date by the system's clock, a module's tip says so
// and where a newer list goes; a process's says nothing.
TEST(DriverVerdicts, ATipSaysWhenTheBuiltInListIsOld) {
    SimHost host;
    const CDriverVerdict clean = Verdict(CDriverVerdict::kClean);
    const int64_t now = host.now;
    const long age = BuiltInListAgeDays(now);
    host.now = now + (kOldListDays - age) * 86400;
    EXPECT_EQ("Not on any block list", VerdictTip(Row(3, "z.sys"), clean, CRunNote()).str());
    host.now += 86400;
    EXPECT_EQ(std::string("Not on any block list\r\nThe built-in list of known drivers is of ") + kBuiltInListDate +
                  ", 181 days old: put a newer one (LOLDrivers' drivers.json or drivers.csv, or a policy) in the "
                  "folder \"blocklists\" beside Kernlist.",
              VerdictTip(Row(3, "z.sys"), clean, CRunNote()).str());
    EXPECT_EQ("", VerdictTip(Row(9, "app.exe", TRUE), CDriverVerdict(), CRunNote()).str());
}

} // namespace
