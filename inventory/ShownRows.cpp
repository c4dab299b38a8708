// The rows as the user works with them: the order chosen by a header click, the selection, and copying.

#include "inventory/Inventory.h"

#include "platform/Host.h"
#include "inventory/TabText.h"

#include <set>

void CInventory::SortByColumn(int column) {
    if (ListColumnOf(column) < 0) return;
    m_order = m_order.AfterClickOn(column);
    CRedrawOff redrawOff(m_list);
    ApplyOrder();
}

LPCSTR CInventory::ListCell(const CInventoryRow& row, int listColumn, CString&) const { return row.cells[listColumn]; }

CString CInventory::RowsText(const std::vector<size_t>& rows) const {
    return TabSeparatedRows(m_rows, rows, m_bIncludeProcesses);
}

// Sorts the table and shows it again, row i as item i, with the arrow on the chosen column's header alone. The
// rows that were selected are selected again, and the focus stays with its row, in view.
void CInventory::ApplyOrder() {
    std::set<unsigned> selected;
    for (size_t row : SelectedRows())
        selected.insert(m_rows[row].id);
    const int focusedItem = m_list.m_hWnd ? m_list.GetNextItem(-1, LVNI_FOCUSED) : -1;
    const unsigned focused = focusedItem >= 0 && static_cast<size_t>(focusedItem) < m_rows.size()
                                 ? m_rows[static_cast<size_t>(focusedItem)].id
                                 : 0;

    SortTable();
    if (!m_list.m_hWnd) return;
    m_list.DeleteAllItems();
    for (const CInventoryRow& row : m_rows)
        ShowRow(row);
    for (size_t i = 0; i < m_rows.size() && (!selected.empty() || focused); ++i) {
        const int item = static_cast<int>(i);
        if (selected.count(m_rows[i].id)) m_list.SetItemState(item, LVIS_SELECTED, LVIS_SELECTED);
        if (focused && m_rows[i].id == focused) {
            m_list.SetItemState(item, LVIS_FOCUSED, LVIS_FOCUSED);
            m_list.EnsureVisible(item);
        }
    }
    CHeaderCtrl header = m_list.GetHeaderCtrl();
    if (!header) return;
    const int arrowColumn = m_order.IsChosen() ? ListColumnOf(m_order.column) : -1;
    for (int column = 0; column < ListColumnCount(); ++column) {
        int arrow = 0;
        if (column == arrowColumn) arrow = m_order.direction == CRowOrder::kDescending ? HDF_SORTDOWN : HDF_SORTUP;
        header.SetSortArrow(column, arrow);
    }
}

void CInventory::SelectAllRows() {
    if (m_list.m_hWnd) m_list.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
}

std::vector<size_t> CInventory::SelectedRows() const {
    std::vector<size_t> rows;
    if (!m_list.m_hWnd) return rows;
    for (int item = m_list.GetNextItem(-1, LVNI_SELECTED); item >= 0 && static_cast<size_t>(item) < m_rows.size();
         item = m_list.GetNextItem(item, LVNI_SELECTED)) {
        if (!rows.empty() && static_cast<size_t>(item) <= rows.back()) break; // a list that names no later row
        rows.push_back(static_cast<size_t>(item));
    }
    return rows;
}

BOOL CInventory::CopySelectedRows(HWND owner) {
    const std::vector<size_t> rows = SelectedRows();
    if (rows.empty()) return FALSE;
    return TheHost().SetClipboardText(owner, RowsText(rows));
}

BOOL CInventory::CopyPathOf(size_t row, HWND owner) {
    if (row >= m_rows.size() || !HasFileLocation(m_rows[row])) return FALSE;
    return TheHost().SetClipboardText(owner, m_rows[row].path);
}

CShellApi& CInventory::Shell() {
    if (!m_shell) m_shell.emplace();
    return *m_shell;
}

// The file manager is a program of the system's own width, so it is given the path as shown; the properties
// sheet runs in this process, and reaches the file as the version cells did (under WOW64 through Sysnative).
HRESULT CInventory::OpenFileLocation(size_t row) {
    if (row >= m_rows.size() || !HasFileLocation(m_rows[row])) return E_FAIL;
    Host& host = TheHost();
    return Shell().OpenFolderAndSelect(host.AnsiToWide(host.GetFullPathNameA(m_rows[row].path)).c_str());
}

BOOL CInventory::ShowFileProperties(size_t row, HWND owner) {
    if (row >= m_rows.size() || !HasFileLocation(m_rows[row])) return FALSE;
    Host& host = TheHost();
    return Shell().ShowProperties(owner, host.AnsiToWide(NativePath(m_rows[row].path)).c_str());
}
