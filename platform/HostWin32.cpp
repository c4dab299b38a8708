// The default host of a program with windows: the whole real host.

#include "platform/HostWin32.h"

#include "platform/AdvApi.h"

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

namespace {

// The value's bytes when it has the type asked and at most size bytes; FALSE otherwise. advapi32 is bound here,
// from the system directory, as everywhere else: the dialog reads its settings once and writes them once.
BOOL QueryValue(Host& host, LPCSTR key, LPCSTR name, DWORD type, BYTE* data, DWORD& size) {
    CAdvApi api;
    CRegistryKey opened(api, HKEY_CURRENT_USER, host.AnsiToWide(key).c_str(), KEY_QUERY_VALUE);
    DWORD found = 0;
    return opened.IsOpen() && opened.QueryValue(host.AnsiToWide(name).c_str(), &found, data, &size) == ERROR_SUCCESS &&
           found == type;
}

BOOL SetValue(Host& host, LPCSTR key, LPCSTR name, DWORD type, const BYTE* data, DWORD size) {
    CAdvApi api;
    CRegistryKey created(api, HKEY_CURRENT_USER, host.AnsiToWide(key).c_str(), KEY_SET_VALUE, true);
    return created.IsOpen() && created.SetValue(host.AnsiToWide(name).c_str(), type, data, size) == ERROR_SUCCESS;
}

} // namespace

BOOL HostWin32::ReadUserString(LPCSTR key, LPCSTR name, CString& value) {
    WCHAR buffer[kMaxUserString + 1];
    DWORD size = kMaxUserString * sizeof(WCHAR);
    if (!QueryValue(*this, key, name, REG_SZ, reinterpret_cast<BYTE*>(buffer), size)) return FALSE;
    // The registry keeps what a program wrote: a string need not end with its zero, nor fill whole characters.
    const size_t length = size / sizeof(WCHAR);
    if (size % sizeof(WCHAR) || length == 0 || buffer[length - 1] != L'\0') return FALSE;
    value = WideToAnsi(std::wstring(buffer, length - 1));
    return TRUE;
}

BOOL HostWin32::WriteUserString(LPCSTR key, LPCSTR name, LPCSTR value) {
    const std::wstring wide = AnsiToWide(value);
    return SetValue(*this, key, name, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                    static_cast<DWORD>((wide.size() + 1) * sizeof(WCHAR)));
}

BOOL HostWin32::ReadUserDword(LPCSTR key, LPCSTR name, DWORD& value) {
    DWORD data = 0, size = sizeof data;
    if (!QueryValue(*this, key, name, REG_DWORD, reinterpret_cast<BYTE*>(&data), size) || size != sizeof data)
        return FALSE;
    value = data;
    return TRUE;
}

BOOL HostWin32::WriteUserDword(LPCSTR key, LPCSTR name, DWORD value) {
    return SetValue(*this, key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}
