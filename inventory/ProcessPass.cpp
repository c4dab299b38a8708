// Placeholder until the process pass lands.

#include "inventory/Inventory.h"

void CInventory::AddProcessRows() {}

void CInventory::BuildSessionProcessMap(CMapStringToString&) {}
