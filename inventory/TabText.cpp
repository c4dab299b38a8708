// The rows as tab-separated text for the clipboard: a title line, then one line per row.

#include "inventory/TabText.h"

#include <string>

namespace {

void AppendCell(std::string& text, const char* cell) {
    for (const char* p = cell; *p; ++p)
        text.push_back(*p == '\t' || *p == '\r' || *p == '\n' ? ' ' : *p);
}

template <class CellOf> void AppendLine(std::string& text, CellOf cellOf) {
    for (int column = 0; column < CInventoryRow::kColumns; ++column) {
        if (column > 0) text.push_back('\t');
        AppendCell(text, cellOf(column));
    }
    text += "\r\n";
}

} // namespace

CString TabSeparatedRows(const CRowTable& table, const std::vector<size_t>& which, BOOL bIncludeProcesses) {
    std::string text;
    AppendLine(text, [&](int column) { return ColumnTitle(column, bIncludeProcesses); });
    for (size_t index : which)
        AppendLine(text, [&](int column) -> LPCSTR { return table.at(index).cells[column]; });
    return CString(std::move(text));
}
