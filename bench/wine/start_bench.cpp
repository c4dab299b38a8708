// From starting the program to its window showing the filled list, and its memory then: Kernlist against a
// bare dialog that fills the same rows. Then the block-list check's share of the start: Kernlist against
// itself built without the check.

#include "bench/wine/WineBench.h"
#include "tests/e2e/Remote.h"

#include <psapi.h>

#include <string>
#include <vector>

namespace {

struct Started {
    double ms = 0, mib = 0, privateMib = 0;
};

// Starts the program and waits until a visible dialog of it holds a list with rows; the program is ended once
// its working set has been read.
Started StartAndMeasure(const char* exe) {
    Started result;
    const std::string command = "\"" + std::string(exe) + "\"";
    e2e::CChildProcess process;
    double start = NowMs();
    if (!process.Start(command)) {
        std::printf("start: cannot start %s\n", exe);
        return result;
    }
    for (double waited = 0; waited < 60000; waited = NowMs() - start) {
        const std::vector<HWND> dialogs = e2e::DialogsOf(process.Id());
        HWND list = dialogs.empty() ? nullptr : ::FindWindowExA(dialogs[0], nullptr, "SysListView32", nullptr);
        DWORD_PTR rows = 0;
        if (list && ::SendMessageTimeoutA(list, LVM_GETITEMCOUNT, 0, 0, SMTO_NORMAL, 1000, &rows) && rows > 0) {
            result.ms = NowMs() - start;
            break;
        }
        ::Sleep(1);
    }
    ::Sleep(200); // the working set once the window has settled
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (::GetProcessMemoryInfo(process.Handle(), &counters, sizeof counters)) {
        result.mib = static_cast<double>(counters.WorkingSetSize) / (1024.0 * 1024.0);
        result.privateMib = static_cast<double>(counters.PagefileUsage) / (1024.0 * 1024.0);
    }
    return result;
}

// Starts Kernlist and the other program alternately, after one start of each outside the figures (the files
// are in the cache after it), and prints the time to the filled window, the working set (which counts the
// libraries that a program maps) and the private bytes (its own memory). More rounds than elsewhere: a start is
// short and varies with everything else the machine does.
void ComparePairs(bool smoke, const char* kernlistPath, const char* otherPath, const std::string& against) {
    Pairs time{"start to filled window" + against, "ms", {}, {}};
    Pairs memory{"working set after start" + against, "MiB", {}, {}};
    Pairs privateBytes{"private bytes after start" + against, "MiB", {}, {}};
    StartAndMeasure(kernlistPath);
    StartAndMeasure(otherPath);
    for (int round = 0, rounds = smoke ? 1 : 15; round < rounds; ++round) {
        Started a = StartAndMeasure(kernlistPath);
        Started b = StartAndMeasure(otherPath);
        time.kernlist.push_back(a.ms);
        time.floor.push_back(b.ms);
        memory.kernlist.push_back(a.mib);
        memory.floor.push_back(b.mib);
        privateBytes.kernlist.push_back(a.privateMib);
        privateBytes.floor.push_back(b.privateMib);
    }
    PrintPairs(time);
    PrintPairs(memory);
    PrintPairs(privateBytes);
}

} // namespace

void StartBenchmarks(bool smoke, const char* kernlistPath, const char* barePath, const char* noVerdictsPath) {
    ComparePairs(smoke, kernlistPath, barePath, "");
    if (noVerdictsPath) ComparePairs(smoke, kernlistPath, noVerdictsPath, ", check against none");
}
