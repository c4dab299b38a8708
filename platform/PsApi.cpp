/*
 * Loads the library and looks up its entry points once, on construction; the wrappers then call
 * through the stored pointers, and the destructor frees the library.
 */
#include "platform/PsApi.h"

#include "platform/Host.h"

CPsApi::CPsApi()
    : m_hModule(nullptr), m_pfnEnumProcesses(nullptr), m_pfnEnumProcessModules(nullptr),
      m_pfnGetModuleBaseNameA(nullptr), m_pfnGetModuleFileNameExA(nullptr) {
    Host& host = TheHost();
    m_hModule = host.LoadSystemLibrary("Psapi.dll");
    // The pointers are already null, so the object stays usable and its calls fail one by one.
    if (!m_hModule) return;
    m_pfnEnumProcesses = ProcCast<PFN_EnumProcesses>(host.GetProcAddress(m_hModule, "EnumProcesses"));
    m_pfnEnumProcessModules = ProcCast<PFN_EnumProcessModules>(host.GetProcAddress(m_hModule, "EnumProcessModules"));
    m_pfnGetModuleBaseNameA = ProcCast<PFN_GetModuleNameA>(host.GetProcAddress(m_hModule, "GetModuleBaseNameA"));
    m_pfnGetModuleFileNameExA = ProcCast<PFN_GetModuleNameA>(host.GetProcAddress(m_hModule, "GetModuleFileNameExA"));
}

CPsApi::~CPsApi() {
    // The stored pointers lead into the library and must not be called after this.
    if (m_hModule) TheHost().FreeLibrary(m_hModule);
}

BOOL CPsApi::EnumProcesses(DWORD* ids, DWORD size, DWORD* written) {
    if (m_pfnEnumProcesses) return m_pfnEnumProcesses(ids, size, written);
    // No system call has run, so without this the caller would read an error left by something
    // earlier.
    TheHost().SetLastError(ERROR_INVALID_FUNCTION);
    return 0;
}

BOOL CPsApi::EnumProcessModules(HANDLE process, HMODULE* modules, DWORD size, DWORD* needed) {
    if (m_pfnEnumProcessModules) return m_pfnEnumProcessModules(process, modules, size, needed);
    TheHost().SetLastError(ERROR_INVALID_FUNCTION);
    return 0;
}

DWORD CPsApi::GetModuleFileNameExA(HANDLE process, HMODULE module, LPSTR name, DWORD size) {
    if (m_pfnGetModuleFileNameExA) return m_pfnGetModuleFileNameExA(process, module, name, size);
    TheHost().SetLastError(ERROR_INVALID_FUNCTION);
    return 0;
}
