/*
 * Declares an owner of one load of the library, whose wrappers can be called without first testing
 * whether an entry point was found.
 */
#pragma once
// Psapi.dll bound at run time. A missing entry point makes its call fail with ERROR_INVALID_FUNCTION.

#include "platform/WinTypes.h"

class CPsApi {
public:
    typedef BOOL(WINAPI* PFN_EnumProcesses)(DWORD* ids, DWORD size, DWORD* written);
    typedef BOOL(WINAPI* PFN_EnumProcessModules)(HANDLE process, HMODULE* modules, DWORD size, DWORD* needed);
    // Two entry points share this signature, so one type serves both pointers.
    typedef DWORD(WINAPI* PFN_GetModuleNameA)(HANDLE process, HMODULE module, LPSTR name, DWORD size);

    CPsApi();
    ~CPsApi();
    // A copy would free the same library handle a second time.
    CPsApi(const CPsApi&) = delete;
    CPsApi& operator=(const CPsApi&) = delete;

    // Sizes are in bytes: room for 256 ids is 1024.
    BOOL EnumProcesses(DWORD* ids, DWORD size, DWORD* written);
    BOOL EnumProcessModules(HANDLE process, HMODULE* modules, DWORD size, DWORD* needed);
    DWORD GetModuleFileNameExA(HANDLE process, HMODULE module, LPSTR name, DWORD size);

    HMODULE m_hModule;
    PFN_EnumProcesses m_pfnEnumProcesses;
    PFN_EnumProcessModules m_pfnEnumProcessModules;
    PFN_GetModuleNameA m_pfnGetModuleBaseNameA;
    PFN_GetModuleNameA m_pfnGetModuleFileNameExA;
};
