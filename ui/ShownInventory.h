#pragma once
// The inventory as the dialog shows it: the columns that the user chooses, with what the checks found of the
// rows' files, in the order chosen, and the Windows components hidden while the user asks for it. Apart from any
// window of its own, so that a native test runs it against the simulated host's list.

#include "checks/FileFacts.h"
#include "framework/File.h"
#include "inventory/Inventory.h"
#include "ui/Columns.h"

#include <vector>

class CShownInventory : public CInventory {
public:
    // The list's columns by their index: the file name first, always. The user may drag them into another order
    // on the screen (Layout and ColumnsFromLeft give that order).
    std::vector<ColumnId> m_columns;
    // What the checks found of the rows' files; emptied at each refresh, so that nothing of an earlier pass labels
    // a row of a later one.
    CFileFacts m_facts;
    UINT m_nColumnDpi = 96; // the list's: column widths are given at 96 DPI and scaled to it
    // The rows of the last refresh pass that are left out of m_rows and the list: Windows components, while they
    // are hidden.
    CRowTable m_hiddenRows;

    CShownInventory();

    // ---- Columns
    // Into a list that has no columns yet. The file name's column is the list's first, wherever the layout
    // places it on the screen.
    void InsertColumns(const CColumnLayout& layout);
    bool IsShown(ColumnId id) const { return ListColumnOf(id) >= 0; }
    // A column at the right end, its cells filled; false when it is shown already.
    bool ShowColumn(ColumnId id);
    // False for the file name's column and for one not shown. An order by the column ends with it.
    bool HideColumn(ColumnId id);
    // The five cells at their widths, in their order; the rows' order, selection and focus stay.
    void ResetColumns();
    CColumnLayout Layout() const; // from left to right on the screen, widths at 96 DPI
    std::vector<ColumnId> ColumnsFromLeft() const;
    // The checks that the columns shown and the hiding of Windows components need (FactKind).
    unsigned FactsNeeded() const;

    // ---- Facts as they come in
    // After facts of kind came in for these files: the cells that wait for them in those files' rows, and, for
    // signatures, the rows that are now known to be Windows components while they are hidden.
    void FactsArrived(unsigned kind, const std::vector<CString>& files);
    // Before a refresh pass: no fact, and no row hidden, is left from the last one.
    void ForgetFacts();
    // The rows are sorted by a column whose cells wait for facts of kind.
    bool OrderWaitsFor(unsigned kind) const;

    // ---- Hiding the Windows components: rows whose file is signed by Windows itself (signature origin
    // "windows"), as kernlist-cli --third-party leaves them out. Rows whose signature is not known yet stay.
    bool HidesWindowsComponents() const { return m_bHideWindowsComponents; }
    void HideWindowsComponents(bool hide);
    size_t UncheckedCount() const; // rows shown whose signature is not known yet
    // What the banner says while Windows components are hidden, so that nobody takes the list for a whole one;
    // empty while they are not.
    CString FilterNote() const;

    // ---- What is shown, for other programs: the columns from left to right as the list shows them, one record
    // per row of m_rows, as kernlist-cli's CSV writes cells (UTF-8, quoted where needed). CFileException on a
    // failed write.
    void WriteShownCsv(CStdioFile& file) const;

    // ---- The inventory's questions
    int ListColumnCount() const override { return static_cast<int>(m_columns.size()); }
    LPCSTR ListCell(const CInventoryRow& row, int listColumn, CString& scratch) const override;
    int ListColumnOf(int column) const override;
    void SortTable() override;
    CString RowsText(const std::vector<size_t>& rows) const override;

private:
    int ScaledWidth(int width) const;
    void InsertListColumn(ColumnId id, int width);
    void HideKnownWindowsComponents();

    bool m_bHideWindowsComponents = false;
};
