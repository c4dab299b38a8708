#include "platform/RegistryApi.h"

CRegistryApi::CRegistryApi() : m_library("advapi32.dll") {
    m_library.Bind("RegOpenKeyExA", m_open);
    m_library.Bind("RegQueryValueExA", m_query);
    m_library.Bind("RegCloseKey", m_close);
}

LONG ReadRegistryDword(CRegistryApi& api, HKEY root, LPCSTR subKey, LPCSTR value, DWORD& data) {
    HKEY key = nullptr;
    LONG result = api.OpenKey(root, subKey, key);
    if (result != ERROR_SUCCESS) return result;
    DWORD type = 0, read = 0, size = sizeof read;
    result = api.QueryValue(key, value, &type, reinterpret_cast<BYTE*>(&read), &size);
    api.CloseKey(key);
    // A value of another type that does not fit four bytes reports ERROR_MORE_DATA: it is no DWORD either.
    if (result == ERROR_MORE_DATA || (result == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof read)))
        return ERROR_INVALID_DATATYPE;
    if (result == ERROR_SUCCESS) data = read;
    return result;
}
