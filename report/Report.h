#pragma once
// The text report: "Save..." writes the inventory list, exactly as shown, to a file that the user names.

#include "platform/ListCtrl.h"
#include "platform/WinTypes.h"

// Asks for a file name and writes the report of the list; bIncludeProcesses is the option as the last
// refresh pass used it. Failures are shown to the user; nothing is thrown.
void SaveReport(const CListCtrl& list, BOOL bIncludeProcesses);
