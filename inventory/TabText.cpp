// The rows as tab-separated text for the clipboard: a title line, then one line per row.

#include "inventory/TabText.h"

void CTabText::Cell(const char* cell) {
    if (m_bLineStarted) m_text.push_back('\t');
    m_bLineStarted = true;
    for (const char* p = cell; *p; ++p)
        m_text.push_back(*p == '\t' || *p == '\r' || *p == '\n' ? ' ' : *p);
}

void CTabText::EndLine() {
    m_text += "\r\n";
    m_bLineStarted = false;
}

CString TabSeparatedRows(const CRowTable& table, const std::vector<size_t>& which, BOOL bIncludeProcesses) {
    CTabText text;
    for (int column = 0; column < CInventoryRow::kColumns; ++column)
        text.Cell(ColumnTitle(column, bIncludeProcesses));
    text.EndLine();
    for (size_t index : which) {
        for (const CString& cell : table.at(index).cells)
            text.Cell(cell);
        text.EndLine();
    }
    return text.Take();
}
