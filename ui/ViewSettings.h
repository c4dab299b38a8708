#pragma once
// What the dialog keeps for the user from one run to the next: the columns shown, their order and widths, the
// column sorted by, and whether Windows components are hidden. The values live under
// HKEY_CURRENT_USER\Software\Kernlist; a value that cannot be read (missing, of another type, not of its form)
// is ignored and its default stands.

#include "framework/String.h"
#include "inventory/RowOrder.h"
#include "ui/Columns.h"

struct CViewSettings {
    CColumnLayout columns = DefaultLayout();
    CRowOrder order; // of a column that is shown
    bool bHideWindowsComponents = false;
};

extern const char kSettingsKey[]; // under HKEY_CURRENT_USER

CViewSettings ReadViewSettings();
// FALSE when a value could not be written; the others are written all the same.
BOOL WriteViewSettings(const CViewSettings& settings);

// The text of the value "Columns": each column from left to right as "key=width", separated by commas, the
// width in pixels at 96 DPI ("driver=100,version=100,load-order=70").
CString ColumnsText(const CColumnLayout& layout);
// False when the text is not of that form, names a column twice, or has a width beyond kMaxColumnWidth. A key
// that names no column is passed over (a column of another version of the program), and the file name's column
// comes first when the text leaves it out: it is always shown.
bool ParseColumns(const CString& text, CColumnLayout& layout);

// The text of the value "Sort": the column's key and "ascending" or "descending", with a space between;
// empty while no column is chosen. False for any other text, and for a key that names no column.
CString OrderText(const CRowOrder& order);
bool ParseOrder(const CString& text, CRowOrder& order);
