#pragma once
// NTDLL.DLL bound at run time, so that the program starts where NtQuerySystemInformation is missing.

#include "platform/WinTypes.h"

class CNtDllApi {
public:
    typedef LONG(WINAPI* PFN_NtQuerySystemInformation)(ULONG infoClass, void* buffer, ULONG length,
                                                       ULONG* returnLength);

    CNtDllApi();
    ~CNtDllApi();
    CNtDllApi(const CNtDllApi&) = delete;
    CNtDllApi& operator=(const CNtDllApi&) = delete;

    // 1208 (ERROR_EXTENDED_ERROR's value) without the entry point; buffer and length are then left alone.
    LONG QuerySystemInformation(ULONG infoClass, void* buffer, ULONG length, ULONG* returnLength);

    HMODULE m_hModule;
    PFN_NtQuerySystemInformation m_pfnNtQuerySystemInformation;
};
