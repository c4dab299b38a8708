#pragma once
// Windows only: the application object and the program's entry point.

#include "framework/win/Wnd.h"
#include "platform/WinTypes.h"

// The help command that the help key (F1) sends.
#define ID_HELP 0xE146

class CWinApp {
public:
    // The one application object; its name is the executable's, as no string names the program.
    explicit CWinApp(LPCSTR appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    CWnd* m_pMainWnd = nullptr;
    HINSTANCE m_hInstance = nullptr;

    // FALSE ends the program at once: there is no message pump of the application's own.
    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }
    // The message map for commands that no window handled: TRUE when handled.
    virtual BOOL OnCmdMsg(UINT id, int code);

    HICON LoadIcon(UINT id) const;
    void OnHelp();
};

CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
// Tells the user about the exception being handled, which a message handler let escape. Throws nothing.
void AfxReportException() noexcept;
