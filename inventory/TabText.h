#pragma once
// Rows as tab-separated text, as spreadsheets and mail take them from the clipboard: a title line, then one
// line per row, each ended by CR LF.

#include "framework/String.h"
#include "inventory/Row.h"

#include <vector>

// The rows of table named by which, in that order. A tab or line break inside a cell becomes a space, so
// that every row stays one line of five fields.
CString TabSeparatedRows(const CRowTable& table, const std::vector<size_t>& which, BOOL bIncludeProcesses);
