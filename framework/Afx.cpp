/*
 * Passes the application-wide services on to the host, except that a message box goes to an
 * installed sink instead, and its owner window comes from a registered function. Both hooks start
 * out null.
 */
#include "framework/Afx.h"

#include "framework/Mbcs.h"
#include "platform/Host.h"

void AfxApplyStartUpConventions() { TheHost().UseUserLocale(); }

CString AfxGetAppName() {
    CString path = TheHost().GetModuleFileNameA();
    const char* name = FileNamePart(path);
    // Searched in the name alone, so a dot in a folder does not count; "a.b.exe" gives "a.b".
    const char* dot = MbsRChr(name, '.');
    return dot ? CString(name, static_cast<size_t>(dot - name)) : CString(name);
}

namespace {
HWND (*g_ownerSource)() = nullptr;
AFX_MESSAGE_SINK g_messageSink = nullptr;
} // namespace

HWND AfxGetOwnerWindow() { return g_ownerSource ? g_ownerSource() : nullptr; }

void AfxSetOwnerWindowSource(HWND (*source)()) { g_ownerSource = source; }

int AfxMessageBox(LPCSTR text, UINT type, UINT /*helpId*/) {
    if (g_messageSink) return g_messageSink(text, type);
    return TheHost().MessageBoxA(AfxGetOwnerWindow(), text, AfxGetAppName(), type);
}

AFX_MESSAGE_SINK AfxSetMessageSink(AFX_MESSAGE_SINK sink) {
    AFX_MESSAGE_SINK previous = g_messageSink;
    g_messageSink = sink;
    return previous;
}

CWaitCursor::CWaitCursor() { TheHost().BeginWaitCursor(); }

CWaitCursor::~CWaitCursor() { TheHost().EndWaitCursor(); }
