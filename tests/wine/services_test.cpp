// The driver services of the real service manager and registry, and their join with the real module list:
// under Wine the answer is known. Wine lists three modules, the kernel image, the hardware layer and
// mountmgr.sys; its driver services (MountMgr among them) run in its device host, without a module of their own.

#include "RealInventory.h"

#include "checks/ServiceJoin.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const CDriverService* Named(const std::vector<CDriverService>& services, const char* name) {
    for (const CDriverService& service : services)
        if (service.name == name) return &service;
    return nullptr;
}

TEST(RealServices, ReadsWinesDriverServices) {
    RealListView window;
    RealInventory inventory(window.m_hWnd);
    std::vector<CDriverService> services;
    ASSERT_EQ(DWORD(ERROR_SUCCESS), ReadDriverServices(SystemFoldersOf(inventory), services));
    const CDriverService* mountMgr = Named(services, "MountMgr");
    ASSERT_NE(nullptr, mountMgr);
    EXPECT_EQ(CString("Mount Manager"), mountMgr->displayName);
    EXPECT_EQ(CString("kernel driver"), ServiceTypeName(mountMgr->type));
    EXPECT_EQ(CString("automatic"), StartTypeName(mountMgr->startType));
    EXPECT_EQ(CString("running"), ServiceStateName(mountMgr->state));
    EXPECT_EQ(CString("C:\\windows\\system32\\drivers\\mountmgr.sys"), mountMgr->resolvedPath);
    for (const CDriverService& service : services) {
        EXPECT_FALSE(service.resolvedPath.IsEmpty()) << service.name;
        EXPECT_NE(CDriverService::kUnknown, service.startType) << service.name;
        EXPECT_TRUE(service.type == SERVICE_KERNEL_DRIVER || service.type == SERVICE_FILE_SYSTEM_DRIVER)
            << service.name;
    }
}

TEST(RealServices, JoinWinesModulesWithTheirServices) {
    RealListView window;
    RealInventory inventory(window.m_hWnd);
    inventory.RefreshList();
    const CSystemFolders folders = SystemFoldersOf(inventory);
    std::vector<CDriverService> services;
    ASSERT_EQ(DWORD(ERROR_SUCCESS), ReadDriverServices(folders, services));
    const CServiceTable table = JoinServices(inventory.m_rows, services, folders);

    ASSERT_EQ(3u, inventory.m_rows.size());
    for (const CInventoryRow& row : inventory.m_rows) {
        const CServiceFact* fact = table.Of(row);
        ASSERT_NE(nullptr, fact) << row.path;
        if (row.cells[CInventoryRow::kFileName] == "mountmgr.sys") {
            EXPECT_EQ(CServiceFact::kService, fact->kind);
            EXPECT_EQ(CString("MountMgr"), fact->service.name);
        } else {
            EXPECT_EQ(CServiceFact::kBootImage, fact->kind) << row.path;
        }
    }
    // Every other driver service runs in Wine's device host, not as a module of the list.
    const std::vector<const CDriverService*> notLoaded = ServicesNotLoaded(inventory.m_rows, services, folders);
    EXPECT_EQ(services.size() - 1, notLoaded.size());
    EXPECT_TRUE(std::none_of(notLoaded.begin(), notLoaded.end(),
                             [](const CDriverService* s) { return s->name == "MountMgr"; }));
}

} // namespace
