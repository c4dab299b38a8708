#pragma once
// An inventory on a real, hidden list-view control, for the tests that run against the real Windows API.

#include "tests/sim/CheckBoxInventory.h"

class RealListView {
public:
    RealListView() {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        m_hWnd = CreateWindowExA(0, WC_LISTVIEWA, "", WS_POPUP | LVS_REPORT, 0, 0, 600, 400, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    }
    ~RealListView() { DestroyWindow(m_hWnd); }
    RealListView(const RealListView&) = delete;
    RealListView& operator=(const RealListView&) = delete;

    HWND m_hWnd;
};

// Has the inventory's five columns and system locations; its check box is a plain flag.
struct RealInventory : CheckBoxInventory {
    explicit RealInventory(HWND list) {
        m_list.m_hWnd = list;
        const char* titles[] = {"Driver", "Version", "Description", "Company", "Path"};
        for (int i = 0; i < 5; ++i) m_list.InsertColumn(i, titles[i], 100);
        PrepareSystemLocations();
    }
};
