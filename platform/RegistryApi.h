#pragma once
// The registry reads of advapi32.dll, bound at run time from the system directory: the console program links
// kernel32 and the C run-time alone. A missing entry point makes its call return ERROR_INVALID_FUNCTION.

#include "platform/SystemLibrary.h"

class CRegistryApi {
public:
    typedef LONG(WINAPI* PFN_RegOpenKeyExA)(HKEY root, LPCSTR subKey, DWORD options, REGSAM access, HKEY* key);
    typedef LONG(WINAPI* PFN_RegQueryValueExA)(HKEY key, LPCSTR name, DWORD* reserved, DWORD* type, BYTE* data,
                                               DWORD* size);
    typedef LONG(WINAPI* PFN_RegCloseKey)(HKEY key);

    CRegistryApi();

    // Opened for reading values, in the native view of the registry (KEY_WOW64_64KEY): a 32-bit build on
    // 64-bit Windows reads what the 64-bit one does.
    LONG OpenKey(HKEY root, LPCSTR subKey, HKEY& key) {
        return m_open ? m_open(root, subKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) : ERROR_INVALID_FUNCTION;
    }
    LONG QueryValue(HKEY key, LPCSTR name, DWORD* type, BYTE* data, DWORD* size) {
        return m_query ? m_query(key, name, nullptr, type, data, size) : ERROR_INVALID_FUNCTION;
    }
    LONG CloseKey(HKEY key) { return m_close ? m_close(key) : ERROR_INVALID_FUNCTION; }

private:
    CSystemLibrary m_library;
    PFN_RegOpenKeyExA m_open;
    PFN_RegQueryValueExA m_query;
    PFN_RegCloseKey m_close;
};

// One REG_DWORD value: ERROR_SUCCESS with it in data; ERROR_FILE_NOT_FOUND when the key or the value is not
// there; ERROR_INVALID_DATATYPE when the value is of another type or size; else the error of the call.
LONG ReadRegistryDword(CRegistryApi& api, HKEY root, LPCSTR subKey, LPCSTR value, DWORD& data);
