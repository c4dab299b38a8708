#pragma once
// The real Windows host, window side: the kernel side (HostWin32Console.h) and the operations on windows,
// on user32, gdi32 and comctl32 (comdlg32 bound at run time). Only the dialog's program and its window tests
// link it; kernlist-cli.exe never does. Every new operation on windows (the clipboard, the shell, the list
// control, ...) goes here, never into the kernel side.
//
// A test program derives from it to script what a program cannot do by itself (answering the save dialog,
// closing message boxes) and keeps everything else real.

#include "platform/HostWin32Console.h"

#include <cstring>
#include <string>
#include <vector>

class HostWin32 : public HostWin32Console {
public:
    int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) override {
        return ::MessageBoxA(owner, text, caption, type);
    }

    // The system's wait cursor is a shared one, the same handle at every load; looking it up costs more than
    // setting it, so it is looked up once.
    void BeginWaitCursor() override {
        if (!m_waitCursor) m_waitCursor = ::LoadCursor(nullptr, IDC_WAIT);
        HCURSOR previous = ::SetCursor(m_waitCursor);
        if (m_waitDepth++ == 0) m_restoreCursor = previous;
    }

    void EndWaitCursor() override {
        if (m_waitDepth > 0 && --m_waitDepth == 0) ::SetCursor(m_restoreCursor);
    }

    int GetSaveFileNameA(HWND owner, LPCSTR defaultExt, LPCSTR fileName, DWORD flags, LPCSTR filter, CString& path,
                         int& filterIndex) override {
        std::string filterText = filter; // '|' separators become the zero bytes that the dialog expects
        for (char& c : filterText)
            if (c == '|') c = '\0';
        char file[MAX_PATH] = {};
        std::strncpy(file, fileName, MAX_PATH - 1);
        OPENFILENAMEA request;
        std::memset(&request, 0, sizeof request);
        // The Windows NT 4.0 size: its value differs between the 32-bit and the 64-bit build.
        request.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
        request.hwndOwner = owner;
        request.lpstrFilter = filterText.c_str();
        request.nFilterIndex = static_cast<DWORD>(filterIndex);
        request.lpstrFile = file;
        request.nMaxFile = MAX_PATH;
        request.lpstrDefExt = defaultExt;
        request.Flags = flags | OFN_EXPLORER;
        PFN_GetSaveFileNameA save = SaveDialog();
        if (!save || !save(&request)) return IDCANCEL;
        path = file;
        filterIndex = static_cast<int>(request.nFilterIndex);
        return IDOK;
    }

    BOOL ListDeleteAllItems(HWND list) override { return ListView_DeleteAllItems(list); }

    // No RDW_FRAME: the control updates and draws its own scroll bars when drawing resumes, and a frame repaint
    // (the horizontal bar is nearly always there) adds a fifth to a refresh of a few rows. The header is a child
    // window, repainted with the rows whatever changed in it meanwhile.
    void ListSetRedraw(HWND list, BOOL redraw) override {
        ::SendMessageA(list, WM_SETREDRAW, redraw, 0);
        if (redraw) ::RedrawWindow(list, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
    }
    HWND ListGetHeader(HWND list) override { return ListView_GetHeader(list); }

    BOOL HeaderSetItemText(HWND header, int item, LPCSTR text) override {
        HDITEMA hdi;
        std::memset(&hdi, 0, sizeof hdi);
        hdi.mask = HDI_TEXT;
        hdi.pszText = const_cast<LPSTR>(text);
        hdi.cchTextMax = static_cast<int>(std::strlen(text));
        return static_cast<BOOL>(::SendMessageA(header, HDM_SETITEMA, item, reinterpret_cast<LPARAM>(&hdi)));
    }

    int ListInsertColumn(HWND list, int column, LPCSTR title, int width) override {
        LVCOLUMNA lvc;
        std::memset(&lvc, 0, sizeof lvc);
        lvc.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH;
        lvc.fmt = LVCFMT_LEFT;
        lvc.cx = width;
        lvc.pszText = const_cast<LPSTR>(title);
        return static_cast<int>(::SendMessageA(list, LVM_INSERTCOLUMNA, column, reinterpret_cast<LPARAM>(&lvc)));
    }

    int ListInsertItem(HWND list, int item, LPCSTR text, int image) override {
        LVITEMA lvi;
        std::memset(&lvi, 0, sizeof lvi);
        lvi.mask = LVIF_TEXT | LVIF_IMAGE;
        lvi.iItem = item;
        lvi.pszText = const_cast<LPSTR>(text);
        lvi.iImage = image;
        return static_cast<int>(::SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&lvi)));
    }

    BOOL ListSetItemText(HWND list, int item, int subItem, LPCSTR text) override {
        LVITEMA lvi;
        std::memset(&lvi, 0, sizeof lvi);
        lvi.iSubItem = subItem;
        lvi.pszText = const_cast<LPSTR>(text);
        return static_cast<BOOL>(::SendMessageA(list, LVM_SETITEMTEXTA, item, reinterpret_cast<LPARAM>(&lvi)));
    }

    int ListGetNextItem(HWND list, int start, UINT flags) override {
        return static_cast<int>(::SendMessageA(list, LVM_GETNEXTITEM, start, MAKELPARAM(flags, 0)));
    }

    BOOL ListSetItemState(HWND list, int item, UINT state, UINT mask) override {
        LVITEMA lvi;
        std::memset(&lvi, 0, sizeof lvi);
        lvi.state = state;
        lvi.stateMask = mask;
        return static_cast<BOOL>(::SendMessageA(list, LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(&lvi)));
    }

    BOOL HeaderSetSortArrow(HWND header, int item, int arrow) override {
        HDITEMA hdi;
        std::memset(&hdi, 0, sizeof hdi);
        hdi.mask = HDI_FORMAT;
        if (!::SendMessageA(header, HDM_GETITEMA, item, reinterpret_cast<LPARAM>(&hdi))) return FALSE;
        hdi.fmt = (hdi.fmt & ~(HDF_SORTUP | HDF_SORTDOWN)) | arrow;
        return static_cast<BOOL>(::SendMessageA(header, HDM_SETITEMA, item, reinterpret_cast<LPARAM>(&hdi)));
    }

    BOOL SetClipboardText(HWND owner, LPCSTR text) override;

    BOOL ListSetItemImage(HWND list, int item, int image) override {
        LVITEMA lvi;
        std::memset(&lvi, 0, sizeof lvi);
        lvi.mask = LVIF_IMAGE;
        lvi.iItem = item;
        lvi.iImage = image;
        return static_cast<BOOL>(::SendMessageA(list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&lvi)));
    }

    BOOL ListDeleteItem(HWND list, int item) override { return ListView_DeleteItem(list, item); }
    BOOL ListEnsureVisible(HWND list, int item) override { return ListView_EnsureVisible(list, item, FALSE); }
    BOOL ListDeleteColumn(HWND list, int column) override { return ListView_DeleteColumn(list, column); }
    int ListGetColumnWidth(HWND list, int column) override { return ListView_GetColumnWidth(list, column); }
    BOOL ListSetColumnWidth(HWND list, int column, int width) override {
        return ListView_SetColumnWidth(list, column, width);
    }

    std::vector<int> ListGetColumnOrder(HWND list) override {
        const int count = Header_GetItemCount(ListView_GetHeader(list));
        if (count <= 0) return {};
        std::vector<int> order(static_cast<size_t>(count));
        if (!ListView_GetColumnOrderArray(list, count, order.data())) return {};
        return order;
    }

    BOOL ListSetColumnOrder(HWND list, const std::vector<int>& order) override {
        std::vector<int> copy = order; // the macro takes a pointer to writable memory
        return ListView_SetColumnOrderArray(list, static_cast<int>(copy.size()), copy.data());
    }

    BOOL ReadUserString(LPCSTR key, LPCSTR name, CString& value) override;
    BOOL WriteUserString(LPCSTR key, LPCSTR name, LPCSTR value) override;
    BOOL ReadUserDword(LPCSTR key, LPCSTR name, DWORD& value) override;
    BOOL WriteUserDword(LPCSTR key, LPCSTR name, DWORD value) override;

    void ListGetItemText(HWND list, int item, int subItem, CString& text) override {
        // The control copies at most the buffer's size less one; grow until the text is shorter than that.
        for (int size = 256;; size *= 2) {
            char* buffer = text.GetBuffer(size);
            buffer[0] = '\0';
            LVITEMA lvi;
            std::memset(&lvi, 0, sizeof lvi);
            lvi.iSubItem = subItem;
            lvi.pszText = buffer;
            lvi.cchTextMax = size;
            int length = static_cast<int>(::SendMessageA(list, LVM_GETITEMTEXTA, item, reinterpret_cast<LPARAM>(&lvi)));
            if (length >= size - 1) continue;
            if (lvi.pszText == buffer) {
                text.ReleaseBuffer();
            } else { // a control may point at text of its own instead of filling the buffer
                CString own(lvi.pszText ? lvi.pszText : "");
                text = own;
            }
            return;
        }
    }

private:
    typedef BOOL(WINAPI* PFN_GetSaveFileNameA)(OPENFILENAMEA* request);

    // comdlg32 is bound at the first save rather than imported: importing it loads the printing stack with
    // it at every start, though most runs never save. Kept loaded from then on. Null when it cannot be had,
    // which the caller treats as a cancelled dialog.
    PFN_GetSaveFileNameA SaveDialog() {
        if (!m_comdlg) m_comdlg = LoadSystemLibrary("comdlg32.dll");
        return m_comdlg ? ProcCast<PFN_GetSaveFileNameA>(::GetProcAddress(m_comdlg, "GetSaveFileNameA")) : nullptr;
    }

    HMODULE m_comdlg = nullptr;
    int m_waitDepth = 0;
    HCURSOR m_restoreCursor = nullptr;
    HCURSOR m_waitCursor = nullptr;
};
