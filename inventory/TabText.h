#pragma once
// Rows as tab-separated text, as spreadsheets and mail take them from the clipboard: a title line, then one
// line per row, each ended by CR LF.

#include "framework/String.h"
#include "inventory/Row.h"

#include <string>
#include <vector>

// Builds the text line by line. A tab or line break inside a cell becomes a space, so that every row stays one
// line with one field per column.
class CTabText {
public:
    void Cell(const char* cell);
    void EndLine();
    CString Take() { return CString(std::move(m_text)); }

private:
    std::string m_text;
    bool m_bLineStarted = false;
};

// The rows of table named by which, in that order, with their five cells.
CString TabSeparatedRows(const CRowTable& table, const std::vector<size_t>& which, BOOL bIncludeProcesses);
