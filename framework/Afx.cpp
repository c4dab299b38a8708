#include "framework/Afx.h"

#include "framework/Mbcs.h"
#include "platform/Host.h"

CString AfxGetAppName() {
    CString path = TheHost().GetModuleFileNameA();
    const char* name = path;
    if (const char* slash = MbsRChr(name, '\\')) name = slash + 1;
    else if (const char* other = MbsRChr(name, '/')) name = other + 1;
    const char* dot = MbsRChr(name, '.');
    return dot ? CString(name, static_cast<size_t>(dot - name)) : CString(name);
}

namespace {
HWND (*g_ownerSource)() = nullptr;
}

HWND AfxGetOwnerWindow() { return g_ownerSource ? g_ownerSource() : nullptr; }

void AfxSetOwnerWindowSource(HWND (*source)()) { g_ownerSource = source; }

int AfxMessageBox(LPCSTR text, UINT type, UINT /*helpId*/) {
    return TheHost().MessageBoxA(AfxGetOwnerWindow(), text, AfxGetAppName(), type);
}

CWaitCursor::CWaitCursor() { TheHost().BeginWaitCursor(); }

CWaitCursor::~CWaitCursor() { TheHost().EndWaitCursor(); }
