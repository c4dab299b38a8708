// Sorting the rows by a column: each row's keys are made once, then compared as byte strings.

#include "inventory/RowOrder.h"

#include "framework/Mbcs.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// "a.b.c.d" as four big-endian 32-bit numbers, so that the bytes compare as the numbers do; missing parts
// count as 0. False for anything else: no digits, a part beyond four, or a part too large.
bool VersionKey(const char* text, std::string& key) {
    key.clear();
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (*p < '0' || *p > '9') return false;
        char* end = nullptr;
        const unsigned long long value = std::strtoull(p, &end, 10); // 64 bits on every platform
        if (value > 0xFFFFFFFFull) return false;
        for (int shift = 24; shift >= 0; shift -= 8)
            key.push_back(static_cast<char>((value >> shift) & 0xFF));
        p = end;
        if (*p == '\0') break;
        if (*p != '.' || part == 3) return false;
        ++p;
    }
    key.resize(16, '\0');
    return true;
}

struct SortKey {
    CCellKey cell;
    bool bProcess;
    std::string fileName, path;
    size_t index;
};

// The pass's order, for rows that are equal in the chosen column.
bool PassOrderLess(const SortKey& a, const SortKey& b) {
    if (a.bProcess != b.bProcess) return b.bProcess;
    if (a.fileName != b.fileName) return a.fileName < b.fileName;
    if (a.path != b.path) return a.path < b.path;
    return a.index < b.index;
}

} // namespace

CCellKey CellKey(const CInventoryRow& row, int column, const CMbcsTable& table) {
    CCellKey key;
    const CString& cell = row.cells[column];
    key.known = cell != kNoData;
    if (!key.known) return key;
    if (column == CInventoryRow::kVersion)
        key.known = VersionKey(cell, key.value);
    else
        key.value = MbsICompareKey(cell, table);
    return key;
}

CCellKey TextKey(const char* text, const CMbcsTable& table) {
    CCellKey key;
    key.known = *text != '\0';
    if (key.known) key.value = MbsICompareKey(text, table);
    return key;
}

CCellKey NumberKey(uint64_t value) {
    CCellKey key;
    key.known = true;
    for (int shift = 56; shift >= 0; shift -= 8)
        key.value.push_back(static_cast<char>((value >> shift) & 0xFF));
    return key;
}

void SortRowsBy(CRowTable& rows, CRowOrder::Direction direction, const CKeyOfRow& keyOf) {
    CMbcsTable table;
    std::vector<SortKey> keys;
    keys.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const CInventoryRow& row = rows[i];
        keys.push_back({keyOf(row, table), row.bProcess != FALSE,
                        MbsICompareKey(row.cells[CInventoryRow::kFileName], table), MbsICompareKey(row.path, table),
                        i});
    }

    const bool descending = direction == CRowOrder::kDescending;
    std::sort(keys.begin(), keys.end(), [descending](const SortKey& a, const SortKey& b) {
        if (a.cell.known != b.cell.known) return a.cell.known;
        if (a.cell.known && a.cell.value != b.cell.value)
            return descending ? b.cell.value < a.cell.value : a.cell.value < b.cell.value;
        return PassOrderLess(a, b);
    });

    CRowTable sorted;
    sorted.reserve(rows.size());
    for (const SortKey& key : keys)
        sorted.push_back(std::move(rows[key.index]));
    rows.swap(sorted);
}

void SortRows(CRowTable& rows, const CRowOrder& order) {
    if (!order.IsChosen() || order.column < 0 || order.column >= CInventoryRow::kColumns) return;
    const int column = order.column;
    SortRowsBy(rows, order.direction,
               [column](const CInventoryRow& row, const CMbcsTable& table) { return CellKey(row, column, table); });
}
