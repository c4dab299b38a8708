#pragma once
// The order in which the rows are shown. Until the user picks a column the refresh pass's own order stands:
// modules, then processes, each by file name. A click on a column's header sorts by that column, ascending;
// a second click on the same header reverses it. The choice lasts for the run, through every refresh.

#include "inventory/Row.h"

struct CRowOrder {
    enum Direction { kNone, kAscending, kDescending };

    int column = -1; // CInventoryRow::Column once chosen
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

// Sorts rows by order's column; nothing changes while no column is chosen. Versions compare as four numbers,
// texts without regard to case as the file-name sort compares them (double-byte characters included). "???"
// and a version that is no version come after every real value in both directions. Rows that are equal in
// the column keep the pass's order: modules before processes, by file name, then by path.
void SortRows(CRowTable& rows, const CRowOrder& order);
