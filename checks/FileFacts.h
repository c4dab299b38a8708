#pragma once
// Everything the checks found about the files of one inventory, each check in its own table, and how a row
// finds its entries. The dialog, kernlist-cli and the exports join these with the rows where they are shown.

#include "checks/Blocklist.h"
#include "checks/FactTable.h"
#include "checks/Signature.h"
#include "inventory/Row.h"

struct CFileFacts {
    CSignatureTable signatures; // the signature check's (--verify, --third-party)
    CVerdictTable verdicts;     // the block lists' (--vulnerable, the dialog)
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
};
