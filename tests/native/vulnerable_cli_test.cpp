// kernlist-cli --vulnerable against the simulated host: the verdicts in every format, the exit status, the
// lists given with --blocklist and what a list that cannot be read does to the run.

#include "checks/DriverList.h"
#include "report/Json.h"
#include "tests/native/CliArgs.h"
#include "tests/sim/SimHashes.h"
#include "tests/sim/SimHost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the command line in-process through RunArgs against a simulated host, then checks the exit
// status and what was written to standard output and standard error. The fixture loads one driver
// that has a file and one that has none, and WriteList decides whether the given list names the
// first. Both output streams are entries in the host's file table, so a test that runs the program
// more than once clears the stream it is about to compare. The VulnerableOptions tests need no
// host: they look at ParseArgs and the help text alone.
const char kKernel[] = "C:\\windows\\system32\\ntoskrnl.exe"; // as the row names it
const char kList[] = "C:\\Lists\\mine.tsv";
const char kHeader[] = "id\tcategory\toriginal_filename\tsha256\n";

// GoogleTest builds a new fixture for each test, so files, processes and modules that one test
// changes do not reach the next. Within one test the host is kept, and its output with it.
class VulnerableRun : public ::testing::Test {
protected:
    VulnerableRun() {
        // No file is ever added for gone.sys here, so its verdict is "unreadable" with the reason
        // "file not found". That alone makes a run with nothing flagged end with 4, not 0.
        host.SetModules({"\\SystemRoot\\system32\\ntoskrnl.exe", "\\SystemRoot\\system32\\drivers\\gone.sys"});
        host.AddFile(kKernel);
        host.AddFile("C:\\Out");
        host.files[kKernel] = "the kernel's bytes";
        host.processes = {{500, "C:\\Apps\\app.exe"}};
        // The bytes equal the kernel's on purpose: the process has the very hash that the list
        // names, so a check that wrongly took in processes would show a match here.
        host.files["C:\\Apps\\app.exe"] = "the kernel's bytes"; // a process is never matched
        // Worked out from the bytes stored above, so it has to come after them; the kernel's bytes
        // can be changed without touching an expected hash anywhere.
        kernelSha256 = SimDigest::Hex(SimDigest::Of(SimDigest::kSha256, host.files[kKernel]));
    }
    // A list whose one record has the kernel's file hash, or another.
    void WriteList(bool withKernel) {
        // The hash that does not match still has 64 digits, because a list with a malformed hash
        // is refused as a whole and the run would end with 2 before any driver was checked.
        host.files[kList] = std::string(kHeader) + "r1\tvulnerable\tntoskrnl.exe\t" +
                            (withKernel ? kernelSha256 : std::string(64, '0')) + "\n";
    }
    // Returned by reference so that a test can clear the text in place. Looking it up creates an
    // empty entry when nothing has been written yet, so comparing with "" works before any output.
    std::string& StdOut() { return host.files["<stdout>"]; }
    std::string& StdErr() { return host.files["<stderr>"]; }

    SimHost host;
    std::string kernelSha256;
};

// The status is 3 although gone.sys is unreadable, since a flagged driver outranks an incomplete
// check. The --processes option adds the third item, which must come without a verdict.
TEST_F(VulnerableRun, JsonNamesTheListsAndGivesEveryModuleItsVerdict) {
    WriteList(true);
    ASSERT_EQ(RunArgs({"--processes", "--vulnerable", "--blocklist", kList, "--format", "json"}), 3) << StdErr();
    JsonValue doc;
    std::string error;
    ASSERT_TRUE(ParseJson(StdOut(), doc, error)) << error << "\n" << StdOut();
    const JsonValue& lists = *doc.Find("blocklists");
    EXPECT_EQ(lists.Find("builtIn")->Find("source")->string, kBuiltInListSource);
    EXPECT_EQ(lists.Find("builtIn")->Find("snapshot")->string, kBuiltInListDate);
    // Fixed to the built-in list as it stands: a new snapshot changes this number, and also the
    // "661 records, 2213 samples" that the --lists test expects.
    EXPECT_EQ(lists.Find("builtIn")->Find("samples")->number, 2213);
    // The built-in list counts as one of the two, and the list given on the command line follows
    // it at index 1.
    ASSERT_EQ(lists.Find("lists")->array.size(), 2u);
    EXPECT_EQ(lists.Find("lists")->array[1].string, kList);

    const std::vector<JsonValue>& items = doc.Find("items")->array;
    // Drivers come before processes, and gone.sys comes before ntoskrnl.exe although the fixture
    // loads them the other way round. The indexes below rely on that order.
    ASSERT_EQ(items.size(), 3u);
    const JsonValue& gone = *items[0].Find("vulnerability");
    EXPECT_EQ(gone.Find("verdict")->string, "unreadable");
    EXPECT_EQ(gone.Find("reason")->string, "file not found");
    const JsonValue& kernel = *items[1].Find("vulnerability");
    EXPECT_EQ(kernel.Find("verdict")->string, "vulnerable");
    ASSERT_EQ(kernel.Find("matches")->array.size(), 1u);
    const JsonValue& match = kernel.Find("matches")->array[0];
    EXPECT_EQ(match.Find("list")->string, kList);
    EXPECT_EQ(match.Find("id")->string, "r1");
    EXPECT_EQ(match.Find("name")->string, "ntoskrnl.exe");
    EXPECT_EQ(match.Find("property")->string, "sha256");
    EXPECT_EQ(match.Find("kind")->string, "vulnerable");
    EXPECT_EQ(kernel.Find("hashes")->Find("sha256")->string, kernelSha256);
    EXPECT_EQ(kernel.Find("hashes")->Find("authentihashSha256"), nullptr); // no PE image
    EXPECT_EQ(items[2].Find("kind")->string, "process");
    EXPECT_EQ(items[2].Find("vulnerability"), nullptr);
}

// Each line is one row: the file hashes under the schema's file.hash, the verdict and its matches under
// kernlist.vulnerability; a process and a file that could not be read carry no hashes.
TEST_F(VulnerableRun, NdjsonCarriesTheVerdictAndHashesOnEachModuleLine) {
    WriteList(true);
    ASSERT_EQ(RunArgs({"--processes", "--vulnerable", "--blocklist", kList, "--format", "ndjson"}), 3) << StdErr();
    std::vector<JsonValue> lines;
    size_t start = 0;
    // Cuts the output at each newline and ignores what follows the last one, so a row without its
    // closing newline is missing from the count and fails the size check after the loop.
    for (size_t end; (end = StdOut().find('\n', start)) != std::string::npos; start = end + 1) {
        std::string error;
        // The element is added first and parsed in place. Growing the vector may move earlier
        // elements, so pointers into it are taken only after the loop.
        lines.emplace_back();
        ASSERT_TRUE(ParseJson(StdOut().substr(start, end - start), lines.back(), error)) << error;
    }
    ASSERT_EQ(lines.size(), 3u) << StdOut();

    const JsonValue* gone = lines[0].Find("kernlist")->Find("vulnerability");
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->Find("verdict")->string, "unreadable");
    EXPECT_EQ(gone->Find("reason")->string, "file not found");
    // An unreadable driver has no matches key at all, not an empty array, so a reader can tell
    // "not looked at" from "looked at and not found".
    EXPECT_EQ(gone->Find("matches"), nullptr);
    EXPECT_EQ(lines[0].Find("file")->Find("hash"), nullptr);

    const JsonValue& kernel = *lines[1].Find("kernlist")->Find("vulnerability");
    EXPECT_EQ(kernel.Find("verdict")->string, "vulnerable");
    ASSERT_EQ(kernel.Find("matches")->array.size(), 1u);
    EXPECT_EQ(kernel.Find("matches")->array[0].Find("id")->string, "r1");
    EXPECT_EQ(kernel.Find("matches")->array[0].Find("property")->string, "sha256");
    EXPECT_EQ(kernel.Find("authentihash"), nullptr); // no PE image
    EXPECT_EQ(lines[1].Find("file")->Find("hash")->Find("sha256")->string, kernelSha256);
    // Only the length is checked: an MD5 is 16 bytes, hence 32 hexadecimal digits.
    EXPECT_EQ(lines[1].Find("file")->Find("hash")->Find("md5")->string.size(), 32u);

    EXPECT_EQ(lines[2].Find("kernlist")->Find("vulnerability"), nullptr); // processes are not checked
    EXPECT_EQ(lines[2].Find("file")->Find("hash"), nullptr);
}

// No record matches, yet the status is 4 and not 0, because gone.sys is still loaded and could not
// be read.
TEST_F(VulnerableRun, TheSameListWithoutTheKernelGivesCleanInCsv) {
    WriteList(false);
    ASSERT_EQ(RunArgs({"--vulnerable", "--blocklist", kList, "--format", "csv"}), 4) << StdErr();
    EXPECT_NE(StdOut().find(",Verdict,Verdict reason,Matches,SHA-256,SHA-1,MD5,Authentihash SHA-256,Authentihash "
                            "SHA-1,Authentihash MD5,Rules not evaluated\r\n"),
              std::string::npos);
    // The empty cells between the verdict and the SHA-256 are the reason and the matches: a clean
    // driver has neither, but it does show its hashes.
    EXPECT_NE(StdOut().find(",clean,,," + kernelSha256 + ","), std::string::npos) << StdOut();
    // After the reason come eight empty cells, one for each remaining column from Matches to
    // "Rules not evaluated", so the row keeps the header's width.
    EXPECT_NE(StdOut().find(",unreadable,file not found,,,,,,,,\r\n"), std::string::npos) << StdOut();
}

// The text format names every driver that a list flagged and every one whose file could not be read: a check
// that could not read a driver must not look like a clean one.
TEST_F(VulnerableRun, TextIsTheReportThenOneLinePerFlaggedOrUnreadableDriver) {
    // A run without the check gives the plain report to compare with: --vulnerable may only add
    // lines after it, never change it.
    ASSERT_EQ(RunArgs({}), 0);
    std::string report = StdOut();
    StdOut().clear();
    WriteList(true);
    ASSERT_EQ(RunArgs({"--vulnerable", "--blocklist", kList}), 3) << StdErr();
    // Has to stop the test on failure: if the output were shorter than the report, the substr
    // below would throw instead of showing a readable difference.
    ASSERT_EQ(StdOut().compare(0, report.size(), report), 0);
    EXPECT_EQ(StdOut().substr(report.size()),
              std::string("unreadable: \\SystemRoot\\system32\\drivers\\gone.sys: file not found\r\n") +
                  "vulnerable: " + kKernel + ": vulnerable ntoskrnl.exe (r1) by sha256 in " + kList + "\r\n");
    EXPECT_EQ(StdErr(), "");
}

// The exit status is decided on every driver checked, before --third-party leaves out the system's own: 3 when a
// driver is flagged, else 4 when one could not be read (the check is incomplete), else 0.
TEST_F(VulnerableRun, TheExitStatusCountsEveryDriverCheckedAndAnIncompleteCheckIsFour) {
    // A signature under which a file counts as the system's own, so that --third-party hides its
    // row. It is given to both drivers below.
    SimHost::Signature windows;
    windows.embedded = 0;
    windows.signer = "Microsoft Windows";
    windows.microsoftRoot = true;
    windows.usages = {"1.3.6.1.4.1.311.10.3.6"};
    // The third case shows the rule best: the kernel is flagged and gone.sys is unreadable, both
    // rows are hidden, and the status is still 3. Without the listed record the same run gives 4.
    const struct {
        const char* name;
        bool listed;     // the list names the kernel
        bool goneLoaded; // a driver whose file is not there is loaded
        bool thirdParty;
        int status;
        bool kernelShown;
    } cases[] = {
        {"flagged, another unreadable", true, true, false, 3, true},
        {"flagged, the system's own file hidden", true, false, true, 3, false},
        {"flagged and hidden, another unreadable", true, true, true, 3, false},
        {"nothing flagged, one unreadable", false, true, false, 4, true},
        {"nothing flagged, one unreadable of the system's own, hidden", false, true, true, 4, false},
        {"nothing flagged, all read", false, false, false, 0, true},
        {"nothing flagged, all read, the system's own hidden", false, false, true, 0, false},
    };
    // The host is shared by all cases, so each pass sets the modules and the list again and clears
    // standard output; otherwise a kernel row from an earlier case would satisfy the search at the
    // end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.SetModules(c.goneLoaded ? std::vector<std::string>{"\\SystemRoot\\system32\\ntoskrnl.exe",
                                                                "\\SystemRoot\\system32\\drivers\\gone.sys"}
                                     : std::vector<std::string>{"\\SystemRoot\\system32\\ntoskrnl.exe"});
        // The unreadable driver is there, signed as the system's own, but cannot be opened for its hashes.
        const char* gone = "C:\\windows\\system32\\drivers\\gone.sys";
        host.AddFile(gone);
        // Set in every case, also where gone.sys is not loaded. Those cases end with 3 or 0, never
        // 4, which shows that only loaded drivers are checked.
        host.unreadable[gone] = ERROR_ACCESS_DENIED;
        host.SetSignature(kKernel, windows);
        host.SetSignature(gone, windows);
        WriteList(c.listed);
        StdOut().clear();
        std::vector<const char*> args = {"--vulnerable", "--blocklist", kList, "--format", "csv"};
        if (c.thirdParty) args.push_back("--third-party");
        EXPECT_EQ(RunArgs(args), c.status) << StdErr();
        EXPECT_EQ(StdOut().find("ntoskrnl.exe") != std::string::npos, c.kernelShown) << StdOut();
    }
}

// A policy's rules that cannot be evaluated (a first-page hash for every driver; a signer rule for a driver whose
// signature's chain cannot be had) are said in every format and on standard error: no driver reads as clean
// without saying what could not be looked at.
TEST_F(VulnerableRun, RulesNotEvaluatedAreSaidInEveryFormatAndOnStandardError) {
    const char* beep = "C:\\windows\\system32\\drivers\\beep.sys";
    // Replaces gone.sys with a driver that can be read, so that no file is unreadable and the
    // status can be 0; what remains to report is the rules alone.
    host.SetModules({"\\SystemRoot\\system32\\ntoskrnl.exe", "\\SystemRoot\\system32\\drivers\\beep.sys"});
    host.AddFile(beep);
    host.files[beep] = "beep's bytes";
    SimHost::Signature damaged;
    // Given to the kernel only. No signature is set for beep.sys, and the signer rule is not
    // reported for it, so the expected output differs between the two drivers.
    damaged.embedded = TRUST_E_CERT_SIGNATURE; // its chain is never built
    host.SetSignature(kKernel, damaged);
    const char* policy = "C:\\Lists\\rules.xml";
    // One rule of each kind that cannot be evaluated: the page hash yields "hash-page 1" for every
    // driver, the denied signer yields "signer-chain 1" for the kernel. Both must be referenced
    // from the signing scenario, as they are here.
    host.files[policy] =
        "<SiPolicy xmlns=\"urn:schemas-microsoft-com:sipolicy\"><FileRules><Deny ID=\"ID_PAGE\" FriendlyName=\"x.sys "
        "Hash Page Sha256\" Hash=\"" +
        std::string(64, 'A') +
        "\"/></FileRules><Signers><Signer ID=\"ID_S\" Name=\"s\">"
        "<CertRoot Type=\"TBS\" Value=\"" +
        std::string(64, 'B') +
        "\"/></Signer></Signers><SigningScenarios>"
        "<SigningScenario Value=\"131\"><ProductSigners><DeniedSigners><DeniedSigner SignerId=\"ID_S\"/>"
        "</DeniedSigners><FileRulesRef><FileRuleRef RuleID=\"ID_PAGE\"/></FileRulesRef></ProductSigners>"
        "</SigningScenario></SigningScenarios></SiPolicy>";
    // The two parts count different things: hash-page gives the number of rules, which hold for
    // every driver, while signer-chain gives the number of drivers affected.
    const std::string stderrLine = "kernlist-cli: not evaluated: hash-page 1 for every driver, signer-chain for 1 "
                                   "driver; a driver called clean may be named by one of these rules\r\n";

    ASSERT_EQ(RunArgs({}), 0);
    const std::string report = StdOut();
    StdOut().clear();
    // Rules that could not be evaluated do not change the exit status: nothing is flagged and
    // every file was read, so it stays 0 and only the text tells of them.
    ASSERT_EQ(RunArgs({"--vulnerable", "--blocklist", policy}), 0) << StdErr();
    EXPECT_EQ(StdOut().substr(report.size()), std::string("not evaluated: every driver: hash-page 1\r\n") +
                                                  "not evaluated: " + kKernel + ": signer-chain 1\r\n");
    EXPECT_EQ(StdErr(), stderrLine);

    StdOut().clear(), StdErr().clear();
    ASSERT_EQ(RunArgs({"--vulnerable", "--blocklist", policy, "--format", "csv"}), 0) << StdErr();
    // The kernel's cell holds two entries joined by a comma and is therefore quoted. The next
    // search, without quotes, can be met only by the row of beep.sys.
    EXPECT_NE(StdOut().find(",\"hash-page 1, signer-chain 1\"\r\n"), std::string::npos) << StdOut();
    EXPECT_NE(StdOut().find(",hash-page 1\r\n"), std::string::npos) << StdOut();
    EXPECT_EQ(StdErr(), stderrLine);

    StdOut().clear(), StdErr().clear();
    ASSERT_EQ(RunArgs({"--vulnerable", "--blocklist", policy, "--format", "json"}), 0) << StdErr();
    JsonValue doc;
    std::string error;
    ASSERT_TRUE(ParseJson(StdOut(), doc, error)) << error;
    const std::vector<JsonValue>& items = doc.Find("items")->array;
    ASSERT_EQ(items.size(), 2u);
    for (const JsonValue& item : items) {
        const JsonValue* notEvaluated = item.Find("vulnerability")->Find("notEvaluated");
        ASSERT_NE(notEvaluated, nullptr);
        EXPECT_EQ(notEvaluated->Find("hash-page")->number, 1);
        const bool kernel = item.Find("fileName")->string == "ntoskrnl.exe";
        // For beep.sys the key must be absent, not present with a zero.
        EXPECT_EQ(notEvaluated->Find("signer-chain") != nullptr, kernel);
    }
    EXPECT_EQ(StdErr(), stderrLine);

    StdOut().clear(), StdErr().clear();
    ASSERT_EQ(RunArgs({"--vulnerable", "--blocklist", policy, "--format", "ndjson"}), 0) << StdErr();
    size_t lines = 0;
    for (size_t start = 0, end; (end = StdOut().find('\n', start)) != std::string::npos; start = end + 1, ++lines) {
        JsonValue line;
        ASSERT_TRUE(ParseJson(StdOut().substr(start, end - start), line, error)) << error;
        const JsonValue* notEvaluated = line.Find("kernlist")->Find("vulnerability")->Find("not_evaluated");
        ASSERT_NE(notEvaluated, nullptr);
        EXPECT_EQ(notEvaluated->Find("hash-page")->number, 1);
    }
    // Without this count, empty output would pass, since the checks in the loop would never run.
    EXPECT_EQ(lines, 2u);
    EXPECT_EQ(StdErr(), stderrLine);
}

// A policy as Windows tools save it: UTF-8 with or without a byte order mark, or UTF-16 of either order with
// its mark (Windows PowerShell 5.1's Out-File and ">"), the declaration still naming UTF-8.
std::vector<std::pair<std::string, std::string>> PolicyEncodings(const std::string& ascii) {
    // Widens each character by a zero byte, which is right for ASCII input only. For example '<'
    // (3C) becomes 3C 00 in little-endian and 00 3C in big-endian order, after the mark FF FE or
    // FE FF.
    auto utf16 = [&](bool bigEndian) {
        std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char c : ascii)
            out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
        return out;
    };
    return {{"UTF-8", ascii},
            {"UTF-8 with its mark", "\xEF\xBB\xBF" + ascii},
            {"UTF-16 little-endian", utf16(false)},
            {"UTF-16 big-endian", utf16(true)}};
}

// Denies by the file name "*", which matches whatever the driver is called. The simulated kernel
// is no PE image and so has no original file name of its own, yet it must be blocked.
const char kDenyEveryDriver[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<SiPolicy xmlns=\"urn:schemas-microsoft-com:sipolicy\">"
    "<FileRules><Deny ID=\"ID_DENY_ALL\" FriendlyName=\"any driver\" FileName=\"*\"/></FileRules>"
    "<SigningScenarios><SigningScenario Value=\"131\" ID=\"K\"><ProductSigners><FileRulesRef>"
    "<FileRuleRef RuleID=\"ID_DENY_ALL\"/></FileRulesRef></ProductSigners></SigningScenario></SigningScenarios>"
    "</SiPolicy>\r\n";

TEST_F(VulnerableRun, APolicyIsReadInEveryEncodingThatWindowsWrites) {
    for (const auto& encoding : PolicyEncodings(kDenyEveryDriver)) {
        SCOPED_TRACE(encoding.first);
        host.files["C:\\Lists\\policy.xml"] = encoding.second;
        StdOut().clear();
        StdErr().clear();
        EXPECT_EQ(RunArgs({"--vulnerable", "--blocklist", "C:\\Lists\\policy.xml"}), 3) << StdErr();
        EXPECT_NE(StdOut().find(std::string("blocked: ") + kKernel +
                                ": blocked any driver (ID_DENY_ALL) by original-filename+version in "
                                "C:\\Lists\\policy.xml\r\n"),
                  std::string::npos)
            << StdOut();
    }
}

// A list's text is UTF-8: JSON carries it as it is, the text report in the code page, each converted once.
TEST_F(VulnerableRun, AListsIdsAndNamesBeyondAsciiAreShownOnceConverted) {
    // The literal is split after \xA9 because a hexadecimal escape takes in all hex digits that
    // follow, and the 'c' of "c-1" is one. The 'r' after \xB8 is not, so that name needs no split.
    host.files[kList] = std::string(kHeader) + "r\xC3\xA9" "c-1\tvulnerable\tn\xC3\xB8rd.sys\t" + kernelSha256 + "\n";
    ASSERT_EQ(RunArgs({"--vulnerable", "--blocklist", kList, "--format", "json"}), 3) << StdErr();
    JsonValue doc;
    std::string error;
    ASSERT_TRUE(ParseJson(StdOut(), doc, error)) << error;
    // Index 1 is the kernel, after gone.sys. Using at() makes a missing match fail with an
    // exception instead of reading past the end.
    const JsonValue& match = doc.Find("items")->array[1].Find("vulnerability")->Find("matches")->array.at(0);
    EXPECT_EQ("r\xC3\xA9" "c-1", match.Find("id")->string);
    EXPECT_EQ("n\xC3\xB8rd.sys", match.Find("name")->string);

    StdOut().clear();
    ASSERT_EQ(RunArgs({"--vulnerable", "--blocklist", kList}), 3) << StdErr();
    // Here each accented letter is one byte: C3 A9 has become E9 and C3 B8 has become F8. The CSV
    // below keeps the two-byte UTF-8 forms.
    EXPECT_NE(StdOut().find(": vulnerable n\xF8rd.sys (r\xE9" "c-1) by sha256 in "), std::string::npos) << StdOut();

    StdOut().clear();
    ASSERT_EQ(RunArgs({"--vulnerable", "--blocklist", kList, "--format", "csv"}), 3) << StdErr();
    EXPECT_NE(StdOut().find("vulnerable sha256 C:\\Lists\\mine.tsv r\xC3\xA9" "c-1 n\xC3\xB8rd.sys"), std::string::npos)
        << StdOut();
}

// Reads in binary so that line ends and any byte order mark arrive unchanged. A file that cannot
// be opened gives an empty string and no error, so a wrong path shows up later, in the run that
// uses the list.
std::string Fixture(const char* path) {
    std::ifstream in(std::string(KERNLIST_FIXTURES) + "/" + path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// --lists: one line per list with its kind, what it says of itself, what it holds and what it cannot evaluate;
// the same as JSON, and under "blocklists" in the json of --vulnerable.
TEST_F(VulnerableRun, ListsShowsEachListWhatItSaysOfItselfAndHolds) {
    host.files["C:\\Lists\\block rules.xml"] = Fixture("sipolicy/recommended-driver-block-rules.xml");
    host.files["C:\\Lists\\drivers.json"] = Fixture("loldrivers/drivers.json");
    host.files["C:\\Lists\\drivers.csv"] = Fixture("loldrivers/drivers.csv");
    WriteList(true);
    // Kept apart from the action so that --lists and --vulnerable are given the same lists in the
    // same order, which the comparison at the end of the test depends on.
    const std::vector<const char*> lists = {"--blocklist", "C:\\Lists\\block rules.xml", "--blocklist",
                                            "C:\\Lists\\drivers.json", "--blocklist", "C:\\Lists\\drivers.csv",
                                            "--blocklist", kList};
    std::vector<const char*> args = {"--lists"};
    args.insert(args.end(), lists.begin(), lists.end());
    ASSERT_EQ(0, RunArgs(args)) << StdErr();
    // The built-in list comes first, then the given ones in command-line order. A policy is
    // counted in rules, the other kinds in records and samples.
    EXPECT_EQ(std::string("built-in snapshot: built-in, ") + kBuiltInListDate + ": " + kBuiltInListSource +
                  " snapshot of " + kBuiltInListDate + "; 661 records, 2213 samples\r\n"
                  "App Control policy: C:\\Lists\\block rules.xml: PolicyID {D2BDA982-CCF6-4344-AC5B-0B44427B6816}, "
                  "VersionEx 10.0.27.0, name Microsoft Windows Driver Policy; 10 rules; not evaluated: hash-page 8\r\n"
                  "LOLDrivers JSON: C:\\Lists\\drivers.json: 3 records, 3 samples\r\n"
                  "LOLDrivers CSV: C:\\Lists\\drivers.csv: 3 records, 3 samples\r\n"
                  "tab-separated snapshot: C:\\Lists\\mine.tsv: 1 records, 1 samples\r\n",
              StdOut());

    StdOut().clear();
    args.insert(args.end(), {"--format", "json"});
    ASSERT_EQ(0, RunArgs(args)) << StdErr();
    JsonValue doc;
    std::string error;
    ASSERT_TRUE(ParseJson(StdOut(), doc, error)) << error << StdOut();
    const std::vector<JsonValue>& shown = doc.Find("lists")->array;
    ASSERT_EQ(5u, shown.size());
    EXPECT_EQ("built-in snapshot", shown[0].Find("kind")->string);
    EXPECT_EQ(kBuiltInListDate, shown[0].Find("snapshot")->string);
    EXPECT_EQ("App Control policy", shown[1].Find("kind")->string);
    EXPECT_EQ("10.0.27.0", shown[1].Find("versionEx")->string);
    EXPECT_EQ(8, shown[1].Find("notEvaluated")->Find("hash-page")->number);
    EXPECT_EQ("C:\\Lists\\drivers.json", shown[2].Find("file")->string);
    EXPECT_EQ(3, shown[3].Find("records")->number);

    StdOut().clear();
    args = {"--vulnerable", "--format", "json"};
    args.insert(args.end(), lists.begin(), lists.end());
    ASSERT_EQ(3, RunArgs(args)) << StdErr();
    JsonValue run;
    ASSERT_TRUE(ParseJson(StdOut(), run, error)) << error;
    const JsonValue& blocklists = *run.Find("blocklists");
    EXPECT_EQ(5u, blocklists.Find("lists")->array.size()); // what was there stays
    // The details array runs parallel to what --lists shows: entry i is of the same kind in both,
    // with the built-in list at 0.
    ASSERT_EQ(5u, blocklists.Find("details")->array.size());
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(shown[i].Find("kind")->string, blocklists.Find("details")->array[i].Find("kind")->string);
}

// The built-in list is dated: more than 180 days past its date by the system's clock, --vulnerable says so.
TEST_F(VulnerableRun, AnOldBuiltInListIsSaidToBeOldWithWhereANewerOneGoes) {
    // The snapshot's date in seconds since 1970 (UTC), counted as the proleptic Gregorian calendar does; the C
    // run-time of every target has no timegm.
    const int64_t snapshot = [] {
        int y = 0, m = 0, d = 0;
        std::sscanf(kBuiltInListDate, "%d-%d-%d", &y, &m, &d);
        // The year is taken to begin in March, so January and February belong to the year before
        // and a leap day falls at its very end.
        y -= m <= 2;
        // An era is 400 years, or 146097 days, after which the calendar repeats. The y - 399 makes
        // the division round down for negative years too.
        const int era = (y >= 0 ? y : y - 399) / 400, yearOfEra = y - era * 400;
        // Days since 1 March: that date gives (0 + 2) / 5 + 1 - 1 = 0, and 1 January, ten months
        // on, gives 1532 / 5 = 306.
        const int dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
        // 719468 is the day number of 1970-01-01 in this count: year 1969 is era 4, year 369 of
        // it, so 584388 + 134685 + 92 - 3 + 306 = 719468, and the result is 0 seconds.
        return (static_cast<int64_t>(era) * 146097 + dayOfEra - 719468) * 86400;
    }();
    // Age is counted in whole days. The last second of day 180 is still quiet, one second later
    // the list is 181 days old and the warning is due; a clock set before the snapshot gives none.
    const struct {
        int64_t now;
        const char* warning;
    } cases[] = {
        {snapshot - 86400, ""},
        {snapshot + 180 * 86400 + 86399, ""},
        {snapshot + 181 * 86400, " days old: give a newer one with --blocklist FILE"},
    };
    for (const auto& c : cases) {
        host.now = c.now;
        StdErr().clear();
        EXPECT_EQ(4, RunArgs({"--vulnerable", "--output", "C:\\Out\\r.txt"})); // gone.sys cannot be read
        // The text in the table only tells whether a warning is due; the whole message, with its
        // 181 days, is compared here.
        if (*c.warning)
            EXPECT_EQ(std::string("kernlist-cli: the built-in list of known drivers is of ") + kBuiltInListDate +
                          ", 181 days old: give a newer one with --blocklist FILE (LOLDrivers' drivers.json or "
                          "drivers.csv, or a policy)\r\n",
                      StdErr());
        else
            EXPECT_EQ("", StdErr());
    }
}

// Covers a malformed list and a missing one. Both end with 2, one message on standard error and no
// report, neither in the output file nor on standard output.
TEST_F(VulnerableRun, AListThatCannotBeReadStopsTheRunWithNothingWritten) {
    host.files["C:\\Lists\\bad.tsv"] = std::string(kHeader) + "r1\tvulnerable\tx.sys\tnot-a-hash\n";
    const struct {
        const char* list;
        const char* message;
    } cases[] = {
        {"C:\\Lists\\bad.tsv",
         "kernlist-cli: C:\\Lists\\bad.tsv: line 2: sha256 'not-a-hash' is not 64 hexadecimal digits\r\n"},
        {"C:\\Lists\\none.tsv", "kernlist-cli: C:\\Lists\\none.tsv was not found.\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        StdErr().clear();
        EXPECT_EQ(RunArgs({"--vulnerable", "--blocklist", c.list, "--output", "C:\\Out\\r.json", "--format", "json"}),
                  2);
        EXPECT_EQ(StdErr(), c.message);
        // Uses count, because looking the path up with [] would itself create the entry.
        EXPECT_EQ(host.files.count("C:\\Out\\r.json"), 0u);
        EXPECT_EQ(StdOut(), "");
    }
}

// --lists shows the lists and checks nothing: it takes --blocklist, --format text or json and --output only.
TEST(VulnerableOptions, ListsTakesTheListsAFormatAndAnOutput) {
    // Only the arguments are parsed, so the files named need not exist. A refusal names the option
    // that does not fit the action, also when, as with --diff, the action was given first.
    const struct {
        std::vector<const char*> args;
        const char* error; // empty: accepted
    } cases[] = {
        {{"--lists"}, ""},
        {{"--lists", "--blocklist", "a.xml", "--blocklist", "b.json", "--format", "json", "--output", "o"}, ""},
        {{"--lists", "--format", "csv"}, "kernlist-cli: --lists cannot write 'csv' (try 'kernlist-cli --help')"},
        {{"--lists", "--format", "ndjson"}, "kernlist-cli: --lists cannot write 'ndjson' (try 'kernlist-cli --help')"},
        {{"--lists", "--vulnerable"}, "kernlist-cli: '--vulnerable' does nothing with --lists (try 'kernlist-cli --help')"},
        {{"--lists", "--processes"}, "kernlist-cli: '--processes' does nothing with --lists (try 'kernlist-cli --help')"},
        {{"--lists", "--lists"}, "kernlist-cli: '--lists' may be given only once (try 'kernlist-cli --help')"},
        {{"--diff", "a.json", "--lists"}, "kernlist-cli: '--lists' does nothing with --diff (try 'kernlist-cli --help')"},
    };
    for (const auto& c : cases) {
        CCliOptions options;
        CString error;
        BOOL ok = ParseArgs(c.args, options, error);
        EXPECT_EQ(c.error, error.str());
        if (ok) {
            EXPECT_EQ(CCliOptions::kLists, options.action);
        }
    }
}

// A list without the check is refused instead of being silently ignored, and so is the check
// together with --diff.
TEST(VulnerableOptions, ListsNeedTheCheckAndTheCheckNeedsALiveSystem) {
    // The last field counts only the lists given on the command line: --vulnerable alone has 0, as
    // the built-in list is not among the options.
    const struct {
        std::vector<const char*> args;
        const char* error; // empty: accepted
        size_t lists;
    } cases[] = {
        {{"--vulnerable", "--blocklist", "a.tsv", "--blocklist", "b.xml"}, "", 2},
        {{"--vulnerable", "--format", "csv"}, "", 0},
        {{"--blocklist", "a.tsv"}, "kernlist-cli: --blocklist needs '--vulnerable' (try 'kernlist-cli --help')", 0},
        {{"--vulnerable", "--blocklist"},
         "kernlist-cli: missing value for '--blocklist' (try 'kernlist-cli --help')",
         0},
        {{"--vulnerable", "--vulnerable"},
         "kernlist-cli: '--vulnerable' may be given only once (try 'kernlist-cli --help')",
         0},
        {{"--diff", "old.json", "--vulnerable"},
         "kernlist-cli: '--vulnerable' does nothing with --diff (try 'kernlist-cli --help')",
         0},
    };
    for (const auto& c : cases) {
        CCliOptions options;
        CString error;
        BOOL ok = ParseArgs(c.args, options, error);
        EXPECT_EQ(error.str(), c.error);
        // The result and the message must agree: accepted means an empty error, refused means a
        // text. BOOL is an integer type, so it is compared with FALSE and not with true.
        EXPECT_EQ(ok != FALSE, *c.error == '\0');
        if (ok) {
            EXPECT_TRUE(options.bVulnerable);
            EXPECT_EQ(options.blocklists.size(), c.lists);
        }
    }
}

// Ties the help text to the built-in list: when the list's source or date changes, the usage has
// to carry the new values too.
TEST(VulnerableOptions, HelpNamesTheSourceAndSnapshotOfTheBuiltInListAndExitThreeAndFour) {
    std::string usage = kCliUsage;
    EXPECT_NE(usage.find(kBuiltInListSource), std::string::npos);
    EXPECT_NE(usage.find(kBuiltInListDate), std::string::npos);
    EXPECT_NE(usage.find("3 with --vulnerable"), std::string::npos);
    EXPECT_NE(usage.find("4 with --vulnerable"), std::string::npos);
}

} // namespace
