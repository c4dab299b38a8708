// The memory integrity check of an inventory's kernel modules, and what a row or a line shows of it.

#include "checks/MemoryIntegrityRows.h"

#include "inventory/Inventory.h"

// Judges the driver file behind each row that is no process and turns the stored verdicts into
// cell, tip and report text. CheckFile reads a file through its native path but files the result
// in the facts tables under the path that the rows show, which is how the text functions find it
// again. Those functions read the tables and never start a check, so CheckMemoryIntegrityRows has
// to run before them.
void CMemoryIntegrityCheck::CheckFile(const CString& shownPath, const CString& nativePath, CFileFacts& facts) {
    // A stored verdict marks the file as done, an unreadable one too, so a failed read is not
    // repeated for the next row of the same path.
    if (facts.memoryIntegrity.Find(shownPath)) return;
    CMemoryIntegrityVerdict verdict = CheckMemoryIntegrity(nativePath);
    // The package is what removing an incompatible driver takes; no other driver needs it looked up.
    if (verdict.kind == CMemoryIntegrityVerdict::kIncompatible) {
        if (!m_setup) m_setup.reset(new CSetupApi);
        CDriverPackage package;
        if (FindDriverPackage(*m_setup, shownPath, package)) facts.packages.Set(shownPath, std::move(package));
    }
    // Stored last because the move gives the verdict away, and its kind is still needed above.
    facts.memoryIntegrity.Set(shownPath, std::move(verdict));
}

void CheckMemoryIntegrityRows(CInventory& inventory, CFileFacts& facts) {
    CMemoryIntegrityCheck check;
    for (const CInventoryRow& row : inventory.m_rows)
        if (!row.bProcess) check.CheckFile(row.path, inventory.NativePath(row.path), facts);
}

CString MemoryIntegrityCellText(const CInventoryRow& row, const CFileFacts& facts) {
    const CMemoryIntegrityVerdict* verdict = facts.MemoryIntegrityOf(row);
    if (!verdict) return CString();
    if (verdict->kind == CMemoryIntegrityVerdict::kCompatible) return "compatible (file)";
    if (verdict->kind == CMemoryIntegrityVerdict::kUnreadable) return MemoryIntegrityWord(verdict->kind);
    CString cell = "incompatible:";
    // Reasons come one per section, codes are shown once: two 0x2003 sections and one 0x2005 give
    // "incompatible: 0x2003 0x2005".
    for (const CMemoryIntegrityReason& reason : verdict->reasons)
        if (cell.Find(MemoryIntegrityCode(reason.code)) < 0) cell += " " + MemoryIntegrityCode(reason.code);
    return cell;
}

CString MemoryIntegrityTipText(const CInventoryRow& row, const CFileFacts& facts) {
    const CMemoryIntegrityVerdict* verdict = facts.MemoryIntegrityOf(row);
    if (!verdict) return CString();
    CString tip = CString("Memory integrity: ") + MemoryIntegrityWord(verdict->kind) + ": " +
                  MemoryIntegrityReasonsText(*verdict);
    if (const CDriverPackage* package = facts.PackageOf(row)) tip += "\nDriver package: " + DriverPackageText(*package);
    return tip;
}

CString MemoryIntegrityLine(const CInventoryRow& row, const CFileFacts& facts) {
    const CMemoryIntegrityVerdict* verdict = facts.MemoryIntegrityOf(row);
    // The verdict is used without a null test, so the row must have been checked before.
    CString line = "memory integrity incompatible: " + row.path + ": " + MemoryIntegrityReasonsText(*verdict);
    const CDriverPackage* package = facts.PackageOf(row);
    return line + (package ? "; driver package " + DriverPackageText(*package)
                           : CString("; not in the driver store, so no package is named"));
}
