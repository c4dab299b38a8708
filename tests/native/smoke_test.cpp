/*
 * Refreshes the inventory once on a simulated host and checks that two module paths under
 * \SystemRoot become two rows, with the file name and the resolved folder in separate cells.
 */
#include "inventory/Inventory.h"
#include "tests/sim/SimHost.h"

#include <gtest/gtest.h>

namespace {
struct Dlg : CInventory {
    BOOL UpdateData(BOOL) override { return TRUE; }
};
} // namespace

TEST(Smoke, RefreshFillsRows) {
    SimHost host;
    host.SetModules({"\\SystemRoot\\system32\\ntoskrnl.exe", "\\SystemRoot\\system32\\hal.dll"});
    host.AddFile("C:\\windows\\system32\\hal.dll");
    Dlg dlg;
    dlg.m_list.m_hWnd = host.CreateList();
    dlg.PrepareSystemLocations();
    dlg.RefreshList();
    auto& rows = host.ListOf(dlg.m_list).rows;
    ASSERT_EQ(2u, rows.size());
    // hal.dll is the second module set, yet its row comes first.
    EXPECT_EQ("hal.dll", rows[0][0]);
    EXPECT_EQ("C:\\windows\\system32", rows[0][4]);
}
