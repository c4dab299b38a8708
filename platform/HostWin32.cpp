// The default host of a program with windows: the whole real host.

#include "platform/HostWin32.h"

Host& DefaultHost() {
    static HostWin32 real;
    return real;
}

namespace {

// A movable global block holding size bytes of data, as the clipboard takes it; null when it cannot be had.
HGLOBAL GlobalCopy(const void* data, size_t size) {
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block) return nullptr;
    void* p = ::GlobalLock(block);
    if (!p) {
        ::GlobalFree(block);
        return nullptr;
    }
    std::memcpy(p, data, size);
    ::GlobalUnlock(block);
    return block;
}

// Hands block to the clipboard, which owns it from then on; frees it when the clipboard refuses it.
bool PutOnClipboard(UINT format, HGLOBAL block) {
    if (!block) return false;
    if (::SetClipboardData(format, block)) return true;
    ::GlobalFree(block);
    return false;
}

} // namespace

BOOL HostWin32::SetClipboardText(HWND owner, LPCSTR text) {
    const std::wstring wide = AnsiToWide(text);
    if (!::OpenClipboard(owner)) return FALSE;
    ::EmptyClipboard();
    bool put = PutOnClipboard(CF_UNICODETEXT, GlobalCopy(wide.c_str(), (wide.size() + 1) * sizeof(wchar_t)));
    put = PutOnClipboard(CF_TEXT, GlobalCopy(text, std::strlen(text) + 1)) && put;
    ::CloseClipboard();
    return put;
}
