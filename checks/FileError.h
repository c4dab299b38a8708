#pragma once
// Why a file could not be read, in the words the checks of a file give the user.

#include "framework/String.h"
#include "platform/WinTypes.h"

// "file not found", "access denied", ... for the system error code of a failed open or read.
CString FileErrorText(DWORD osError);
