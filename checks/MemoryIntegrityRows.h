#pragma once
// The memory integrity check of an inventory: every kernel-module row's file judged once, and the driver store
// package of each incompatible one, into the check's tables of the file facts; and what a row shows of them.
//
// Any row that is no process is a driver file and is checked; a driver that is registered and not loaded
// reaches the check the same way once the inventory lists it, or through CMemoryIntegrityCheck::CheckFile.

#include "checks/FileFacts.h"
#include "framework/String.h"
#include "platform/SetupApi.h"

#include <memory>

class CInventory;

class CMemoryIntegrityCheck {
public:
    // One driver file, once however many rows name it: shownPath is the path the rows name it by (the tables'
    // key), nativePath where it is read.
    void CheckFile(const CString& shownPath, const CString& nativePath, CFileFacts& facts);

private:
    std::unique_ptr<CSetupApi> m_setup; // bound at the first incompatible driver: most runs never need it
};

void CheckMemoryIntegrityRows(CInventory& inventory, CFileFacts& facts);

// The "Memory integrity" column's cell of a row: "compatible (file)", "incompatible" with the codes,
// "unreadable"; empty for a row that was not checked.
CString MemoryIntegrityCellText(const CInventoryRow& row, const CFileFacts& facts);
// The row's tip: the verdict with its reasons (for a compatible file, what the file cannot decide) and the
// package to remove; empty for a row that was not checked.
CString MemoryIntegrityTipText(const CInventoryRow& row, const CFileFacts& facts);

// The text report's closing line for an incompatible driver: its path, the reasons and its package, or that
// it does not lie in the driver store (a copy elsewhere names no package of its own).
CString MemoryIntegrityLine(const CInventoryRow& row, const CFileFacts& facts);
