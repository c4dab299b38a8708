// The dialog's block-list check apart from its window and thread: the jobs of a run, the lists beside the
// program, the verdicts that come in and the tips that show them.

#include "checks/DriverVerdicts.h"

#include "checks/DriverList.h"
#include "framework/Mbcs.h"
#include "inventory/Inventory.h"
#include "platform/Host.h"

#include <algorithm>
#include <set>
#include <string>

namespace {

// Compares the tail of a lower-case copy, so "Drivers.JSON" counts as a list. The length tests
// keep Mid's start above zero: a file named just ".xml" (length 4) is not a list, while "a.xml"
// (length 5) is.
bool IsListFile(const CString& name) {
    CString lower = name;
    lower.MakeLower();
    const int length = lower.GetLength();
    const CString extension = length > 4 ? lower.Mid(length - 4) : CString();
    const CString longer = length > 5 ? lower.Mid(length - 5) : CString();
    return extension == ".xml" || extension == ".tsv" || extension == ".csv" || longer == ".json";
}

// The kUnreadable text ends in a colon and a space because VerdictTip appends the verdict's reason
// to it. The default covers kNotChecked while a run is still at work.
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

// A list of known drivers goes out of date: past its age, the tip says so, and where a newer one goes.
CString OldListTip(long age) {
    // An age of exactly kOldListDays adds nothing yet. The text begins with a line break because
    // VerdictTip appends it to a tip that already has a headline.
    if (age <= kOldListDays) return CString();
    CString tip;
    tip.Format("\r\nThe built-in list of known drivers is of %s, %ld days old: put a newer one (LOLDrivers' "
               "drivers.json or drivers.csv, or a policy) in the folder \"blocklists\" beside Kernlist.",
               kBuiltInListDate, age);
    return tip;
}

} // namespace

std::vector<CVerdictJob> VerdictJobs(CInventory& inventory) {
    std::vector<CVerdictJob> jobs;
    std::set<std::string> known;
    for (const CInventoryRow& row : inventory.m_rows) {
        // The process test must come first: it keeps a process's path out of known, where it would
        // make a later module row of the same file look like a duplicate.
        if (row.bProcess || !known.insert(FileKey(row.path)).second) continue;
        CVerdictJob job;
        // The row's own spelling goes back with the result as the key that ApplyVerdicts matches
        // rows by; job.path only says which file to read.
        job.file = row.path;
        job.path = inventory.NativePath(row.path);
        jobs.push_back(job);
    }
    return jobs;
}

CString BlocklistFolder() {
    CString exe = TheHost().GetModuleFileNameA();
    const char* separator = LastPathSeparator(exe);
    // The length leaves the separator out, so "C:\Tools\a.exe" gives "C:\Tools" and then
    // "C:\Tools\blocklists". A name without a separator gives ".\blocklists".
    CString folder = separator ? CString(exe, static_cast<size_t>(separator - static_cast<const char*>(exe))) : ".";
    return folder + "\\blocklists";
}

CString AddFolderLists(CBlocklists& lists, const CString& folder, const std::atomic<bool>* cancel) {
    CStringArray names = TheHost().ListFolderA(folder);
    // Sorting without regard to case makes the order of the lists, and of the faults in the note,
    // independent of the order in which the folder is listed.
    std::sort(names.begin(), names.end(), [](const CString& a, const CString& b) { return MbsICompare(a, b) < 0; });
    CString note;
    for (const CString& name : names) {
        if (cancel && *cancel) return CString();
        if (!IsListFile(name)) continue;
        CString error;
        // Cancel is looked at again after a failure, so that a file given up because of the cancel
        // is not reported as a faulty list.
        if (!lists.AddFile(folder + "\\" + name, error, cancel) && !(cancel && *cancel))
            note += (note.IsEmpty() ? "" : "\r\n") + error;
    }
    return cancel && *cancel ? CString() : note;
}

CString ListsNote(const CBlocklists& lists, const CString& notRead) {
    CString note = notRead.IsEmpty() ? CString() : "Block lists not read:\r\n" + notRead + "\r\n";
    note += "Checked against:";
    const char* separator = " ";
    for (const CBlocklists::List& list : lists.Lists()) {
        const char* name = LastPathSeparator(list.name);
        // A list named by a path shows only its file name; a name without a separator is shown
        // whole.
        note += separator + CString(name ? name + 1 : static_cast<const char*>(list.name));
        separator = ", ";
    }
    return note;
}

CString CDriverCheckRun::Prepare(const CString& folder, const std::atomic<bool>& cancel) {
    m_lists.reset(new CBlocklists);
    CString notRead = AddFolderLists(*m_lists, folder, &cancel);
    // A cancelled first Prepare leaves m_checker null, and Check dereferences it without a test,
    // so Check may only follow a Prepare that ran to its end.
    if (cancel) return CString();
    m_checker.reset(new CDriverChecker(*m_lists));
    return ListsNote(*m_lists, notRead);
}

CDriverVerdict CDriverCheckRun::Check(const CVerdictJob& job, const std::atomic<bool>& cancel) const {
    return m_checker->Check(job.path, &cancel);
}

void ApplyVerdicts(CInventory& inventory, CVerdictTable& verdicts, unsigned generation,
                   const std::vector<CVerdictResult>& results, int image, CRunNote& note) {
    for (const CVerdictResult& result : results) {
        if (result.generation != generation) continue;
        // Run notes carry no file, so they must leave the loop before Set, which would otherwise
        // store their default fact under the empty key.
        if (result.IsRunNote()) {
            // The lists' note and the reason for a stop arrive as separate results, each with the
            // other field empty. Copying only what is filled keeps the second from wiping out the
            // first.
            if (!result.note.IsEmpty()) note.lists = result.note;
            if (!result.stopped.IsEmpty()) note.stopped = result.stopped;
            continue;
        }
        verdicts.Set(result.file, result.fact);
        // The verdict is already stored at this point, so without a list window only the image is
        // skipped; RowImage can still pick it from the table.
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

CString VerdictTip(const CInventoryRow& row, const CDriverVerdict& verdict, const CRunNote& note) {
    if (row.bProcess) return CString();
    // Only files without a verdict take the reason for the stop, as in "Not checked: the check
    // stopped (out of memory)"; files judged before it keep their own headline.
    const bool stopped = verdict.status == CDriverVerdict::kNotChecked && !note.stopped.IsEmpty();
    CString tip =
        stopped ? CString("Not checked: the check stopped (") + note.stopped + ")" : CString(Headline(verdict.status));
    if (verdict.status == CDriverVerdict::kUnreadable) tip += verdict.reason;
    for (const CBlocklistMatch& match : verdict.matches)
        tip += "\r\n" + MatchText(match);
    // No driver reads as clean without saying what could not be looked at.
    if (IsJudged(verdict) && !verdict.notEvaluated.empty())
        tip += "\r\nRules not evaluated: " + NotEvaluatedText(verdict.notEvaluated);
    if (!note.lists.IsEmpty()) tip += "\r\n" + note.lists;
    return tip + OldListTip(BuiltInListAgeDays(TheHost().GetCurrentTime()));
}
