// kernlist-cli --services against the simulated host: each module's service or flag in every format, a row for
// each driver service that is not loaded, the text report kept, the invocations without the option unchanged,
// and what a service manager that cannot be read does to the run.

#include "report/Json.h"
#include "tests/native/CliArgs.h"
#include "tests/sim/SimHashes.h"
#include "tests/sim/SimHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Takes no service type, so SimHost's default stands. The JSON and NDJSON tests expect that
// default to read as "kernel driver".
SimHost::Service Service(const wchar_t* name, const wchar_t* displayName, const wchar_t* imagePath, DWORD startType,
                         DWORD state) {
    SimHost::Service service;
    service.name = name;
    service.displayName = displayName;
    service.imagePath = imagePath;
    service.startType = startType;
    service.state = state;
    return service;
}

// The translation's low word is the language and its high word the code page, while the string
// table's name puts the language first: 0x04b00409 goes with "040904b0". The two have to change
// together, or the description and company are no longer found under the translation.
SimHost::Version VersionOf(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    return {SimHost::Fixed(a, b, c, d),
            std::vector<uint32_t>{0x04b00409},
            {{"040904b0\\FileDescription", "Idle driver"}, {"040904b0\\CompanyName", "Contoso"}}};
}

// std::getline gives no part after a final separator: "a\nb\n" yields two parts, so the count of a
// report's lines is the count of its line ends. In the same way a last field that is empty gets
// lost, which the CSV test has to make up for.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        parts.push_back(part);
    return parts;
}

// The kernel image, the hardware layer, a module with its service, one that no service names and one whose file
// name a service gives another file; and services of files that are not loaded, one of them missing.
class ServicesRun : public ::testing::Test {
protected:
    // GoogleTest builds the fixture anew for each test, so what a test changes in the host stays
    // in that test. A module's place in this list is its load order, 0 for ntoskrnl.exe up to 4
    // for dup.sys; the reports sort the modules by file name instead, which makes dup.sys the
    // first row and ntoskrnl.exe the fifth.
    ServicesRun() {
        host.SetModules({"\\SystemRoot\\system32\\ntoskrnl.exe", "\\SystemRoot\\system32\\hal.dll",
                         "\\SystemRoot\\system32\\drivers\\mountmgr.sys",
                         "\\SystemRoot\\System32\\drivers\\handmade.sys", "\\??\\C:\\Tools\\dup.sys"});
        // dup.sys exists twice, once where the loaded module lies and once where its service
        // points, so the flag comes from differing paths and not from a missing file. The file of
        // the service Gone is left out on purpose. C:\Out is the folder the tests with --output
        // write to.
        for (const char* file :
             {"C:\\WINDOWS\\system32\\ntoskrnl.exe", "C:\\WINDOWS\\system32\\hal.dll",
              "C:\\WINDOWS\\system32\\drivers\\mountmgr.sys", "C:\\WINDOWS\\system32\\drivers\\handmade.sys",
              "C:\\Tools\\dup.sys", "C:\\WINDOWS\\system32\\drivers\\dup.sys",
              "C:\\WINDOWS\\system32\\drivers\\idle.sys", "C:\\Out"})
            host.AddFile(file);
        host.SetVersion("C:\\WINDOWS\\system32\\drivers\\idle.sys", VersionOf(1, 2, 3, 4));
        // The order counts: services that are not loaded are listed behind the modules in this
        // order, here dup, Idle, Gone. The comma in Idle's display name makes the CSV writer quote
        // that field.
        host.services = {
            Service(L"MountMgr", L"Mount Manager", L"System32\\drivers\\mountmgr.sys", SERVICE_AUTO_START,
                    SERVICE_RUNNING),
            Service(L"dup", L"Duplicate", L"\\SystemRoot\\System32\\drivers\\dup.sys", SERVICE_DEMAND_START,
                    SERVICE_STOPPED),
            Service(L"Idle", L"Idle, installed", L"system32\\DRIVERS\\idle.sys", SERVICE_DISABLED, SERVICE_STOPPED),
            Service(L"Gone", L"Gone", L"System32\\drivers\\gone.sys", SERVICE_DEMAND_START, SERVICE_STOPPED),
        };
    }
    // Returns a reference into the host's files, so a test can clear the text between two runs and
    // parse the second run's output by itself.
    std::string& StdOut() { return host.files["<stdout>"]; }
    std::string& StdErr() { return host.files["<stderr>"]; }
    // Uses EXPECT because GoogleTest's ASSERT macros return without a value and do not compile in
    // a function that returns one. After a failed run or parse the caller still gets a document,
    // perhaps an empty one. The output is cleared at the end for the next run.
    JsonValue Json(std::vector<const char*> args) {
        args.insert(args.end(), {"--format", "json"});
        EXPECT_EQ(RunArgs(args), 0) << StdErr();
        JsonValue doc;
        std::string error;
        EXPECT_TRUE(ParseJson(StdOut(), doc, error)) << error << "\n" << StdOut();
        StdOut().clear();
        return doc;
    }
    // The service manager's functions live in advapi32.dll, so a run that did not load the library
    // cannot have asked for the services.
    bool AdvapiLoaded() const {
        return std::count(host.libraryLoads.begin(), host.libraryLoads.end(), "advapi32.dll") > 0;
    }

    SimHost host;
};

TEST_F(ServicesRun, CsvHasTheServiceColumnsAndARowPerServiceNotLoaded) {
    ASSERT_EQ(RunArgs({"--services", "--format", "csv"}), 0) << StdErr();
    const std::vector<std::string> lines = Split(StdOut(), '\n');
    // The header, five modules and three services that are not loaded. Rows end in \r\n, so each
    // part still carries its \r, as the expected header shows.
    ASSERT_EQ(9u, lines.size()) << StdOut();
    EXPECT_EQ("Kind,File name,Version,Description,Company,Folder,Path,Load order,Image base,Image size,Process id,"
              "Signature,Signer or reason,Catalog,Origin,Service,Service display name,Start type,Service state,"
              "Service image path,Service flag\r",
              lines[0]);
    // Each row: kind, file name, load order and the six service fields.
    std::vector<std::string> rows;
    for (size_t i = 1; i < lines.size(); ++i) {
        // Cuts off the \r and adds a comma, so that Split keeps an empty last field: a row without
        // a flag would otherwise give 20 fields instead of 21.
        std::vector<std::string> f = Split(lines[i].substr(0, lines[i].size() - 1) + ",", ',');
        // Split knows nothing of quotes, so "Idle, installed" arrives as fields 16 and 17 and the
        // row has 22 parts. Joining them again moves the later fields back to their places, with
        // the quotes kept. This copes with a single quoted comma in the display name and nowhere
        // else.
        if (f.size() == 22) f[16] += "," + f[17], f.erase(f.begin() + 17); // the quoted display name
        ASSERT_EQ(21u, f.size()) << lines[i];
        rows.push_back(f[0] + " " + f[1] + " " + f[2] + " " + f[7] + " | " + f[15] + "|" + f[16] + "|" + f[17] + "|" +
                       f[18] + "|" + f[19] + "|" + f[20]);
    }
    // dup.sys stands here twice: as the flagged module, whose service columns stay empty, and as
    // the file its service names, which is not loaded. Service rows have no load order, hence the
    // two blanks before their bar.
    EXPECT_EQ((std::vector<std::string>{
                  "module dup.sys ??? 4 | |||||service image differs",
                  "module hal.dll ??? 1 | |||||",
                  "module handmade.sys ??? 3 | |||||no service",
                  "module mountmgr.sys ??? 2 | MountMgr|Mount Manager|automatic|running|"
                  "System32\\drivers\\mountmgr.sys|",
                  "module ntoskrnl.exe ??? 0 | |||||",
                  "service dup.sys ???  | dup|Duplicate|on demand|stopped|\\SystemRoot\\System32\\drivers\\dup.sys|",
                  "service idle.sys 1.2.3.4  | Idle|\"Idle, installed\"|disabled|stopped|system32\\DRIVERS\\idle.sys|",
                  "service gone.sys ???  | Gone|Gone|on demand|stopped|System32\\drivers\\gone.sys|",
              }),
              rows);
}

TEST_F(ServicesRun, JsonGivesEachModuleItsServiceOrFlagAndListsTheServicesNotLoaded) {
    const JsonValue doc = Json({"--services"});
    const std::vector<JsonValue>& items = doc.Find("items")->array;
    // Items 0 to 4 are the modules by file name: dup, hal, handmade, mountmgr, ntoskrnl. Items 5
    // to 7 are the services dup, Idle and Gone. The indices below rest on this order.
    ASSERT_EQ(8u, items.size());
    const JsonValue& dup = items[0];
    EXPECT_EQ("service image differs", dup.Find("serviceFlag")->string);
    EXPECT_EQ(nullptr, dup.Find("service"));
    // hal.dll and ntoskrnl.exe: the boot images have no service and are not flagged for it either.
    for (size_t boot : {1, 4}) {
        EXPECT_EQ(nullptr, items[boot].Find("service")) << items[boot].Find("path")->string;
        EXPECT_EQ(nullptr, items[boot].Find("serviceFlag")) << items[boot].Find("path")->string;
    }
    EXPECT_EQ("no service", items[2].Find("serviceFlag")->string);

    const JsonValue* mountMgr = items[3].Find("service");
    ASSERT_NE(nullptr, mountMgr);
    EXPECT_EQ("MountMgr", mountMgr->Find("name")->string);
    EXPECT_EQ("Mount Manager", mountMgr->Find("displayName")->string);
    EXPECT_EQ("kernel driver", mountMgr->Find("type")->string);
    EXPECT_EQ("automatic", mountMgr->Find("startType")->string);
    EXPECT_EQ("running", mountMgr->Find("state")->string);
    EXPECT_EQ("System32\\drivers\\mountmgr.sys", mountMgr->Find("imagePath")->string);
    // The resolved path keeps the registered case behind the Windows folder, so System32 stays
    // capitalised, while the path of a row is lower-cased, as Idle's shows further down.
    EXPECT_EQ("C:\\windows\\System32\\drivers\\mountmgr.sys", mountMgr->Find("resolvedPath")->string);
    EXPECT_EQ(nullptr, items[3].Find("serviceFlag"));
    EXPECT_EQ("module", items[3].Find("kind")->string);
    EXPECT_NE(nullptr, items[3].Find("loadOrder"));

    const char* const notLoaded[] = {"dup", "Idle", "Gone"};
    for (size_t i = 0; i < 3; ++i) {
        const JsonValue& item = items[5 + i];
        EXPECT_EQ("service", item.Find("kind")->string);
        EXPECT_EQ(notLoaded[i], item.Find("service")->Find("name")->string);
        EXPECT_EQ(nullptr, item.Find("loadOrder")) << "a service's file has no place in the module list";
        EXPECT_EQ(nullptr, item.Find("imageBase"));
        EXPECT_EQ(nullptr, item.Find("processId"));
    }
    EXPECT_EQ("C:\\windows\\system32\\drivers\\idle.sys", items[6].Find("path")->string);
    EXPECT_EQ("1.2.3.4", items[6].Find("version")->string);
    // An unknown version is written as null, so the key is there, unlike loadOrder, which is left
    // out of a service's item altogether. Find returns a null pointer for a key that is absent.
    EXPECT_EQ(JsonValue::kNull, items[7].Find("version")->type) << "the file is missing";
}

TEST_F(ServicesRun, NdjsonCarriesTheSameUnderKernlistService) {
    ASSERT_EQ(RunArgs({"--services", "--format", "ndjson"}), 0) << StdErr();
    const std::vector<std::string> lines = Split(StdOut(), '\n');
    // One object per line and no header, so line numbers equal the item indices of the JSON
    // report.
    ASSERT_EQ(8u, lines.size());
    std::vector<JsonValue> values(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string error;
        ASSERT_TRUE(ParseJson(lines[i], values[i], error)) << error << "\n" << lines[i];
    }
    // Returns a pointer into the parsed values, which therefore must keep their size while the
    // checks run.
    auto kernlist = [&](size_t line) { return values[line].Find("kernlist"); };
    // Here the flag is a member of the service object, where the JSON report puts serviceFlag
    // beside it. A flagged module thus has a service object too, and a joined one is told by the
    // missing flag.
    EXPECT_EQ("service image differs", kernlist(0)->Find("service")->Find("flag")->string);
    EXPECT_EQ(nullptr, kernlist(1)->Find("service")) << "the hardware layer";
    EXPECT_EQ("no service", kernlist(2)->Find("service")->Find("flag")->string);
    const JsonValue* service = kernlist(3)->Find("service");
    ASSERT_NE(nullptr, service);
    EXPECT_EQ("MountMgr", service->Find("name")->string);
    EXPECT_EQ("Mount Manager", service->Find("display_name")->string);
    EXPECT_EQ("kernel driver", service->Find("type")->string);
    EXPECT_EQ("automatic", service->Find("start_type")->string);
    EXPECT_EQ("running", service->Find("state")->string);
    EXPECT_EQ("System32\\drivers\\mountmgr.sys", service->Find("image_path")->string);
    EXPECT_EQ("C:\\windows\\System32\\drivers\\mountmgr.sys", service->Find("resolved_path")->string);
    EXPECT_EQ(nullptr, service->Find("flag"));
    EXPECT_EQ("service", kernlist(6)->Find("kind")->string);
    EXPECT_EQ("Idle", kernlist(6)->Find("service")->Find("name")->string);
    EXPECT_EQ(nullptr, kernlist(6)->Find("load_order"));
    EXPECT_EQ("driver", values[6].Find("event")->Find("category")->array[0].string);
}

TEST_F(ServicesRun, TextKeepsTheReportAndAddsALinePerFlaggedModule) {
    ASSERT_EQ(RunArgs({"--output", "C:\\Out\\plain.txt"}), 0) << StdErr();
    ASSERT_EQ(RunArgs({"--services", "--output", "C:\\Out\\services.txt"}), 0) << StdErr();
    // Compared with the plain report of the same host, so the test does not depend on that
    // report's wording. The added lines follow the order of the rows, dup.sys before handmade.sys;
    // the services Idle and Gone, whose files are not loaded, add no line.
    EXPECT_EQ(host.files["C:\\Out\\plain.txt"] + "service image differs: C:\\tools\\dup.sys: service dup names "
                                                 "C:\\windows\\System32\\drivers\\dup.sys\r\n"
                                                 "no service: C:\\windows\\system32\\drivers\\handmade.sys\r\n",
              host.files["C:\\Out\\services.txt"]);
}

// Scripts and stored reports rely on the bytes of the invocations they use: without the option nothing of the
// services is written, and the service manager is not even asked.
TEST_F(ServicesRun, WithoutTheOptionNothingChangesAndNoServiceIsRead) {
    ASSERT_EQ(RunArgs({"--format", "csv"}), 0) << StdErr();
    EXPECT_EQ(std::string::npos, StdOut().find("Service")) << StdOut();
    EXPECT_EQ(6u, Split(StdOut(), '\n').size()) << "the five modules and no service rows";
    // Without this the JSON document would stand behind the CSV text and could not be parsed.
    StdOut().clear();
    const JsonValue doc = Json({});
    for (const JsonValue& item : doc.Find("items")->array) {
        EXPECT_EQ(nullptr, item.Find("service"));
        EXPECT_EQ(nullptr, item.Find("serviceFlag"));
    }
    // Checked after both runs, so it covers the CSV and the JSON invocation.
    EXPECT_FALSE(AdvapiLoaded());
}

TEST_F(ServicesRun, AServiceManagerThatCannotBeReadStopsTheRunWithNothingWritten) {
    // ERROR_ACCESS_DENIED is 5, the number in the message expected below.
    host.openManagerError = ERROR_ACCESS_DENIED;
    EXPECT_EQ(2, RunArgs({"--services", "--format", "json", "--output", "C:\\Out\\rows.json"}));
    EXPECT_EQ("kernlist-cli: the driver services cannot be read (error 5)\r\n", StdErr());
    // Asks with count, since indexing the map would itself create the entry.
    EXPECT_EQ(0u, host.files.count("C:\\Out\\rows.json"));
}

TEST(ServicesOptions, GoWithAListOnly) {
    const struct {
        std::vector<const char*> args;
        const char* expect; // "services" as 0 or 1, else the message
    } cases[] = {
        {{"--services"}, "1"},
        {{"--services", "--format", "ndjson", "--processes", "--vulnerable"}, "1"},
        {{}, "0"},
        {{"--diff", "old.json", "--services"},
         "kernlist-cli: '--services' does nothing with --diff (try 'kernlist-cli --help')"},
        {{"--services", "--services"}, "kernlist-cli: '--services' may be given only once (try 'kernlist-cli --help')"},
    };
    // Options and error are new for each case, so nothing carries over from the case before. A
    // successful parse is compared by the option's value as "0" or "1", a failed one by its
    // message.
    for (const auto& c : cases) {
        CCliOptions options;
        CString error;
        EXPECT_EQ(c.expect, ParseArgs(c.args, options, error) ? std::to_string(options.bServices) : error.str());
    }
}

// A driver installed but not loaded is checked as any driver, and shows its verdict in its row; the exit
// status tells of loaded drivers only.
TEST_F(ServicesRun, VulnerableChecksTheServicesRowsWithoutChangingTheExitStatus) {
    const char idleFile[] = "C:\\windows\\system32\\drivers\\idle.sys"; // as the row names it
    host.files[idleFile] = "the idle driver's bytes";
    for (const char* loaded : {"C:\\windows\\system32\\ntoskrnl.exe", "C:\\windows\\system32\\hal.dll",
                               "C:\\windows\\system32\\drivers\\mountmgr.sys",
                               "C:\\windows\\system32\\drivers\\handmade.sys", "C:\\tools\\dup.sys"})
        host.files[loaded] = "a loaded driver's bytes"; // every loaded driver read: the check is complete
    // Computed from the bytes stored above, so the list matches the file whatever its text is. The
    // loaded drivers hold other bytes and their digest is not in the list, which is why the run is
    // expected to exit with 0.
    const std::string sha256 = SimDigest::Hex(SimDigest::Of(SimDigest::kSha256, host.files[idleFile]));
    host.files["C:\\Lists\\mine.tsv"] =
        "id\tcategory\toriginal_filename\tsha256\nr1\tvulnerable\tidle.sys\t" + sha256 + "\n";
    ASSERT_EQ(0, RunArgs({"--services", "--vulnerable", "--blocklist", "C:\\Lists\\mine.tsv", "--format", "json"}))
        << StdErr();
    JsonValue doc;
    std::string error;
    ASSERT_TRUE(ParseJson(StdOut(), doc, error)) << error;
    // Behind the five modules and the service dup. The name is asserted first, so that a changed
    // order fails there and not at the verdict of another row.
    const JsonValue& idle = doc.Find("items")->array[6];
    ASSERT_EQ("Idle", idle.Find("service")->Find("name")->string);
    EXPECT_EQ("vulnerable", idle.Find("vulnerability")->Find("verdict")->string);
}

// --diff compares what is loaded and running: a snapshot with the services' rows equals one without.
TEST_F(ServicesRun, SnapshotsWithServiceRowsCompareWithThoseWithout) {
    ASSERT_EQ(RunArgs({"--services", "--format", "json", "--output", "C:\\Out\\with.json"}), 0) << StdErr();
    ASSERT_EQ(RunArgs({"--services", "--format", "ndjson", "--output", "C:\\Out\\with.ndjson"}), 0) << StdErr();
    ASSERT_EQ(RunArgs({"--format", "json", "--output", "C:\\Out\\without.json"}), 0) << StdErr();
    // Exit status 0 means no difference. The services' rows stand on the first side here and on
    // the second below, so they must count neither as gone nor as new, in JSON and in NDJSON
    // alike.
    EXPECT_EQ(0, RunArgs({"--diff", "C:\\Out\\with.json", "C:\\Out\\without.json"})) << StdOut();
    EXPECT_EQ(0, RunArgs({"--diff", "C:\\Out\\without.json", "C:\\Out\\with.ndjson"})) << StdOut();
}

// The x86 build on 64-bit Windows: the services' rows name the native files, read through Sysnative, as the
// x64 build's do, though the file system would show it their 32-bit twins.
TEST(ServicesWow64, RowsOfServicesNameTheNativeFiles) {
    SimHost host;
    host.RunUnderWow64();
    host.SetModules({"\\SystemRoot\\system32\\ntoskrnl.exe", "\\SystemRoot\\system32\\hal.dll"});
    host.AddFile("C:\\WINDOWS\\system32\\drivers\\idle.sys");
    host.SetVersion("C:\\WINDOWS\\system32\\drivers\\idle.sys", VersionOf(1, 2, 3, 4));
    host.AddFile("C:\\WINDOWS\\SysWOW64\\drivers\\idle.sys");
    host.SetVersion("C:\\WINDOWS\\SysWOW64\\drivers\\idle.sys", VersionOf(6, 6, 6, 32));
    host.AddFile("C:\\WINDOWS\\system32\\DriverStore\\FileRepository\\gpu.inf_amd64_1\\gpu.sys");
    host.services = {Service(L"Idle", L"Idle", L"System32\\drivers\\idle.sys", SERVICE_DISABLED, SERVICE_STOPPED),
                     Service(L"gpu", L"GPU",
                             L"\\SystemRoot\\System32\\DriverStore\\FileRepository\\gpu.inf_amd64_1\\gpu.sys",
                             SERVICE_DEMAND_START, SERVICE_STOPPED)};
    ASSERT_EQ(0, RunArgs({"--services", "--format", "csv"})) << host.files["<stderr>"];
    const std::vector<std::string> lines = Split(host.files["<stdout>"], '\n');
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ(0u, lines[3].find("service,idle.sys,1.2.3.4,Idle driver,Contoso,C:\\windows\\system32\\drivers,"))
        << lines[3];
    EXPECT_EQ(0u, lines[4].find("service,gpu.sys,???,???,???,"
                                "C:\\windows\\system32\\driverstore\\filerepository\\gpu.inf_amd64_1,"))
        << lines[4];
}

} // namespace
