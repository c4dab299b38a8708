// The dialog's inventory: its chosen columns, the facts that fill them, the hidden Windows components, and what
// is copied and exported of it.

#include "ui/ShownInventory.h"

#include "framework/Mbcs.h"
#include "inventory/TabText.h"
#include "platform/Host.h"
#include "report/Export.h"

#include <algorithm>
#include <set>
#include <string>

namespace {

// MulDiv's rounding, for widths that are never negative.
int Scale(int value, UINT to, UINT from) {
    // Widening to long long keeps the product from overflowing, and adding half of from rounds to
    // the nearest pixel. 70 at 96 DPI becomes (70 * 120 + 48) / 96 = 88 at 120 DPI, and (88 * 96 +
    // 60) / 120 = 70 on the way back.
    return static_cast<int>((static_cast<long long>(value) * to + from / 2) / from);
}

} // namespace

// The columns are known before there is a list window, so the methods below also work without one;
// InsertColumns later replaces them with the layout in use.
CShownInventory::CShownInventory() {
    for (const CShownColumn& column : DefaultLayout())
        m_columns.push_back(column.id);
}

int CShownInventory::ScaledWidth(int width) const { return Scale(width, m_nColumnDpi, 96); }

void CShownInventory::InsertListColumn(ColumnId id, int width) {
    if (!m_list.m_hWnd) return;
    // The caller has already appended id to m_columns, so its index is the last one. Both must
    // grow together, because list column n is looked up as m_columns[n].
    m_list.InsertColumn(static_cast<int>(m_columns.size()) - 1, ColumnHeading(id, m_bIncludeProcesses),
                        ScaledWidth(width));
}

void CShownInventory::InsertColumns(const CColumnLayout& layout) {
    m_columns.clear();
    // Two orders are kept apart here: byIndex is the order of the list's indexes, with the file
    // name moved to 0 and the others in their sequence, while layout stays the order on the
    // screen.
    CColumnLayout byIndex = layout;
    auto first =
        std::find_if(byIndex.begin(), byIndex.end(), [](const CShownColumn& c) { return c.id == kFileNameColumn; });
    if (first == byIndex.end())
        byIndex.insert(byIndex.begin(), {kFileNameColumn, ColumnDef(kFileNameColumn).width});
    else
        std::rotate(byIndex.begin(), first, first + 1);
    for (const CShownColumn& column : byIndex) {
        m_columns.push_back(column.id);
        InsertListColumn(column.id, column.width);
    }
    // The screen order as list indexes: a layout of driver, file name, version is inserted as file
    // name, driver, version and gives 1, 0, 2.
    std::vector<int> order;
    for (const CShownColumn& column : layout)
        order.push_back(ListColumnOf(column.id));
    // When the layout lacked the file name, order is one entry short and is not applied, which
    // leaves that column at the left. A sorted order is what freshly inserted columns have anyway.
    if (order.size() == m_columns.size() && !std::is_sorted(order.begin(), order.end()) && m_list.m_hWnd)
        m_list.SetColumnOrder(order);
}

int CShownInventory::ListColumnOf(int column) const {
    auto found = std::find(m_columns.begin(), m_columns.end(), column);
    return found == m_columns.end() ? -1 : static_cast<int>(found - m_columns.begin());
}

bool CShownInventory::ShowColumn(ColumnId id) {
    if (id < 0 || id >= ColumnCount() || IsShown(id)) return false;
    m_columns.push_back(id);
    InsertListColumn(id, ColumnDef(id).width);
    if (!m_list.m_hWnd) return true;
    CRedrawOff redrawOff(m_list);
    const int column = static_cast<int>(m_columns.size()) - 1;
    CString scratch;
    // Row i of m_rows is item i of the list. The items exist already, so the new column's cells
    // have to be filled one by one.
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_list.SetItemText(static_cast<int>(i), column, ListCell(m_rows[i], column, scratch));
    return true;
}

bool CShownInventory::HideColumn(ColumnId id) {
    const int column = ListColumnOf(id);
    // The same test turns away -1, a column that is not shown, which the erase below could not
    // take.
    if (column <= 0) return false; // the file name's column stays
    if (m_list.m_hWnd) m_list.DeleteColumn(column);
    m_columns.erase(m_columns.begin() + column);
    // The rows stay where they are; only the order by a column that is gone is dropped.
    if (m_order.column == id) m_order = CRowOrder();
    return true;
}

void CShownInventory::ResetColumns() {
    CRedrawOff redrawOff(m_list);
    // Going from the right keeps the indexes of the columns still to be deleted valid. Column 0 is
    // not deleted, it only gets its default width back, and layout[0] is taken to be the file
    // name's.
    if (m_list.m_hWnd)
        for (int column = static_cast<int>(m_columns.size()) - 1; column > 0; --column)
            m_list.DeleteColumn(column);
    const CColumnLayout layout = DefaultLayout();
    m_columns.assign(1, kFileNameColumn);
    if (m_list.m_hWnd) m_list.SetColumnWidth(0, ScaledWidth(layout[0].width));
    for (size_t i = 1; i < layout.size(); ++i) {
        m_columns.push_back(layout[i].id);
        InsertListColumn(layout[i].id, layout[i].width);
    }
    if (m_list.m_hWnd) {
        // Each column back at the place of its index, which undoes any dragging by the user.
        std::vector<int> order(m_columns.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<int>(i);
        m_list.SetColumnOrder(order);
    }
    if (!IsShown(m_order.column)) m_order = CRowOrder();
    ApplyOrder(); // the new columns' cells, and the arrow where the order is
}

std::vector<ColumnId> CShownInventory::ColumnsFromLeft() const {
    // The list answers with column indexes from left to right, and m_columns turns them into ids.
    // An index out of range is dropped, which makes the sizes differ below.
    std::vector<int> order = m_list.m_hWnd ? m_list.GetColumnOrder() : std::vector<int>();
    std::vector<ColumnId> columns;
    for (int index : order)
        if (index >= 0 && static_cast<size_t>(index) < m_columns.size())
            columns.push_back(m_columns[static_cast<size_t>(index)]);
    // A list that cannot tell, or tells of other columns, shows them in their own order.
    return columns.size() == m_columns.size() ? columns : m_columns;
}

CColumnLayout CShownInventory::Layout() const {
    CColumnLayout layout;
    for (ColumnId id : ColumnsFromLeft()) {
        const int width = m_list.m_hWnd ? m_list.GetColumnWidth(ListColumnOf(id)) : ScaledWidth(ColumnDef(id).width);
        // Without the cap, one very wide column would make ParseColumns refuse the whole stored
        // layout at the next start.
        layout.push_back({id, std::min(Scale(width, 96, m_nColumnDpi), kMaxColumnWidth)});
    }
    return layout;
}

unsigned CShownInventory::FactsNeeded() const {
    // Hiding depends on signatures even when no column shown displays them.
    return FactsOf(m_columns) | (m_bHideWindowsComponents ? kSignatureFacts : kNoFacts);
}

void CShownInventory::FactsArrived(unsigned kind, const std::vector<CString>& files) {
    // The facts must be in m_facts before this call: the cells are drawn from there, and files
    // only tells which rows to redo.
    std::vector<int> columns;
    for (int column = 0; column < ListColumnCount(); ++column)
        if (ColumnDef(m_columns[static_cast<size_t>(column)]).facts & kind) columns.push_back(column);
    if (!columns.empty() && !files.empty() && m_list.m_hWnd) {
        // Files and rows meet by FileKey, so several rows with the same key are all refilled, and
        // each row costs one lookup however many files came in.
        std::set<std::string> keys;
        for (const CString& file : files)
            keys.insert(FileKey(file));
        CString scratch;
        for (size_t i = 0; i < m_rows.size(); ++i) {
            if (!keys.count(FileKey(m_rows[i].path))) continue;
            for (int column : columns)
                m_list.SetItemText(static_cast<int>(i), column, ListCell(m_rows[i], column, scratch));
        }
    }
    // Outside the block above, since hiding must go on even if no column shown waits for
    // signatures.
    if ((kind & kSignatureFacts) && m_bHideWindowsComponents) HideKnownWindowsComponents();
}

void CShownInventory::ForgetFacts() {
    m_facts = CFileFacts();
    // The hidden rows are dropped, not put back into m_rows, as the next pass lists them anew.
    m_hiddenRows.clear();
}

bool CShownInventory::OrderWaitsFor(unsigned kind) const {
    // FactsArrived refills cells without sorting again, so this tells a caller whether the order
    // may have become stale.
    return m_order.IsChosen() && IsShown(m_order.column) && (ColumnDef(m_order.column).facts & kind);
}

void CShownInventory::HideKnownWindowsComponents() {
    CRowTable kept;
    kept.reserve(m_rows.size());
    // Rows A, W, B, W with W from Windows give gone = 1, 3 and kept = A, B; items 3 and 1 are then
    // deleted, so that item i matches row i again. Repeated calls add to m_hiddenRows.
    std::vector<int> gone;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_facts.SignatureOf(m_rows[i]).origin == CSignature::kWindows) {
            gone.push_back(static_cast<int>(i));
            m_hiddenRows.push_back(std::move(m_rows[i]));
        } else {
            kept.push_back(std::move(m_rows[i]));
        }
    }
    m_rows.swap(kept);
    if (gone.empty() || !m_list.m_hWnd) return;
    CRedrawOff redrawOff(m_list);
    for (auto item = gone.rbegin(); item != gone.rend(); ++item) // from the end: the indexes before stay
        m_list.DeleteItem(*item);
}

void CShownInventory::HideWindowsComponents(bool hide) {
    if (hide == m_bHideWindowsComponents) return;
    m_bHideWindowsComponents = hide;
    if (hide) return HideKnownWindowsComponents();
    // Rows were hidden in batches as their facts came in, so they are appended in no useful order
    // and the sort by id has to follow.
    for (CInventoryRow& row : m_hiddenRows)
        m_rows.push_back(std::move(row));
    m_hiddenRows.clear();
    // The pass's order, unless a column's is chosen.
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [](const CInventoryRow& a, const CInventoryRow& b) { return a.id < b.id; });
    CRedrawOff redrawOff(m_list);
    ApplyOrder();
}

size_t CShownInventory::UncheckedCount() const {
    // Only m_rows needs counting, because a row is hidden only after its signature is known.
    return static_cast<size_t>(std::count_if(m_rows.begin(), m_rows.end(), [this](const CInventoryRow& row) {
        return m_facts.SignatureOf(row).status == CSignature::kNotChecked;
    }));
}

CString CShownInventory::FilterNote() const {
    if (!m_bHideWindowsComponents) return CString();
    CString note;
    const size_t hidden = m_hiddenRows.size(), unchecked = UncheckedCount();
    // One hidden row and two unchecked ones read "1 Windows component hidden, 2 rows still being
    // checked".
    note.Format("%u Windows component%s hidden", static_cast<unsigned>(hidden), hidden == 1 ? "" : "s");
    if (unchecked) {
        CString more;
        more.Format(", %u row%s still being checked", static_cast<unsigned>(unchecked), unchecked == 1 ? "" : "s");
        note += more;
    }
    return note;
}

LPCSTR CShownInventory::ListCell(const CInventoryRow& row, int listColumn, CString& scratch) const {
    // listColumn must be a valid index into m_columns. The text may lie in scratch, so use it
    // before the next call with the same scratch.
    return ColumnDef(m_columns[static_cast<size_t>(listColumn)]).cell(row, m_facts, scratch);
}

void CShownInventory::SortTable() {
    const ColumnId id = m_order.column;
    // With no order chosen, or one by a column not shown, the rows keep their present sequence.
    if (!m_order.IsChosen() || !IsShown(id)) return;
    SortRowsBy(m_rows, m_order.direction, [this, id](const CInventoryRow& row, const CMbcsTable& table) {
        return ColumnKey(id, row, m_facts, table);
    });
}

CString CShownInventory::RowsText(const std::vector<size_t>& rows) const {
    const std::vector<ColumnId> columns = ColumnsFromLeft();
    CTabText text;
    for (ColumnId id : columns)
        text.Cell(ColumnHeading(id, m_bIncludeProcesses));
    text.EndLine();
    CString scratch;
    // The indexes refer to m_rows as it is now; at() throws for one beyond its end.
    for (size_t index : rows) {
        for (ColumnId id : columns)
            text.Cell(ColumnDef(id).cell(m_rows.at(index), m_facts, scratch));
        text.EndLine();
    }
    return text.Take();
}

void CShownInventory::WriteShownCsv(CStdioFile& file) const {
    Host& host = TheHost();
    const std::vector<ColumnId> columns = ColumnsFromLeft();
    std::vector<std::string> fields;
    for (ColumnId id : columns)
        fields.push_back(host.AnsiToUtf8(ColumnHeading(id, m_bIncludeProcesses)));
    WriteCsvRecord(file, fields);
    CString scratch;
    for (const CInventoryRow& row : m_rows) {
        // The vector is reused for each record, and each cell becomes a UTF-8 string of its own
        // before scratch serves the next.
        fields.clear();
        for (ColumnId id : columns)
            fields.push_back(host.AnsiToUtf8(ColumnDef(id).cell(row, m_facts, scratch)));
        WriteCsvRecord(file, fields);
    }
}
