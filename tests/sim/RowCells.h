#pragma once
// Rows made of their five cells alone, as a report or a list shows them, for tests and benchmarks.

#include "inventory/Row.h"

#include <string>
#include <vector>

inline CRowTable RowsOfCells(const std::vector<std::vector<std::string>>& cells) {
    CRowTable rows(cells.size());
    for (size_t i = 0; i < cells.size(); ++i)
        for (int column = 0; column < CInventoryRow::kColumns; ++column)
            rows[i].cells[column] = cells[i].at(static_cast<size_t>(column)).c_str();
    return rows;
}
