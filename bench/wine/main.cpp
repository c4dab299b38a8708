// The Windows benchmarks: kernlist_bench_wine.exe [--smoke] KERNLIST.EXE BARE.EXE
// Also started as "idle PID" by itself: an extra process for the refresh benchmarks.

#include "bench/wine/WineBench.h"

#include <cstdlib>
#include <cstring>

void Settle(HWND window) {
    ::UpdateWindow(window);
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "idle") == 0) return IdleChild(static_cast<DWORD>(std::atol(argv[2])));
    int first = 1;
    bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    if (smoke) ++first;
    if (argc - first != 2) {
        std::fprintf(stderr, "usage: kernlist_bench_wine.exe [--smoke] KERNLIST.EXE BARE.EXE\n");
        return 2;
    }
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&icc);

    char self[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, self, MAX_PATH - 1);
    RefreshBenchmarks(smoke, self);
    ReportBenchmarks(smoke);
    StartBenchmarks(smoke, argv[first], argv[first + 1]);
    return 0;
}
