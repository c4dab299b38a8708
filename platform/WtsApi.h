#pragma once
// wtsapi32.dll bound at run time. A missing entry point makes its call fail with ERROR_INVALID_FUNCTION;
// a missing WTSFreeMemory is simply not called.

#include "platform/WinTypes.h"

class CWtsApi {
public:
    typedef BOOL(WINAPI* PFN_WTSEnumerateProcessesA)(HANDLE server, DWORD reserved, DWORD version,
                                                     WTS_PROCESS_INFOA** list, DWORD* count);
    typedef void(WINAPI* PFN_WTSFreeMemory)(void* memory);
    typedef FARPROC PFN_Unused; // looked up, never called

    CWtsApi();
    virtual ~CWtsApi();
    CWtsApi(const CWtsApi&) = delete;
    CWtsApi& operator=(const CWtsApi&) = delete;

    BOOL WTSEnumerateProcessesA(HANDLE server, DWORD reserved, DWORD version, WTS_PROCESS_INFOA** list,
                                DWORD* count);
    void WTSFreeMemory(void* memory);

    PFN_Unused m_pfnWTSEnumerateSessionsA;
    PFN_WTSFreeMemory m_pfnWTSFreeMemory;
    PFN_Unused m_pfnWTSWaitSystemEvent;
    PFN_Unused m_pfnWTSQuerySessionInformationA;
    PFN_WTSEnumerateProcessesA m_pfnWTSEnumerateProcessesA;
    HMODULE m_hModule;
};
