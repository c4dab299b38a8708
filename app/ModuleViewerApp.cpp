#include "app/ModuleViewerApp.h"

#include "ui/ModuleViewerDlg.h"

CModuleViewerApp theApp;

BOOL CModuleViewerApp::InitInstance() {
    ::InitCommonControls();
    CWinApp::InitInstance();

    CModuleViewerDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    // No message pump follows: the program ends with its dialog.
    return FALSE;
}

BOOL CModuleViewerApp::OnCmdMsg(UINT id, int code) {
    if (id == ID_HELP && code == 0) {
        OnHelp();
        return TRUE;
    }
    return CWinApp::OnCmdMsg(id, code);
}
