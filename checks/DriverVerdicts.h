#pragma once
// What the dialog does with the block lists, apart from any window or thread: which rows are checked, the
// lists a run uses (the built-in one and the files in the folder "blocklists" beside the program), a run's
// check of one file, how verdicts that come in reach the rows, and the tip that a row shows.

#include "checks/Blocklist.h"
#include "checks/FactWorker.h"

#include <atomic>
#include <memory>
#include <vector>

class CInventory;
struct CInventoryRow;

// The block-list check's run on the worker's thread: a verdict per kernel-module file.
typedef CFactJob CVerdictJob;
typedef CFactResult<CDriverVerdict> CVerdictResult;
typedef CFactWorker<CDriverVerdict> CVerdictWorker;

// The files of the kernel-module rows of the inventory, each once, with the file the version read reaches.
std::vector<CVerdictJob> VerdictJobs(CInventory& inventory);

// The folder of block lists beside the running program.
CString BlocklistFolder();

// Adds every "*.xml", "*.tsv", "*.json" and "*.csv" of folder to lists, in name order. A list that cannot be read or parsed is
// left out; the result names each such file with its fault, one line each, and is empty when all were read.
// Once cancel is set no list is added any more, and the result says nothing of the lists left.
CString AddFolderLists(CBlocklists& lists, const CString& folder, const std::atomic<bool>* cancel = nullptr);

// Everything one run of checks needs. Made empty and cheaply anywhere; Prepare, on the thread that checks,
// does the work.
class CDriverCheckRun {
public:
    // Reads the built-in list and those of the folder beside the program, and binds what checking takes;
    // before any Check. Returns what a row's tip says of the lists (ListsNote). Once cancel is set it returns
    // at once, from wherever it is in reading the lists, with nothing, and the run is good for nothing.
    CString Prepare(const CString& folder, const std::atomic<bool>& cancel);
    CDriverVerdict Check(const CVerdictJob& job, const std::atomic<bool>& cancel) const;

private:
    std::unique_ptr<CBlocklists> m_lists;
    std::unique_ptr<CDriverChecker> m_checker; // over m_lists, once complete
};

// What a row's tip says of the lists of a run: those that could not be read, one a line with the fault, then the
// lists that the files were checked against ("Checked against: built-in, 2026-08-12, drivers.json").
CString ListsNote(const CBlocklists& lists, const CString& notRead);

// What the dialog keeps of a run beside its verdicts: what its tips say of the lists, and why it ended before its
// last file.
struct CRunNote {
    CString lists;
    CString stopped;
};

// Verdicts of the current generation into verdicts; the list item of a kernel-module row whose file is flagged
// takes image. A run's notes go to note. Verdicts of another generation are dropped.
void ApplyVerdicts(CInventory& inventory, CVerdictTable& verdicts, unsigned generation,
                   const std::vector<CVerdictResult>& results, int image, CRunNote& note);

// The image of a row's list item: warning for a kernel module whose file a list flagged, else icon.
int RowImage(const CInventoryRow& row, const CVerdictTable& verdicts, int warning, int icon);

// The row's tip: the verdict on its file (kNotChecked: the lists are still at work, or the run stopped, and why),
// the rules that could not be evaluated for the file, then the lists: those that could not be read and those it
// was checked against. Empty for a process row.
CString VerdictTip(const CInventoryRow& row, const CDriverVerdict& verdict, const CRunNote& note);
