// Where a driver service's image path leads: every form the registry holds, resolved to the full path of the
// file, and the keys that join those paths with the rows' paths.

#include "checks/ServicePath.h"
#include "tests/sim/SimHost.h"

#include <gtest/gtest.h>

namespace {

const CSystemFolders kFolders{"C:\\Windows", "C:"};

struct PathCase {
    const char* registered;
    const char* resolved;
};

TEST(ServicePath, ResolvesEveryFormOfImagePath) {
    SimHost host;
    const PathCase cases[] = {
        // The Windows folder, named by the kernel's link or by the variables of an expandable value.
        {"\\SystemRoot\\System32\\drivers\\x.sys", "C:\\Windows\\System32\\drivers\\x.sys"},
        {"\\systemroot\\system32\\drivers\\x.sys", "C:\\Windows\\system32\\drivers\\x.sys"},
        {"%SystemRoot%\\System32\\drivers\\x.sys", "C:\\Windows\\System32\\drivers\\x.sys"},
        {"%windir%\\System32\\drivers\\x.sys", "C:\\Windows\\System32\\drivers\\x.sys"},
        {"\\SystemRootX\\x.sys", "C:\\SystemRootX\\x.sys"}, // a longer name is no link
        // Relative to the Windows folder.
        {"System32\\drivers\\x.sys", "C:\\Windows\\System32\\drivers\\x.sys"},
        {"system32\\DRIVERS\\x.sys", "C:\\Windows\\system32\\DRIVERS\\x.sys"},
        {"SysWOW64\\drivers\\x.sys", "C:\\Windows\\SysWOW64\\drivers\\x.sys"},
        {"System32\\DriverStore\\FileRepository\\x.inf_amd64_4f2d\\x.sys",
         "C:\\Windows\\System32\\DriverStore\\FileRepository\\x.inf_amd64_4f2d\\x.sys"},
        {"\\SystemRoot\\System32\\DriverStore\\FileRepository\\x.inf_amd64_4f2d\\x.sys",
         "C:\\Windows\\System32\\DriverStore\\FileRepository\\x.inf_amd64_4f2d\\x.sys"},
        // Win32 paths behind the object manager's prefixes, and as they are.
        {"\\??\\C:\\Tools\\x.sys", "C:\\Tools\\x.sys"},
        {"\\??\\D:\\Tools\\x.sys", "D:\\Tools\\x.sys"},
        {"\\DosDevices\\E:\\x.sys", "E:\\x.sys"},
        {"\\GLOBAL??\\C:\\Tools\\x.sys", "C:\\Tools\\x.sys"},
        {"\\\\?\\C:\\Tools\\x.sys", "C:\\Tools\\x.sys"},
        {"\\\\.\\C:\\Tools\\x.sys", "C:\\Tools\\x.sys"},
        {"\\\\\\x.sys", "C:\\x.sys"}, // three backslashes name no server
        {"\\??\\UNC\\server\\share\\x.sys", "\\\\server\\share\\x.sys"},
        {"\\\\?\\UNC\\server\\share\\x.sys", "\\\\server\\share\\x.sys"},
        // An NT name that no drive letter reaches resolves to nothing, not to a guess.
        {"\\??\\Volume{0a1b2c3d-0000-0000-0000-100000000000}\\x.sys", ""},
        {"\\??\\\\??\\C:\\x.sys", ""},
        {"C:\\Tools\\x.sys", "C:\\Tools\\x.sys"},
        {"d:\\x.sys", "d:\\x.sys"},
        {"\\\\server\\share\\x.sys", "\\\\server\\share\\x.sys"},
        // From the root of the system drive.
        {"\\Windows\\System32\\drivers\\x.sys", "C:\\Windows\\System32\\drivers\\x.sys"},
        // Quoted, and with blanks around.
        {"\"C:\\Program Files\\Tool\\x.sys\"", "C:\\Program Files\\Tool\\x.sys"},
        {"\"\\SystemRoot\\System32\\drivers\\x.sys\"", "C:\\Windows\\System32\\drivers\\x.sys"},
        {"\"C:\\Program Files\\Tool\\x.sys", "C:\\Program Files\\Tool\\x.sys"},
        {"  System32\\drivers\\x.sys\t", "C:\\Windows\\System32\\drivers\\x.sys"},
        // Without a file name: the service's name with .sys.
        {"", "C:\\Windows\\System32\\drivers\\demo.sys"},
        {"   ", "C:\\Windows\\System32\\drivers\\demo.sys"},
        {"\"\"", "C:\\Windows\\System32\\drivers\\demo.sys"},
        {"\\SystemRoot\\System32\\drivers\\", "C:\\Windows\\System32\\drivers\\demo.sys"},
        {"\\??\\C:\\Tools\\", "C:\\Tools\\demo.sys"},
        // Parts folded away, never above the drive or a network share.
        {"System32\\\\drivers\\.\\x.sys", "C:\\Windows\\System32\\drivers\\x.sys"},
        {"\\SystemRoot\\System32\\..\\System32\\drivers\\x.sys", "C:\\Windows\\System32\\drivers\\x.sys"},
        {"\\SystemRoot\\..\\..\\..\\x.sys", "C:\\x.sys"},
        {"\\\\server\\share\\..\\..\\x.sys", "\\\\server\\share\\x.sys"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(CString(c.resolved), ResolveImagePath(c.registered, "demo", kFolders)) << c.registered;
}

TEST(ServicePath, TrailByteThatIsABackslashSplitsNothing) {
    SimHost host;
    host.codePage = 932;
    // 0x95 0x5C is one Shift-JIS character whose second byte is the backslash's code.
    const CString folder = "\\??\\C:\\Drivers\\\x95\x5C";
    EXPECT_EQ(CString("C:\\Drivers\\\x95\x5C"), ResolveImagePath(folder, "demo", kFolders)) << "a file, not a folder";
    EXPECT_EQ(CString("C:\\Drivers\\x.sys"), ResolveImagePath(folder + "\\..\\x.sys", "demo", kFolders));
    EXPECT_EQ(CString("C:\\Drivers\\\x95\x5C\\demo.sys"), ResolveImagePath(folder + "\\", "demo", kFolders));
}

// A row's path is lower-cased by the refresh pass (by the code page's rules) and full, unless the system named
// a file that could not be found; a service's is as registered. The keys of one file agree all the same.
TEST(ServicePath, JoinKeysOfOneFileAgreeWhateverTheirFormAndCase) {
    SimHost host;
    const struct {
        const char* row;
        const char* service;
        bool same;
    } cases[] = {
        {"C:\\windows\\system32\\drivers\\mountmgr.sys", "C:\\Windows\\System32\\DRIVERS\\MountMgr.sys", true},
        {"\\SystemRoot\\system32\\drivers\\gone.sys", "C:\\Windows\\System32\\drivers\\gone.sys", true},
        {"\\??\\C:\\Tools\\x.sys", "C:\\TOOLS\\X.SYS", true},
        {"C:\\treiber\\\xe9.sys", "C:\\Treiber\\\xc9.sys", true}, // e and E with acute accent, code page 1252
        {"C:\\windows\\system32\\drivers\\x.sys", "C:\\Windows\\SysWOW64\\drivers\\x.sys", false},
        {"C:\\windows\\system32\\drivers\\x.sys", "C:\\Windows\\System32\\drivers\\x.sys.bak", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.same, PathJoinKey(c.row, kFolders) == PathJoinKey(c.service, kFolders))
            << c.row << " / " << c.service;
}

} // namespace
