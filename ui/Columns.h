#pragma once
// The columns that the dialog's list can show. A column is an entry of one table: its title, its width, how its
// cell is read from the row and from what the checks found of the row's file, how it sorts, and which checks its
// cells wait for. The list, the copy and the CSV export all ask here; a column that nobody shows costs nothing,
// since the checks that it waits for run only while it is shown (ui/FactSources.h).

#include "checks/FileFacts.h"
#include "inventory/Row.h"
#include "inventory/RowOrder.h"

#include <cstdint>
#include <vector>

class CMbcsTable;

// A column: its index in the table. The five cells of the row come first, in the row's order
// (CInventoryRow::Column), and the first of them, the file name, is always shown.
typedef int ColumnId;
const ColumnId kFileNameColumn = CInventoryRow::kFileName;

// The checks whose facts cells wait for. Each runs on a worker's thread while a column that needs it is shown.
enum FactKind : unsigned {
    kNoFacts = 0,
    kSignatureFacts = 1u << 0, // the signature and its origin; also while Windows components are hidden
    kVerdictFacts = 1u << 1,   // the block lists' verdicts on the modules, with their hashes: always
    kHashFacts = 1u << 2,      // the hashes of the processes' files
    kServiceFacts = 1u << 3,   // the driver services joined with the kernel modules
    kMemoryIntegrityFacts = 1u << 4, // the memory integrity verdicts of the drivers' files
};

struct CColumnDef {
    // How the column sorts. kCells: as the five cells always have (CellKey). kText: without regard to case. kNumber:
    // by number(). An empty cell, or a row without a number, has no data and comes last in both directions.
    enum Order { kCells, kText, kNumber };

    const char* key;   // its name in the saved settings: never changes
    const char* title; // of the header, the menu, copied rows and CSV
    int width;         // at 96 DPI
    Order order;
    unsigned facts; // FactKind: what its cells wait for
    // The cell: a pointer into the row, or into scratch where it is made; empty where the row has no such fact.
    LPCSTR (*cell)(const CInventoryRow& row, const CFileFacts& facts, CString& scratch);
    bool (*number)(const CInventoryRow& row, const CFileFacts& facts, uint64_t& value); // kNumber only
};

// Every column, in the order that the header's menu lists them.
int ColumnCount();
const CColumnDef& ColumnDef(ColumnId id);
// The column saved under this key; -1 for none (a column of another version of the program, say).
ColumnId ColumnOfKey(const char* key);

// A column's title as the list shows it: the file name's names processes too while they are listed.
LPCSTR ColumnHeading(ColumnId id, BOOL bIncludeProcesses);
// The key that SortRowsBy orders the rows by in this column.
CCellKey ColumnKey(ColumnId id, const CInventoryRow& row, const CFileFacts& facts, const CMbcsTable& table);

// A column as the list shows it: its id and its width at 96 DPI.
struct CShownColumn {
    ColumnId id;
    int width;
};
typedef std::vector<CShownColumn> CColumnLayout; // from left to right
const int kMaxColumnWidth = 4000;

// The five cells at their widths: the columns at the first start, and after "Reset columns".
CColumnLayout DefaultLayout();
// What the cells of these columns wait for.
unsigned FactsOf(const std::vector<ColumnId>& columns);
