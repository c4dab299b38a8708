#pragma once
// The benchmarks that need the real platform: they run under Wine, on a display. Each measurement runs
// Kernlist's side and its floor alternately (A B A B) and prints one line of the table.

#include "bench/Figures.h"
#include "platform/WinTypes.h"

#include <functional>
#include <string>

inline double NowMs() {
    LARGE_INTEGER count, frequency;
    ::QueryPerformanceCounter(&count);
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) * 1e3 / static_cast<double>(frequency.QuadPart);
}

// Runs kernlist() and floor() alternately, rounds times each; each returns its own figure.
inline Pairs RunPairs(const std::string& what, const std::string& unit, int rounds,
                      const std::function<double()>& kernlist, const std::function<double()>& floor) {
    Pairs p{what, unit, {}, {}};
    for (int i = 0; i < rounds; ++i) {
        p.kernlist.push_back(kernlist());
        p.floor.push_back(floor());
    }
    return p;
}

// Lets the window paint what is pending and handles the messages queued meanwhile.
void Settle(HWND window);

// A window the benchmarks cannot do without: without it every figure would be of nothing, so the run ends.
HWND Required(HWND window, const char* what);

// The benchmarks. smoke: the smallest size, one round: it only shows that everything still runs.
void RefreshBenchmarks(bool smoke, const char* selfPath);
void StartBenchmarks(bool smoke, const char* kernlistPath, const char* barePath, const char* noVerdictsPath);
void ReportBenchmarks(bool smoke);
void HashBenchmarks(bool smoke, const char* selfPath);
// Close and Refresh of KERNLIST.EXE while its check reads large lists beside it, against none there.
void CloseBenchmarks(bool smoke, const char* kernlistPath);

// A process that hashes the kernel modules' files once, Kernlist's way or the floor's ("kernlist" or
// "floor"), and exits with the growth of its working set in KiB.
int HashGrowthChild(const char* side);
void VerifyBenchmarks(bool smoke, const char* selfPath);
void MemoryIntegrityBenchmarks(bool smoke);

// The companion against console floors: CLI.EXE, BARE-CONSOLE.EXE and CLI-FLOOR.EXE. False when the floor's
// report is not the companion's: its figures then compare different work.
bool CliBenchmarks(bool smoke, const char* selfPath, const char* cliPath, const char* bareConsolePath,
                   const char* floorPath);

// The driver services: Kernlist's query and join against the plain calls, and the service manager's
// configuration of each service against its registry key.
void ServiceBenchmarks(bool smoke);
// The driver services' list and each service's registry key, read plainly; the number of services.
size_t PlainServiceQuery();

// A process that idles until its parent ends (the extra processes of the refresh benchmarks).
int IdleChild(DWORD parentPid);
