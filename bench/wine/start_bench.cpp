// From starting the program to its window showing the filled list, and its memory then: Kernlist against a
// bare dialog that fills the same rows. Then the block-list check's share of the start: Kernlist against
// itself built without the check. Last, where each program's private bytes lie, by the kind of memory.

#include "bench/wine/PrivateBytes.h"
#include "bench/wine/WineBench.h"
#include "tests/e2e/Remote.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

namespace {

struct Started {
    double ms = 0, mib = 0, privateMib = 0;
    bool checking = false;     // a thread besides the dialog's still ran at the first reading: the check's
    double privateDoneMib = 0; // the private bytes once the dialog's thread was the only one left
    PrivateBytesByKind byKind; // read then, when asked for
};

// The program's command line: its full path, which names it alone among the processes of the machine.
std::string CommandLineOf(const char* exe) {
    char path[MAX_PATH] = {};
    if (!::GetFullPathNameA(exe, MAX_PATH, path, nullptr)) return "\"" + std::string(exe) + "\"";
    return "\"" + std::string(path) + "\"";
}

// The threads that the process has now.
int ThreadsOf(DWORD processId) {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    int threads = 0;
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
        threads += entry.th32OwnerProcessID == processId;
    ::CloseHandle(snapshot);
    return threads;
}

// The working set and the private bytes, in MiB.
void ReadMemory(HANDLE process, double& mib, double& privateMib) {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!::GetProcessMemoryInfo(process, &counters, sizeof counters)) return;
    mib = static_cast<double>(counters.WorkingSetSize) / (1024.0 * 1024.0);
    privateMib = static_cast<double>(counters.PagefileUsage) / (1024.0 * 1024.0);
}

// Starts the program and waits until a visible dialog of it holds a list with rows; reads its memory 200 ms
// later, and again once the dialog's thread is its only one (the check, where there is one, has ended). The
// program is ended then.
Started StartAndMeasure(const char* exe, bool byKind = false) {
    Started result;
    const std::string command = CommandLineOf(exe);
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
    ReadMemory(process.Handle(), result.mib, result.privateMib);
    result.checking = ThreadsOf(process.Id()) > 1;
    e2e::WaitUntil([&] { return ThreadsOf(process.Id()) <= 1; });
    double unused = 0;
    ReadMemory(process.Handle(), unused, result.privateDoneMib);
    if (byKind) result.byKind = ReadPrivateBytesByKind(process.Handle(), command);
    return result;
}

// Starts Kernlist and the other program alternately, after one start of each outside the figures (the files
// are in the cache after it), and prints the time to the filled window, the working set (which counts the
// libraries that a program maps) and the private bytes (its own memory), then the private bytes once Kernlist's
// check has ended. More rounds than elsewhere: a start is short and varies with everything else the machine does.
void ComparePairs(bool smoke, const char* kernlistPath, const char* otherPath, const std::string& against) {
    Pairs time{"start to filled window" + against, "ms", {}, {}};
    Pairs memory{"working set after start" + against, "MiB", {}, {}};
    Pairs privateBytes{"private bytes after start" + against, "MiB", {}, {}};
    Pairs privateDone{"private bytes, check ended" + against, "MiB", {}, {}};
    int checking = 0, rounds = smoke ? 1 : 15;
    StartAndMeasure(kernlistPath);
    StartAndMeasure(otherPath);
    for (int round = 0; round < rounds; ++round) {
        Started a = StartAndMeasure(kernlistPath);
        Started b = StartAndMeasure(otherPath);
        time.kernlist.push_back(a.ms);
        time.floor.push_back(b.ms);
        memory.kernlist.push_back(a.mib);
        memory.floor.push_back(b.mib);
        privateBytes.kernlist.push_back(a.privateMib);
        privateBytes.floor.push_back(b.privateMib);
        privateDone.kernlist.push_back(a.privateDoneMib);
        privateDone.floor.push_back(b.privateDoneMib);
        checking += a.checking;
    }
    PrintPairs(time);
    PrintPairs(memory);
    PrintPairs(privateBytes);
    std::printf("  (Kernlist's check was still running at that reading in %d of %d starts)\n", checking, rounds);
    PrintPairs(privateDone);
}

// One more start of each program, read once its check has ended: where its private bytes lie.
void PrintPrivateBytesByKind(const std::vector<std::pair<std::string, const char*>>& programs) {
    std::vector<PrivateBytesByKind> parts;
    for (const auto& program : programs)
        parts.push_back(StartAndMeasure(program.second, true).byKind);
    std::printf("%-52s", "private bytes by kind of memory, MiB:");
    for (const auto& program : programs)
        std::printf(" %10s", program.first.c_str());
    std::printf("\n");
    for (int kind = 0; kind < PrivateBytesByKind::kKinds; ++kind) {
        std::printf("  %-50s", PrivateBytesByKind::Name(static_cast<PrivateBytesByKind::Kind>(kind)));
        for (const PrivateBytesByKind& part : parts)
            part.read ? std::printf(" %10.2f", part.mib[kind]) : std::printf(" %10s", "-");
        std::printf("\n");
    }
    std::fflush(stdout);
}

} // namespace

void StartBenchmarks(bool smoke, const char* kernlistPath, const char* barePath, const char* noVerdictsPath) {
    ComparePairs(smoke, kernlistPath, barePath, "");
    if (noVerdictsPath) ComparePairs(smoke, kernlistPath, noVerdictsPath, ", check against none");
    std::vector<std::pair<std::string, const char*>> programs = {{"Kernlist", kernlistPath}, {"bare", barePath}};
    if (noVerdictsPath) programs.push_back({"no check", noVerdictsPath});
    PrintPrivateBytesByKind(programs);
}
