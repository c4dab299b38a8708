// A real refresh pass: the real NT query, the real file system and a real list-view control.

#include "RealInventory.h"

#include <gtest/gtest.h>


// Builds the inventory on a real control, checks the system locations its constructor prepared,
// then refreshes and compares file and folder row by row.
TEST(RealRefresh, ListsWineKernelModulesSorted) {
    RealListView window;
    ASSERT_NE(nullptr, window.m_hWnd);
    RealInventory inventory(window.m_hWnd);
    EXPECT_EQ(CString("C:\\windows\\system32"), inventory.m_strSystemDir);
    EXPECT_EQ(CString("C:\\windows"), inventory.m_strSystemRoot);
    EXPECT_EQ(CString("C:"), inventory.m_strSystemDrive);

    inventory.RefreshList();

    struct Expected {
        const char* file;
        const char* folder;
    } expected[] = {
        {"hal.dll", "C:\\windows\\system32"},
        {"mountmgr.sys", "C:\\windows\\system32\\drivers"},
        {"ntoskrnl.exe", "C:\\windows\\system32"},
    };
    // Stops here on another count, so the loop reads only rows that exist.
    ASSERT_EQ(3, ListView_GetItemCount(window.m_hWnd));
    for (int row = 0; row < 3; ++row) {
        // Comparing by row index also checks the order: hal.dll, then mountmgr.sys, then
        // ntoskrnl.exe.
        EXPECT_EQ(CString(expected[row].file), inventory.m_list.GetItemText(row, 0)) << "row " << row;
        EXPECT_EQ(CString(expected[row].folder), inventory.m_list.GetItemText(row, 4)) << "row " << row;
    }
}
