// The signature check of "--processes --verify" at about 200 rows against its floor: the same verification of
// each row's file, one row after another on one thread. The rows are the refresh pass's, with idle copies of
// this program as the extra processes, so most of them share one file; the same pairs over one row per file
// show what the threads gain and cost apart from that.

#include "bench/wine/Extras.h"
#include "bench/wine/WineBench.h"
#include "checks/Signature.h"
#include "platform/WinTrustApi.h"
#include "tests/sim/CheckBoxInventory.h"

#include <cstdio>
#include <deque>
#include <set>
#include <string>
#include <thread>

namespace {

const int kRows = 200;

// The floor: every row's file verified in turn.
void FloorVerify(CInventory& inventory) {
    CWinTrustApi api;
    for (const CInventoryRow& row : inventory.m_rows)
        VerifySignature(api, inventory.NativePath(row.path));
}

Pairs VerifyPairs(CInventory& inventory, unsigned threads, const std::string& what, int rounds) {
    return RunPairs(
        what, "ms", rounds,
        [&] {
            double start = NowMs();
            VerifyRows(inventory, threads);
            return NowMs() - start;
        },
        [&] {
            double start = NowMs();
            FloorVerify(inventory);
            return NowMs() - start;
        });
}

// One row per file of the given rows, the first of each.
void KeepOneRowPerFile(CInventory& inventory, const CRowTable& rows) {
    std::set<std::string> seen;
    for (const CInventoryRow& row : rows) {
        CString key = inventory.NativePath(row.path);
        key.MakeLower();
        if (seen.insert(key.str()).second) inventory.m_rows.push_back(row);
    }
}

void PrintBoth(CInventory& inventory, const std::string& what, int rounds) {
    const unsigned pool = std::min(std::max(std::thread::hardware_concurrency(), 1u), kMaxVerifyThreads);
    PrintPairs(VerifyPairs(inventory, 0, what + ", " + std::to_string(pool) + " threads", rounds));
    PrintPairs(VerifyPairs(inventory, 1, what + ", 1 thread", rounds));
}

} // namespace

void VerifyBenchmarks(bool smoke, const char* selfPath) {
    CheckBoxInventory inventory;
    inventory.checkBox = TRUE;
    inventory.PrepareSystemLocations();
    inventory.RefreshList();
    std::deque<e2e::CChildProcess> extras;
    if (!smoke) StartExtraProcesses(extras, selfPath, kRows - static_cast<int>(inventory.m_rows.size()));
    inventory.RefreshList();
    const int rounds = smoke ? 1 : 5;

    // Once outside the figures: libraries and files are cached after it.
    VerifyRows(inventory);
    FloorVerify(inventory);
    PrintBoth(inventory, "verify, " + std::to_string(inventory.m_rows.size()) + " rows", rounds);

    CheckBoxInventory distinct;
    distinct.PrepareSystemLocations();
    KeepOneRowPerFile(distinct, inventory.m_rows);
    PrintBoth(distinct, "verify, " + std::to_string(distinct.m_rows.size()) + " rows of distinct files", rounds);
}
