#pragma once
// The application object: runs the main window as a modal dialog, and the program ends with it.

#include "framework/win/WinApp.h"

class CModuleViewerApp : public CWinApp {
public:
    CModuleViewerApp() : CWinApp(nullptr) {}

    BOOL InitInstance() override;
    BOOL OnCmdMsg(UINT id, int code) override;
};
