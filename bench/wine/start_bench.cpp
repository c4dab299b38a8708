// From starting the program to its window showing the filled list, and its working set then: Kernlist
// against a bare dialog that fills the same rows.

#include "bench/wine/WineBench.h"

#include <psapi.h>

#include <cstring>
#include <vector>

namespace {

struct Started {
    double ms = 0, mib = 0;
};

struct Search {
    DWORD pid;
    HWND window;
};

BOOL CALLBACK FindVisible(HWND window, LPARAM lParam) {
    Search* search = reinterpret_cast<Search*>(lParam);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    if (pid != search->pid || !::IsWindowVisible(window)) return TRUE;
    search->window = window;
    return FALSE;
}

// Starts the program and waits until a visible window of it holds a list with rows.
Started StartAndMeasure(const char* exe) {
    Started result;
    std::vector<char> line(exe, exe + std::strlen(exe) + 1);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    double start = NowMs();
    if (!::CreateProcessA(exe, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        std::printf("start: cannot start %s\n", exe);
        return result;
    }
    for (double waited = 0; waited < 60000; waited = NowMs() - start) {
        Search search = {pi.dwProcessId, nullptr};
        ::EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&search));
        HWND list = search.window ? ::FindWindowExA(search.window, nullptr, "SysListView32", nullptr) : nullptr;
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
    if (::GetProcessMemoryInfo(pi.hProcess, &counters, sizeof counters))
        result.mib = static_cast<double>(counters.WorkingSetSize) / (1024.0 * 1024.0);
    ::TerminateProcess(pi.hProcess, 0);
    ::WaitForSingleObject(pi.hProcess, 10000);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return result;
}

} // namespace

void StartBenchmarks(bool smoke, const char* kernlistPath, const char* barePath) {
    Pairs time{"start to filled window", "ms", {}, {}};
    Pairs memory{"working set after start", "MiB", {}, {}};
    // One start of each outside the figures: the files are in the cache after it.
    StartAndMeasure(kernlistPath);
    StartAndMeasure(barePath);
    // More rounds than elsewhere: a start is short and varies with everything else the machine does.
    for (int round = 0, rounds = smoke ? 1 : 15; round < rounds; ++round) {
        Started a = StartAndMeasure(kernlistPath);
        Started b = StartAndMeasure(barePath);
        time.kernlist.push_back(a.ms);
        time.floor.push_back(b.ms);
        memory.kernlist.push_back(a.mib);
        memory.floor.push_back(b.mib);
    }
    PrintPairs(time);
    PrintPairs(memory);
}
