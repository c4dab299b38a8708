#pragma once
// The rows that a pass lists, found with the platform calls written plainly: the floors' share of the work.

#include "platform/WinTypes.h"

#include <string>
#include <vector>

struct FloorRow {
    std::string key, cells[5]; // file name, version, description, company, folder
};

std::vector<FloorRow> FloorRows(bool processes);
