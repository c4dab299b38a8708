// advapi32.dll bound at run time: the service manager and the registry.

#include "platform/AdvApi.h"

// The names must match the DLL's exports exactly, including the W. Each pointer is tested by its
// wrapper before the call, so an entry point that is missing disables that one call and not the
// others.
CAdvApi::CAdvApi() : m_library("advapi32.dll") {
    m_library.Bind("OpenSCManagerW", m_pfnOpenSCManagerW);
    m_library.Bind("EnumServicesStatusExW", m_pfnEnumServicesStatusExW);
    m_library.Bind("OpenServiceW", m_pfnOpenServiceW);
    m_library.Bind("QueryServiceConfigW", m_pfnQueryServiceConfigW);
    m_library.Bind("CloseServiceHandle", m_pfnCloseServiceHandle);
    m_library.Bind("RegOpenKeyExW", m_pfnRegOpenKeyExW);
    m_library.Bind("RegQueryValueExW", m_pfnRegQueryValueExW);
    m_library.Bind("RegCloseKey", m_pfnRegCloseKey);
    m_library.Bind("RegCreateKeyExW", m_pfnRegCreateKeyExW);
    m_library.Bind("RegSetValueExW", m_pfnRegSetValueExW);
}

SC_HANDLE CAdvApi::OpenSCManagerW(LPCWSTR machine, LPCWSTR database, DWORD access) {
    return m_pfnOpenSCManagerW ? m_pfnOpenSCManagerW(machine, database, access) : MissingEntryPoint<SC_HANDLE>(nullptr);
}

// When the entry point is missing, needed, returned and resume are left unwritten, so a caller
// must look at the result before using them.
BOOL CAdvApi::EnumServicesStatusExW(SC_HANDLE manager, SC_ENUM_TYPE level, DWORD serviceType, DWORD serviceState,
                                    BYTE* services, DWORD size, DWORD* needed, DWORD* returned, DWORD* resume,
                                    LPCWSTR group) {
    return m_pfnEnumServicesStatusExW ? m_pfnEnumServicesStatusExW(manager, level, serviceType, serviceState, services,
                                                                   size, needed, returned, resume, group)
                                      : MissingEntryPoint<BOOL>(FALSE);
}

SC_HANDLE CAdvApi::OpenServiceW(SC_HANDLE manager, LPCWSTR name, DWORD access) {
    return m_pfnOpenServiceW ? m_pfnOpenServiceW(manager, name, access) : MissingEntryPoint<SC_HANDLE>(nullptr);
}

BOOL CAdvApi::QueryServiceConfigW(SC_HANDLE service, QUERY_SERVICE_CONFIGW* config, DWORD size, DWORD* needed) {
    return m_pfnQueryServiceConfigW ? m_pfnQueryServiceConfigW(service, config, size, needed)
                                    : MissingEntryPoint<BOOL>(FALSE);
}

// CServiceHandle's destructor ends here and ignores the result.
BOOL CAdvApi::CloseServiceHandle(SC_HANDLE handle) {
    return m_pfnCloseServiceHandle ? m_pfnCloseServiceHandle(handle) : MissingEntryPoint<BOOL>(FALSE);
}

// Registry calls report through their return value, so the fallback is an error code too, and the
// last error is not touched. result is then left as it was.
LONG CAdvApi::RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, HKEY* result) {
    return m_pfnRegOpenKeyExW ? m_pfnRegOpenKeyExW(key, subKey, options, access, result) : ERROR_INVALID_FUNCTION;
}

LONG CAdvApi::RegQueryValueExW(HKEY key, LPCWSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) {
    return m_pfnRegQueryValueExW ? m_pfnRegQueryValueExW(key, name, reserved, type, data, size)
                                 : ERROR_INVALID_FUNCTION;
}

LONG CAdvApi::RegCloseKey(HKEY key) { return m_pfnRegCloseKey ? m_pfnRegCloseKey(key) : ERROR_INVALID_FUNCTION; }

// The parameters not offered are fixed: no class, default options (a key that persists) and
// default security. With a null disposition the caller cannot tell a new key from one that was
// already there.
LONG CAdvApi::RegCreateKeyExW(HKEY key, LPCWSTR subKey, REGSAM access, HKEY* result) {
    return m_pfnRegCreateKeyExW ? m_pfnRegCreateKeyExW(key, subKey, 0, nullptr, 0, access, nullptr, result, nullptr)
                                : ERROR_INVALID_FUNCTION;
}

// size is in bytes, not characters; for a string it should include the terminating zero.
LONG CAdvApi::RegSetValueExW(HKEY key, LPCWSTR name, DWORD type, const BYTE* data, DWORD size) {
    return m_pfnRegSetValueExW ? m_pfnRegSetValueExW(key, name, 0, type, data, size) : ERROR_INVALID_FUNCTION;
}

// The value is read into a local first, so data changes only on success and a default that the
// caller put there survives any error. The key closes itself on every return.
LONG ReadRegistryDword(CAdvApi& api, HKEY root, LPCWSTR subKey, LPCWSTR value, DWORD& data) {
    CRegistryKey key(api, root, subKey, KEY_QUERY_VALUE | KEY_WOW64_64KEY);
    if (!key.IsOpen()) return key.Error();
    // size goes in as the room available, 4 bytes, and comes back as the value's own size. Both
    // type and size need checking: the string "1" takes 4 bytes with its zero and fits, so only
    // its type gives it away, while "10" takes 6 and ends in ERROR_MORE_DATA.
    DWORD type = 0, read = 0, size = sizeof read;
    LONG result = key.QueryValue(value, &type, reinterpret_cast<BYTE*>(&read), &size);
    // A value of another type that does not fit four bytes reports ERROR_MORE_DATA: it is no DWORD either.
    if (result == ERROR_MORE_DATA || (result == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof read)))
        return ERROR_INVALID_DATATYPE;
    // Other errors, such as a value that is not there, pass through unchanged.
    if (result == ERROR_SUCCESS) data = read;
    return result;
}
