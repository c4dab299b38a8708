#include "cli/Cli.h"

#include "app/Identity.h"
#include "checks/FileFacts.h"
#include "checks/MemoryIntegrityRows.h"
#include "checks/MemoryIntegrityState.h"
#include "cli/Options.h"
#include "cli/Output.h"
#include "framework/Afx.h"
#include "inventory/Inventory.h"
#include "platform/Host.h"
#include "report/Export.h"
#include "report/Report.h"
#include "report/SnapshotDiff.h"

#include <memory>
#include <new>

namespace {

const int kExitTrouble = 2;
const int kExitFlagged = 3; // --vulnerable: a loaded driver is known vulnerable, malicious or blocked

void WriteStdErr(const CString& text) {
    Host& host = TheHost();
    CString line = text + "\r\n";
    host.WriteFile(host.GetStdHandle(STD_ERROR_HANDLE), static_cast<LPCSTR>(line),
                   static_cast<DWORD>(line.GetLength()));
}

// The inventory's messages, which the dialog shows in message boxes: here they go to standard error, and the
// run has failed.
bool g_reported = false;

int ReportToStdErr(LPCSTR text, UINT) {
    WriteStdErr(text);
    g_reported = true;
    return IDOK;
}

// The inventory with its option from the command line in place of the check box.
class CCliInventory : public CInventory {
public:
    explicit CCliInventory(bool bProcesses) : m_bProcessesOption(bProcesses) {}
    BOOL UpdateData(BOOL bSaveAndValidate) override {
        if (bSaveAndValidate) m_bIncludeProcesses = m_bProcessesOption;
        return TRUE;
    }

private:
    BOOL m_bProcessesOption;
};

int Trouble(const CString& message) {
    WriteStdErr(message);
    return kExitTrouble;
}

int WriteToStdOut(const char* text) {
    COutput output;
    CString error;
    if (!output.Commit([text](CStdioFile& file) { file.WriteString(text); }, error)) return Trouble(error);
    return 0;
}

// A snapshot file is small; anything far larger is not one.
const size_t kMaxSnapshotBytes = 64 * 1024 * 1024;

BOOL ReadSnapshotFile(const CString& path, CSnapshot& snapshot, CString& error) {
    std::string content, problem;
    if (!ReadWholeFile(path, kMaxSnapshotBytes, content, error)) return FALSE;
    if (ReadSnapshot(content, snapshot, problem)) return TRUE;
    error = "kernlist-cli: " + path + " is not a snapshot: " + problem.c_str();
    return FALSE;
}

// The refresh pass of the dialog, without a list, and the signature check when asked; FALSE when the pass
// reported a failure.
BOOL Inventory(CCliInventory& inventory, CFileFacts& facts, bool bVerify, unsigned nThreads) {
    inventory.PrepareSystemLocations();
    inventory.RefreshList();
    if (g_reported) return FALSE;
    if (bVerify) facts.signatures = VerifyRows(inventory, nThreads);
    return TRUE;
}

// The rows that are not components of Windows, in their order.
CRowTable ThirdPartyRows(const CRowTable& rows, const CFileFacts& facts) {
    CRowTable kept;
    for (const CInventoryRow& row : rows)
        if (facts.SignatureOf(row).origin != CSignature::kWindows) kept.push_back(row);
    return kept;
}

int Diff(const CCliOptions& options) {
    CString error;
    CSnapshot older, newer;
    if (!ReadSnapshotFile(options.diffOld, older, error)) return Trouble(error);
    if (!options.diffNew.IsEmpty() && !ReadSnapshotFile(options.diffNew, newer, error)) return Trouble(error);
    COutput output;
    if (!output.Prepare(options.output, error)) return Trouble(error);
    if (options.diffNew.IsEmpty()) {
        CCliInventory inventory(options.bProcesses || older.bProcesses);
        CFileFacts facts;
        if (!Inventory(inventory, facts, options.bVerify || older.HasSignatures(), options.nThreads))
            return kExitTrouble;
        newer = SnapshotOfRows(inventory.m_rows, facts, inventory.m_bIncludeProcesses);
    }

    CSnapshotDiff diff = DiffSnapshots(older, newer);
    auto write = [&](CStdioFile& file) {
        if (options.format == CCliOptions::kJson)
            WriteDiffJson(file, diff);
        else
            WriteDiffText(file, diff);
    };
    if (!output.Commit(write, error)) return Trouble(error);
    return diff.IsEmpty() ? 0 : 1;
}

int List(const CCliOptions& options) {
    CString error;
    // The lists are read before anything else: a list that cannot be read ends the run without output.
    std::unique_ptr<CBlocklists> lists(options.bVulnerable ? new CBlocklists : nullptr);
    for (const CString& file : options.blocklists)
        if (!lists->AddFile(file, error)) return Trouble("kernlist-cli: " + error);
    COutput output;
    if (!output.Prepare(options.output, error)) return Trouble(error);

    CCliInventory inventory(options.bProcesses);
    CFileFacts facts;
    if (!Inventory(inventory, facts, options.bVerify || options.bThirdParty, options.nThreads)) return kExitTrouble;
    if (lists) facts.verdicts = CheckDriverRows(inventory, *lists);

    if (options.bThirdParty) inventory.m_rows = ThirdPartyRows(inventory.m_rows, facts);
    // After the third-party filter: only the rows shown are judged.
    std::unique_ptr<CMemoryIntegrityState> state;
    if (options.bMemoryIntegrity) {
        state.reset(new CMemoryIntegrityState(QueryMemoryIntegrityState()));
        CheckMemoryIntegrityRows(inventory, facts);
    }
    const CRowTable& rows = inventory.m_rows;
    BOOL bIncludeProcesses = inventory.m_bIncludeProcesses;
    auto write = [&](CStdioFile& file) {
        switch (options.format) {
        case CCliOptions::kText:
            WriteReport(file, rows, bIncludeProcesses);
            WriteVerdictLines(file, rows, facts);
            WriteMemoryIntegrityLines(file, rows, facts);
            break;
        case CCliOptions::kCsv:
            WriteCsv(file, rows, facts);
            break;
        case CCliOptions::kJson:
            WriteJson(file, rows, facts, bIncludeProcesses, lists.get(), state.get());
            break;
        case CCliOptions::kNdjson:
            WriteNdjson(file, rows, facts, state.get());
            break;
        }
    };
    if (!output.Commit(write, error)) return Trouble(error);
    return AnyDriverFlagged(rows, facts.verdicts) ? kExitFlagged : 0;
}

int Run(int argc, const char* const* argv) {
    CCliOptions options;
    CString error;
    if (!ParseOptions(argc, argv, options, error)) return Trouble(error);
    if (options.action == CCliOptions::kHelp) return WriteToStdOut(kCliUsage);
    if (options.action == CCliOptions::kVersion)
        return WriteToStdOut("kernlist-cli " KERNLIST_VERSION_TEXT "  -  " KERNLIST_COPYRIGHT "\n");
    if (options.action == CCliOptions::kDiff) return Diff(options);
    return List(options);
}

} // namespace

const char kOutOfMemory[] = "kernlist-cli: out of memory";

int RunCli(int argc, const char* const* argv) {
    AfxApplyStartUpConventions(); // the dialog's: the text format is the bytes that its "Save..." writes
    g_reported = false;
    AFX_MESSAGE_SINK previous = AfxSetMessageSink(&ReportToStdErr);
    int status;
    try {
        status = Run(argc, argv);
    } catch (const std::bad_alloc&) {
        // A 32-bit process runs out of address space long before the machine runs out of memory. The
        // output file, if any, is left as it was: its temporary file goes with the unwinding.
        status = Trouble(kOutOfMemory);
    }
    AfxSetMessageSink(previous);
    return status;
}
