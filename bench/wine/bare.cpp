// The floor of starting Kernlist: a bare dialog that fills its list with the same module rows and waits.

#include "bench/wine/Floor.h"

namespace {

INT_PTR CALLBACK BareProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        HWND list = ::GetDlgItem(dialog, 1001);
        ::SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
        const char* titles[] = {"Driver", "Version", "Description", "Company", "Path"};
        const int widths[] = {100, 100, 200, 150, 250};
        for (int i = 0; i < 5; ++i) {
            LVCOLUMNA column = {};
            column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH;
            column.cx = widths[i];
            column.pszText = const_cast<char*>(titles[i]);
            ::SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
        }
        HIMAGELIST images = ImageList_Create(16, 16, ILC_COLORDDB | ILC_MASK, 3, 5);
        ImageList_ReplaceIcon(images, -1, ::LoadIcon(nullptr, IDI_APPLICATION));
        ::SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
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
