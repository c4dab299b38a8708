#pragma once
// version.dll bound at run time from the system directory. It is not one of the system's known DLLs, so an
// import would let a version.dll lying beside the program be loaded in its place.

#include "platform/WinTypes.h"

class CVersionApi {
public:
    typedef DWORD(WINAPI* PFN_GetFileVersionInfoSizeA)(LPCSTR path, DWORD* handle);
    typedef BOOL(WINAPI* PFN_GetFileVersionInfoA)(LPCSTR path, DWORD handle, DWORD size, void* data);
    typedef BOOL(WINAPI* PFN_VerQueryValueA)(const void* data, LPCSTR subBlock, void** value, UINT* length);
    typedef BOOL(WINAPI* PFN_VerQueryValueW)(const void* data, LPCWSTR subBlock, void** value, UINT* length);

    CVersionApi();
    ~CVersionApi();
    CVersionApi(const CVersionApi&) = delete;
    CVersionApi& operator=(const CVersionApi&) = delete;

    // Without the entry point: 0 or FALSE, as for a file without version information.
    DWORD GetFileVersionInfoSizeA(LPCSTR path, DWORD* handle);
    BOOL GetFileVersionInfoA(LPCSTR path, DWORD handle, DWORD size, void* data);
    BOOL VerQueryValueA(const void* data, LPCSTR subBlock, void** value, UINT* length);
    // A string's value in UTF-16 as the resource holds it, its length in characters.
    BOOL VerQueryValueW(const void* data, LPCWSTR subBlock, void** value, UINT* length);
    bool HasVerQueryValueW() const { return m_pfnVerQueryValueW != nullptr; }

    HMODULE m_hModule;
    PFN_GetFileVersionInfoSizeA m_pfnGetFileVersionInfoSizeA;
    PFN_GetFileVersionInfoA m_pfnGetFileVersionInfoA;
    PFN_VerQueryValueA m_pfnVerQueryValueA;
    PFN_VerQueryValueW m_pfnVerQueryValueW;
};
