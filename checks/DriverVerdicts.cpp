// The dialog's block-list check apart from its window and thread: the jobs of a run, the lists beside the
// program, the verdicts that come in and the tips that show them.

#include "checks/DriverVerdicts.h"

#include "framework/Mbcs.h"
#include "inventory/Inventory.h"
#include "platform/Host.h"

#include <algorithm>
#include <set>
#include <string>

namespace {

bool IsListFile(const CString& name) {
    CString lower = name;
    lower.MakeLower();
    const int length = lower.GetLength();
    return length > 4 && (lower.Mid(length - 4) == ".xml" || lower.Mid(length - 4) == ".tsv");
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
    std::set<std::string> known;
    for (const CInventoryRow& row : inventory.m_rows) {
        if (row.bProcess || !known.insert(FileKey(row.path)).second) continue;
        CVerdictJob job;
        job.file = row.path;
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

void ApplyVerdicts(CInventory& inventory, CVerdictTable& verdicts, unsigned generation,
                   const std::vector<CVerdictResult>& results, int image, CString& note) {
    for (const CVerdictResult& result : results) {
        if (result.generation != generation) continue;
        if (result.IsRunNote()) {
            note = result.note;
            continue;
        }
        verdicts.Set(result.file, result.fact);
        if (!IsFlagged(result.fact) || !inventory.m_list.m_hWnd) continue;
        // The list shows the rows in the table's order; every row of the file takes the warning.
        const std::string key = FileKey(result.file);
        for (size_t i = 0; i < inventory.m_rows.size(); ++i) {
            const CInventoryRow& row = inventory.m_rows[i];
            if (!row.bProcess && FileKey(row.path) == key) inventory.m_list.SetItemImage(static_cast<int>(i), image);
        }
    }
}

int RowImage(const CInventoryRow& row, const CVerdictTable& verdicts, int warning, int icon) {
    const CDriverVerdict* verdict = row.bProcess ? nullptr : verdicts.Of(row);
    return verdict && IsFlagged(*verdict) ? warning : icon;
}

CString VerdictTip(const CInventoryRow& row, const CDriverVerdict& verdict, const CString& note) {
    if (row.bProcess) return CString();
    CString tip = Headline(verdict.status);
    if (verdict.status == CDriverVerdict::kUnreadable) tip += verdict.reason;
    for (const CBlocklistMatch& match : verdict.matches)
        tip += "\r\n" + MatchText(match);
    if (!note.IsEmpty()) tip += "\r\nBlock lists not read:\r\n" + note;
    return tip;
}
