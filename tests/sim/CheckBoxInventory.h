#pragma once
// An inventory without a dialog, for tests and benchmarks: its check box is a plain flag that the caller
// sets, and data exchange copies it, as the real dialog's does.

#include "inventory/Inventory.h"

struct CheckBoxInventory : CInventory {
    BOOL checkBox = FALSE;
    BOOL UpdateData(BOOL bSaveAndValidate) override {
        if (bSaveAndValidate) m_bIncludeProcesses = checkBox;
        return TRUE;
    }
};
