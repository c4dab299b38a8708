// The floor of a refresh pass: the rows found with the platform calls written plainly, then into the list
// with redraw off and one repaint.

#include "bench/wine/Floor.h"
#include "bench/wine/FloorRows.h"

#include <psapi.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int FloorRefresh(HWND list, bool processes, int image) {
    // Must outlive FillList, because the lambda hands out pointers into these strings.
    const std::vector<FloorRow> rows = FloorRows(processes);
    FillList(list, rows.size(), image, [&](size_t i, int column) { return rows[i].cells[column].c_str(); });
    return static_cast<int>(rows.size());
}

void FillList(HWND list, size_t count, int image, const std::function<const char*(size_t, int)>& cell) {
    ::SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    ::SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    ::SendMessageA(list, LVM_SETITEMCOUNT, count, 0);
    for (size_t i = 0; i < count; ++i) {
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        // An index past the end makes the list append the row. The index it really got comes back
        // from the message and addresses the other cells.
        item.iItem = 0x7fffffff;
        // LVITEMA has only a non-const text pointer, but the control just reads it on insertion.
        item.pszText = const_cast<char*>(cell(i, 0));
        item.iImage = image;
        int at = static_cast<int>(::SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        // Column 0 is the item itself, set by the insertion, so the subitems start at 1.
        for (int column = 1; column < 5; ++column) {
            LVITEMA sub = {};
            sub.iSubItem = column;
            sub.pszText = const_cast<char*>(cell(i, column));
            ::SendMessageA(list, LVM_SETITEMTEXTA, at, reinterpret_cast<LPARAM>(&sub));
        }
    }
    ::SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(list, nullptr, TRUE);
}

void SetUpList(HWND list) {
    ::SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
    const char* titles[] = {"Driver", "Version", "Description", "Company", "Path"};
    const int widths[] = {100, 100, 200, 150, 250};
    for (int i = 0; i < 5; ++i) {
        LVCOLUMNA column = {};
        // fmt is left at 0, which is LVCFMT_LEFT.
        column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH;
        column.cx = widths[i];
        column.pszText = const_cast<char*>(titles[i]);
        ::SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLORDDB | ILC_MASK, 3, 5);
    // Index -1 appends, so the icon becomes image 0, the one index that FillList's image can name
    // in this list. LoadIcon returns a shared icon, which must not be destroyed.
    ImageList_ReplaceIcon(images, -1, ::LoadIcon(nullptr, IDI_APPLICATION));
    ::SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
}
