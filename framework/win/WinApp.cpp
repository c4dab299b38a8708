#include "framework/win/WinApp.h"

#include "framework/Afx.h"

#include <new>

namespace {

CWinApp* g_app = nullptr;

// The main window owns the program's modal boxes from the moment its window exists.
HWND MainWindowHandle() { return g_app && g_app->m_pMainWnd ? g_app->m_pMainWnd->m_hWnd : nullptr; }

} // namespace

CWinApp::CWinApp(LPCSTR) {
    g_app = this;
    AfxSetOwnerWindowSource(MainWindowHandle);
}

CWinApp::~CWinApp() {
    if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::OnCmdMsg(UINT, int) { return FALSE; }

HICON CWinApp::LoadIcon(UINT id) const { return ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id)); }

// No help content ships with the program: the help command is answered, and nothing else happens.
void CWinApp::OnHelp() {}

CWinApp* AfxGetApp() { return g_app; }

HINSTANCE AfxGetInstanceHandle() {
    return g_app && g_app->m_hInstance ? g_app->m_hInstance : ::GetModuleHandleA(nullptr);
}

HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

void AfxReportException() noexcept {
    const char* text = "An unexpected error occurred.";
    try {
        throw;
    } catch (const std::bad_alloc&) {
        text = "Out of memory.";
    } catch (...) {
    }
    try {
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    } catch (...) {
        // Without memory for the message there is nothing left to tell the user with.
    }
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    CWinApp* app = AfxGetApp();
    if (!app) return 1;
    app->m_hInstance = instance;
    AfxApplyStartUpConventions();
    try {
        app->InitInstance();
        return app->ExitInstance();
    } catch (...) {
        AfxReportException();
        return 1;
    }
}
