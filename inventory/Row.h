#pragma once
// One row of the inventory, apart from any control that shows it: the five cells as the list shows them and
// the file they describe.

#include "framework/String.h"
#include "checks/Blocklist.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <vector>

// What the system told about an image besides its name: for a kernel module the load order index, image base
// and image size from the module snapshot (the base reads 0 for callers without the right to see it), for a
// process its id. The dialog does not show them.
struct CImageFacts {
    unsigned nLoadOrder = 0;
    uint64_t nImageBase = 0;
    ULONG nImageSize = 0;
    DWORD nProcessId = 0;
};

// The verdict on the signature of a row's file; kNotChecked unless a check was asked for.
struct CSignature {
    enum Status { kNotChecked, kSigned, kUnsigned, kInvalid, kError };
    // Who stands behind a valid signature: Windows itself (a Microsoft root and the usage "Windows System
    // Component Verification"), a third-party driver signed through Microsoft's hardware program (a Microsoft
    // root and "Windows Hardware Driver Verification"), or anyone else.
    enum Origin { kNoOrigin, kWindows, kWhql, kThirdParty };
    Status status = kNotChecked;
    CString detail;  // signed: the signer's name (of the catalog, for a file signed through one); else the reason
    CString catalog; // the catalog file that holds the file's hash, when the verdict came from one
    Origin origin = kNoOrigin; // signed only
};

struct CInventoryRow {
    // The columns in the list's order.
    enum Column { kFileName, kVersion, kDescription, kCompany, kFolder, kColumns };

    CString cells[kColumns];
    // The name as the system reported it until AddRow resolves it; then the file whose version resource gave
    // the cells, else the reported name again.
    CString path;
    BOOL bProcess = FALSE; // a running process, else a kernel module
    CImageFacts facts;     // the load order, base and size of a module; the id of a process
    CSignature signature;
    CDriverVerdict verdict; // kernel modules only, and only when a check against the block lists was asked for
    // From 1, in the order the refresh pass adds the rows; it stays with the row whatever order the list
    // shows, so that what is learnt of a row later (its verdict) finds it.
    unsigned id = 0;
};

typedef std::vector<CInventoryRow> CRowTable;

// A row as the system reports it, before AddRow fills it in.
inline CInventoryRow ReportedRow(const CString& name, BOOL bProcess, const CImageFacts& facts = {}) {
    CInventoryRow row;
    row.path = name;
    row.bProcess = bProcess;
    row.facts = facts;
    return row;
}

// The text of a cell that has no data: the file has no version resource, or the path has no folder.
inline const char kNoData[] = "???";

// The column titles of the list, the report and copied rows.
inline const char* ColumnTitle(int column, BOOL bIncludeProcesses) {
    static const char* const titles[CInventoryRow::kColumns] = {"Driver", "Version", "Description", "Company",
                                                                "Path"};
    return column == CInventoryRow::kFileName && bIncludeProcesses ? "Driver / Process" : titles[column];
}

// A row whose folder is known names a file that the shell can show: its folder, its properties, its path.
inline bool HasFileLocation(const CInventoryRow& row) { return row.cells[CInventoryRow::kFolder] != kNoData; }

// The names that the exports and the snapshots use.
inline const char* KindName(const CInventoryRow& row) { return row.bProcess ? "process" : "module"; }

inline const char* SignatureStatusName(CSignature::Status status) {
    static const char* const names[] = {"", "signed", "unsigned", "invalid", "error"};
    return names[status];
}

// The reasons of an invalid signature that does not vouch for the file's bytes: a digest that does not match
// them, a signature block that cannot be read.
const char kHashMismatchReason[] = "hash mismatch";
const char kCorruptedSignatureReason[] = "corrupted signature";

inline const char* SignatureOriginName(CSignature::Origin origin) {
    static const char* const names[] = {"", "windows", "whql", "third-party"};
    return names[origin];
}
