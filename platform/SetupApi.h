#pragma once
// The INF files of driver packages, from setupapi.dll bound at run time from the system directory: the published
// name (oemNN.inf) of a package in the driver store and the lines of an INF file. A missing entry point makes
// its call fail with ERROR_INVALID_FUNCTION.

#include "platform/SystemLibrary.h"

class CSetupApi {
public:
    typedef BOOL(WINAPI* PFN_SetupGetInfPublishedNameW)(LPCWSTR storeInf, PWSTR name, DWORD size, DWORD* needed);
    typedef HINF(WINAPI* PFN_SetupOpenInfFileW)(LPCWSTR path, LPCWSTR infClass, DWORD style, UINT* errorLine);
    typedef BOOL(WINAPI* PFN_SetupGetLineTextW)(INFCONTEXT* context, HINF inf, LPCWSTR section, LPCWSTR key, PWSTR text,
                                                DWORD size, DWORD* needed);
    typedef void(WINAPI* PFN_SetupCloseInfFile)(HINF inf);

    CSetupApi();

    // The full path, under the system's INF folder, of the INF file that the driver store's storeInf was
    // published as; size and needed count characters, the terminating zero included.
    BOOL GetInfPublishedName(LPCWSTR storeInf, PWSTR name, DWORD size, DWORD* needed) {
        return m_published ? m_published(storeInf, name, size, needed) : MissingEntryPoint(FALSE);
    }
    // INVALID_HANDLE_VALUE and the last error when the file cannot be opened as an INF file of style style.
    HINF OpenInfFile(LPCWSTR path, DWORD style) {
        return m_open ? m_open(path, nullptr, style, nullptr) : MissingEntryPoint(INVALID_HANDLE_VALUE);
    }
    // The value of key in section, its string tokens (%name%) replaced from the file's [Strings].
    BOOL GetLineText(HINF inf, LPCWSTR section, LPCWSTR key, PWSTR text, DWORD size, DWORD* needed) {
        return m_line ? m_line(nullptr, inf, section, key, text, size, needed) : MissingEntryPoint(FALSE);
    }
    void CloseInfFile(HINF inf) {
        if (m_close) m_close(inf);
    }

private:
    CSystemLibrary m_library;
    PFN_SetupGetInfPublishedNameW m_published;
    PFN_SetupOpenInfFileW m_open;
    PFN_SetupGetLineTextW m_line;
    PFN_SetupCloseInfFile m_close;
};
