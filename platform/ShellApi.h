#pragma once
// The shell's views of a file, from shell32.dll and ole32.dll bound at run time: its folder in the file
// manager with the file selected, and its properties sheet. Bound at the first use, never at start-up. A
// missing entry point makes its call fail: E_NOTIMPL, or FALSE with ERROR_INVALID_FUNCTION.

#include "platform/WinTypes.h"

class CShellApi {
public:
    typedef HRESULT(WINAPI* PFN_CoInitializeEx)(void* reserved, DWORD flags);
    typedef void(WINAPI* PFN_CoUninitialize)();
    typedef PIDLIST_ABSOLUTE(WINAPI* PFN_ILCreateFromPathW)(LPCWSTR path);
    typedef void(WINAPI* PFN_ILFree)(PIDLIST_ABSOLUTE list);
    typedef HRESULT(WINAPI* PFN_SHOpenFolderAndSelectItems)(PCIDLIST_ABSOLUTE folder, UINT count,
                                                            PCUITEMID_CHILD* items, DWORD flags);
    typedef BOOL(WINAPI* PFN_ShellExecuteExW)(SHELLEXECUTEINFOW* info);

    // The shell wants COM on the calling thread (apartment-threaded); it is set up here when the thread has
    // none yet, and ended with the object.
    CShellApi();
    ~CShellApi();
    CShellApi(const CShellApi&) = delete;
    CShellApi& operator=(const CShellApi&) = delete;

    // The folder of the file named by the full path, with the file selected.
    HRESULT OpenFolderAndSelect(LPCWSTR path);
    // The properties sheet of the file (the "properties" verb), owned by owner.
    BOOL ShowProperties(HWND owner, LPCWSTR path);

private:
    HMODULE m_hShell32;
    HMODULE m_hOle32;
    bool m_bComStarted;
    PFN_CoUninitialize m_pfnCoUninitialize;
    PFN_ILCreateFromPathW m_pfnILCreateFromPathW;
    PFN_ILFree m_pfnILFree;
    PFN_SHOpenFolderAndSelectItems m_pfnSHOpenFolderAndSelectItems;
    PFN_ShellExecuteExW m_pfnShellExecuteExW;
};
