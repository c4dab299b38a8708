// A real refresh pass: the real NT query, the real file system and a real list-view control.

#include "inventory/Inventory.h"

#include <gtest/gtest.h>

namespace {

class ListWindow {
public:
    ListWindow() {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        m_hWnd = CreateWindowExA(0, WC_LISTVIEWA, "", WS_POPUP | LVS_REPORT, 0, 0, 600, 400, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    }
    ~ListWindow() { DestroyWindow(m_hWnd); }
    HWND m_hWnd;
};

struct TestInventory : CInventory {
    BOOL check = FALSE;
    BOOL UpdateData(BOOL) override {
        m_bIncludeProcesses = check;
        return TRUE;
    }
};

} // namespace

TEST(RealRefresh, ListsWineKernelModulesSorted) {
    ListWindow window;
    ASSERT_NE(nullptr, window.m_hWnd);
    TestInventory inventory;
    inventory.m_list.m_hWnd = window.m_hWnd;
    const char* titles[] = {"Driver", "Version", "Description", "Company", "Path"};
    for (int i = 0; i < 5; ++i) inventory.m_list.InsertColumn(i, titles[i], 100);
    inventory.PrepareSystemLocations();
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
    ASSERT_EQ(3, ListView_GetItemCount(window.m_hWnd));
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(CString(expected[row].file), inventory.m_list.GetItemText(row, 0)) << "row " << row;
        EXPECT_EQ(CString(expected[row].folder), inventory.m_list.GetItemText(row, 4)) << "row " << row;
    }
}
