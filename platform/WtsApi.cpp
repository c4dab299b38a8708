/*
 * Resolves the entry points once, in the constructor, and keeps them as pointers that the wrappers
 * test before each call. The library stays loaded until the destructor runs, so the pointers are
 * good for the object's lifetime. A list that WTSEnumerateProcessesA returns belongs to the
 * caller, who hands it back through WTSFreeMemory.
 */
#include "platform/WtsApi.h"

#include "platform/Host.h"

CWtsApi::CWtsApi()
    : m_pfnWTSEnumerateSessionsA(nullptr), m_pfnWTSFreeMemory(nullptr), m_pfnWTSWaitSystemEvent(nullptr),
      m_pfnWTSQuerySessionInformationA(nullptr), m_pfnWTSEnumerateProcessesA(nullptr), m_hModule(nullptr) {
    Host& host = TheHost();
    m_hModule = host.LoadSystemLibrary("wtsapi32.dll");
    // The pointers stay null from the initializer list, so every wrapper takes its fallback.
    if (!m_hModule) return;
    m_pfnWTSEnumerateSessionsA = host.GetProcAddress(m_hModule, "WTSEnumerateSessionsA");
    m_pfnWTSFreeMemory = ProcCast<PFN_WTSFreeMemory>(host.GetProcAddress(m_hModule, "WTSFreeMemory"));
    m_pfnWTSWaitSystemEvent = host.GetProcAddress(m_hModule, "WTSWaitSystemEvent");
    m_pfnWTSQuerySessionInformationA = host.GetProcAddress(m_hModule, "WTSQuerySessionInformationA");
    m_pfnWTSEnumerateProcessesA =
        ProcCast<PFN_WTSEnumerateProcessesA>(host.GetProcAddress(m_hModule, "WTSEnumerateProcessesA"));
}

CWtsApi::~CWtsApi() {
    if (m_hModule) TheHost().FreeLibrary(m_hModule);
}

BOOL CWtsApi::WTSEnumerateProcessesA(HANDLE server, DWORD reserved, DWORD version, WTS_PROCESS_INFOA** list,
                                     DWORD* count) {
    if (m_pfnWTSEnumerateProcessesA) return m_pfnWTSEnumerateProcessesA(server, reserved, version, list, count);
    // Gives a caller that sees 0 an error to read; list and count are left untouched.
    TheHost().SetLastError(ERROR_INVALID_FUNCTION);
    return 0;
}

void CWtsApi::WTSFreeMemory(void* memory) {
    if (m_pfnWTSFreeMemory) m_pfnWTSFreeMemory(memory);
}
