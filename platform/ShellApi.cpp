#include "platform/ShellApi.h"

#include "platform/Host.h"

#include <cstring>

CShellApi::CShellApi()
    : m_hShell32(nullptr), m_hOle32(nullptr), m_bComStarted(false), m_pfnCoUninitialize(nullptr),
      m_pfnILCreateFromPathW(nullptr), m_pfnILFree(nullptr), m_pfnSHOpenFolderAndSelectItems(nullptr),
      m_pfnShellExecuteExW(nullptr) {
    Host& host = TheHost();
    m_hOle32 = host.LoadSystemLibrary("ole32.dll");
    if (m_hOle32) {
        auto coInitializeEx = ProcCast<PFN_CoInitializeEx>(host.GetProcAddress(m_hOle32, "CoInitializeEx"));
        m_pfnCoUninitialize = ProcCast<PFN_CoUninitialize>(host.GetProcAddress(m_hOle32, "CoUninitialize"));
        // S_FALSE: already set up on this thread, and counted: it is ended once more all the same.
        m_bComStarted = coInitializeEx && m_pfnCoUninitialize && coInitializeEx(nullptr, COINIT_APARTMENTTHREADED) >= 0;
    }
    m_hShell32 = host.LoadSystemLibrary("shell32.dll");
    if (!m_hShell32) return;
    m_pfnILCreateFromPathW = ProcCast<PFN_ILCreateFromPathW>(host.GetProcAddress(m_hShell32, "ILCreateFromPathW"));
    m_pfnILFree = ProcCast<PFN_ILFree>(host.GetProcAddress(m_hShell32, "ILFree"));
    m_pfnSHOpenFolderAndSelectItems =
        ProcCast<PFN_SHOpenFolderAndSelectItems>(host.GetProcAddress(m_hShell32, "SHOpenFolderAndSelectItems"));
    m_pfnShellExecuteExW = ProcCast<PFN_ShellExecuteExW>(host.GetProcAddress(m_hShell32, "ShellExecuteExW"));
}

CShellApi::~CShellApi() {
    Host& host = TheHost();
    if (m_hShell32) host.FreeLibrary(m_hShell32);
    if (m_bComStarted) m_pfnCoUninitialize();
    if (m_hOle32) host.FreeLibrary(m_hOle32);
}

HRESULT CShellApi::OpenFolderAndSelect(LPCWSTR path) {
    if (!m_pfnILCreateFromPathW || !m_pfnILFree || !m_pfnSHOpenFolderAndSelectItems) return E_NOTIMPL;
    PIDLIST_ABSOLUTE item = m_pfnILCreateFromPathW(path);
    if (!item) return E_FAIL;
    // With no child items the folder of the absolute item is opened and the item itself selected.
    HRESULT result = m_pfnSHOpenFolderAndSelectItems(item, 0, nullptr, 0);
    m_pfnILFree(item);
    return result;
}

BOOL CShellApi::ShowProperties(HWND owner, LPCWSTR path) {
    if (!m_pfnShellExecuteExW) {
        TheHost().SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    SHELLEXECUTEINFOW info;
    std::memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    // The shell shows no message of its own on failure: the caller says what could not be done.
    info.fMask = SEE_MASK_INVOKEIDLIST | SEE_MASK_FLAG_NO_UI;
    info.hwnd = owner;
    info.lpVerb = L"properties";
    info.lpFile = path;
    info.nShow = SW_SHOWNORMAL;
    return m_pfnShellExecuteExW(&info);
}
