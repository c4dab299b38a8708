// The driver services joined with the loaded kernel modules against the simulated host: each module's service
// or flag, the kernel image and the hardware layer, services that are not loaded, WOW64, and the cells a list
// shows.

#include "checks/ServiceJoin.h"
#include "tests/sim/CheckBoxInventory.h"
#include "tests/sim/SimHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

CDriverService Service(const char* name, const char* imagePath, DWORD state = SERVICE_STOPPED) {
    CDriverService service;
    service.name = name;
    service.displayName = CString("The ") + name + " driver";
    service.type = SERVICE_KERNEL_DRIVER;
    service.startType = SERVICE_SYSTEM_START;
    service.state = state;
    service.imagePath = imagePath;
    return service;
}

class ServiceJoinTest : public ::testing::Test {
protected:
    SimHost host;
    std::unique_ptr<CheckBoxInventory> inventory;
    std::vector<CDriverService> services;

    // A refresh pass over these modules, in the snapshot's order, whose files lie on the native disk.
    void Refresh(const std::vector<std::string>& modules, const std::vector<std::string>& files) {
        host.SetModules(modules);
        for (const std::string& file : files)
            host.AddFile(file);
        inventory = std::make_unique<CheckBoxInventory>();
        inventory->PrepareSystemLocations();
        inventory->RefreshList();
    }
    // The services as read: each image path resolved against the inventory's folders.
    void Register(std::vector<CDriverService> registered) {
        services = std::move(registered);
        for (CDriverService& s : services)
            s.resolvedPath = ResolveImagePath(s.imagePath, s.name, SystemFoldersOf(*inventory));
    }
    CServiceTable Join() { return JoinServices(inventory->m_rows, services, SystemFoldersOf(*inventory)); }
    const CInventoryRow& Row(const char* fileName) {
        for (const CInventoryRow& row : inventory->m_rows)
            if (row.cells[CInventoryRow::kFileName] == fileName) return row;
        throw std::runtime_error(std::string("no row ") + fileName);
    }
    // "kind:service" of each row's fact, in the rows' order; "-" for a row without one.
    std::vector<std::string> Facts(const CServiceTable& table) {
        static const char* const kinds[] = {"service", "no service", "image differs", "boot image"};
        std::vector<std::string> facts;
        for (const CInventoryRow& row : inventory->m_rows) {
            const CServiceFact* fact = table.Of(row);
            facts.push_back(row.cells[CInventoryRow::kFileName].str() + " " +
                            (fact ? kinds[fact->kind] + std::string(":") + fact->service.name.str() : "-"));
        }
        return facts;
    }
    std::vector<std::string> NotLoaded() {
        std::vector<std::string> names;
        for (const CDriverService* s : ServicesNotLoaded(inventory->m_rows, services, SystemFoldersOf(*inventory)))
            names.push_back(s->name.str());
        return names;
    }
};

TEST_F(ServiceJoinTest, EachLoadedModuleGetsItsServiceOrAFlag) {
    Refresh({"\\SystemRoot\\system32\\ntoskrnl.exe", "\\SystemRoot\\system32\\hal.dll",
             "\\SystemRoot\\system32\\drivers\\mountmgr.sys", "\\SystemRoot\\System32\\drivers\\handmade.sys",
             "\\??\\C:\\Tools\\dup.sys", "\\SystemRoot\\System32\\DriverStore\\FileRepository\\gpu.inf_1\\gpu.sys"},
            {"C:\\WINDOWS\\system32\\ntoskrnl.exe", "C:\\WINDOWS\\system32\\hal.dll",
             "C:\\WINDOWS\\system32\\drivers\\mountmgr.sys", "C:\\WINDOWS\\system32\\drivers\\handmade.sys",
             "C:\\Tools\\dup.sys", "C:\\WINDOWS\\system32\\DriverStore\\FileRepository\\gpu.inf_1\\gpu.sys"});
    Register({Service("MountMgr", "System32\\DRIVERS\\MountMgr.sys", SERVICE_RUNNING),
              Service("dup", "\\SystemRoot\\System32\\drivers\\dup.sys"),
              Service("gpu", "System32\\DriverStore\\FileRepository\\gpu.inf_1\\gpu.sys", SERVICE_RUNNING),
              Service("idle", "")});
    // The rows in file-name order, as the refresh pass sorts them.
    EXPECT_EQ((std::vector<std::string>{"dup.sys image differs:dup", "gpu.sys service:gpu", "hal.dll boot image:",
                                        "handmade.sys no service:", "mountmgr.sys service:MountMgr",
                                        "ntoskrnl.exe boot image:"}),
              Facts(Join()));
    EXPECT_EQ(CString("C:\\windows\\System32\\drivers\\dup.sys"), Join().Of(Row("dup.sys"))->service.resolvedPath);
    EXPECT_EQ((std::vector<std::string>{"dup", "idle"}), NotLoaded());
}

TEST_F(ServiceJoinTest, AModuleWhoseFileWasNotFoundJoinsByItsResolvedName) {
    Refresh({"\\SystemRoot\\system32\\ntoskrnl.exe", "\\SystemRoot\\System32\\drivers\\gone.sys"}, {});
    ASSERT_EQ(CString("\\SystemRoot\\System32\\drivers\\gone.sys"), Row("gone.sys").path);
    Register({Service("Gone", "system32\\drivers\\GONE.SYS")});
    EXPECT_EQ(CServiceFact::kService, Join().Of(Row("gone.sys"))->kind);
    EXPECT_TRUE(NotLoaded().empty());
}

TEST_F(ServiceJoinTest, OfSeveralServicesOfOneFileTheRunningOneIsJoined) {
    Refresh({"\\SystemRoot\\system32\\ntoskrnl.exe", "\\SystemRoot\\system32\\drivers\\shared.sys"},
            {"C:\\WINDOWS\\system32\\drivers\\shared.sys"});
    Register({Service("First", "System32\\drivers\\shared.sys"),
              Service("Runs", "\\SystemRoot\\System32\\drivers\\shared.sys", SERVICE_RUNNING),
              Service("Later", "System32\\drivers\\shared.sys", SERVICE_RUNNING),
              Service("IdleA", "System32\\drivers\\idle.sys"),
              Service("IdleB", "\\SystemRoot\\System32\\drivers\\IDLE.SYS", SERVICE_RUNNING),
              Service("IdleC", "System32\\drivers\\idle.sys")});
    EXPECT_EQ(CString("Runs"), Join().Of(Row("shared.sys"))->service.name);
    EXPECT_EQ((std::vector<std::string>{"IdleB"}), NotLoaded()) << "one per file, the one the join would take";
}

// Processes are not started by driver services: their files are not looked up, even one named like a driver's.
TEST_F(ServiceJoinTest, ProcessRowsAreNotJoined) {
    host.processes = {{4, "C:\\WINDOWS\\system32\\drivers\\helper.exe"}};
    host.SetModules({"\\SystemRoot\\system32\\drivers\\mountmgr.sys"});
    host.AddFile("C:\\WINDOWS\\system32\\drivers\\mountmgr.sys");
    host.AddFile("C:\\WINDOWS\\system32\\drivers\\helper.exe");
    inventory = std::make_unique<CheckBoxInventory>();
    inventory->checkBox = TRUE;
    inventory->PrepareSystemLocations();
    inventory->RefreshList();
    Register({Service("MountMgr", "System32\\drivers\\mountmgr.sys"), Service("helper", "")});
    EXPECT_EQ((std::vector<std::string>{"mountmgr.sys service:MountMgr", "helper.exe -"}), Facts(Join()));
}

// The kernel image and the hardware layer: by their place at the head of the snapshot and their names both.
TEST(BootImage, IsTheFirstTwoModulesWithTheKernelsAndTheHardwareLayersNames) {
    SimHost host;
    const struct {
        const char* path;
        unsigned loadOrder;
        bool process;
        bool boot;
    } cases[] = {
        {"C:\\Windows\\system32\\ntoskrnl.exe", 0, false, true},
        {"C:\\Windows\\system32\\ntkrnlmp.exe", 0, false, true},
        {"C:\\Windows\\system32\\NTKRLA57.EXE", 0, false, true},
        {"C:\\Windows\\system32\\hal.dll", 1, false, true},
        {"C:\\Windows\\system32\\halmacpi.dll", 1, false, true},
        {"C:\\Windows\\system32\\hal.dll", 0, false, false},      // the hardware layer's name in the kernel's place
        {"C:\\Windows\\system32\\ntoskrnl.exe", 1, false, false}, // and the other way round
        {"C:\\Temp\\ntoskrnl.exe", 7, false, false},              // a copy loaded later under the kernel's name
        {"C:\\Windows\\system32\\drivers\\acpi.sys", 0, false, false}, // a row that lost its load order
        {"C:\\Windows\\system32\\ntoskrnl.exe", 0, true, false},
    };
    for (const auto& c : cases) {
        CImageFacts facts;
        facts.nLoadOrder = c.loadOrder;
        EXPECT_EQ(c.boot, IsBootImage(ReportedRow(c.path, c.process, facts))) << c.path << " at " << c.loadOrder;
    }
}

// What a join on a 64-bit Windows disk gives: the rows' paths, each row's fact, the services not loaded.
struct JoinOutcome {
    std::vector<std::string> paths, facts, notLoaded;
};

JoinOutcome JoinOnSixtyFourBitWindows(bool wow64) {
    SimHost host;
    if (wow64) host.RunUnderWow64();
    host.SetModules({"\\SystemRoot\\system32\\ntoskrnl.exe", "\\SystemRoot\\system32\\hal.dll",
                     "\\SystemRoot\\System32\\drivers\\native.sys",
                     "\\SystemRoot\\System32\\DriverStore\\FileRepository\\gpu.inf_amd64_1\\gpu.sys"});
    // Native files in system32 only; the 32-bit driver in SysWOW64 has no native twin.
    for (const char* file : {"C:\\WINDOWS\\system32\\ntoskrnl.exe", "C:\\WINDOWS\\system32\\hal.dll",
                             "C:\\WINDOWS\\system32\\drivers\\native.sys",
                             "C:\\WINDOWS\\system32\\DriverStore\\FileRepository\\gpu.inf_amd64_1\\gpu.sys",
                             "C:\\WINDOWS\\SysWOW64\\drivers\\old32.sys"})
        host.AddFile(file);
    CheckBoxInventory inventory;
    inventory.PrepareSystemLocations();
    inventory.RefreshList();
    const CSystemFolders folders = SystemFoldersOf(inventory);
    std::vector<CDriverService> services = {
        Service("native", "System32\\drivers\\native.sys", SERVICE_RUNNING),
        Service("gpu", "\\SystemRoot\\System32\\DriverStore\\FileRepository\\gpu.inf_amd64_1\\gpu.sys"),
        Service("old32", "SysWOW64\\drivers\\old32.sys")};
    for (CDriverService& s : services)
        s.resolvedPath = ResolveImagePath(s.imagePath, s.name, folders);

    JoinOutcome outcome;
    const CServiceTable table = JoinServices(inventory.m_rows, services, folders);
    for (const CInventoryRow& row : inventory.m_rows) {
        const CServiceFact* fact = table.Of(row);
        outcome.paths.push_back(row.path.str());
        outcome.facts.push_back(fact ? std::to_string(fact->kind) + ":" + fact->service.name.str() : "-");
    }
    for (const CDriverService* s : ServicesNotLoaded(inventory.m_rows, services, folders))
        outcome.notLoaded.push_back(s->name.str() + " " + s->resolvedPath.str());
    return outcome;
}

// The x86 build on 64-bit Windows reads the native files through Sysnative and resolves the services as text:
// its join is the x64 build's, although the file system shows it SysWOW64 in place of system32.
TEST(ServiceJoinWow64, IsTheX64BuildsJoin) {
    const JoinOutcome x64 = JoinOnSixtyFourBitWindows(false), x86 = JoinOnSixtyFourBitWindows(true);
    EXPECT_EQ((std::vector<std::string>{"0:gpu", "3:", "0:native", "3:"}), x64.facts);
    EXPECT_EQ((std::vector<std::string>{"old32 C:\\windows\\SysWOW64\\drivers\\old32.sys"}), x64.notLoaded);
    EXPECT_EQ(x64.paths, x86.paths);
    EXPECT_EQ(x64.facts, x86.facts);
    EXPECT_EQ(x64.notLoaded, x86.notLoaded);
}

TEST(ServiceCells, GiveTheServiceOrTheFlagAndATip) {
    SimHost host;
    CServiceFact joined;
    joined.service = Service("MountMgr", "System32\\drivers\\mountmgr.sys", SERVICE_RUNNING);
    joined.service.displayName = "Mount Manager";
    joined.service.startType = SERVICE_AUTO_START;
    CServiceCells cells = ServiceCellsOf(&joined);
    EXPECT_EQ(CString("MountMgr"), cells.name);
    EXPECT_EQ(CString("automatic"), cells.startType);
    EXPECT_EQ(CString("Service MountMgr (Mount Manager): kernel driver, starts automatic, running"), cells.tip);

    // A service read from the service manager alone, whose start type and state could not be read.
    joined.service.displayName = "";
    joined.service.startType = joined.service.state = CDriverService::kUnknown;
    EXPECT_EQ(CString("Service MountMgr: kernel driver"), ServiceCellsOf(&joined).tip);
    EXPECT_EQ(CString(""), ServiceCellsOf(&joined).startType);

    CServiceFact differs;
    differs.kind = CServiceFact::kImageDiffers;
    differs.service = Service("dup", "");
    differs.service.resolvedPath = "C:\\Windows\\System32\\drivers\\dup.sys";
    cells = ServiceCellsOf(&differs);
    EXPECT_EQ(CString("service image differs"), cells.name);
    EXPECT_EQ(CString(""), cells.startType) << "the start type of another file's service";
    EXPECT_NE(-1, cells.tip.Find("C:\\Windows\\System32\\drivers\\dup.sys")) << cells.tip;

    CServiceFact none;
    none.kind = CServiceFact::kNoService;
    EXPECT_EQ(CString("no service"), ServiceCellsOf(&none).name);
    EXPECT_FALSE(ServiceCellsOf(&none).tip.IsEmpty());

    CServiceFact boot;
    boot.kind = CServiceFact::kBootImage;
    EXPECT_EQ(CString(""), ServiceCellsOf(&boot).name) << "not flagged";
    EXPECT_FALSE(ServiceCellsOf(&boot).tip.IsEmpty());

    cells = ServiceCellsOf(nullptr);
    EXPECT_TRUE(cells.name.IsEmpty() && cells.startType.IsEmpty() && cells.tip.IsEmpty());
}

} // namespace
