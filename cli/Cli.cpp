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
#include "checks/DriverList.h"
#include "report/Export.h"
#include "report/Lists.h"
#include "report/Report.h"
#include "report/SnapshotDiff.h"

#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

const int kExitTrouble = 2;
const int kExitFlagged = 3;    // --vulnerable: a loaded driver is known vulnerable, malicious or blocked
const int kExitIncomplete = 4; // --vulnerable: nothing flagged, but a loaded driver's file could not be read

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

// What a pass does with the driver services (--services): nothing; join them with the kernel modules; or
// join them and add, after the loaded rows, a row for the file of each service that is not loaded.
enum ServiceStep { kNoServices, kJoinServices, kJoinAndListServices };

// The driver services joined with the kernel modules, and their rows when asked; FALSE when the service
// manager could not be read (reported).
BOOL JoinDriverServices(CCliInventory& inventory, CFileFacts& facts, ServiceStep step) {
    const CSystemFolders folders = SystemFoldersOf(inventory);
    std::vector<CDriverService> services;
    const DWORD error = ReadDriverServices(folders, services);
    if (error != ERROR_SUCCESS) {
        CString message;
        message.Format("kernlist-cli: the driver services cannot be read (error %lu)",
                       static_cast<unsigned long>(error));
        WriteStdErr(message);
        return FALSE;
    }
    if (step == kJoinAndListServices)
        for (const CDriverService* service : ServicesNotLoaded(inventory.m_rows, services, folders))
            inventory.AddRow(ServiceRow(service->resolvedPath));
    facts.services = JoinServices(inventory.m_rows, services, folders);
    return TRUE;
}

// The refresh pass of the dialog, without a list, the driver services as asked, and the signature check when
// asked, of the services' rows too; FALSE when the pass or the services reported a failure.
BOOL Inventory(CCliInventory& inventory, CFileFacts& facts, bool bVerify, unsigned nThreads,
               ServiceStep services = kNoServices) {
    inventory.PrepareSystemLocations();
    inventory.RefreshList();
    if (g_reported) return FALSE;
    if (services != kNoServices && !JoinDriverServices(inventory, facts, services)) return FALSE;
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

// The built-in list and those given; FALSE with the message when one cannot be read.
BOOL ReadLists(const CCliOptions& options, CBlocklists& lists, CString& error) {
    for (const CString& file : options.blocklists)
        if (!lists.AddFile(file, error)) return error = "kernlist-cli: " + error, FALSE;
    return TRUE;
}

// A list of known drivers goes out of date: past its age, the run says so, and where a newer one goes.
void WarnOfAnOldList() {
    const long age = BuiltInListAgeDays(TheHost().GetCurrentTime());
    if (age <= kOldListDays) return;
    CString warning;
    warning.Format("kernlist-cli: the built-in list of known drivers is of %s, %ld days old: give a newer one with "
                   "--blocklist FILE (LOLDrivers' drivers.json or drivers.csv, or a policy)",
                   kBuiltInListDate, age);
    WriteStdErr(warning);
}

int Lists(const CCliOptions& options) {
    CString error;
    CBlocklists lists;
    if (!ReadLists(options, lists, error)) return Trouble(error);
    COutput output;
    if (!output.Prepare(options.output, error)) return Trouble(error);
    auto write = [&](CStdioFile& file) {
        if (options.format == CCliOptions::kJson)
            WriteListsJson(file, lists);
        else
            WriteListsText(file, lists);
    };
    return output.Commit(write, error) ? 0 : Trouble(error);
}

// The status of a check against the block lists, decided on every loaded driver that was checked: a flagged
// driver wins over one that could not be read, which leaves the check incomplete. A driver service's file that is
// not loaded is shown with its verdict but counts for neither.
int VerdictStatus(const CRowTable& rows, const CFileFacts& facts) {
    if (AnyDriverFlagged(rows, facts.verdicts)) return kExitFlagged;
    for (const CInventoryRow& row : rows)
        if (IsLoadedModule(row) && facts.VerdictOf(row).status == CDriverVerdict::kUnreadable) return kExitIncomplete;
    return 0;
}

// One line on standard error when rules could not be evaluated, whatever the format: a driver that reads as clean
// may be named by one of them. What was not evaluated for every driver that was read, with its counts, then each
// kind that was not evaluated for some drivers alone, with the number of those drivers.
void ReportNotEvaluated(const CRowTable& rows, const CFileFacts& facts) {
    std::vector<const CDriverVerdict*> judged;
    for (const CInventoryRow& row : rows)
        if (IsJudged(facts.VerdictOf(row))) judged.push_back(&facts.VerdictOf(row));
    const CSkippedRules forAll = NotEvaluatedForAll(judged);
    std::map<std::string, unsigned> drivers; // kind -> drivers for which it was not evaluated beyond forAll
    for (const CDriverVerdict* verdict : judged)
        for (const auto& kind : NotEvaluatedBeyond(*verdict, forAll))
            ++drivers[kind.first];
    if (forAll.empty() && drivers.empty()) return;
    CString line = "kernlist-cli: not evaluated: ";
    const char* separator = "";
    if (!forAll.empty()) line += NotEvaluatedText(forAll) + " for every driver", separator = ", ";
    for (const auto& kind : drivers) {
        CString some;
        some.Format("%s%s for %u driver%s", separator, kind.first.c_str(), kind.second, kind.second == 1 ? "" : "s");
        line += some;
        separator = ", ";
    }
    WriteStdErr(line + "; a driver called clean may be named by one of these rules");
}

int List(const CCliOptions& options) {
    CString error;
    // The lists are read before anything else: a list that cannot be read ends the run without output.
    std::unique_ptr<CBlocklists> lists(options.bVulnerable ? new CBlocklists : nullptr);
    if (lists && !ReadLists(options, *lists, error)) return Trouble(error);
    if (lists) WarnOfAnOldList();
    COutput output;
    if (!output.Prepare(options.output, error)) return Trouble(error);

    CCliInventory inventory(options.bProcesses);
    CFileFacts facts;
    // The text report is the dialog's, whose rows are loaded modules and processes only.
    const ServiceStep services = !options.bServices                     ? kNoServices
                                 : options.format == CCliOptions::kText ? kJoinServices
                                                                        : kJoinAndListServices;
    if (!Inventory(inventory, facts, options.bVerify || options.bThirdParty, options.nThreads, services))
        return kExitTrouble;
    if (lists) facts.verdicts = CheckDriverRows(inventory, *lists);
    // Decided on every row that was checked, before --third-party leaves any out.
    const int status = VerdictStatus(inventory.m_rows, facts);

    // Every driver's file, loaded or only registered (--services), is judged: a few KiB of headers each.
    std::unique_ptr<CMemoryIntegrityState> state;
    if (options.bMemoryIntegrity) {
        state.reset(new CMemoryIntegrityState(QueryMemoryIntegrityState()));
        CheckMemoryIntegrityRows(inventory, facts);
    }
    CRowTable thirdParty;
    if (options.bThirdParty) thirdParty = ThirdPartyRows(inventory.m_rows, facts);
    const CRowTable& rows = options.bThirdParty ? thirdParty : inventory.m_rows;
    BOOL bIncludeProcesses = inventory.m_bIncludeProcesses;
    auto write = [&](CStdioFile& file) {
        switch (options.format) {
        case CCliOptions::kText:
            WriteReport(file, rows, bIncludeProcesses);
            WriteVerdictLines(file, rows, facts);
            WriteServiceLines(file, rows, facts);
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
    if (lists) ReportNotEvaluated(inventory.m_rows, facts);
    return status;
}

int Run(int argc, const char* const* argv) {
    CCliOptions options;
    CString error;
    if (!ParseOptions(argc, argv, options, error)) return Trouble(error);
    if (options.action == CCliOptions::kHelp) return WriteToStdOut(kCliUsage);
    if (options.action == CCliOptions::kVersion)
        return WriteToStdOut("kernlist-cli " KERNLIST_VERSION_TEXT "  -  " KERNLIST_COPYRIGHT "\n");
    if (options.action == CCliOptions::kDiff) return Diff(options);
    if (options.action == CCliOptions::kLists) return Lists(options);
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
    } catch (const std::exception& e) {
        status = Trouble(CString("kernlist-cli: ") + e.what());
    }
    AfxSetMessageSink(previous);
    return status;
}
