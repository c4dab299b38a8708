#pragma once
// One row of the inventory, apart from any control that shows it: the five cells as the list shows them and
// the file they describe.

#include "framework/String.h"
#include "platform/WinTypes.h"

#include <vector>

struct CInventoryRow {
    // The columns in the list's order.
    enum Column { kFileName, kVersion, kDescription, kCompany, kFolder, kColumns };

    CString cells[kColumns];
    CString path; // the file whose version resource gave the cells, else the name as it was reported
    BOOL bProcess = FALSE;
};

typedef std::vector<CInventoryRow> CRowTable;
