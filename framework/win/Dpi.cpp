/*
 * Answers DPI questions through user32 functions looked up by name, so the program still starts
 * where user32 lacks them. Each lookup runs once, on first use, and a null result is kept as well,
 * so the fallback then serves for the rest of the run.
 */
#include "framework/win/Dpi.h"

#include "platform/Host.h"

namespace {

template <class Function> Function User32Entry(LPCSTR name) {
    HMODULE user32 = ::GetModuleHandleA("user32.dll");
    return user32 ? ProcCast<Function>(::GetProcAddress(user32, name)) : nullptr;
}

} // namespace

UINT DpiOfWindow(HWND window) {
    typedef UINT(WINAPI * GetDpiForWindowFn)(HWND);
    static const GetDpiForWindowFn getDpiForWindow = User32Entry<GetDpiForWindowFn>("GetDpiForWindow");
    if (getDpiForWindow) {
        // GetDpiForWindow gives 0 for an invalid window; the screen's DPI is used then, and
        // kDefaultDpi if that cannot be read either.
        if (UINT dpi = getDpiForWindow(window)) return dpi;
    }
    HDC screen = ::GetDC(nullptr);
    int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
}

int SystemMetricForDpi(int index, UINT dpi) {
    typedef int(WINAPI * GetSystemMetricsForDpiFn)(int, UINT);
    static const GetSystemMetricsForDpiFn forDpi = User32Entry<GetSystemMetricsForDpiFn>("GetSystemMetricsForDpi");
    return forDpi ? forDpi(index, dpi) : ::GetSystemMetrics(index);
}

void TakeOverDialogDpiScaling(HWND dialog) {
    // DDC_DISABLE_ALL, for both the mask and the value.
    const int disableAll = 1;
    typedef BOOL(WINAPI * SetDialogDpiChangeBehaviorFn)(HWND, int, int);
    static const SetDialogDpiChangeBehaviorFn setBehavior =
        User32Entry<SetDialogDpiChangeBehaviorFn>("SetDialogDpiChangeBehavior");
    if (setBehavior) setBehavior(dialog, disableAll, disableAll);
}
