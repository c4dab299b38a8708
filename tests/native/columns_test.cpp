// The dialog's columns against the simulated host: what each column's cells say and how they sort, the settings
// kept in the user's registry, the columns that the user adds, removes, drags and resets in a list, sorting that
// keeps the selection, what is copied and exported of the columns shown, and the hiding of Windows components.

#include "framework/Mbcs.h"
#include "report/Report.h"
#include "tests/sim/SimHost.h"
#include "ui/Columns.h"
#include "ui/FactSources.h"
#include "ui/ShownInventory.h"
#include "ui/ViewSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// Lets the tests name a column by the key that the settings use, so that they do not depend on how
// the columns are numbered. An unknown key gives -1 from ColumnOfKey; the expectation then records
// the key as a failure without ending the test.
ColumnId Column(const char* key) {
    const ColumnId id = ColumnOfKey(key);
    EXPECT_GE(id, 0) << key;
    return id;
}

// The text is copied into a std::string before scratch is destroyed, so a cell function may build
// its text in scratch and return a pointer into it.
std::string Cell(const char* key, const CInventoryRow& row, const CFileFacts& facts) {
    CString scratch;
    return ColumnDef(Column(key)).cell(row, facts, scratch);
}

// Builds a row as a pass would leave it for a file without version data: the path and image facts
// come from ReportedRow, then the file name cell and the cells from kVersion on are overwritten.
// Tests that need a version use the fixture's simulated files instead.
CInventoryRow Row(const char* path, BOOL bProcess, const CImageFacts& image = {}) {
    CInventoryRow row = ReportedRow(path, bProcess, image);
    row.cells[CInventoryRow::kFileName] = FileNamePart(path);
    for (int column = CInventoryRow::kVersion; column < CInventoryRow::kColumns; ++column)
        row.cells[column] = kNoData;
    return row;
}

// The signer becomes the detail, which the signature column prints after "signed: ". The origin is
// a separate argument because it has a column and a sort order of its own.
CSignature Signed(const char* signer, CSignature::Origin origin) {
    CSignature signature;
    signature.status = CSignature::kSigned;
    signature.detail = signer;
    signature.origin = origin;
    return signature;
}

// The defaults suit kNoService, which has neither a name nor a start type. A kService fact passes
// both, since the service and start-type columns read them from the same fact.
CServiceFact ServiceFact(CServiceFact::Kind kind, const char* name = "", DWORD startType = CDriverService::kUnknown) {
    CServiceFact fact;
    fact.kind = kind;
    fact.service.name = name;
    fact.service.startType = startType;
    return fact;
}

// Each code gets the same explanation, "why". It does not appear in the expected cells, which list
// the codes alone.
CMemoryIntegrityVerdict Integrity(CMemoryIntegrityVerdict::Kind kind, std::vector<DWORD> codes = {}) {
    CMemoryIntegrityVerdict verdict;
    verdict.kind = kind;
    for (DWORD code : codes)
        verdict.reasons.push_back({code, "why"});
    return verdict;
}

// Sets only the first byte of the SHA-256, which is enough to tell from a cell whose hash it
// shows: 0xAB reads as "ab" followed by 62 zeros.
CDriverVerdict Judged(CDriverVerdict::Status status, BYTE firstHashByte = 0, const char* reason = "") {
    CDriverVerdict verdict;
    verdict.status = status;
    verdict.reason = reason;
    verdict.hashes.sha256[0] = firstHashByte;
    return verdict;
}

// Three rows go through one table of columns: a module with facts of every kind used here, a
// process, and a module that no check has looked at. An unchecked fact must read as empty, while
// an image fact of zero still reads as a number, such as load order "0" and base "0x0".
TEST(Columns, EachColumnSaysWhatTheRowAndTheChecksKnowOfItsFile) {
    SimHost host;
    CImageFacts moduleFacts;
    moduleFacts.nLoadOrder = 12;
    moduleFacts.nImageBase = 0xFFFFF80000400000ull;
    moduleFacts.nImageSize = 4096;
    CImageFacts processFacts;
    processFacts.nProcessId = 4711;
    const CInventoryRow module = Row("C:\\windows\\system32\\drivers\\a.sys", FALSE, moduleFacts);
    const CInventoryRow process = Row("C:\\Tools\\b.exe", TRUE, processFacts);
    const CInventoryRow unchecked = Row("C:\\Tools\\c.sys", FALSE);

    CFileFacts facts;
    facts.signatures.Set(module.path, Signed("Microsoft Windows", CSignature::kWindows));
    CSignature invalid;
    invalid.status = CSignature::kInvalid;
    invalid.detail = kHashMismatchReason;
    facts.signatures.Set(process.path, invalid);
    facts.verdicts.Set(module.path, Judged(CDriverVerdict::kVulnerable, 0xAB));
    // A process shares no verdict with a module of its file; its hashes come from a check of their own.
    facts.verdicts.Set(process.path, Judged(CDriverVerdict::kClean, 0x01));
    // The process's own hash differs in its last byte, the verdicts' hashes in their first. If the
    // column took the process's hash from its verdict, the cell would begin with "01" instead of
    // ending with "cd".
    CFileHashes hashes;
    hashes.bRead = true;
    hashes.hashes.sha256[31] = 0xCD;
    facts.hashes.Set(process.path, hashes);
    facts.services.Set(module.path, ServiceFact(CServiceFact::kService, "Alpha", SERVICE_SYSTEM_START));
    // The code 0x2003 is given twice and must be shown once, so the cell reads "incompatible:
    // 0x2003 0x2005".
    facts.memoryIntegrity.Set(module.path, Integrity(CMemoryIntegrityVerdict::kIncompatible, {0x2003, 0x2003, 0x2005}));

    // A SHA-256 has 32 bytes, so its cell has 64 lowercase digits: two for the byte that is set
    // and 62 zeros for the others.
    const std::string sha256Module = "ab" + std::string(62, '0'), sha256Process = std::string(62, '0') + "cd";
    const struct {
        const char* key;
        std::string module, process, unchecked;
    } cases[] = {
        {"driver", "a.sys", "b.exe", "c.sys"},
        {"version", "???", "???", "???"},
        {"load-order", "12", "", "0"},
        {"image-base", "0xFFFFF80000400000", "", "0x0"},
        {"image-size", "4096", "", "0"},
        {"process-id", "", "4711", ""},
        {"full-path", "C:\\windows\\system32\\drivers\\a.sys", "C:\\Tools\\b.exe", "C:\\Tools\\c.sys"},
        {"signature", "signed: Microsoft Windows", "invalid: hash mismatch", ""},
        {"origin", "windows", "", ""},
        {"verdict", "vulnerable", "", ""},
        {"sha256", sha256Module, sha256Process, ""},
        {"service", "Alpha", "", ""},
        {"start-type", "system", "", ""},
        {"memory-integrity", "incompatible: 0x2003 0x2005", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.module, Cell(c.key, module, facts));
        EXPECT_EQ(c.process, Cell(c.key, process, facts));
        EXPECT_EQ(c.unchecked, Cell(c.key, unchecked, facts));
    }
    // The verdict carries a hash byte although its status says that the file was not read. A
    // column that looked at the hash without the status would show "77" and zeros here.
    facts.verdicts.Set(unchecked.path, Judged(CDriverVerdict::kUnreadable, 0x77, "access denied"));
    EXPECT_EQ("unreadable: access denied", Cell("verdict", unchecked, facts));
    EXPECT_EQ("", Cell("sha256", unchecked, facts)) << "no hash of a file that could not be read";
}

// The keys of the default layout are the ones written to the settings, so a changed key or order
// would change what stored settings mean. The lambda collects the keys so that a failure prints
// the whole list.
TEST(Columns, TheFiveComeFirstAndEachKeyNamesOneColumn) {
    EXPECT_EQ((std::vector<std::string>{"driver", "version", "description", "company", "path"}), [] {
        std::vector<std::string> keys;
        for (const CShownColumn& column : DefaultLayout())
            keys.push_back(ColumnDef(column.id).key);
        return keys;
    }());
    // Two columns with the same key would both be looked up as one id, and the comparison would
    // fail for the other one.
    for (ColumnId id = 0; id < ColumnCount(); ++id)
        EXPECT_EQ(id, ColumnOfKey(ColumnDef(id).key)) << ColumnDef(id).key;
    EXPECT_EQ(-1, ColumnOfKey("no-such-column"));
    // Only the file name's heading is shown here to depend on whether processes are listed; "Load
    // order" stays the same with the flag set.
    EXPECT_STREQ("Driver / Process", ColumnHeading(kFileNameColumn, TRUE));
    EXPECT_STREQ("Load order", ColumnHeading(Column("load-order"), TRUE));
    // The facts are bits joined over the columns. Origin needs the signature; sha256 needs two
    // kinds, because a module's hash comes with its verdict and a process's from a hash check.
    // Columns that read the row alone add nothing.
    EXPECT_EQ(unsigned(kSignatureFacts | kVerdictFacts | kHashFacts),
              FactsOf({Column("driver"), Column("origin"), Column("sha256")}));
    EXPECT_EQ(unsigned(kNoFacts), FactsOf({Column("driver"), Column("load-order"), Column("full-path")}));
}

// Takes the table by value, so each sort starts from the pass's order and not from the result of
// the sort before. The expected order of rows without data depends on this.
std::vector<std::string> SortedNames(CRowTable rows, const CFileFacts& facts, const char* key,
                                     CRowOrder::Direction direction) {
    const ColumnId id = Column(key);
    // The sort asks for a key for each row instead of comparing cell texts, which lets numbers,
    // verdicts and start types have an order of their own.
    SortRowsBy(rows, direction,
               [&](const CInventoryRow& row, const CMbcsTable& table) { return ColumnKey(id, row, facts, table); });
    std::vector<std::string> names;
    for (const CInventoryRow& row : rows)
        names.push_back(row.cells[CInventoryRow::kFileName].str());
    return names;
}

// Load orders 9 and 10 and bases 0xF000 and 0x10000000 would sort the other way round as text; a process has no
// load order and a module no process id: those come last in both directions, in the pass's order.
TEST(Columns, NewColumnsSortByTheirMeaningWithRowsWithoutDataLast) {
    SimHost host;
    auto image = [](unsigned order, uint64_t base, ULONG size) {
        CImageFacts facts;
        facts.nLoadOrder = order;
        facts.nImageBase = base;
        facts.nImageSize = size;
        return facts;
    };
    CImageFacts pid;
    pid.nProcessId = 100;
    CRowTable rows = {Row("C:\\d\\a.sys", FALSE, image(10, 0xF000, 0x200)),
                      Row("C:\\d\\b.sys", FALSE, image(9, 0x10000000, 0x30)), Row("C:\\p\\x.exe", TRUE, pid),
                      Row("C:\\d\\c.sys", FALSE, image(11, 0x1000, 0x1000))};
    // The same facts object serves a second process. Process 8 must come before 100, although as
    // text "100" would come before "8".
    pid.nProcessId = 8;
    rows.push_back(Row("C:\\p\\y.exe", TRUE, pid));
    CFileFacts facts;
    facts.verdicts.Set("C:\\d\\a.sys", Judged(CDriverVerdict::kClean));
    facts.verdicts.Set("C:\\d\\b.sys", Judged(CDriverVerdict::kMalicious));
    facts.verdicts.Set("C:\\d\\c.sys", Judged(CDriverVerdict::kUnreadable));
    // The two signers differ in case so that a comparison by bytes would show: "Z" is 0x5A and "a"
    // is 0x61, which would put Zeta before alpha in ascending order.
    facts.signatures.Set("C:\\d\\b.sys", Signed("Zeta", CSignature::kThirdParty));
    facts.signatures.Set("C:\\p\\y.exe", Signed("alpha", CSignature::kWhql));
    // Ascending, the service column must give alpha, Beta, "no service". A comparison by bytes
    // would put Beta first, and leaving b.sys out as a row without data would move it behind the
    // processes only in name, since it would then stay last when descending too.
    facts.services.Set("C:\\d\\a.sys", ServiceFact(CServiceFact::kService, "alpha", SERVICE_DEMAND_START));
    facts.services.Set("C:\\d\\b.sys", ServiceFact(CServiceFact::kNoService));
    facts.services.Set("C:\\d\\c.sys", ServiceFact(CServiceFact::kService, "Beta", SERVICE_BOOT_START));
    facts.memoryIntegrity.Set("C:\\d\\a.sys", Integrity(CMemoryIntegrityVerdict::kCompatible));
    facts.memoryIntegrity.Set("C:\\d\\b.sys", Integrity(CMemoryIntegrityVerdict::kUnreadable));
    facts.memoryIntegrity.Set("C:\\d\\c.sys", Integrity(CMemoryIntegrityVerdict::kIncompatible, {0x2004}));

    const struct {
        const char* key;
        std::vector<std::string> ascending, descending;
    } cases[] = {
        {"load-order", {"b.sys", "a.sys", "c.sys", "x.exe", "y.exe"}, {"c.sys", "a.sys", "b.sys", "x.exe", "y.exe"}},
        {"image-base", {"c.sys", "a.sys", "b.sys", "x.exe", "y.exe"}, {"b.sys", "a.sys", "c.sys", "x.exe", "y.exe"}},
        {"image-size", {"b.sys", "a.sys", "c.sys", "x.exe", "y.exe"}, {"c.sys", "a.sys", "b.sys", "x.exe", "y.exe"}},
        {"process-id", {"y.exe", "x.exe", "a.sys", "b.sys", "c.sys"}, {"x.exe", "y.exe", "a.sys", "b.sys", "c.sys"}},
        // The most alarming verdict first; a file that could not be judged before a clean one.
        {"verdict", {"b.sys", "c.sys", "a.sys", "x.exe", "y.exe"}, {"a.sys", "c.sys", "b.sys", "x.exe", "y.exe"}},
        // Text without regard to case; rows not checked last.
        {"signature", {"y.exe", "b.sys", "a.sys", "c.sys", "x.exe"}, {"b.sys", "y.exe", "a.sys", "c.sys", "x.exe"}},
        {"origin", {"b.sys", "y.exe", "a.sys", "c.sys", "x.exe"}, {"y.exe", "b.sys", "a.sys", "c.sys", "x.exe"}},
        // A flag reads as its words among the names; processes have no service.
        {"service", {"a.sys", "c.sys", "b.sys", "x.exe", "y.exe"}, {"b.sys", "c.sys", "a.sys", "x.exe", "y.exe"}},
        // In the order the system starts drivers, boot first; a module without a service has no start type.
        {"start-type", {"c.sys", "a.sys", "b.sys", "x.exe", "y.exe"}, {"a.sys", "c.sys", "b.sys", "x.exe", "y.exe"}},
        // What keeps memory integrity off first, then a file that could not be judged.
        {"memory-integrity", {"c.sys", "b.sys", "a.sys", "x.exe", "y.exe"}, {"a.sys", "b.sys", "c.sys", "x.exe", "y.exe"}},
    };
    // Descending is not the ascending list read backwards: only the rows with data are reversed.
    // For load-order, b, a, c becomes c, a, b, while x.exe and y.exe keep their places at the end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.ascending, SortedNames(rows, facts, c.key, CRowOrder::kAscending));
        EXPECT_EQ(c.descending, SortedNames(rows, facts, c.key, CRowOrder::kDescending));
    }
}

// ---- Settings ----

TEST(ViewSettings, ColumnsTextIsReadOnlyInItsForm) {
    // The cases fall into two groups. A text in the right form is accepted even if it names an
    // unknown column or lacks the file name's, and is then repaired; a duplicate, a width out of
    // range or a stray character makes the whole text unreadable.
    const struct {
        const char* text;
        bool readable;
        const char* layout; // as ColumnsText writes it again
    } cases[] = {
        {"driver=100,version=120,load-order=70", true, "driver=100,version=120,load-order=70"},
        {"version=120,driver=0", true, "version=120,driver=0"},              // dragged left; a column shrunk to nothing
        {"load-order=70", true, "driver=100,load-order=70"},                 // the file name's column is always there
        {"driver=100,owner=90,sha256=400", true, "driver=100,sha256=400"}, // a column of another version
        {"driver=100,driver=90", false, ""},
        {"driver=100,version=4001", false, ""},
        {"driver=100,version=-5", false, ""},
        {"driver=100,version=12a", false, ""},
        {"driver=100;version=120", false, ""},
        {"driver=100,", false, ""},
        {"=100", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts from the default layout so that the second expectation can prove that a refused
        // text changed nothing. In "driver=100,version=4001" the first entry is good, and keeping
        // it alone would leave a layout of one column.
        CColumnLayout layout = DefaultLayout();
        EXPECT_EQ(c.readable, ParseColumns(c.text, layout));
        EXPECT_EQ(c.readable ? c.layout : ColumnsText(DefaultLayout()).str(), ColumnsText(layout).str());
    }
}

TEST(ViewSettings, SortTextNamesAColumnAndADirection) {
    // A new order has no column chosen and is written as an empty text. Reading that empty text is
    // refused, as the list of bad texts below shows, and the order given stays as it was.
    CRowOrder order;
    EXPECT_EQ("", OrderText(order).str());
    ASSERT_TRUE(ParseOrder("image-base descending", order));
    EXPECT_EQ(Column("image-base"), order.column);
    EXPECT_EQ(CRowOrder::kDescending, order.direction);
    EXPECT_EQ("image-base descending", OrderText(order).str());
    // The form is strict: one known key, one space, one of two words and nothing after it. All of
    // these are parsed into the order read above, so that a partial change by one of them would be
    // seen at the end.
    for (const char* bad :
         {"", "image-base", "image-base up", "nothing ascending", "version  ascending", "version ascending extra"})
        EXPECT_FALSE(ParseOrder(bad, order)) << bad;
    EXPECT_EQ(Column("image-base"), order.column) << "an unreadable text changes nothing";
}

// Layouts are compared through their text, so that a failed expectation prints keys and widths.
std::string Layout(const CColumnLayout& layout) { return ColumnsText(layout).str(); }

TEST(ViewSettings, WhatIsWrittenIsReadBack) {
    SimHost host;
    CViewSettings settings;
    // The signature stands before the version, unlike the order in which the defaults and added
    // columns would put them, so the order itself has to survive the registry and not just the set
    // of columns.
    settings.columns = {{kFileNameColumn, 80}, {Column("signature"), 250}, {Column("version"), 100}};
    settings.order.column = Column("signature");
    settings.order.direction = CRowOrder::kDescending;
    settings.bHideWindowsComponents = true;
    ASSERT_TRUE(WriteViewSettings(settings));
    // The key is spelled in two ways here and below because registry names are compared without
    // regard to case. The types matter, since ReadViewSettings ignores a value of another type.
    EXPECT_EQ(REG_SZ, host.UserValue("Software\\Kernlist", "Columns")->type);
    EXPECT_EQ(REG_DWORD, host.UserValue("SOFTWARE\\kernlist", "HideWindowsComponents")->type);

    const CViewSettings read = ReadViewSettings();
    EXPECT_EQ("driver=80,signature=250,version=100", Layout(read.columns));
    EXPECT_EQ(Column("signature"), read.order.column);
    EXPECT_EQ(CRowOrder::kDescending, read.order.direction);
    EXPECT_TRUE(read.bHideWindowsComponents);

    // Failure is reported by the return value, so a caller can tell that the settings were not
    // kept.
    host.registryFails = true;
    EXPECT_FALSE(WriteViewSettings(settings));
}

// Each value that cannot be read leaves its default, and only its own.
TEST(ViewSettings, AValueThatCannotBeReadIsIgnored) {
    const std::string kKey = "Software\\Kernlist";
    const std::string kDefault = Layout(DefaultLayout());
    // Gives the number's bytes as they lie in memory, the form in which the simulated registry
    // holds the data of a REG_DWORD.
    auto dword = [](DWORD value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); };
    // The terminating zero is appended as a character of its own, because a std::string made from
    // a literal ends before it. A REG_SZ without that zero is one of the cases to be ignored, so
    // leaving it off elsewhere would test the wrong thing.
    const struct {
        const char* name;
        std::map<std::string, SimHost::RegistryValue> values;
        std::string columns, order;
        bool hide;
    } cases[] = {
        {"nothing kept yet", {}, kDefault, "", false},
        {"all readable",
         {{"Columns", {REG_SZ, std::string("driver=90,origin=80") + '\0'}},
          {"Sort", {REG_SZ, std::string("origin ascending") + '\0'}},
          {"HideWindowsComponents", {REG_DWORD, dword(1)}}},
         "driver=90,origin=80",
         "origin ascending",
         true},
        {"columns of another type",
         {{"Columns", {REG_BINARY, std::string("driver=90,origin=80") + '\0'}},
          {"HideWindowsComponents", {REG_DWORD, dword(1)}}},
         kDefault,
         "",
         true},
        {"columns without their terminating zero", {{"Columns", {REG_SZ, "driver=90,origin=80"}}}, kDefault, "", false},
        {"columns longer than any that is written",
         {{"Columns", {REG_SZ, "driver=90" + std::string(5000, ' ') + '\0'}}},
         kDefault,
         "",
         false},
        {"columns garbled", {{"Columns", {REG_SZ, std::string("\xff\xfe,=") + '\0'}}}, kDefault, "", false},
        {"sort by a column not shown",
         {{"Columns", {REG_SZ, std::string("driver=90,origin=80") + '\0'}},
          {"Sort", {REG_SZ, std::string("version ascending") + '\0'}}},
         "driver=90,origin=80",
         "",
         false},
        {"sort garbled", {{"Sort", {REG_SZ, std::string("version sideways") + '\0'}}}, kDefault, "", false},
        {"hiding as a string", {{"HideWindowsComponents", {REG_SZ, std::string("1") + '\0'}}}, kDefault, "", false},
        {"hiding of two bytes",
         {{"HideWindowsComponents", {REG_DWORD, std::string("\x01\x00", 2)}}},
         kDefault,
         "",
         false},
        {"hiding neither on nor off", {{"HideWindowsComponents", {REG_DWORD, dword(2)}}}, kDefault, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each case, so that no value of the case before is still in the registry.
        SimHost host;
        // The values are put into the registry directly and not through WriteViewSettings, which
        // allows types, lengths and texts that it would not write.
        for (const auto& value : c.values)
            host.userRegistry[SimHost::RegistryName(kKey, value.first)] = value.second;
        const CViewSettings settings = ReadViewSettings();
        EXPECT_EQ(c.columns, Layout(settings.columns));
        EXPECT_EQ(c.order, OrderText(settings.order).str());
        EXPECT_EQ(c.hide, settings.bHideWindowsComponents);
    }
}

// ---- The inventory as the dialog shows it ----

// The dialog's inventory without the dialog: its check box a plain flag.
struct ShownInventory : CShownInventory {
    // Set this before RefreshList to have processes in the list; m_bIncludeProcesses follows it
    // only when UpdateData is called with TRUE.
    BOOL checkBox = FALSE;
    // Carries the value in one direction only, from the check box to the member. A call with FALSE
    // changes nothing and still reports success.
    BOOL UpdateData(BOOL bSaveAndValidate) override {
        if (bSaveAndValidate) m_bIncludeProcesses = checkBox;
        return TRUE;
    }
};

// Each test gets a new host and inventory with the same modules and processes. A test first
// inserts its columns and then calls RefreshList, after which the simulated list holds the rows to
// look at.
class ShownColumnsTest : public ::testing::Test {
protected:
    // The modules load as a, c, b, while a refreshed list shows them as a, b, c. Their load orders
    // therefore read 0, 2, 1 down the list, and a sort by load order is visible.
    ShownColumnsTest() {
        // Modules a.sys (version 10.0.1), b.sys (9.9) and c.sys (no file); processes Idle (no file) and tool.exe.
        host.SetModules(
            {"\\SystemRoot\\system32\\a.sys", "\\SystemRoot\\system32\\c.sys", "\\SystemRoot\\system32\\b.sys"});
        // The description serves the CSV test: its comma forces quotes, and its last four bytes
        // are two double-byte characters in code page 932, which is set below and has to be
        // converted to UTF-8.
        SetVersion("C:\\windows\\system32\\a.sys", SimHost::Fixed(10, 0, 1, 0), "Alpha, \x93\xfa\x96\x7b");
        SetVersion("C:\\windows\\system32\\b.sys", SimHost::Fixed(9, 9, 0, 0), "Beta");
        host.AddFile("C:\\tools\\tool.exe", "MZ a tool");
        host.processes = {{8, "Idle"}, {300, "C:\\tools\\tool.exe"}};
        host.codePage = 932;
        inventory.m_list.m_hWnd = host.CreateList({});
        inventory.PrepareSystemLocations();
    }
    void SetVersion(const std::string& path, const VS_FIXEDFILEINFO& fixed, const std::string& description) {
        host.AddFile(path, "MZ " + path);
        SimHost::Version version;
        version.fixed = fixed;
        // The low word of a translation is the language and the high word the code page, while the
        // string table's name has the language first: 0x04b00409 gives "040904b0". The two must
        // agree or the description is not found.
        version.translations = std::vector<uint32_t>{0x04b00409};
        version.strings = {{"040904b0\\FileDescription", description}};
        host.SetVersion(path, version);
    }
    // Returns the simulated list itself, so tests can also set its state, such as the item last
    // scrolled into view.
    SimHost::List& List() { return host.ListOf(inventory.m_list); }
    // The index is that of the list's column, not its place on the screen. It shifts when a column
    // to its left is removed, and at() throws if a row has no such cell.
    std::vector<std::string> ListColumn(size_t column) {
        std::vector<std::string> cells;
        for (const auto& row : List().rows)
            cells.push_back(row.at(column));
        return cells;
    }
    // Adds to the selection. The mask names only the selected bit, so the focus and the other
    // items keep their state.
    void Select(std::initializer_list<int> items) {
        for (int item : items)
            host.ListSetItemState(inventory.m_list, item, LVIS_SELECTED, LVIS_SELECTED);
    }
    // The row numbers come from the inventory and the names from the list, so a wrong name also
    // shows when the two no longer have their rows in the same order.
    std::vector<std::string> SelectedNames() {
        std::vector<std::string> names;
        for (size_t row : inventory.SelectedRows())
            names.push_back(List().rows[row][0]);
        return names;
    }
    std::string FocusedName() { return List().focused < 0 ? "" : List().rows[size_t(List().focused)][0]; }

    // The host is declared before the inventory, so it is constructed first and destroyed last,
    // and exists for as long as the inventory does.
    SimHost host;
    ShownInventory inventory;
};

TEST_F(ShownColumnsTest, ColumnsAreAddedRemovedAndResetWithTheirCells) {
    // The DPI has to be set before the columns are inserted, since their widths are scaled then.
    // At 144 DPI a width of 100 becomes 100 * 144 / 96 = 150, and 250 becomes 375.
    inventory.m_nColumnDpi = 144;
    inventory.InsertColumns(DefaultLayout());
    inventory.checkBox = TRUE;
    inventory.RefreshList(); // a.sys, b.sys, c.sys, Idle, tool.exe
    EXPECT_EQ((std::vector<int>{150, 150, 300, 225, 375}), List().widths);

    // A column added to a filled list goes to the end and gets its cells at once, without a
    // refresh. Adding it again is refused and must not make a second one.
    ASSERT_TRUE(inventory.ShowColumn(Column("process-id")));
    EXPECT_FALSE(inventory.ShowColumn(Column("process-id")));
    EXPECT_EQ("Process id", List().columns.back());
    EXPECT_EQ(105, List().widths.back()); // 70 at 96 DPI
    EXPECT_EQ((std::vector<std::string>{"", "", "", "8", "300"}), ListColumn(5));
    EXPECT_EQ(0, List().rowsInsertedDrawing);

    ASSERT_TRUE(inventory.ShowColumn(Column("full-path")));
    // The file name's column cannot be removed, which is why the other code here may take cell 0
    // of a row as its name.
    EXPECT_FALSE(inventory.HideColumn(kFileNameColumn));
    ASSERT_TRUE(inventory.HideColumn(Column("version")));
    EXPECT_FALSE(inventory.HideColumn(Column("version")));
    EXPECT_EQ(
        (std::vector<std::string>{"Driver / Process", "Description", "Company", "Path", "Process id", "Full path"}),
        List().columns);
    // With the version gone, the columns behind it have moved one to the left: the full path was
    // added as column 6 and is now column 5.
    EXPECT_EQ("C:\\windows\\system32\\b.sys", List().rows[1][5]);
    // The layout is given back at 96 DPI although the list holds scaled widths, 150 for the
    // driver. Settings kept on one display therefore fit another.
    EXPECT_EQ("driver=100,description=200,company=150,path=250,process-id=70,full-path=300",
              Layout(inventory.Layout()));

    // Dragged about and shrunk, then reset: the five in their order at their widths; the rows stay as they are.
    inventory.SortByColumn(Column("process-id"));
    // The list gives the column for each place on the screen, so this drags column 4, the process
    // id, to the far left.
    host.ListSetColumnOrder(inventory.m_list, {4, 0, 1, 2, 3, 5});
    host.ListSetColumnWidth(inventory.m_list, 0, 30);
    const auto rowsBefore = ListColumn(0);
    inventory.ResetColumns();
    EXPECT_EQ((std::vector<std::string>{"Driver / Process", "Version", "Description", "Company", "Path"}),
              List().columns);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), List().order);
    EXPECT_EQ((std::vector<int>{150, 150, 300, 225, 375}), List().widths);
    // The sort by process id put Idle and tool.exe first, so a.sys is looked up by name and not
    // expected in row 0. Its cell 1 must again hold the version, whose column had been removed and
    // is filled anew by the reset.
    EXPECT_EQ("10.0.1.0",
              List().rows.at(size_t(std::find(rowsBefore.begin(), rowsBefore.end(), "a.sys") - rowsBefore.begin()))[1]);
    EXPECT_FALSE(inventory.m_order.IsChosen()) << "the order by a column that went";
    EXPECT_EQ(rowsBefore, ListColumn(0));
}

// A layout whose first column on the screen is not the file name's: the list holds the file name as its first
// column, and shows the columns in the layout's order.
TEST_F(ShownColumnsTest, TheScreenOrderIsKeptAndCopiedAndTheFileNameIsTheListsFirstColumn) {
    inventory.InsertColumns({{Column("version"), 90}, {Column("load-order"), 60}, {kFileNameColumn, 110}});
    inventory.RefreshList();
    EXPECT_EQ((std::vector<std::string>{"Driver", "Version", "Load order"}), List().columns);
    EXPECT_EQ((std::vector<int>{110, 90, 60}), List().widths);
    // Read by place on the screen: the leftmost shows column 1, the version, then column 2, the
    // load order, then column 0, the driver. The headings and widths above are in the list's own
    // order instead.
    EXPECT_EQ((std::vector<int>{1, 2, 0}), List().order);
    EXPECT_EQ("version=90,load-order=60,driver=110", Layout(inventory.Layout()));

    // Rows 0 and 2 are a.sys and c.sys. The copied text has to follow the screen, with the version
    // first, and c.sys has load order 1 because it was loaded second.
    Select({0, 2});
    ASSERT_TRUE(inventory.CopySelectedRows(nullptr));
    EXPECT_EQ("Version\tLoad order\tDriver\r\n10.0.1.0\t0\ta.sys\r\n???\t1\tc.sys\r\n", host.clipboardText);
}

TEST_F(ShownColumnsTest, SortingKeepsTheSelectedRowsAndTheFocusInView) {
    inventory.InsertColumns(DefaultLayout());
    inventory.ShowColumn(Column("load-order"));
    inventory.checkBox = TRUE;
    inventory.RefreshList(); // a.sys, b.sys, c.sys, Idle, tool.exe; load orders 0, 2, 1
    Select({1, 3});
    // The focus is on b.sys, one of the two selected rows. Both belong to the row and not to its
    // position, so they have to move with it.
    host.ListSetItemState(inventory.m_list, 1, LVIS_FOCUSED, LVIS_FOCUSED);

    inventory.SortByColumn(Column("version")); // b.sys 9.9, a.sys 10.0.1, then those without a version
    EXPECT_EQ((std::vector<std::string>{"b.sys", "a.sys", "c.sys", "Idle", "tool.exe"}), ListColumn(0));
    EXPECT_EQ((std::vector<std::string>{"b.sys", "Idle"}), SelectedNames());
    EXPECT_EQ("b.sys", FocusedName());
    // The focused row moved from item 1 to item 0, and that new position is the one scrolled into
    // view.
    EXPECT_EQ(0, List().visible);

    // A first sort by a column is ascending and a second by the same column turns it round. The
    // arrow is then on column 5 alone, and the one on the version has gone.
    inventory.SortByColumn(Column("load-order"));
    inventory.SortByColumn(Column("load-order")); // descending: b.sys 2, c.sys 1, a.sys 0, the processes last
    EXPECT_EQ((std::vector<std::string>{"b.sys", "c.sys", "a.sys", "Idle", "tool.exe"}), ListColumn(0));
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 0, HDF_SORTDOWN}), List().sortArrows);
    EXPECT_EQ((std::vector<std::string>{"b.sys", "Idle"}), SelectedNames());
    EXPECT_EQ("b.sys", FocusedName());

    // Without a focus nothing is scrolled; a selection of none stays none.
    host.ListSetItemState(inventory.m_list, -1, 0, LVIS_SELECTED);
    // A state of 0 with the focus in the mask clears only that bit. After the last sort the focus
    // is on b.sys at item 0.
    host.ListSetItemState(inventory.m_list, 0, 0, LVIS_FOCUSED);
    // Set to a value that is no item, so that any scrolling by the next sort would replace it.
    List().visible = -1;
    inventory.SortByColumn(Column("driver"));
    EXPECT_TRUE(SelectedNames().empty());
    EXPECT_EQ(-1, List().visible);
}

TEST_F(ShownColumnsTest, CsvHasTheColumnsShownFromLeftToRightAsTheCompanionWritesCells) {
    inventory.InsertColumns({{kFileNameColumn, 100}, {Column("description"), 200}, {Column("image-base"), 130}});
    inventory.checkBox = TRUE;
    inventory.RefreshList();
    // Puts column 2, the image base, first on the screen, followed by the driver and the
    // description. A process has no base, so its line in the file begins with a comma.
    host.ListSetColumnOrder(inventory.m_list, {2, 0, 1});
    inventory.SortByColumn(Column("driver"));

    // The filters of a save dialog are numbered from 1, so 2 is the CSV entry in the filter text
    // checked below.
    host.saveFilterIndex = 2;
    SaveReport(inventory.m_rows, inventory.m_bIncludeProcesses,
               [&](CStdioFile& file) { inventory.WriteShownCsv(file); });
    ASSERT_EQ(1u, host.saveRequests.size());
    EXPECT_EQ("Text Files (*.txt)|*.txt|CSV (*.csv)|*.csv|All Files (*.*)|*.*||", host.saveRequests[0].filter);
    // Code page 932 text as UTF-8; a cell with a comma quoted; the base in hexadecimal, as kernlist-cli writes it.
    EXPECT_EQ("Image base,Driver / Process,Description\r\n"
              "0xFFFFF80000000000,a.sys,\"Alpha, \xe6\x97\xa5\xe6\x9c\xac\"\r\n"
              "0xFFFFF80000200000,b.sys,Beta\r\n"
              "0xFFFFF80000100000,c.sys,???\r\n"
              ",Idle,???\r\n"
              ",tool.exe,???\r\n",
              host.files[host.savePath]);
}

// The report's bytes stay what they are; CSV is written only where the user picked it.
TEST_F(ShownColumnsTest, SaveWritesCsvOnlyWhereTheUserPickedIt) {
    inventory.InsertColumns(DefaultLayout());
    inventory.RefreshList();
    // Filter 1 gives the report and filter 2 CSV, whatever the file is called. Under filter 3, all
    // files, the extension decides without regard to case, and a name without one gives the
    // report.
    const struct {
        int filter;
        const char* path;
        bool csv;
    } cases[] = {
        {1, "C:\\Reports\\k.txt", false}, {1, "C:\\Reports\\k.csv", false}, // the report, named as the user named it
        {2, "C:\\Reports\\k.txt", true},  {3, "C:\\Reports\\k.CSV", true},  {3, "C:\\Reports\\k", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + std::string(" filter ") + std::to_string(c.filter));
        host.savePath = c.path;
        host.saveFilterIndex = c.filter;
        // Some paths occur in more than one case, so what an earlier case wrote is removed first.
        host.files.erase(c.path);
        SaveReport(inventory.m_rows, FALSE, [&](CStdioFile& file) { inventory.WriteShownCsv(file); });
        EXPECT_EQ(c.csv, host.files[c.path].rfind("Driver,Version,", 0) == 0) << host.files[c.path];
    }
    // Cleared so that the request at index 0 is the one made by the next call. Without a function
    // that writes CSV, SaveReport does not offer the CSV filter.
    host.saveRequests.clear();
    SaveReport(inventory.m_rows, FALSE);
    EXPECT_EQ("Text Files (*.txt)|*.txt|All Files (*.*)|*.*||", host.saveRequests.at(0).filter);
}

// ---- Hiding the Windows components ----

const char kWindowsUsage[] = "1.3.6.1.4.1.311.10.3.6";

// The flag sets the Microsoft root and the Windows usage together, as a Windows component has them
// here. Without it the file still counts as signed, by the signer given, but is not hidden.
SimHost::Signature EmbeddedSignature(const char* signer, bool windows) {
    SimHost::Signature signature;
    signature.embedded = 0;
    signature.signer = signer;
    signature.microsoftRoot = windows;
    if (windows) signature.usages = {kWindowsUsage};
    return signature;
}

// Runs a source's check on its own thread and hands its facts to the inventory, as the dialog does.
void RunSource(CFactSource& source, ShownInventory& inventory) {
    // The number given to Start names the pass and is given again to Take. The callback is empty
    // because the loop below asks Running instead of waiting for a message.
    source.Start(1, inventory, inventory.m_facts, [] {});
    // Waits in steps of 5 ms for at most about 30 seconds, so a check that hangs fails the test
    // and does not block the run.
    for (int waited = 0; source.Running() && waited < 30000; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // A failed ASSERT leaves only this function; the calling test goes on with its own
    // expectations.
    ASSERT_FALSE(source.Running()) << "the check did not end";
    // The facts are taken once the check has ended and are handed over on the calling thread, so
    // the inventory's rows are changed by that thread alone. The end is then reported once and not
    // again.
    inventory.FactsArrived(source.Kind(), source.Take(1, inventory.m_facts));
    EXPECT_TRUE(source.TakeEnd());
    EXPECT_FALSE(source.TakeEnd());
}

TEST_F(ShownColumnsTest, WindowsComponentsAreHiddenOnceTheirSignatureIsKnownAndCounted) {
    host.SetSignature("C:\\windows\\system32\\a.sys", EmbeddedSignature("Microsoft Windows", true));
    host.SetSignature("C:\\windows\\system32\\b.sys", EmbeddedSignature("Contoso", false));
    host.SetSignature("C:\\tools\\tool.exe", EmbeddedSignature("Microsoft Windows", true));
    inventory.InsertColumns(DefaultLayout());
    inventory.checkBox = TRUE;
    inventory.RefreshList();
    EXPECT_EQ("", inventory.FilterNote().str());

    // Hiding needs the signatures although no column on the screen shows them. Until they are
    // known the rows stay visible and are counted as still being checked, here all 5.
    inventory.HideWindowsComponents(true);
    EXPECT_EQ(unsigned(kSignatureFacts), inventory.FactsNeeded());
    EXPECT_EQ("0 Windows components hidden, 5 rows still being checked", inventory.FilterNote().str());
    std::vector<std::unique_ptr<CFactSource>> sources = DialogFactSources();
    CFactSource& signatures = *sources.at(0);
    ASSERT_EQ(unsigned(kSignatureFacts), signatures.Kind());
    RunSource(signatures, inventory);
    // a.sys and tool.exe are gone. c.sys and Idle have no file, which counts as an answer: they
    // stay in the list and are no longer counted as being checked.
    EXPECT_EQ((std::vector<std::string>{"b.sys", "c.sys", "Idle"}), ListColumn(0));
    EXPECT_EQ(3u, inventory.m_rows.size());
    EXPECT_EQ("2 Windows components hidden", inventory.FilterNote().str());
    EXPECT_EQ(0, host.trustStatesOpen);

    // Shown again, in the pass's order; and hidden again with what is known, at once.
    inventory.HideWindowsComponents(false);
    EXPECT_EQ((std::vector<std::string>{"a.sys", "b.sys", "c.sys", "Idle", "tool.exe"}), ListColumn(0));
    EXPECT_EQ("", inventory.FilterNote().str());
    inventory.SortByColumn(Column("driver"));
    inventory.SortByColumn(Column("driver"));
    // No check runs here, since the signatures are already known. The rows that remain keep the
    // descending order chosen by the two sorts.
    inventory.HideWindowsComponents(true);
    EXPECT_EQ((std::vector<std::string>{"Idle", "c.sys", "b.sys"}), ListColumn(0));
    EXPECT_EQ(2u, inventory.m_hiddenRows.size());
    // The hidden rows return to their places in the chosen order, tool.exe at the top and a.sys at
    // the bottom, and are not appended at the end.
    inventory.HideWindowsComponents(false);
    EXPECT_EQ((std::vector<std::string>{"tool.exe", "Idle", "c.sys", "b.sys", "a.sys"}), ListColumn(0));

    // A new pass keeps nothing of the last one: its rows are all shown until their signatures are known.
    inventory.HideWindowsComponents(true);
    // The facts have to be forgotten before the refresh, or the old signatures would hide rows of
    // the new pass at once.
    inventory.ForgetFacts();
    inventory.RefreshList();
    EXPECT_EQ(5u, List().rows.size());
    EXPECT_EQ("0 Windows components hidden, 5 rows still being checked", inventory.FilterNote().str());
    // With tool.exe signed by another signer, only a.sys is hidden. A count of 1 also needs the
    // singular in the note.
    host.SetSignature("C:\\tools\\tool.exe", EmbeddedSignature("Contoso", false)); // replaced since
    RunSource(signatures, inventory);
    EXPECT_EQ("1 Windows component hidden", inventory.FilterNote().str());
    EXPECT_EQ(4u, List().rows.size());
}

// A check runs only for the files that it has nothing of, and fills the cells that wait for it.
// The service join and the memory integrity check run as the other checks do; a service manager that cannot be
// read leaves the Service cells empty, never "no service", and its source says why.
TEST_F(ShownColumnsTest, TheServiceAndMemoryIntegrityColumnsFillFromTheirChecks) {
    SimHost::Service alpha;
    alpha.name = L"Alpha";
    alpha.displayName = L"The alpha driver";
    // The service is joined to its module by this path. b.sys and c.sys match no service, and
    // c.sys gets "no service" even though it has no file.
    alpha.imagePath = L"\\SystemRoot\\system32\\a.sys";
    alpha.startType = SERVICE_BOOT_START;
    alpha.state = SERVICE_RUNNING;
    host.services = {alpha};
    inventory.InsertColumns(DefaultLayout());
    inventory.RefreshList();
    for (const char* key : {"service", "start-type", "memory-integrity"})
        ASSERT_TRUE(inventory.ShowColumn(Column(key))) << key;
    // Three columns need two kinds of facts, because the service's name and its start type come
    // from the same join.
    EXPECT_EQ(unsigned(kServiceFacts | kMemoryIntegrityFacts), inventory.FactsNeeded());
    // The cells of the three columns by the row's file name.
    auto cells = [this] {
        // The added columns follow the default five, so they are cells 5, 6 and 7. Going by name
        // keeps the expectations free of the row order.
        std::map<std::string, std::string> byName;
        for (const auto& row : List().rows)
            byName[row.at(0)] = row.at(5) + "|" + row.at(6) + "|" + row.at(7);
        return byName;
    };
    std::vector<std::unique_ptr<CFactSource>> sources = DialogFactSources();
    for (auto& source : sources)
        if (source->Kind() & (kServiceFacts | kMemoryIntegrityFacts)) RunSource(*source, inventory);
    EXPECT_EQ((std::map<std::string, std::string>{{"a.sys", "Alpha|boot|unreadable"},
                                                  {"b.sys", "no service||unreadable"},
                                                  {"c.sys", "no service||unreadable"}}),
              cells());
    for (auto& source : sources)
        EXPECT_EQ("", source->Note().str());

    host.openManagerError = ERROR_ACCESS_DENIED;
    // Without this the services read before would still be known and the source would have nothing
    // to check.
    inventory.ForgetFacts();
    inventory.RefreshList();
    for (auto& source : sources)
        if (source->Kind() == kServiceFacts) {
            RunSource(*source, inventory);
            EXPECT_EQ("The driver services cannot be read (error 5).", source->Note().str());
        }
    // Both parts are empty for different reasons: the services could not be read, and the memory
    // integrity check was not run again after its facts were forgotten.
    EXPECT_EQ("||", cells()["a.sys"]);
    EXPECT_EQ("||", cells()["b.sys"]);
}

TEST_F(ShownColumnsTest, ACheckFillsTheCellsThatWaitForItAndDoesNothingTwice) {
    host.SetSignature("C:\\windows\\system32\\b.sys", EmbeddedSignature("Contoso", false));
    inventory.InsertColumns(DefaultLayout());
    inventory.checkBox = TRUE;
    inventory.RefreshList();
    ASSERT_TRUE(inventory.ShowColumn(Column("signature")));
    ASSERT_TRUE(inventory.ShowColumn(Column("sha256")));
    EXPECT_EQ(unsigned(kSignatureFacts | kVerdictFacts | kHashFacts), inventory.FactsNeeded());
    std::vector<std::unique_ptr<CFactSource>> sources = DialogFactSources();
    for (auto& source : sources)
        RunSource(*source, inventory);
    // A file without a signature reads "unsigned", while c.sys and Idle, which have no file, read
    // as errors. Both are results, so no cell is left waiting.
    EXPECT_EQ((std::vector<std::string>{"unsigned", "signed: Contoso", "error: file not found", "error: file not found",
                                        "unsigned"}),
              ListColumn(5));
    // Only the process's own file is hashed for the column; a module's hash comes with its verdict.
    EXPECT_EQ("", ListColumn(6)[0]);
    EXPECT_EQ(64u, ListColumn(6)[4].size());
    EXPECT_EQ("", ListColumn(6)[3]) << "Idle has no file";

    const size_t verifications = host.trustRequests.size();
    // Starting again with the facts already collected finds nothing to do, so the source does not
    // run and asks for no verification. The errors for c.sys and Idle count as known too and are
    // not tried again.
    sources[0]->Start(2, inventory, inventory.m_facts, [] {});
    EXPECT_FALSE(sources[0]->Running());
    EXPECT_EQ(verifications, host.trustRequests.size());
}

} // namespace
