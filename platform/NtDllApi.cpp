/*
 * Loads the library and finds its entry point on construction, forwards queries through it, and
 * frees the library on destruction.
 */
#include "platform/NtDllApi.h"

#include "platform/Host.h"

CNtDllApi::CNtDllApi() : m_hModule(nullptr), m_pfnNtQuerySystemInformation(nullptr) {
    Host& host = TheHost();
    m_hModule = host.LoadSystemLibrary("NTDLL.DLL");
    if (m_hModule)
        m_pfnNtQuerySystemInformation =
            ProcCast<PFN_NtQuerySystemInformation>(host.GetProcAddress(m_hModule, "NtQuerySystemInformation"));
}

CNtDllApi::~CNtDllApi() {
    if (m_hModule) TheHost().FreeLibrary(m_hModule);
}

LONG CNtDllApi::QuerySystemInformation(ULONG infoClass, void* buffer, ULONG length, ULONG* returnLength) {
    // Tested at each call, because the constructor reports no failure.
    if (!m_pfnNtQuerySystemInformation) return 1208;
    return m_pfnNtQuerySystemInformation(infoClass, buffer, length, returnLength);
}
