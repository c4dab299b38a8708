#pragma once
// One row of the inventory, apart from any control that shows it: the five cells as the list shows them and
// the file they describe.

#include "framework/String.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <vector>

// What the system told about an image besides its name: for a kernel module the load order index, image base
// and image size from the module snapshot (the base reads 0 for callers without the right to see it), for a
// process its id. The dialog does not show them.
struct CImageFacts {
    unsigned nLoadOrder = 0;
    uint64_t nImageBase = 0;
    ULONG nImageSize = 0;
    DWORD nProcessId = 0;
};

struct CInventoryRow {
    // The columns in the list's order.
    enum Column { kFileName, kVersion, kDescription, kCompany, kFolder, kColumns };

    CString cells[kColumns];
    // The name as the system reported it until AddRow resolves it; then the file whose version resource gave
    // the cells, else the reported name again.
    CString path;
    BOOL bProcess = FALSE; // a running process, else a kernel module
    CImageFacts facts;     // the load order, base and size of a module; the id of a process
    // From 1, in the order the refresh pass adds the rows; it stays with the row whatever order the list
    // shows.
    unsigned id = 0;
};

typedef std::vector<CInventoryRow> CRowTable;

// A row as the system reports it, before AddRow fills it in.
inline CInventoryRow ReportedRow(const CString& name, BOOL bProcess, const CImageFacts& facts = {}) {
    CInventoryRow row;
    row.path = name;
    row.bProcess = bProcess;
    row.facts = facts;
    return row;
}

// The text of a cell that has no data: the file has no version resource, or the path has no folder.
inline const char kNoData[] = "???";

// The column titles of the list, the report and copied rows.
inline const char* ColumnTitle(int column, BOOL bIncludeProcesses) {
    static const char* const titles[CInventoryRow::kColumns] = {"Driver", "Version", "Description", "Company", "Path"};
    return column == CInventoryRow::kFileName && bIncludeProcesses ? "Driver / Process" : titles[column];
}

// A row whose folder is known names a file that the shell can show: its folder, its properties, its path.
inline bool HasFileLocation(const CInventoryRow& row) { return row.cells[CInventoryRow::kFolder] != kNoData; }

// The names that the exports and the snapshots use.
inline const char* KindName(const CInventoryRow& row) { return row.bProcess ? "process" : "module"; }
