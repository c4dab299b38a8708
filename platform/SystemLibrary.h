#pragma once
// A system DLL loaded at run time from the system directory (Host::LoadSystemLibrary, never by bare name) and
// freed with this object, with what every binding of one does: take an entry point as its function type, and
// fail a call whose entry point is missing.

#include "platform/Host.h"

class CSystemLibrary {
public:
    explicit CSystemLibrary(LPCSTR name) : m_hModule(TheHost().LoadSystemLibrary(name)) {}
    ~CSystemLibrary() {
        if (m_hModule) TheHost().FreeLibrary(m_hModule);
    }
    CSystemLibrary(const CSystemLibrary&) = delete;
    CSystemLibrary& operator=(const CSystemLibrary&) = delete;

    // The entry point called name; null when it or the library is missing.
    template <class Function> void Bind(LPCSTR name, Function& function) const {
        function = m_hModule ? ProcCast<Function>(TheHost().GetProcAddress(m_hModule, name)) : nullptr;
    }

    HMODULE m_hModule; // null when the library is missing
};

// What a call whose entry point is missing gives: result, after SetLastError(ERROR_INVALID_FUNCTION).
template <class Result> Result MissingEntryPoint(Result result) {
    TheHost().SetLastError(ERROR_INVALID_FUNCTION);
    return result;
}
