#pragma once
// The application-wide services of the framework stand-in: the message box and the wait cursor.

#include "framework/String.h"
#include "platform/WinTypes.h"

// The application's name: the executable's file name without its extension.
CString AfxGetAppName();

// A modal message box captioned with the application's name.
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);

// Shows the wait cursor while it lives, so that every way out of a scope takes the cursor away again.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};
