// Placeholder until the version columns land: every row reads "???".

#include "inventory/Inventory.h"

void CInventory::SetVersionCells(const CString&, int row) {
    for (int column = 1; column <= 3; ++column) m_list.SetItemText(row, column, "???");
}
