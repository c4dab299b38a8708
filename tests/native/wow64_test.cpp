// The x86 build on 64-bit Windows (WOW64) against the simulated host: the same rows as the x64 build, although
// the file system redirects the system directory to SysWOW64 and 64-bit processes hide their module lists.

#include "checks/Blocklist.h"
#include "inventory/Inventory.h"
#include "tests/sim/CheckBoxInventory.h"
#include "tests/sim/SimHashes.h"
#include "tests/sim/SimHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

typedef std::vector<std::vector<std::string>> Rows;

struct Wow64Inventory : CheckBoxInventory {
    Wow64Inventory() { checkBox = TRUE; }
};

SimHost::Version VersionOf(uint16_t a, uint16_t b, uint16_t c, uint16_t d, const char* description) {
    return {SimHost::Fixed(a, b, c, d),
            std::vector<uint32_t>{0x04b00409},
            {{"040904b0\\FileDescription", description}, {"040904b0\\CompanyName", "Sys Co"}}};
}

// A 64-bit Windows disk: native files in system32 and elsewhere, 32-bit twins in SysWOW64, and processes of
// both bitness. What the program sees of it depends on the configuration it runs in, so the host is
// configured first: the module buffer is laid out for its pointer size.
void SetUpSixtyFourBitWindows(SimHost& host) {
    host.SetModules({"\\SystemRoot\\system32\\ntoskrnl.exe", "\\SystemRoot\\System32\\drivers\\ACPI.sys",
                     "\\SystemRoot\\System32\\DriverStore\\FileRepository\\gpu\\gpu.sys", "\\??\\C:\\Tools\\x.sys",
                     "kdcom.dll", "\\SystemRoot\\System32\\twin.dll", "\\SystemRoot\\system32\\drivers\\etc.sys"});
    const struct {
        const char* path;
        SimHost::Version version;
    } files[] = {
        {"C:\\WINDOWS\\system32\\ntoskrnl.exe", VersionOf(10, 0, 1, 64, "kernel")},
        {"C:\\WINDOWS\\system32\\drivers\\acpi.sys", VersionOf(10, 0, 2, 64, "acpi")},
        {"C:\\WINDOWS\\system32\\DriverStore\\FileRepository\\gpu\\gpu.sys", VersionOf(31, 0, 3, 64, "gpu")},
        {"C:\\Tools\\x.sys", VersionOf(1, 2, 3, 4, "tool")},
        {"C:\\WINDOWS\\system32\\drivers\\kdcom.dll", VersionOf(10, 0, 4, 64, "kd")},
        {"C:\\WINDOWS\\system32\\svchost.exe", VersionOf(10, 0, 5, 64, "host")},
        {"C:\\WINDOWS\\explorer.exe", VersionOf(10, 0, 6, 64, "shell")},
        {"C:\\WINDOWS\\system32\\lsass.exe", VersionOf(10, 0, 7, 64, "lsa")},
        {"C:\\Program Files (x86)\\App\\app.exe", VersionOf(2, 0, 0, 32, "app")},
        // The 32-bit twins, some without a native file of the same name.
        {"C:\\WINDOWS\\SysWOW64\\ntoskrnl.exe", VersionOf(6, 6, 6, 32, "twin")},
        {"C:\\WINDOWS\\SysWOW64\\drivers\\acpi.sys", VersionOf(6, 6, 6, 32, "twin")},
        {"C:\\WINDOWS\\SysWOW64\\svchost.exe", VersionOf(6, 6, 6, 32, "twin")},
        {"C:\\WINDOWS\\SysWOW64\\twin.dll", VersionOf(6, 6, 6, 32, "twin")},
        {"C:\\WINDOWS\\SysWOW64\\only32.exe", VersionOf(6, 6, 6, 32, "twin")},
        {"C:\\WINDOWS\\SysWOW64\\drivers\\etc.sys", VersionOf(6, 6, 6, 32, "twin")},
    };
    for (const auto& f : files) {
        host.AddFile(f.path);
        host.SetVersion(f.path, f.version);
    }
    SimHost::Process explorer{1200, "C:\\WINDOWS\\explorer.exe"}, svchost{1300, "C:\\WINDOWS\\system32\\svchost.exe"},
        app{1400, "C:\\Program Files (x86)\\App\\app.exe"}, only32{1500, "C:\\WINDOWS\\system32\\only32.exe"},
        lsass{1600, ""}, guarded{1700, "C:\\WINDOWS\\system32\\guarded.exe"};
    explorer.is64Bit = svchost.is64Bit = guarded.is64Bit = true;
    lsass.canOpen = false;           // named by the Terminal Services list only
    guarded.modulesReadable = false; // opens, but its memory may not be read
    host.processes = {explorer, svchost, app, only32, lsass, guarded};
    host.wtsRecords = {{1600, std::string("lsass.exe")}};
}

// The rows of the x64 build on that disk, which every configuration must show.
const Rows kRows = {
    {"acpi.sys", "10.0.2.64", "acpi", "Sys Co", "C:\\windows\\system32\\drivers"},
    // No native file: shown as received, with no version, as for any missing file.
    {"etc.sys", "???", "???", "???", "\\SystemRoot\\system32\\drivers"},
    {"gpu.sys", "31.0.3.64", "gpu", "Sys Co", "C:\\windows\\system32\\driverstore\\filerepository\\gpu"},
    {"kdcom.dll", "10.0.4.64", "kd", "Sys Co", "C:\\windows\\system32\\drivers"},
    {"ntoskrnl.exe", "10.0.1.64", "kernel", "Sys Co", "C:\\windows\\system32"},
    {"twin.dll", "???", "???", "???", "\\SystemRoot\\System32"},
    {"x.sys", "1.2.3.4", "tool", "Sys Co", "C:\\tools"},
    {"app.exe", "2.0.0.32", "app", "Sys Co", "C:\\program files (x86)\\app"},
    {"explorer.exe", "10.0.6.64", "shell", "Sys Co", "C:\\windows"},
    {"lsass.exe", "10.0.7.64", "lsa", "Sys Co", "C:\\windows\\system32"},
    {"only32.exe", "???", "???", "???", "C:\\WINDOWS\\system32"},
    {"PID = 1700", "???", "???", "???", "???"},
    {"svchost.exe", "10.0.5.64", "host", "Sys Co", "C:\\windows\\system32"},
};

class Wow64Test : public ::testing::Test {
protected:
    SimHost host;
    std::unique_ptr<Wow64Inventory> inventory;

    Rows Refresh() {
        inventory = std::make_unique<Wow64Inventory>();
        inventory->m_list.m_hWnd = host.CreateList();
        inventory->PrepareSystemLocations();
        inventory->RefreshList();
        Rows rows;
        for (const auto& row : host.ListOf(inventory->m_list).rows)
            rows.push_back(row);
        return rows;
    }
};

} // namespace

TEST_F(Wow64Test, SimulatedFileSystemRedirectsAsWindowsDoes) {
    const struct {
        const char* path;
        const char* reached;
    } cases[] = {
        {"C:\\WINDOWS\\system32\\drivers\\acpi.sys", "c:\\windows\\syswow64\\drivers\\acpi.sys"},
        {"c:\\windows\\SYSTEM32", "c:\\windows\\syswow64"},
        {"C:\\WINDOWS\\system32\\DriverStore\\x.sys", "c:\\windows\\system32\\driverstore\\x.sys"},
        {"C:\\WINDOWS\\system32\\drivers\\etc\\hosts", "c:\\windows\\system32\\drivers\\etc\\hosts"},
        {"C:\\WINDOWS\\system32\\drivers\\etc.sys", "c:\\windows\\syswow64\\drivers\\etc.sys"},
        {"C:\\WINDOWS\\system32\\catroot2\\x", "c:\\windows\\system32\\catroot2\\x"},
        {"C:\\WINDOWS\\system32\\spool", "c:\\windows\\system32\\spool"},
        {"C:\\WINDOWS\\system32x\\a.dll", "c:\\windows\\system32x\\a.dll"},
        {"C:\\WINDOWS\\Sysnative\\drivers\\acpi.sys", "c:\\windows\\system32\\drivers\\acpi.sys"},
        {"C:\\WINDOWS\\explorer.exe", "c:\\windows\\explorer.exe"},
    };
    host.RunUnderWow64();
    for (const auto& c : cases)
        EXPECT_EQ(c.reached, host.Redirect(c.path)) << c.path;
    host.wow64 = false;
    EXPECT_EQ("c:\\windows\\sysnative\\x.dll", host.Redirect("C:\\WINDOWS\\Sysnative\\x.dll"));
}

TEST_F(Wow64Test, X86BuildOn64BitWindowsShowsTheRowsOfTheX64Build) {
    host.RunUnderWow64();
    SetUpSixtyFourBitWindows(host);
    EXPECT_EQ(kRows, Refresh());
    // Only the 64-bit processes whose module lists were refused for their bitness are named by their image.
    EXPECT_EQ((std::vector<DWORD>{1200, 1300}), host.imageNameQueries);
    EXPECT_EQ(CString("C:\\windows\\sysnative"), inventory->m_strNativeSystemDir);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(Wow64Test, WithoutWow64TheRowsAreThoseOfBefore) {
    const struct {
        const char* what;
        unsigned pointerSize;
    } configurations[] = {{"x64 build", 8}, {"x86 build on 32-bit Windows", 4}};
    for (const auto& c : configurations) {
        host.pointerSize = c.pointerSize;
        SetUpSixtyFourBitWindows(host); // the module buffer in this configuration's layout
        host.imageNameQueries.clear();
        EXPECT_EQ(kRows, Refresh()) << c.what;
        EXPECT_TRUE(host.imageNameQueries.empty()) << c.what;
        EXPECT_TRUE(inventory->m_strNativeSystemDir.IsEmpty()) << c.what;
    }
}

TEST_F(Wow64Test, SixtyFourBitProcessKeepsItsPlaceholderWhenItsImageNameCannotBeHad) {
    host.RunUnderWow64();
    SetUpSixtyFourBitWindows(host);
    host.missing = {"kernel32.dll!QueryFullProcessImageNameA"};
    host.processes = {{1200, "C:\\WINDOWS\\explorer.exe", true, true, true}};
    Rows rows = Refresh();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ((std::vector<std::string>{"PID = 1200", "???", "???", "???", "???"}), rows.back());
}

// The block-list check hashes the file that the version cells were read from: the native one through the
// Sysnative alias, not the 32-bit twin that the redirection would hand over. (The simulated reads are not
// redirected, so the twin's bytes lie at the system32 path here, where a plain read would find them.)
TEST_F(Wow64Test, DriverCheckHashesTheNativeFile) {
    host.RunUnderWow64();
    host.SetModules({"\\SystemRoot\\system32\\ntoskrnl.exe"});
    host.AddFile("C:\\WINDOWS\\system32\\ntoskrnl.exe");
    host.files["C:\\windows\\sysnative\\ntoskrnl.exe"] = "the native kernel";
    host.files["C:\\windows\\system32\\ntoskrnl.exe"] = "the 32-bit twin";
    Refresh();
    ASSERT_EQ(inventory->m_rows.size(), 1u);
    CBlocklists lists;
    const CVerdictTable verdicts = CheckDriverRows(*inventory, lists);
    ASSERT_NE(verdicts.Of(inventory->m_rows[0]), nullptr);
    const CDriverVerdict& verdict = *verdicts.Of(inventory->m_rows[0]);
    ASSERT_EQ(verdict.status, CDriverVerdict::kClean) << verdict.reason.str();
    EXPECT_EQ(std::vector<uint8_t>(verdict.hashes.sha256, verdict.hashes.sha256 + 32),
              SimDigest::Of(SimDigest::kSha256, "the native kernel"));
}
