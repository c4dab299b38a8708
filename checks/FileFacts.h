#pragma once
// Everything the checks found about the files of one inventory, each check in its own table, and how a row
// finds its entries. The dialog, kernlist-cli and the exports join these with the rows where they are shown.

#include "checks/Blocklist.h"
#include "checks/DriverPackage.h"
#include "checks/FactTable.h"
#include "checks/ServiceJoin.h"
#include "checks/MemoryIntegrity.h"
#include "checks/Signature.h"
#include "inventory/Row.h"

struct CFileFacts {
    CSignatureTable signatures; // the signature check's (--verify, --third-party)
    CVerdictTable verdicts;     // the block lists' (--vulnerable, the dialog)
    CServiceTable services;     // the driver services joined with the drivers (--services)
    CFactTable<CMemoryIntegrityVerdict> memoryIntegrity; // the memory integrity check's (--memory-integrity)
    CFactTable<CDriverPackage> packages; // the driver store packages of the drivers that memory integrity refuses
    CHashTable hashes;          // the dialog's hashes of files that no verdict holds: those of processes

    // What was found of the row's file; a verdict of kNotChecked where nothing was.
    const CSignature& SignatureOf(const CInventoryRow& row) const {
        static const CSignature notChecked;
        const CSignature* found = signatures.Of(row);
        return found ? *found : notChecked;
    }
    // Only kernel modules are checked against the block lists, even where a process runs from the same file.
    const CDriverVerdict& VerdictOf(const CInventoryRow& row) const {
        static const CDriverVerdict notChecked;
        const CDriverVerdict* found = row.bProcess ? nullptr : verdicts.Of(row);
        return found ? *found : notChecked;
    }
    // The driver service of a driver's file, or why it has none; null where the services were not joined, and
    // for processes.
    const CServiceFact* ServiceOf(const CInventoryRow& row) const { return row.bProcess ? nullptr : services.Of(row); }
    // Null where the file was not checked; always for a process.
    const CMemoryIntegrityVerdict* MemoryIntegrityOf(const CInventoryRow& row) const {
        return row.bProcess ? nullptr : memoryIntegrity.Of(row);
    }
    const CDriverPackage* PackageOf(const CInventoryRow& row) const {
        return row.bProcess ? nullptr : packages.Of(row);
    }
};
