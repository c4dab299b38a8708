#pragma once
// advapi32.dll bound at run time: the service manager's list of driver services, the registry keys that hold
// their settings, and the current user's settings of the dialog. A missing entry point makes its call fail: null or FALSE after
// SetLastError(ERROR_INVALID_FUNCTION), and ERROR_INVALID_FUNCTION from a registry call, which returns its error.

#include "platform/SystemLibrary.h"
#include "platform/WinTypes.h"

class CAdvApi {
public:
    typedef SC_HANDLE(WINAPI* PFN_OpenSCManagerW)(LPCWSTR machine, LPCWSTR database, DWORD access);
    typedef BOOL(WINAPI* PFN_EnumServicesStatusExW)(SC_HANDLE manager, SC_ENUM_TYPE level, DWORD serviceType,
                                                    DWORD serviceState, BYTE* services, DWORD size, DWORD* needed,
                                                    DWORD* returned, DWORD* resume, LPCWSTR group);
    typedef SC_HANDLE(WINAPI* PFN_OpenServiceW)(SC_HANDLE manager, LPCWSTR name, DWORD access);
    typedef BOOL(WINAPI* PFN_QueryServiceConfigW)(SC_HANDLE service, QUERY_SERVICE_CONFIGW* config, DWORD size,
                                                  DWORD* needed);
    typedef BOOL(WINAPI* PFN_CloseServiceHandle)(SC_HANDLE handle);
    typedef LONG(WINAPI* PFN_RegOpenKeyExW)(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, HKEY* result);
    typedef LONG(WINAPI* PFN_RegQueryValueExW)(HKEY key, LPCWSTR name, DWORD* reserved, DWORD* type, BYTE* data,
                                               DWORD* size);
    typedef LONG(WINAPI* PFN_RegCloseKey)(HKEY key);
    typedef LONG(WINAPI* PFN_RegCreateKeyExW)(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                                              REGSAM access, LPSECURITY_ATTRIBUTES security, HKEY* result,
                                              DWORD* disposition);
    typedef LONG(WINAPI* PFN_RegSetValueExW)(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data,
                                             DWORD size);

    CAdvApi();

    SC_HANDLE OpenSCManagerW(LPCWSTR machine, LPCWSTR database, DWORD access);
    // Fills services with as many records as fit (their texts at the buffer's end); FALSE with ERROR_MORE_DATA
    // when more remain, with needed the bytes they take and resume where the next call goes on.
    BOOL EnumServicesStatusExW(SC_HANDLE manager, SC_ENUM_TYPE level, DWORD serviceType, DWORD serviceState,
                               BYTE* services, DWORD size, DWORD* needed, DWORD* returned, DWORD* resume,
                               LPCWSTR group);
    SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR name, DWORD access);
    BOOL QueryServiceConfigW(SC_HANDLE service, QUERY_SERVICE_CONFIGW* config, DWORD size, DWORD* needed);
    BOOL CloseServiceHandle(SC_HANDLE handle);
    LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, HKEY* result);
    // A string's size counts its terminating zero only when the data holds one.
    LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
    LONG RegCloseKey(HKEY key);
    // The current user's settings: a key made where it is missing, and a value written.
    LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, REGSAM access, HKEY* result);
    LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD type, const BYTE* data, DWORD size);

    CSystemLibrary m_library;
    PFN_OpenSCManagerW m_pfnOpenSCManagerW;
    PFN_EnumServicesStatusExW m_pfnEnumServicesStatusExW;
    PFN_OpenServiceW m_pfnOpenServiceW;
    PFN_QueryServiceConfigW m_pfnQueryServiceConfigW;
    PFN_CloseServiceHandle m_pfnCloseServiceHandle;
    PFN_RegOpenKeyExW m_pfnRegOpenKeyExW;
    PFN_RegQueryValueExW m_pfnRegQueryValueExW;
    PFN_RegCloseKey m_pfnRegCloseKey;
    PFN_RegCreateKeyExW m_pfnRegCreateKeyExW;
    PFN_RegSetValueExW m_pfnRegSetValueExW;
};

// A handle of the service manager, or of one service, closed with this object.
class CServiceHandle {
public:
    CServiceHandle(CAdvApi& api, SC_HANDLE handle) : m_api(api), m_handle(handle) {}
    ~CServiceHandle() {
        if (m_handle) m_api.CloseServiceHandle(m_handle);
    }
    CServiceHandle(const CServiceHandle&) = delete;
    CServiceHandle& operator=(const CServiceHandle&) = delete;

    operator SC_HANDLE() const { return m_handle; }

private:
    CAdvApi& m_api;
    SC_HANDLE m_handle; // null when it could not be opened
};

// An open registry key, closed with this object.
class CRegistryKey {
public:
    // Opens subKey of parent for access, or makes it where it is missing (create); IsOpen() tells, Error() why
    // not.
    CRegistryKey(CAdvApi& api, HKEY parent, LPCWSTR subKey, REGSAM access, bool create = false)
        : m_api(api), m_key(nullptr),
          m_error(create ? api.RegCreateKeyExW(parent, subKey, access, &m_key)
                         : api.RegOpenKeyExW(parent, subKey, 0, access, &m_key)) {
        if (m_error != ERROR_SUCCESS) m_key = nullptr;
    }
    ~CRegistryKey() {
        if (m_key) m_api.RegCloseKey(m_key);
    }
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    bool IsOpen() const { return m_key != nullptr; }
    LONG Error() const { return m_error; }
    operator HKEY() const { return m_key; }
    LONG QueryValue(LPCWSTR name, DWORD* type, BYTE* data, DWORD* size) {
        return m_api.RegQueryValueExW(m_key, name, nullptr, type, data, size);
    }
    LONG SetValue(LPCWSTR name, DWORD type, const BYTE* data, DWORD size) {
        return m_api.RegSetValueExW(m_key, name, type, data, size);
    }

private:
    CAdvApi& m_api;
    HKEY m_key;
    LONG m_error;
};

// One REG_DWORD value, read in the native view of the registry (KEY_WOW64_64KEY: a 32-bit build on 64-bit
// Windows reads what the 64-bit one does): ERROR_SUCCESS with it in data; ERROR_FILE_NOT_FOUND when the key or
// the value is not there; ERROR_INVALID_DATATYPE when the value is of another type or size; else the error of
// the call.
LONG ReadRegistryDword(CAdvApi& api, HKEY root, LPCWSTR subKey, LPCWSTR value, DWORD& data);
