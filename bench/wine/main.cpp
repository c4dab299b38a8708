// The Windows benchmarks: kernlist_bench_wine.exe [--smoke]
//     [--only refresh|report|start|hash|memint|verify|close|services|cli]
//     [--cli CLI.EXE BARE-CONSOLE.EXE CLI-FLOOR.EXE] KERNLIST.EXE BARE.EXE [KERNLIST-WITHOUT-CHECK.EXE]
// The cli group runs only when --cli names its programs. Also started as "idle PID" by itself: an extra
// process for the refresh, verify and cli benchmarks.

#include "bench/wine/WineBench.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// UpdateWindow paints the window at once if part of it is invalid. The loop then dispatches what
// is queued for the thread's windows, child paints included, and returns when the queue is empty,
// so a timing that ends here includes the painting.
void Settle(HWND window) {
    ::UpdateWindow(window);
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

// Pass the creating call itself as the argument: the message prints GetLastError, which another
// API call in between could overwrite.
HWND Required(HWND window, const char* what) {
    if (window) return window;
    std::fprintf(stderr, "kernlist_bench_wine: cannot create the %s (error %lu); is there a display?\n", what,
                 static_cast<unsigned long>(::GetLastError()));
    std::exit(1);
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "idle") == 0) return IdleChild(static_cast<DWORD>(std::atol(argv[2])));
    // The exit code is the result here: GrowthInChild reads it as KiB of working set growth.
    if (argc == 3 && std::strcmp(argv[1], "hashgrowth") == 0) return HashGrowthChild(argv[2]);
    bool smoke = false;
    const char* only = nullptr;
    const char* const* cli = nullptr;
    int first = 1;
    // Leaves `first` at the first program path: with "--smoke --only hash K.EXE B.EXE", argc is 6
    // and `first` ends at 4, so two paths remain.
    for (; first < argc && argv[first][0] == '-'; ++first) {
        if (std::strcmp(argv[first], "--smoke") == 0) {
            smoke = true;
        } else if (std::strcmp(argv[first], "--only") == 0 && first + 1 < argc) {
            only = argv[++first];
        } else if (std::strcmp(argv[first], "--cli") == 0 && first + 3 < argc) {
            cli = argv + first + 1;
            // Lands on the last of the three paths; the loop's own increment steps past it.
            first += 3;
        } else {
            break;
        }
    }
    if (argc - first != 2 && argc - first != 3) {
        std::fprintf(stderr,
                     "usage: kernlist_bench_wine.exe [--smoke] [--only refresh|report|start|hash|memint|verify|close|"
                     "services|cli] [--cli CLI.EXE BARE-CONSOLE.EXE CLI-FLOOR.EXE] KERNLIST.EXE BARE.EXE "
                     "[KERNLIST-WITHOUT-CHECK.EXE]\n");
        return 2;
    }
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&icc);

    // The zeroed last byte is kept out of the call's reach, so even a cut-off path stays
    // terminated.
    char self[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, self, MAX_PATH - 1);
    auto selected = [&](const char* name) { return !only || std::strcmp(only, name) == 0; };
    if (selected("refresh")) RefreshBenchmarks(smoke, self);
    if (selected("report")) ReportBenchmarks(smoke);
    // The third path is optional; null makes StartBenchmarks leave out the comparison without the
    // check.
    if (selected("start"))
        StartBenchmarks(smoke, argv[first], argv[first + 1], argc - first > 2 ? argv[first + 2] : nullptr);
    if (selected("verify")) VerifyBenchmarks(smoke, self);
    if (selected("hash")) HashBenchmarks(smoke, self);
    if (selected("close")) CloseBenchmarks(smoke, argv[first]);
    if (selected("services")) ServiceBenchmarks(smoke);
    if (selected("memint")) MemoryIntegrityBenchmarks(smoke);
    if (selected("cli") && cli && !CliBenchmarks(smoke, self, cli[0], cli[1], cli[2])) return 1;
    return 0;
}
