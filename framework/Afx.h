#pragma once
// The application-wide services of the framework stand-in: the message box and the wait cursor.

#include "framework/String.h"
#include "platform/WinTypes.h"

// What every Kernlist program sets up before it does anything else, so that the dialog and the console
// companion read and write alike: the run-time locale is the user's default, which the case mapping, the
// multibyte comparison and the report's time text follow.
void AfxApplyStartUpConventions();

// The application's name: the executable's file name without its extension.
CString AfxGetAppName();

// The window that owns the program's message boxes and file dialogs: the application's main window, also
// while it is still hidden during its initialisation; null while there is none. Not the active window: when
// another program is active the boxes would have no owner, and the main window would stay usable under them.
HWND AfxGetOwnerWindow();
// The windowing part of the framework tells where the main window is to be found.
void AfxSetOwnerWindowSource(HWND (*source)());

// A modal message box captioned with the application's name, owned by the main window.
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);

// Where a program without windows sends those texts instead: the sink's answer stands for the box's.
// AfxSetMessageSink returns the sink it replaces; null brings the message box back.
typedef int (*AFX_MESSAGE_SINK)(LPCSTR text, UINT type);
AFX_MESSAGE_SINK AfxSetMessageSink(AFX_MESSAGE_SINK sink);

// Shows the wait cursor while it lives, so that every way out of a scope takes the cursor away again.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};
