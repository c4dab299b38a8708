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

namespace {

// A key of the current user's, opened for what access asks and closed when it goes.
class CUserKey {
public:
    CUserKey(LPCSTR key, REGSAM access, bool create) {
        LONG status = create
                          ? ::RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, access, nullptr, &m_hKey, nullptr)
                          : ::RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, access, &m_hKey);
        if (status != ERROR_SUCCESS) m_hKey = nullptr;
    }
    ~CUserKey() {
        if (m_hKey) ::RegCloseKey(m_hKey);
    }
    CUserKey(const CUserKey&) = delete;
    CUserKey& operator=(const CUserKey&) = delete;
    operator HKEY() const { return m_hKey; }

private:
    HKEY m_hKey = nullptr;
};

// The value's bytes when it has the type asked and at most size bytes; FALSE otherwise.
BOOL QueryValue(LPCSTR key, LPCSTR name, DWORD type, BYTE* data, DWORD& size) {
    CUserKey opened(key, KEY_QUERY_VALUE, false);
    DWORD found = 0;
    return opened && ::RegQueryValueExA(opened, name, nullptr, &found, data, &size) == ERROR_SUCCESS && found == type;
}

BOOL SetValue(LPCSTR key, LPCSTR name, DWORD type, const BYTE* data, DWORD size) {
    CUserKey created(key, KEY_SET_VALUE, true);
    return created && ::RegSetValueExA(created, name, 0, type, data, size) == ERROR_SUCCESS;
}

} // namespace

BOOL HostWin32::ReadUserString(LPCSTR key, LPCSTR name, CString& value) {
    char buffer[kMaxUserString + 1];
    DWORD size = kMaxUserString;
    if (!QueryValue(key, name, REG_SZ, reinterpret_cast<BYTE*>(buffer), size)) return FALSE;
    // The registry keeps what a program wrote: a string need not end with its zero byte.
    if (size == 0 || buffer[size - 1] != '\0') return FALSE;
    value = CString(buffer, size - 1);
    return TRUE;
}

BOOL HostWin32::WriteUserString(LPCSTR key, LPCSTR name, LPCSTR value) {
    return SetValue(key, name, REG_SZ, reinterpret_cast<const BYTE*>(value),
                    static_cast<DWORD>(std::strlen(value) + 1));
}

BOOL HostWin32::ReadUserDword(LPCSTR key, LPCSTR name, DWORD& value) {
    DWORD data = 0, size = sizeof data;
    if (!QueryValue(key, name, REG_DWORD, reinterpret_cast<BYTE*>(&data), size) || size != sizeof data) return FALSE;
    value = data;
    return TRUE;
}

BOOL HostWin32::WriteUserDword(LPCSTR key, LPCSTR name, DWORD value) {
    return SetValue(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}
