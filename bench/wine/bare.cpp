// The floor of starting Kernlist: a bare dialog that fills its list with the same module rows and waits.

#include "bench/wine/Floor.h"

namespace {

INT_PTR CALLBACK BareProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        HWND list = ::GetDlgItem(dialog, 1001);
        SetUpList(list);
        FloorRefresh(list, false, 0);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) ::EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    ::InitCommonControls();
    return static_cast<int>(::DialogBoxParamA(instance, MAKEINTRESOURCEA(100), nullptr, BareProc, 0));
}
