// kernlist-cli against the simulated host: its options, the facts beside the names, the CSV and JSON exports,
// and the whole program's output and failures.

#include "framework/File.h"
#include "inventory/Inventory.h"
#include "report/Export.h"
#include "report/Json.h"
#include "report/Report.h"
#include "tests/native/CliArgs.h"
#include "tests/sim/CheckBoxInventory.h"
#include "tests/sim/SimHost.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// ---- Options ----

struct OptionCase {
    // Bare pointers suffice because the rows hold string literals, which live as long as the
    // program. No row starts with a program name.
    std::vector<const char*> args;
    bool ok;
    const char* expect; // ok: "action format processes verify output diffOld diffNew"; else the message
};

// Flattens the options into one string, so a single comparison checks seven fields and a failure
// prints them all. The brackets make an empty string visible. The leading numbers are the raw
// action and format values: a two-file diff written as JSON gives "1 2 0 0 [] [old.json]
// [new.json]", so renumbering either set breaks the table below. The third-party and thread
// options are left out here and checked by the test after this one.
std::string Describe(const CCliOptions& o) {
    return std::to_string(o.action) + " " + std::to_string(o.format) + " " + std::to_string(o.bProcesses) + " " +
           std::to_string(o.bVerify) + " [" + o.output.str() + "] [" + o.diffOld.str() + "] [" + o.diffNew.str() + "]";
}

// The rows also pin down how options depend on each other. --verify alone is refused because the
// format is still text, yet with --diff and one snapshot it is accepted in that same format. With
// two snapshots, --processes and --verify are refused whether they come before or after --diff.
TEST(CliOptions, ParsesWhatTheUsageShowsAndNamesWhatIsWrong) {
    const OptionCase cases[] = {
        {{}, true, "0 0 0 0 [] [] []"},
        {{"--processes", "--format", "csv", "--verify", "--output", "x.csv"}, true, "0 1 1 1 [x.csv] [] []"},
        {{"--format", "json"}, true, "0 2 0 0 [] [] []"},
        {{"--diff", "old.json"}, true, "1 0 0 0 [] [old.json] []"},
        {{"--diff", "old.json", "new.json", "--format", "json"}, true, "1 2 0 0 [] [old.json] [new.json]"},
        {{"--help"}, true, "2 0 0 0 [] [] []"},
        {{"--version"}, true, "3 0 0 0 [] [] []"},
        {{"--format", "ndjson", "--verify"}, true, "0 3 0 1 [] [] []"},
        {{"--diff", "a.json", "--format", "ndjson"},
         false,
         "kernlist-cli: --diff cannot write 'ndjson' (try 'kernlist-cli --help')"},
        {{"--diff", "old.json", "--processes", "--verify"}, true, "1 0 1 1 [] [old.json] []"},
        // A repeated option is refused, not merged with what the first one left behind.
        {{"--diff", "o.json", "n.json", "--diff", "o.json"},
         false,
         "kernlist-cli: '--diff' may be given only once (try 'kernlist-cli --help')"},
        {{"--format", "csv", "--format", "json"},
         false,
         "kernlist-cli: '--format' may be given only once (try 'kernlist-cli --help')"},
        {{"--processes", "--processes"},
         false,
         "kernlist-cli: '--processes' may be given only once (try 'kernlist-cli --help')"},
        // Options that would do nothing in the chosen mode.
        {{"--diff", "o.json", "n.json", "--processes"},
         false,
         "kernlist-cli: '--processes' does nothing with --diff with two snapshots (try 'kernlist-cli --help')"},
        {{"--verify", "--diff", "o.json", "n.json"},
         false,
         "kernlist-cli: '--verify' does nothing with --diff with two snapshots (try 'kernlist-cli --help')"},
        {{"--version", "--output", "v.txt"},
         false,
         "kernlist-cli: '--output' does nothing with --version (try 'kernlist-cli --help')"},
        {{"--processes", "--help"},
         false,
         "kernlist-cli: '--processes' does nothing with --help (try 'kernlist-cli --help')"},
        {{"--help", "--version"},
         false,
         "kernlist-cli: '--version' does nothing with --help (try 'kernlist-cli --help')"},
        // Empty values, as an unset shell variable gives them: never the live system or standard output.
        {{"--diff", "old.json", ""}, false, "kernlist-cli: empty value for '--diff' (try 'kernlist-cli --help')"},
        {{"--diff", ""}, false, "kernlist-cli: empty value for '--diff' (try 'kernlist-cli --help')"},
        {{"--output", ""}, false, "kernlist-cli: empty value for '--output' (try 'kernlist-cli --help')"},
        {{"--verify"},
         false,
         "kernlist-cli: --verify needs --format csv, json or ndjson, not 'text' (try 'kernlist-cli --help')"},
        {{"--frobnicate"}, false, "kernlist-cli: unknown option '--frobnicate' (try 'kernlist-cli --help')"},
        {{"-p"}, false, "kernlist-cli: unknown option '-p' (try 'kernlist-cli --help')"},
        {{"stray"}, false, "kernlist-cli: unexpected argument 'stray' (try 'kernlist-cli --help')"},
        {{"--format"}, false, "kernlist-cli: missing value for '--format' (try 'kernlist-cli --help')"},
        {{"--format", "--processes"}, false, "kernlist-cli: missing value for '--format' (try 'kernlist-cli --help')"},
        {{"--format", "xml"}, false, "kernlist-cli: unknown format 'xml' (try 'kernlist-cli --help')"},
        {{"--output"}, false, "kernlist-cli: missing value for '--output' (try 'kernlist-cli --help')"},
        {{"--diff"}, false, "kernlist-cli: missing value for '--diff' (try 'kernlist-cli --help')"},
        {{"--diff", "a.json", "--format", "csv"},
         false,
         "kernlist-cli: --diff cannot write 'csv' (try 'kernlist-cli --help')"},
    };
    // Options and error are built anew for each row, so nothing parsed for one row can reach the
    // next and the order of the table does not matter.
    for (const OptionCase& c : cases) {
        CCliOptions options;
        CString error;
        BOOL ok = ParseArgs(c.args, options, error);
        // BOOL is an integer type, so it is compared with FALSE first to get a real bool. The
        // expected text is streamed to tell which row failed.
        EXPECT_EQ(ok != FALSE, c.ok) << c.expect;
        // A refused row is judged by its message alone; what the parser left in the options by
        // then is not looked at.
        EXPECT_EQ(c.ok ? Describe(options) : error.str(), c.expect);
    }
}

// The thread limits are tested on both sides: 1 and 64 pass, 0 and 65 are refused. "2x" and "+2"
// show that a number with a sign or with trailing text is refused rather than read as 2. A count
// that was not given stays 0, as in "1 0".
TEST(CliOptions, ThirdPartyAndThreadsGoWithASignatureCheck) {
    const struct {
        std::vector<const char*> args;
        const char* expect; // "thirdParty threads", else the message
    } cases[] = {
        {{"--third-party"}, "1 0"},
        {{"--third-party", "--format", "json", "--threads", "3"}, "1 3"},
        {{"--verify", "--format", "csv", "--threads", "1"}, "0 1"},
        {{"--verify", "--format", "csv", "--threads", "64"}, "0 64"},
        {{"--diff", "old.json", "--threads", "2"}, "0 2"},
        {{"--threads", "2"},
         "kernlist-cli: nothing to check on threads: add --verify or --third-party to '--threads' (try 'kernlist-cli "
         "--help')"},
        {{"--third-party", "--threads"}, "kernlist-cli: missing value for '--threads' (try 'kernlist-cli --help')"},
        {{"--third-party", "--threads", "0"},
         "kernlist-cli: --threads takes a number from 1 to 64, not '0' (try 'kernlist-cli --help')"},
        {{"--third-party", "--threads", "65"},
         "kernlist-cli: --threads takes a number from 1 to 64, not '65' (try 'kernlist-cli --help')"},
        {{"--third-party", "--threads", "2x"},
         "kernlist-cli: --threads takes a number from 1 to 64, not '2x' (try 'kernlist-cli --help')"},
        {{"--third-party", "--threads", "+2"},
         "kernlist-cli: --threads takes a number from 1 to 64, not '+2' (try 'kernlist-cli --help')"},
        {{"--diff", "old.json", "--third-party"},
         "kernlist-cli: '--third-party' does nothing with --diff (try 'kernlist-cli --help')"},
        {{"--diff", "old.json", "new.json", "--threads", "2"},
         "kernlist-cli: '--threads' does nothing with --diff with two snapshots (try 'kernlist-cli --help')"},
        {{"--third-party", "--threads", "2", "--threads", "3"},
         "kernlist-cli: '--threads' may be given only once (try 'kernlist-cli --help')"},
    };
    for (const auto& c : cases) {
        CCliOptions options;
        CString error;
        BOOL ok = ParseArgs(c.args, options, error);
        // The table needs no success flag. A row wrongly accepted yields a pair such as "0 2",
        // which cannot equal the message it expects, and a row wrongly refused yields a message
        // instead of its pair.
        EXPECT_EQ(ok ? std::to_string(options.bThirdParty) + " " + std::to_string(options.nThreads) : error.str(),
                  c.expect);
    }
}

// ---- Facts beside the names ----

class FactsTest : public ::testing::TestWithParam<unsigned> {};

// Guards against sorting the names without their facts. Each run takes the simulated pointer size
// from the test parameter, since the module facts are worked out for that size.
TEST_P(FactsTest, ModuleFactsAndProcessIdsFollowTheirNamesThroughTheSort) {
    SimHost host;
    host.pointerSize = GetParam();
    // Given out of alphabetical order on purpose: if the list came sorted already, facts left
    // behind by the sort would still sit beside the right names.
    host.SetModules(
        {"\\SystemRoot\\system32\\c.sys", "\\SystemRoot\\system32\\a.sys", "\\SystemRoot\\system32\\b.sys"});
    host.processes = {{700, "C:\\Apps\\zed.exe"}, {500, "C:\\Apps\\alpha.exe"}, {600, "C:\\Apps\\mid.exe"}};
    CheckBoxInventory inventory;
    // With the box set, the list holds the processes as well as the modules, which makes six rows
    // instead of three.
    inventory.checkBox = TRUE;
    inventory.PrepareSystemLocations();
    inventory.RefreshList();

    // An ASSERT, because the loops below index rows 0 to 5 and would read past the end of a
    // shorter list.
    ASSERT_EQ(inventory.m_rows.size(), 6u);
    const size_t moduleIndexOf[] = {1, 2, 0}; // a, b, c were entries 1, 2, 0 of the snapshot
    for (size_t i = 0; i < 3; ++i) {
        const CImageFacts& facts = inventory.m_rows[i].facts;
        // The expected facts come from the place in the snapshot, not from the sorted row. Row 0
        // is a.sys, which was entry 1, so it must carry the facts of entry 1.
        const CImageFacts expected = SimHost::ModuleFacts(moduleIndexOf[i], GetParam());
        EXPECT_FALSE(inventory.m_rows[i].bProcess);
        EXPECT_EQ(facts.nLoadOrder, expected.nLoadOrder) << i;
        EXPECT_EQ(facts.nImageBase, expected.nImageBase) << i;
        EXPECT_EQ(facts.nImageSize, expected.nImageSize) << i;
    }
    // The processes follow the three modules and are sorted by name: alpha is 500, mid is 600 and
    // zed is 700, although zed was listed first.
    const DWORD pids[] = {500, 600, 700};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(inventory.m_rows[3 + i].bProcess);
        EXPECT_EQ(inventory.m_rows[3 + i].facts.nProcessId, pids[i]) << inventory.m_rows[3 + i].path.str();
    }
}

// A parameterised test has no cases until it is instantiated; 4 and 8 are the pointer sizes in
// bytes.
INSTANTIATE_TEST_SUITE_P(BothLayouts, FactsTest, ::testing::Values(4u, 8u));

// ---- CSV and JSON ----

// One module row whose cells hold a comma, a quote, a line break and a double-byte name (Shift-JIS).
CRowTable AwkwardRows() {
    CInventoryRow row;
    // The second byte of the second character, 0x7B, is also the ASCII code of an opening brace,
    // so a converter that went byte by byte would get this name wrong. The hex escape ends at the
    // dot because a dot is no hex digit; a letter from a to f there would be taken into it.
    row.cells[CInventoryRow::kFileName] = "\x93\xfa\x96\x7b.sys"; // 日本.sys
    row.cells[CInventoryRow::kVersion] = "1.0.0.0";
    row.cells[CInventoryRow::kDescription] = "Disk, \"fast\" driver";
    row.cells[CInventoryRow::kCompany] = "Line\nbreak";
    row.cells[CInventoryRow::kFolder] = "C:\\windows\\system32\\drivers";
    row.path = "C:\\windows\\system32\\drivers\\\x93\xfa\x96\x7b.sys";
    // Entry 3 with 8-byte pointers: the exports below show it as load order 3, image base
    // 0xFFFFF80000300000 and image size 16384.
    row.facts = SimHost::ModuleFacts(3, 8);
    CInventoryRow process;
    process.bProcess = TRUE;
    process.cells[CInventoryRow::kFileName] = "PID = 8";
    process.cells[CInventoryRow::kFolder] = "???";
    // The same text as the key under which AwkwardFacts stores the signature; if the two differ,
    // the process loses its signature in the exports.
    process.path = "PID = 8";
    process.facts.nProcessId = 8;
    return {row, process};
}

// The process's file failed its signature check; the module's was not checked.
CFileFacts AwkwardFacts() {
    CFileFacts facts;
    CSignature invalid;
    invalid.status = CSignature::kInvalid;
    invalid.detail = "hash mismatch";
    // Only the process gets an entry. The module has none, which lets the exports show the
    // difference between a failed check and no check at all.
    facts.signatures.Set("PID = 8", invalid);
    return facts;
}

// Runs one export function into a simulated file and returns the bytes. The writer is a plain
// function pointer, so the lambdas passed in must not capture anything. The caller's host has to
// be set up beforehand, code page included, because the writing happens in here.
std::string Written(SimHost& host, void (*write)(CStdioFile&, const CRowTable&, const CFileFacts&, BOOL)) {
    {
        CStdioFile file("C:\\out", CStdioFile::modeCreate | CStdioFile::modeReadWrite);
        write(file, AwkwardRows(), AwkwardFacts(), TRUE);
        file.Close();
    }
    // Read only after the file has been closed and destroyed, so the result is the finished
    // content.
    return host.files["C:\\out"];
}

TEST(Export, CsvQuotesWhatNeedsItAndConvertsTheCodePageToUtf8) {
    SimHost host;
    host.codePage = 932;
    std::string csv = Written(
        host, [](CStdioFile& f, const CRowTable& rows, const CFileFacts& facts, BOOL) { WriteCsv(f, rows, facts); });
    // Each record has the header's 15 fields, with nothing between the commas where a fact does
    // not apply: the module ends in five empty ones, from process id to origin. The line break
    // inside the company cell stays a bare LF within its quotes, while records end in CR LF.
    EXPECT_EQ(csv, "Kind,File name,Version,Description,Company,Folder,Path,Load order,Image base,Image size,Process id,"
                   "Signature,Signer or reason,Catalog,Origin\r\n"
                   "module,\xe6\x97\xa5\xe6\x9c\xac.sys,1.0.0.0,\"Disk, \"\"fast\"\" driver\",\"Line\nbreak\","
                   "C:\\windows\\system32\\drivers,C:\\windows\\system32\\drivers\\\xe6\x97\xa5\xe6\x9c\xac.sys,3,"
                   "0xFFFFF80000300000,16384,,,,,\r\n"
                   "process,PID = 8,,,,???,PID = 8,,,,8,invalid,hash mismatch,,\r\n");
}

TEST(Export, JsonHoldsTheSystemAndEveryItemWithItsFacts) {
    SimHost host;
    host.codePage = 932;
    host.timeText = "2025-12-15T12:00:00";
    // A negative offset that is not a whole number of hours: 330 minutes are 5 hours and 30
    // minutes, so the time must end in -05:30. Rounding the hours down instead of towards zero
    // would give -06.
    host.utcOffsetMinutes = -330;
    host.computerName = "\x93\xfa\x96\x7b"; // a Shift-JIS computer name
    std::string text = Written(host, [](CStdioFile& f, const CRowTable& rows, const CFileFacts& facts, BOOL processes) {
        WriteJson(f, rows, facts, processes);
    });

    JsonValue doc;
    std::string error;
    // An ASSERT, since the lookups below dereference what they find in the document. The whole
    // text is printed if it does not parse.
    ASSERT_TRUE(ParseJson(text, doc, error)) << error << "\n" << text;
    EXPECT_EQ(doc.Find("computer")->string, "\xe6\x97\xa5\xe6\x9c\xac");
    EXPECT_EQ(doc.Find("time")->string, "2025-12-15T12:00:00-05:30");
    EXPECT_EQ(doc.Find("windowsVersion")->string, "6.1.7601 Service Pack 1");
    // The program's architecture depends on how this test itself was built, so the expectation is
    // computed. The system's stays x64 in either build.
    EXPECT_EQ(doc.Find("programArchitecture")->string, sizeof(void*) == 8 ? "x64" : "x86");
    EXPECT_EQ(doc.Find("systemArchitecture")->string, "x64");
    EXPECT_TRUE(doc.Find("processes")->boolean);
    const JsonValue& items = *doc.Find("items");
    ASSERT_EQ(items.array.size(), 2u);
    const JsonValue& module = items.array[0];
    EXPECT_EQ(module.Find("kind")->string, "module");
    EXPECT_EQ(module.Find("fileName")->string, "\xe6\x97\xa5\xe6\x9c\xac.sys");
    EXPECT_EQ(module.Find("description")->string, "Disk, \"fast\" driver");
    EXPECT_EQ(module.Find("company")->string, "Line\nbreak");
    EXPECT_EQ(module.Find("path")->string, "C:\\windows\\system32\\drivers\\\xe6\x97\xa5\xe6\x9c\xac.sys");
    EXPECT_EQ(module.Find("loadOrder")->number, 3);
    // A string, not a number: many JSON readers keep numbers as doubles, which are exact only up
    // to 2 to the power of 53, and this address is far above that.
    EXPECT_EQ(module.Find("imageBase")->string, "0xFFFFF80000300000");
    EXPECT_EQ(module.Find("imageSize")->number, 16384);
    // Facts that do not apply are left out of the object altogether, so looking them up gives a
    // null pointer rather than a JSON null.
    EXPECT_EQ(module.Find("processId"), nullptr);
    EXPECT_EQ(module.Find("signature"), nullptr);
    const JsonValue& process = items.array[1];
    EXPECT_EQ(process.Find("processId")->number, 8);
    EXPECT_EQ(process.Find("loadOrder"), nullptr);
    EXPECT_EQ(process.Find("signature")->Find("status")->string, "invalid");
    EXPECT_EQ(process.Find("signature")->Find("reason")->string, "hash mismatch");
}

// ---- The program ----

class CliRun : public ::testing::Test {
protected:
    // The kernel has a file on the simulated disk and a.sys deliberately has none. The Out folder
    // must exist for output to be written into it; the test for a missing folder uses a path that
    // is not added here.
    CliRun() {
        host.SetModules({"\\SystemRoot\\system32\\ntoskrnl.exe", "\\SystemRoot\\system32\\drivers\\a.sys"});
        host.AddFile("C:\\WINDOWS\\system32\\ntoskrnl.exe");
        host.AddFile("C:\\Out");
        host.files["C:\\Out\\keep.txt"] = "old content";
    }
    // The subscript creates an empty entry when nothing was written, so a comparison with "" works
    // for a silent run too.
    std::string& StdOut() { return host.files["<stdout>"]; }
    std::string& StdErr() { return host.files["<stderr>"]; }
    // Files of the folder other than those the test put there.
    std::vector<std::string> Leftovers() {
        std::vector<std::string> names;
        // Calling rfind with position 0 tests for a prefix. The report is skipped because many
        // tests create it; whatever else turns up in the folder, such as a temporary file, is
        // reported.
        for (const auto& file : host.files)
            if (file.first.rfind("C:\\Out\\", 0) == 0 && file.first != "C:\\Out\\keep.txt" &&
                file.first != "C:\\Out\\report.txt")
                names.push_back(file.first);
        return names;
    }

    // The test framework builds a new fixture for each test, so files and settings do not carry
    // over, but several runs within one test share this host.
    SimHost host;
};

TEST_F(CliRun, TextIsTheReportOfTheSameRows) {
    ASSERT_EQ(RunArgs({"--output", "C:\\Out\\report.txt"}), 0) << StdErr();
    CheckBoxInventory inventory;
    inventory.PrepareSystemLocations();
    inventory.RefreshList();
    {
        CStdioFile file("C:\\Out\\expected.txt", CStdioFile::modeCreate | CStdioFile::modeReadWrite);
        // FALSE matches the run above, which did not ask for processes.
        WriteReport(file, inventory.m_rows, FALSE);
        file.Close();
    }
    EXPECT_EQ(host.files["C:\\Out\\report.txt"], host.files["C:\\Out\\expected.txt"]);
    // Two missing files would both read as empty and compare equal, so the report must also be
    // shown to have content.
    EXPECT_NE(host.files["C:\\Out\\report.txt"].find("ntoskrnl.exe"), std::string::npos);
    // Removed before the check for leftovers, which would otherwise list it.
    host.files.erase("C:\\Out\\expected.txt");
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_EQ(StdErr(), "");
    EXPECT_EQ(host.openFiles, 0);
}

// The program starts in the run-time's "C" locale, as every program does; the dialog moves to the user's at
// start-up, and so must the companion, or its text differs from the bytes that "Save..." writes.
TEST_F(CliRun, TextFollowsTheUsersLocaleLikeTheDialog) {
    host.userLocale = false;
    host.timeText = "16.12.2026 12:08:51";
    host.processes = {{4, "C:\\\xC4rger\\\xC4pfel.exe"}}; // "Ärger\Äpfel.exe" in code page 1252
    host.AddFile("C:\\\xE4rger\\\xE4pfel.exe");           // the simulated disk folds ASCII letters only
    ASSERT_EQ(RunArgs({"--processes", "--output", "C:\\Out\\report.txt"}), 0) << StdErr();
    const std::string& report = host.files["C:\\Out\\report.txt"];
    // The run itself must have switched the locale, as the test turned it off at the start.
    EXPECT_TRUE(host.userLocale);
    EXPECT_NE(report.find("16.12.2026 12:08:51"), std::string::npos) << report;
    EXPECT_NE(report.find("\xE4pfel.exe"), std::string::npos) << report;
    EXPECT_NE(report.find("C:\\\xE4rger"), std::string::npos) << report;
    // Lower-casing in the "C" locale leaves bytes above 0x7F alone, so a surviving 0xC4 would mean
    // that the names were folded before the locale was set.
    EXPECT_EQ(report.find("\xC4"), std::string::npos) << report;
}

// One object per row and line, with the schema's names; a snapshot in either export compares equal with the other.
TEST_F(CliRun, NdjsonHasARowPerLineAndDiffsLikeJson) {
    host.processes = {{8, "C:\\Apps\\tool.exe"}};
    host.AddFile("C:\\Apps\\tool.exe");
    ASSERT_EQ(RunArgs({"--processes", "--format", "ndjson", "--output", "C:\\Out\\rows.ndjson"}), 0) << StdErr();
    const std::string text = host.files["C:\\Out\\rows.ndjson"];
    std::vector<JsonValue> lines;
    // Text after the last line feed is not collected by this loop, which is why the final
    // character is checked separately below.
    for (size_t begin = 0, end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
        JsonValue line;
        std::string error;
        ASSERT_TRUE(ParseJson(text.substr(begin, end - begin), line, error)) << error << text;
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 3u) << text;
    EXPECT_EQ(text.back(), '\n');
    // Follows nested names and keeps returning null once one is missing, so a check for absence
    // also holds when the parent object is absent.
    auto at = [](const JsonValue& line, std::initializer_list<const char*> path) {
        const JsonValue* value = &line;
        for (const char* name : path)
            value = value ? value->Find(name) : nullptr;
        return value;
    };
    for (const JsonValue& line : lines) {
        EXPECT_EQ(at(line, {"@timestamp"})->string, "2025-12-15T12:00:00.000Z");
        EXPECT_EQ(at(line, {"event", "kind"})->string, "state");
        EXPECT_EQ(at(line, {"host", "name"})->string, "TESTBOX");
        EXPECT_EQ(at(line, {"file", "code_signature"}), nullptr); // not asked for
    }
    const JsonValue& module = lines[0]; // a.sys: a file that is not there, so no version resource
    EXPECT_EQ(at(module, {"event", "category"})->array[0].string, "driver");
    EXPECT_EQ(at(module, {"file", "name"})->string, "a.sys");
    // The name is present with a JSON null, unlike facts that do not apply to the kind of row,
    // which are absent.
    EXPECT_EQ(at(module, {"file", "pe", "file_version"})->type, JsonValue::kNull);
    // Sorting puts a.sys on the first line, but it was the second module set up by the fixture, so
    // its load order counted from 0 is 1.
    EXPECT_EQ(at(module, {"kernlist", "load_order"})->number, 1);
    EXPECT_EQ(at(module, {"process"}), nullptr);
    const JsonValue& process = lines[2];
    EXPECT_EQ(at(process, {"event", "category"})->array[0].string, "process");
    EXPECT_EQ(at(process, {"process", "pid"})->number, 8);
    EXPECT_EQ(at(process, {"file", "path"})->string, "C:\\apps\\tool.exe"); // the folder, then the name
    EXPECT_EQ(at(process, {"file", "directory"})->string, "C:\\apps");
    EXPECT_EQ(at(process, {"kernlist", "image_base"}), nullptr);

    ASSERT_EQ(RunArgs({"--processes", "--format", "json", "--output", "C:\\Out\\rows.json"}), 0) << StdErr();
    // Status 0 means that no difference was found. Both directions are run, so each format is read
    // once as the old snapshot and once as the new one.
    EXPECT_EQ(RunArgs({"--diff", "C:\\Out\\rows.ndjson", "C:\\Out\\rows.json"}), 0) << StdOut();
    EXPECT_EQ(RunArgs({"--diff", "C:\\Out\\rows.json", "C:\\Out\\rows.ndjson"}), 0) << StdOut();
}

TEST_F(CliRun, WithoutOutputTheResultGoesToStandardOutput) {
    ASSERT_EQ(RunArgs({"--format", "csv"}), 0) << StdErr();
    EXPECT_EQ(StdOut().rfind("Kind,File name,", 0), 0u);
    EXPECT_NE(StdOut().find("module,a.sys,"), std::string::npos);
    EXPECT_EQ(RunArgs({"--help"}), 0);
    // Searched for rather than compared, because the CSV run before it used the same standard
    // output.
    EXPECT_NE(StdOut().find("Exit status"), std::string::npos);
}

TEST_F(CliRun, AnInventoryErrorGoesToStandardErrorWithTheDialogsTextAndLeavesTheFileAlone) {
    // Read as a signed 32-bit number, 0xC0000022 is 3221225506 - 4294967296 = -1073741790, the
    // code shown in the message below.
    host.fillStatus = static_cast<LONG>(0xC0000022);
    host.files["C:\\Out\\report.txt"] = "old report";
    EXPECT_EQ(RunArgs({"--output", "C:\\Out\\report.txt"}), 2);
    EXPECT_EQ(StdErr(), "Error: Function returns error code (-1073741790)\r\n");
    EXPECT_EQ(host.files["C:\\Out\\report.txt"], "old report");
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_TRUE(host.messages.empty()); // no message box
}

TEST_F(CliRun, AMissingOutputFolderIsTroubleAndCreatesNothing) {
    EXPECT_EQ(RunArgs({"--output", "C:\\Nowhere\\report.txt"}), 2);
    EXPECT_EQ(StdErr(), "Cannot create C:\\Nowhere\\report.txt because its folder does not exist or the name is not "
                        "valid.\r\n");
    // Uses count because a subscript would create the very entry whose absence is being checked.
    EXPECT_EQ(host.files.count("C:\\Nowhere\\report.txt"), 0u);
    EXPECT_EQ(StdOut(), "");
}

TEST_F(CliRun, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    host.files["C:\\Out\\report.txt"] = "old report";
    // Less than the JSON text needs, so the write fails with part of the output already produced.
    host.writeLimit = 100;
    EXPECT_EQ(RunArgs({"--format", "json", "--output", "C:\\Out\\report.txt"}), 2);
    // The file asked for, never the temporary file that the bytes went to.
    EXPECT_EQ(StdErr(), "Disk full while accessing C:\\Out\\report.txt.\r\n");
    // The old content survives because the new bytes go to a temporary file first and do not touch
    // the target until they are complete.
    EXPECT_EQ(host.files["C:\\Out\\report.txt"], "old report");
    EXPECT_TRUE(Leftovers().empty());
}

// The dialog's text for the same cause: it opens the file itself and meets the sharing violation.
TEST_F(CliRun, AnOutputFileThatAnotherProgramHoldsOpenIsNamedAsInUse) {
    host.files["C:\\Out\\report.txt"] = "old report";
    host.heldOpen.insert("C:\\Out\\report.txt");
    EXPECT_EQ(RunArgs({"--output", "C:\\Out\\report.txt"}), 2);
    EXPECT_EQ(StdErr(), "Cannot write C:\\Out\\report.txt because another program is using it.\r\n");
    EXPECT_EQ(host.files["C:\\Out\\report.txt"], "old report");
    EXPECT_TRUE(Leftovers().empty());
    // The failure path must close its files as well, the temporary one included.
    EXPECT_EQ(host.openFiles, 0);
}

TEST_F(CliRun, AFileAtTheRootOfADriveGetsItsTemporaryFileThere) {
    // Makes the root exist as a folder. Here the folder part of the output path is the drive with
    // its backslash, a case that the other tests do not reach.
    host.AddFile("C:\\");
    ASSERT_EQ(RunArgs({"--output", "C:\\report.txt"}), 0) << StdErr();
    EXPECT_NE(host.files["C:\\report.txt"].find("ntoskrnl.exe"), std::string::npos);
    // Leftovers looks only inside the Out folder, so this test searches the names of all simulated
    // files instead.
    for (const auto& file : host.files)
        EXPECT_EQ(file.first.find(".tmp"), std::string::npos) << file.first;
}

// The valid --output comes first on purpose: the whole command line must be accepted before any
// file is created.
TEST_F(CliRun, AnUnknownOptionIsNamedOnOneLine) {
    EXPECT_EQ(RunArgs({"--output", "C:\\Out\\report.txt", "--bogus"}), 2);
    EXPECT_EQ(StdErr(), "kernlist-cli: unknown option '--bogus' (try 'kernlist-cli --help')\r\n");
    EXPECT_EQ(host.files.count("C:\\Out\\report.txt"), 0u);
    EXPECT_TRUE(Leftovers().empty());
}

} // namespace
