// The table of the columns that the dialog's list can show, and how each makes and orders its cells.

#include "ui/Columns.h"

#include "checks/MemoryIntegrityRows.h"
#include "checks/ServiceJoin.h"
#include "report/Export.h"

namespace {

// Has static storage, so a cell function can return it without touching the scratch string.
const char kEmpty[] = "";

// The column is a template argument so that each instance is a plain function that fits the table.
// The text returned belongs to the row and lasts only as long as that cell is unchanged.
template <int column> LPCSTR RowCell(const CInventoryRow& row, const CFileFacts&, CString&) {
    return row.cells[column];
}

// A number of a kernel module's, or of a process's; nothing for the other kind of row.
LPCSTR ModuleNumber(const CInventoryRow& row, std::string text, CString& scratch) {
    if (row.bProcess) return kEmpty;
    // The caller's scratch string owns the text, so the pointer returned holds until scratch
    // changes or goes away.
    scratch = std::move(text);
    return scratch;
}

// Like the other number functions here, it may write value even when it returns false. The result
// alone tells whether the row has a number, and ColumnKey gives a row without one a default key.
bool LoadOrder(const CInventoryRow& row, const CFileFacts&, uint64_t& value) {
    value = row.facts.nLoadOrder;
    return !row.bProcess;
}

bool ImageBase(const CInventoryRow& row, const CFileFacts&, uint64_t& value) {
    value = row.facts.nImageBase;
    return !row.bProcess;
}

bool ImageSize(const CInventoryRow& row, const CFileFacts&, uint64_t& value) {
    value = row.facts.nImageSize;
    return !row.bProcess;
}

bool ProcessId(const CInventoryRow& row, const CFileFacts&, uint64_t& value) {
    value = row.facts.nProcessId;
    return row.bProcess != FALSE;
}

// "name: reason", or the name alone.
LPCSTR NameAndDetail(const char* name, const CString& detail, CString& scratch) {
    // Without a detail the pointer is the name itself and scratch stays as it was, so callers must
    // use the result and not scratch.
    if (detail.IsEmpty()) return name;
    scratch = CString(name) + ": " + detail;
    return scratch;
}

LPCSTR SignatureCell(const CInventoryRow& row, const CFileFacts& facts, CString& scratch) {
    const CSignature& signature = facts.SignatureOf(row);
    return NameAndDetail(SignatureStatusName(signature.status), signature.detail, scratch);
}

LPCSTR OriginCell(const CInventoryRow& row, const CFileFacts& facts, CString&) {
    return SignatureOriginName(facts.SignatureOf(row).origin);
}

LPCSTR VerdictCell(const CInventoryRow& row, const CFileFacts& facts, CString& scratch) {
    const CDriverVerdict& verdict = facts.VerdictOf(row);
    return NameAndDetail(VerdictName(verdict.status), verdict.reason, scratch);
}

// The most alarming first: what a list calls malicious, vulnerable, blocked; then a file that could not be
// judged; then a clean one.
bool VerdictRank(const CInventoryRow& row, const CFileFacts& facts, uint64_t& value) {
    // The index is the status, unchecked, so a new status needs an entry at its own position. The
    // status with value 2 gets rank 1 and comes before the one with value 4, which gets rank 2.
    static const unsigned ranks[] = {0, 4, 1, 0, 2, 3}; // by CDriverVerdict::Status; kNotChecked has none
    const CDriverVerdict::Status status = facts.VerdictOf(row).status;
    // This lookup runs for kNotChecked too, so that status needs an entry although its rank is not
    // used.
    value = ranks[status];
    return status != CDriverVerdict::kNotChecked;
}

// A module's file is hashed by its block-list check, a process's for this column alone. Empty for a file that
// could not be read: the Verdict column and the row's tip say why.
LPCSTR Sha256Cell(const CInventoryRow& row, const CFileFacts& facts, CString& scratch) {
    // Stays null in each case where there is no hash to show, which gives the empty cell below.
    const CImageHashes* hashes = nullptr;
    if (row.bProcess) {
        // Null when no hashes are held for this process; bRead is false when there is an entry but
        // no hash in it.
        const CFileHashes* own = facts.hashes.Of(row);
        if (own && own->bRead) hashes = &own->hashes;
    } else {
        const CDriverVerdict& verdict = facts.VerdictOf(row);
        if (verdict.status != CDriverVerdict::kNotChecked && verdict.status != CDriverVerdict::kUnreadable)
            hashes = &verdict.hashes;
    }
    if (!hashes) return kEmpty;
    // 32 bytes give 64 hexadecimal digits.
    scratch = HexText(hashes->sha256, sizeof hashes->sha256);
    return scratch;
}

LPCSTR ServiceCell(const CInventoryRow& row, const CFileFacts& facts, CString& scratch) {
    // ServiceOf can return null, which is passed on as it is; ServiceCellsOf chooses the text for
    // that case.
    scratch = ServiceCellsOf(facts.ServiceOf(row)).name;
    return scratch;
}

LPCSTR StartTypeCell(const CInventoryRow& row, const CFileFacts& facts, CString& scratch) {
    scratch = ServiceCellsOf(facts.ServiceOf(row)).startType;
    return scratch;
}

// In the order in which the system starts drivers: boot, system, automatic, on demand, then disabled.
bool StartTypeRank(const CInventoryRow& row, const CFileFacts& facts, uint64_t& value) {
    const CServiceFact* fact = facts.ServiceOf(row);
    if (!fact || fact->kind != CServiceFact::kService || fact->service.startType == CDriverService::kUnknown)
        return false;
    // The start type is the sort value as it stands, so its numbers have to rise in the order
    // given above.
    value = fact->service.startType;
    return true;
}

LPCSTR MemoryIntegrityCell(const CInventoryRow& row, const CFileFacts& facts, CString& scratch) {
    scratch = MemoryIntegrityCellText(row, facts);
    return scratch;
}

// What keeps memory integrity off first, then a file that could not be judged, then a compatible one.
bool MemoryIntegrityRank(const CInventoryRow& row, const CFileFacts& facts, uint64_t& value) {
    const CMemoryIntegrityVerdict* verdict = facts.MemoryIntegrityOf(row);
    if (!verdict) return false;
    // Any kind other than these two ranks last, including one added later.
    value = verdict->kind == CMemoryIntegrityVerdict::kIncompatible ? 0
            : verdict->kind == CMemoryIntegrityVerdict::kUnreadable ? 1
                                                                     : 2;
    return true;
}

// A column's id is its position here. The first kDefaultColumns entries must keep the order of the
// row's cells, because ColumnKey and ColumnHeading pass the id on as a cell index. A kNumber
// column needs a number function, which ColumnKey calls without a null check; the others leave it
// null. The facts are bits that name what the cell and number functions read.
const CColumnDef kColumns[] = {
    {"driver", "Driver", 100, CColumnDef::kCells, kNoFacts, RowCell<CInventoryRow::kFileName>, nullptr},
    {"version", "Version", 100, CColumnDef::kCells, kNoFacts, RowCell<CInventoryRow::kVersion>, nullptr},
    {"description", "Description", 200, CColumnDef::kCells, kNoFacts, RowCell<CInventoryRow::kDescription>, nullptr},
    {"company", "Company", 150, CColumnDef::kCells, kNoFacts, RowCell<CInventoryRow::kCompany>, nullptr},
    {"path", "Path", 250, CColumnDef::kCells, kNoFacts, RowCell<CInventoryRow::kFolder>, nullptr},
    {"service", "Service", 120, CColumnDef::kText, kServiceFacts, ServiceCell, nullptr},
    {"start-type", "Start type", 80, CColumnDef::kNumber, kServiceFacts, StartTypeCell, StartTypeRank},
    {"load-order", "Load order", 70, CColumnDef::kNumber, kNoFacts,
     [](const CInventoryRow& row, const CFileFacts&, CString& scratch) {
         return ModuleNumber(row, Number(row.facts.nLoadOrder), scratch);
     },
     LoadOrder},
    {"image-base", "Image base", 130, CColumnDef::kNumber, kNoFacts,
     [](const CInventoryRow& row, const CFileFacts&, CString& scratch) {
         // Shown as formatted text but ordered by the number itself, so the format does not affect
         // sorting.
         return ModuleNumber(row, ImageBaseText(row.facts.nImageBase), scratch);
     },
     ImageBase},
    {"image-size", "Image size", 80, CColumnDef::kNumber, kNoFacts,
     [](const CInventoryRow& row, const CFileFacts&, CString& scratch) {
         return ModuleNumber(row, Number(row.facts.nImageSize), scratch);
     },
     ImageSize},
    {"process-id", "Process id", 70, CColumnDef::kNumber, kNoFacts,
     [](const CInventoryRow& row, const CFileFacts&, CString& scratch) -> LPCSTR {
         // The return type is spelled out because the two returns have different types, a
         // character array and a CString, from which none could be deduced.
         if (!row.bProcess) return kEmpty;
         scratch = Number(row.facts.nProcessId);
         return scratch;
     },
     ProcessId},
    {"full-path", "Full path", 300, CColumnDef::kText, kNoFacts,
     [](const CInventoryRow& row, const CFileFacts&, CString&) -> LPCSTR { return row.path; }, nullptr},
    {"signature", "Signature", 200, CColumnDef::kText, kSignatureFacts, SignatureCell, nullptr},
    {"origin", "Origin", 80, CColumnDef::kText, kSignatureFacts, OriginCell, nullptr},
    {"verdict", "Verdict", 110, CColumnDef::kNumber, kVerdictFacts, VerdictCell, VerdictRank},
    {"sha256", "SHA-256", 420, CColumnDef::kText, kVerdictFacts | kHashFacts, Sha256Cell, nullptr},
    {"memory-integrity", "Memory integrity", 150, CColumnDef::kNumber, kMemoryIntegrityFacts, MemoryIntegrityCell,
     MemoryIntegrityRank},
};

const int kDefaultColumns = CInventoryRow::kColumns;

} // namespace

int ColumnCount() { return static_cast<int>(sizeof kColumns / sizeof kColumns[0]); }

// The id is not checked: the -1 that ColumnOfKey returns for an unknown key must be caught before
// it gets here.
const CColumnDef& ColumnDef(ColumnId id) { return kColumns[id]; }

ColumnId ColumnOfKey(const char* key) {
    for (ColumnId id = 0; id < ColumnCount(); ++id)
        if (CString(kColumns[id].key) == key) return id;
    return -1;
}

LPCSTR ColumnHeading(ColumnId id, BOOL bIncludeProcesses) {
    // The default columns' headings can depend on whether processes are listed, so they come from
    // ColumnTitle and not from the table.
    return id < kDefaultColumns ? ColumnTitle(id, bIncludeProcesses) : kColumns[id].title;
}

// Orders a cell by what it stands for, not always by what it shows. For load orders 9 and 12 the
// keys are the numbers, so 9 comes first, where text would put "12" before "9". A verdict likewise
// sorts by its rank and not by its name.
CCellKey ColumnKey(ColumnId id, const CInventoryRow& row, const CFileFacts& facts, const CMbcsTable& table) {
    const CColumnDef& def = kColumns[id];
    switch (def.order) {
    case CColumnDef::kCells:
        return CellKey(row, id, table);
    case CColumnDef::kNumber: {
        uint64_t value = 0;
        return def.number(row, facts, value) ? NumberKey(value) : CCellKey();
    }
    case CColumnDef::kText:
        break;
    }
    // The cell's text may lie in scratch, so the key is built while scratch still exists.
    CString scratch;
    return TextKey(def.cell(row, facts, scratch), table);
}

CColumnLayout DefaultLayout() {
    CColumnLayout layout;
    // Takes the default columns in table order, each at its table width.
    for (ColumnId id = 0; id < kDefaultColumns; ++id)
        layout.push_back({id, kColumns[id].width});
    return layout;
}

unsigned FactsOf(const std::vector<ColumnId>& columns) {
    // Each column adds its bits, so facts that several columns share are asked for once. Origin
    // and SHA-256 together give the signature, verdict and hash bits; an empty list gives
    // kNoFacts.
    unsigned facts = kNoFacts;
    for (ColumnId id : columns)
        facts |= kColumns[id].facts;
    return facts;
}
