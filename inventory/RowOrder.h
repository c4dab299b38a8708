#pragma once
// The order in which the rows are shown. Until the user picks a column the refresh pass's own order stands:
// modules, then processes, each by file name. A click on a column's header sorts by that column, ascending;
// a second click on the same header reverses it. The choice lasts for the run, through every refresh.

#include "inventory/Row.h"

#include <cstdint>
#include <functional>
#include <string>

class CMbcsTable;

struct CRowOrder {
    enum Direction { kNone, kAscending, kDescending };

    int column = -1; // the column's id once chosen: CInventoryRow::Column for the five cells
    Direction direction = kNone;

    bool IsChosen() const { return direction != kNone; }
    // The order after a click on column's header.
    CRowOrder AfterClickOn(int clicked) const {
        CRowOrder next;
        next.column = clicked;
        next.direction = clicked == column && direction == kAscending ? kDescending : kAscending;
        return next;
    }
};

// What a row holds in the column sorted by. Known keys compare as strings of unsigned bytes; a row without
// data in the column comes after every known key, in both directions.
struct CCellKey {
    bool known = false;
    std::string value;
};

// The keys of the five cells: versions as four numbers, texts without regard to case as the file-name sort
// compares them (double-byte characters included); "???" and a version that is no version are not known.
CCellKey CellKey(const CInventoryRow& row, int column, const CMbcsTable& table);
// A text's key without regard to case; an empty text is not known.
CCellKey TextKey(const char* text, const CMbcsTable& table);
// A number's key: eight bytes, most significant first, so that the bytes compare as the numbers do.
CCellKey NumberKey(uint64_t value);

typedef std::function<CCellKey(const CInventoryRow& row, const CMbcsTable& table)> CKeyOfRow;

// Sorts rows by their keys in the direction given. Rows that are equal in the column keep the pass's order:
// modules before processes, by file name, then by path.
void SortRowsBy(CRowTable& rows, CRowOrder::Direction direction, const CKeyOfRow& keyOf);

// Sorts rows by order's column among the five cells (CellKey); nothing changes while no column is chosen.
void SortRows(CRowTable& rows, const CRowOrder& order);
