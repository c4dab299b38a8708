#include "checks/DriverVerdicts.h"

#include "framework/Mbcs.h"
#include "inventory/Inventory.h"
#include "platform/Host.h"

#include <algorithm>

namespace {

bool IsListFile(const CString& name) {
    CString lower = name;
    lower.MakeLower();
    const int length = lower.GetLength();
    const CString extension = length > 4 ? lower.Mid(length - 4) : CString();
    const CString longer = length > 5 ? lower.Mid(length - 5) : CString();
    return extension == ".xml" || extension == ".tsv" || extension == ".csv" || longer == ".json";
}

const char* Headline(CDriverVerdict::Status status) {
    switch (status) {
    case CDriverVerdict::kVulnerable:
        return "Known vulnerable driver";
    case CDriverVerdict::kMalicious:
        return "Known malicious driver";
    case CDriverVerdict::kBlocked:
        return "Blocked by a policy";
    case CDriverVerdict::kClean:
        return "Not on any block list";
    case CDriverVerdict::kUnreadable:
        return "Not checked: ";
    default:
        return "Being checked against the block lists...";
    }
}

} // namespace

std::vector<CVerdictJob> VerdictJobs(CInventory& inventory) {
    std::vector<CVerdictJob> jobs;
    for (const CInventoryRow& row : inventory.m_rows) {
        if (row.bProcess) continue;
        CVerdictJob job;
        job.rowId = row.id;
        job.path = inventory.NativePath(row.path);
        jobs.push_back(job);
    }
    return jobs;
}

CString BlocklistFolder() {
    CString exe = TheHost().GetModuleFileNameA();
    const char* separator = LastPathSeparator(exe);
    CString folder = separator ? CString(exe, static_cast<size_t>(separator - static_cast<const char*>(exe))) : ".";
    return folder + "\\blocklists";
}

CString AddFolderLists(CBlocklists& lists, const CString& folder) {
    CStringArray names = TheHost().ListFolderA(folder);
    std::sort(names.begin(), names.end(), [](const CString& a, const CString& b) { return MbsICompare(a, b) < 0; });
    CString note;
    for (const CString& name : names) {
        if (!IsListFile(name)) continue;
        CString error;
        if (!lists.AddFile(folder + "\\" + name, error)) note += (note.IsEmpty() ? "" : "\r\n") + error;
    }
    return note;
}

CString CDriverCheckRun::Prepare(const CString& folder) {
    m_lists.reset(new CBlocklists);
    CString note = AddFolderLists(*m_lists, folder);
    m_checker.reset(new CDriverChecker(*m_lists));
    return note;
}

CDriverVerdict CDriverCheckRun::Check(const CVerdictJob& job, const std::atomic<bool>& cancel) const {
    return m_checker->Check(job.path, &cancel);
}

void ApplyVerdicts(CInventory& inventory, unsigned generation, const std::vector<CVerdictResult>& results, int image,
                   CString& note) {
    for (const CVerdictResult& result : results) {
        if (result.generation != generation) continue;
        if (result.rowId == CVerdictResult::kRunNote) {
            note = result.note;
            continue;
        }
        CRowTable& rows = inventory.m_rows;
        auto row = std::find_if(rows.begin(), rows.end(), [&](const CInventoryRow& r) { return r.id == result.rowId; });
        if (row == rows.end() || row->bProcess) continue;
        row->verdict = result.verdict;
        // The list shows the rows in the table's order.
        if (IsFlagged(row->verdict) && inventory.m_list.m_hWnd)
            inventory.m_list.SetItemImage(static_cast<int>(row - rows.begin()), image);
    }
}

CString VerdictTip(const CInventoryRow& row, const CString& note) {
    if (row.bProcess) return CString();
    CString tip = Headline(row.verdict.status);
    if (row.verdict.status == CDriverVerdict::kUnreadable) tip += row.verdict.reason;
    for (const CBlocklistMatch& match : row.verdict.matches)
        tip += "\r\n" + MatchText(match);
    if (!note.IsEmpty()) tip += "\r\nBlock lists not read:\r\n" + note;
    return tip;
}
