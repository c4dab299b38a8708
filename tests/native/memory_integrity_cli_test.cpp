// kernlist-cli --memory-integrity against the simulated host: the machine's state and every module's verdict in
// each format, the same facts in all of them, the text report's bytes kept with a closing line per
// incompatible driver, and the dialog's cell and tip of a row.

#include "checks/MemoryIntegrityRows.h"
#include "framework/File.h"
#include "report/Json.h"
#include "report/Report.h"
#include "tests/native/CliArgs.h"
#include "tests/native/DriverImage.h"
#include "tests/sim/CheckBoxInventory.h"
#include "tests/sim/SimHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace driver_image;

// The paths as the rows show them: the refresh pass writes the system root in lower case. The simulated host
// reads a file by its path as given.
const char kStoreFolder[] = "C:\\windows\\system32\\driverstore\\filerepository\\widget.inf_amd64_0123abcd";
const char kKernel[] = "C:\\windows\\system32\\ntoskrnl.exe";
const char kPatch[] = "C:\\windows\\system32\\drivers\\patch.sys";
// Stays in the form the module list uses, because there is no file for it to be resolved to. The
// other modules are looked up by their C:\windows paths.
const char kGone[] = "\\SystemRoot\\system32\\drivers\\gone.sys";
const char kScenario[] =
    "HKLM\\SYSTEM\\CurrentControlSet\\Control\\DeviceGuard\\Scenarios\\HypervisorEnforcedCodeIntegrity";

// Four kernel modules: a clean kernel, a driver with writable code, one of the driver store with its import
// address table in its code, one whose file is gone; and one process. Memory integrity is configured, not
// running.
class MemoryIntegrityRun : public ::testing::Test {
protected:
    // Modules are listed with the kernel's spelling while the files are added under the resolved
    // paths that the checks open. A file added under another spelling would turn its module into
    // an unreadable one, as gone.sys is on purpose.
    MemoryIntegrityRun() {
        host.SetModules({"\\SystemRoot\\system32\\ntoskrnl.exe", "\\SystemRoot\\system32\\drivers\\patch.sys",
                         "\\SystemRoot\\system32\\DriverStore\\FileRepository\\widget.inf_amd64_0123abcd\\widget.sys",
                         "\\SystemRoot\\system32\\drivers\\gone.sys"});
        host.AddFile(kKernel, Build(Image()));
        // Section 0 is .text. Making it writable as well as executable is this image's one
        // departure from the default, and yields reason 0x2003.
        host.AddFile(kPatch, Build(With([](Image& i) { i.sections[0].flags = kWritableCode; })));
        // Address 0x1000 puts the import address table inside .text, which yields reason 0x2005
        // with the section's flags left as they were.
        host.AddFile(std::string(kStoreFolder) + "\\widget.sys", Build(With([](Image& i) { i.iatAddress = 0x1000; })));
        // The package is found through the INF beside the driver. SetInf supplies what is read
        // from it: the published name oem12.inf and the provider, which the reports then show
        // instead of widget.inf.
        host.AddFile(std::string(kStoreFolder) + "\\widget.inf");
        host.SetInf(std::string(kStoreFolder) + "\\widget.inf", {"C:\\WINDOWS\\INF\\oem12.inf", "Contoso"});
        // The process has the same path as the kernel module. A report that chose by path alone
        // would give it a verdict too, so the tests have to tell the two apart by kind.
        host.processes.push_back({4, kKernel});
        // This value and Enabled = 1 are read together: the setting asks for memory integrity and
        // the options don't show it running, hence "configured" in the reports.
        host.codeIntegrityOptions = 0x1;
        host.SetRegistryDword(kScenario, "Enabled", 1);
        host.AddFile("C:\\Out");
    }

    // Starts from the default image, the one that passes as the kernel, so a reason found in the
    // result comes from the change alone.
    template <class Change> static Image With(Change change) {
        Image image;
        change(image);
        return image;
    }

    // Takes the arguments by value so that it can add the output path. Exit code 0 is expected
    // although incompatible and unreadable drivers are among the modules: such findings don't make
    // the run fail. Runs share one output path, so a test that compares two keeps the returned
    // copies.
    std::string Run(std::vector<const char*> args) {
        args.insert(args.end(), {"--output", "C:\\Out\\out"});
        EXPECT_EQ(RunArgs(args), 0) << host.files["<stderr>"];
        return host.files["C:\\Out\\out"];
    }

    // The framework builds a new fixture for each test, so files, registry values and recorded
    // library loads don't carry over from one to the next.
    SimHost host;
};

const std::string kStorePath = std::string(kStoreFolder) + "\\widget.sys";

TEST_F(MemoryIntegrityRun, JsonHasTheStateAndEachModulesVerdict) {
    JsonValue doc;
    std::string error, text = Run({"--memory-integrity", "--processes", "--format", "json"});
    ASSERT_TRUE(ParseJson(text, doc, error)) << error << "\n" << text;
    const JsonValue* state = doc.Find("memoryIntegrity");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->Find("state")->string, "configured");
    EXPECT_NE(state->Find("source")->string.find("HypervisorEnforcedCodeIntegrity Enabled = 1"), std::string::npos);

    // The pointers lead into doc, which must outlive the map. A module without the property is
    // stored as null and caught below.
    std::map<std::string, const JsonValue*> byPath;
    for (const JsonValue& item : doc.Find("items")->array)
        if (item.Find("kind")->string == "module")
            byPath[item.Find("path")->string] = item.Find("memoryIntegrity");
        else
            EXPECT_EQ(item.Find("memoryIntegrity"), nullptr) << "a process is no driver";
    // Entries are keyed by path, so two modules reported under one path would collapse and lower
    // this count.
    ASSERT_EQ(byPath.size(), 4u);
    for (const auto& item : byPath)
        ASSERT_NE(item.second, nullptr) << item.first;
    // Must come before the lookups that follow: operator[] would add a null entry for a path that
    // isn't there, and the test would crash instead of printing the report.
    for (const std::string& path : {std::string(kKernel), std::string(kPatch), kStorePath, std::string(kGone)})
        ASSERT_TRUE(byPath.count(path)) << path << " is not among the items:\n" << text;

    const JsonValue* kernel = byPath[kKernel];
    EXPECT_EQ(kernel->Find("verdict")->string, "compatible");
    EXPECT_TRUE(kernel->Find("reasons")->array.empty());
    // Even a compatible driver lists what a file can't show. The three are 0x2000, 0x2001 and
    // 0x2002, which concern what the driver does at run time.
    ASSERT_EQ(kernel->Find("notDecidedFromFile")->array.size(), 3u);
    EXPECT_EQ(kernel->Find("notDecidedFromFile")->array[0].Find("code")->string, "0x2000");

    const JsonValue* patch = byPath[kPatch];
    EXPECT_EQ(patch->Find("verdict")->string, "incompatible");
    ASSERT_EQ(patch->Find("reasons")->array.size(), 1u);
    EXPECT_EQ(patch->Find("reasons")->array[0].Find("code")->string, "0x2003");
    EXPECT_EQ(patch->Find("reasons")->array[0].Find("text")->string, "section .text is writable and executable");
    // patch.sys lies outside the driver store, and the property is then left out rather than
    // written empty.
    EXPECT_EQ(patch->Find("package"), nullptr);

    const JsonValue* widget = byPath[kStorePath];
    EXPECT_EQ(widget->Find("reasons")->array[0].Find("code")->string, "0x2005");
    ASSERT_NE(widget->Find("package"), nullptr);
    EXPECT_EQ(widget->Find("package")->Find("publishedName")->string, "oem12.inf");
    EXPECT_EQ(widget->Find("package")->Find("provider")->string, "Contoso");

    // A file that couldn't be read has a reason in words but no code, as no rule was applied to
    // it. For the same cause the undecided rules are absent, where a readable file has them.
    const JsonValue* gone = byPath[kGone];
    EXPECT_EQ(gone->Find("verdict")->string, "unreadable");
    EXPECT_EQ(gone->Find("reasons")->array[0].Find("text")->string, "file not found");
    EXPECT_EQ(gone->Find("reasons")->array[0].Find("code"), nullptr);
    EXPECT_EQ(gone->Find("notDecidedFromFile"), nullptr);
}

TEST_F(MemoryIntegrityRun, CsvAndNdjsonSayWhatJsonSays) {
    // The expected pieces run from a comma to the line end, which pins down the last three columns
    // and their order. An empty package leaves a comma right before the line end. Fields that
    // contain a comma themselves, such as "oem12.inf, provider Contoso", must be in quotes.
    std::string csv = Run({"--memory-integrity", "--format", "csv"});
    EXPECT_NE(csv.find(",Memory integrity,Memory integrity reasons,Driver package\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",incompatible,0x2003 section .text is writable and executable,\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",incompatible,0x2005 the import address table lies in executable section .text,"
                       "\"oem12.inf, provider Contoso\"\r\n"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find(",compatible,\"no reason in the file; not decidable from the file: 0x2000 executable pool "
                       "allocations, 0x2001 executable page protections, 0x2002 executable MDL mappings\",\r\n"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find(",unreadable,file not found,\r\n"), std::string::npos) << csv;

    std::string ndjson = Run({"--memory-integrity", "--format", "ndjson"});
    size_t lines = 0;
    // Cuts the text at its newlines and parses each piece alone, as a consumer of this format
    // would. The last line needs its newline too: begin then equals the size and the loop ends.
    for (size_t begin = 0; begin < ndjson.size(); ++lines) {
        size_t end = ndjson.find('\n', begin);
        JsonValue line;
        std::string error;
        ASSERT_TRUE(ParseJson(ndjson.substr(begin, end - begin), line, error)) << error;
        const JsonValue* integrity = line.Find("kernlist")->Find("memory_integrity");
        ASSERT_NE(integrity, nullptr);
        // The machine's state is repeated on each line, since a line has to make sense without the
        // others. The names here use underscores where the JSON report uses capitals.
        EXPECT_EQ(integrity->Find("state")->string, "configured");
        std::string path = line.Find("file")->Find("path")->string;
        if (path == kStorePath) {
            EXPECT_EQ(integrity->Find("verdict")->string, "incompatible");
            EXPECT_EQ(integrity->Find("reasons")->array[0].Find("code")->string, "0x2005");
            EXPECT_EQ(integrity->Find("package")->Find("published_name")->string, "oem12.inf");
            EXPECT_EQ(integrity->Find("package")->Find("provider")->string, "Contoso");
        }
        if (path == kGone) {
            EXPECT_EQ(integrity->Find("verdict")->string, "unreadable");
            EXPECT_EQ(integrity->Find("not_decided_from_file"), nullptr);
        }
        begin = end + 1;
    }
    // Four modules and no process, because this run doesn't ask for --processes.
    EXPECT_EQ(lines, 4u);
}

TEST_F(MemoryIntegrityRun, TextKeepsTheReportAndClosesWithEachIncompatibleDriver) {
    std::string plain = Run({});
    std::string text = Run({"--memory-integrity"});
    // Stops the test if the plain report isn't the beginning of the longer one, for the rest is
    // cut off at its length next.
    ASSERT_EQ(text.compare(0, plain.size(), plain), 0) << "the report's bytes come first, unchanged";
    // Exactly two lines, in the modules' order. The compatible kernel and the missing gone.sys get
    // none, and a driver without a package says why none is named.
    EXPECT_EQ(text.substr(plain.size()),
              "memory integrity incompatible: " + std::string(kPatch) +
                  ": 0x2003 section .text is writable and executable; not in the driver store, so no package is "
                  "named\r\nmemory integrity incompatible: " +
                  kStorePath +
                  ": 0x2005 the import address table lies in executable section .text; driver package oem12.inf, "
                  "provider Contoso\r\n");
}

TEST_F(MemoryIntegrityRun, OnlyWhenAskedAndOnlyInAList) {
    std::string json = Run({"--format", "json"});
    EXPECT_EQ(json.find("memoryIntegrity"), std::string::npos);
    // Looking up a driver's package needs setupapi.dll, so its absence shows that a run without
    // the option skips that work altogether, not just its output.
    EXPECT_EQ(host.libraryLoads.end(), std::find(host.libraryLoads.begin(), host.libraryLoads.end(), "setupapi.dll"));
    CCliOptions options;
    CString error;
    EXPECT_FALSE(ParseArgs({"--diff", "old.json", "--memory-integrity"}, options, error));
    EXPECT_EQ(error, "kernlist-cli: '--memory-integrity' does nothing with --diff (try 'kernlist-cli --help')");
}

TEST_F(MemoryIntegrityRun, TheDialogsCellAndTipOfARow) {
    CheckBoxInventory inventory;
    // The order matters: the system locations are needed to resolve the rows' paths, the refresh
    // makes the rows, and the check fills the facts from which the cell and tip texts are made.
    inventory.PrepareSystemLocations();
    inventory.RefreshList();
    CFileFacts facts;
    CheckMemoryIntegrityRows(inventory, facts);
    std::map<std::string, std::pair<std::string, std::string>> shown;
    for (const CInventoryRow& row : inventory.m_rows)
        shown[row.path.str()] = {MemoryIntegrityCellText(row, facts).str(), MemoryIntegrityTipText(row, facts).str()};
    EXPECT_EQ(shown[kKernel].first, "compatible (file)");
    EXPECT_NE(shown[kKernel].second.find("not decidable from the file"), std::string::npos);
    // The cell has the code alone, to stay short; the reason in words and the package are left to
    // the tip.
    EXPECT_EQ(shown[kStorePath].first, "incompatible: 0x2005");
    EXPECT_EQ(shown[kStorePath].second, "Memory integrity: incompatible: 0x2005 the import address table lies in "
                                        "executable section .text\nDriver package: oem12.inf, provider Contoso");
    EXPECT_EQ(shown[kGone].first, "unreadable");
    // This row has the kernel's path, for which the facts already hold a verdict. The texts can
    // thus be empty only because the row is a process, not because nothing is known about the
    // file.
    CInventoryRow process;
    process.bProcess = TRUE;
    process.path = kKernel;
    EXPECT_EQ(MemoryIntegrityCellText(process, facts), "");
    EXPECT_EQ(MemoryIntegrityTipText(process, facts), "");
}

} // namespace
