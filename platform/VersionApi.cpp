/*
 * Looks up four version.dll functions once, at construction, and sends each later call through the
 * stored pointer. A call whose pointer is null touches neither its output arguments nor the last
 * error.
 */
#include "platform/VersionApi.h"

#include "platform/Host.h"

CVersionApi::CVersionApi()
    : m_hModule(nullptr), m_pfnGetFileVersionInfoSizeA(nullptr), m_pfnGetFileVersionInfoA(nullptr),
      m_pfnVerQueryValueA(nullptr), m_pfnVerQueryValueW(nullptr) {
    Host& host = TheHost();
    m_hModule = host.LoadSystemLibrary("version.dll");
    // The initialiser list has already nulled the four pointers, so after this return each call
    // takes its failure branch.
    if (!m_hModule) return;
    m_pfnGetFileVersionInfoSizeA =
        ProcCast<PFN_GetFileVersionInfoSizeA>(host.GetProcAddress(m_hModule, "GetFileVersionInfoSizeA"));
    m_pfnGetFileVersionInfoA = ProcCast<PFN_GetFileVersionInfoA>(host.GetProcAddress(m_hModule, "GetFileVersionInfoA"));
    m_pfnVerQueryValueA = ProcCast<PFN_VerQueryValueA>(host.GetProcAddress(m_hModule, "VerQueryValueA"));
    m_pfnVerQueryValueW = ProcCast<PFN_VerQueryValueW>(host.GetProcAddress(m_hModule, "VerQueryValueW"));
}

CVersionApi::~CVersionApi() {
    // The stored pointers lead into this module, so none of them may be called once it is freed.
    if (m_hModule) TheHost().FreeLibrary(m_hModule);
}

DWORD CVersionApi::GetFileVersionInfoSizeA(LPCSTR path, DWORD* handle) {
    return m_pfnGetFileVersionInfoSizeA ? m_pfnGetFileVersionInfoSizeA(path, handle) : 0;
}

BOOL CVersionApi::GetFileVersionInfoA(LPCSTR path, DWORD handle, DWORD size, void* data) {
    return m_pfnGetFileVersionInfoA ? m_pfnGetFileVersionInfoA(path, handle, size, data) : FALSE;
}

BOOL CVersionApi::VerQueryValueA(const void* data, LPCSTR subBlock, void** value, UINT* length) {
    return m_pfnVerQueryValueA ? m_pfnVerQueryValueA(data, subBlock, value, length) : FALSE;
}

// The value found points into data, so the caller's block must outlive it.
BOOL CVersionApi::VerQueryValueW(const void* data, LPCWSTR subBlock, void** value, UINT* length) {
    return m_pfnVerQueryValueW ? m_pfnVerQueryValueW(data, subBlock, value, length) : FALSE;
}
