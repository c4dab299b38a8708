#pragma once
// Resource and control ids of the main window; the resource scripts include this file too.

#define IDS_ABOUTBOX 101
#define IDD_KERNLIST_DIALOG 102
#define IDR_MAINFRAME 129
#define IDC_MODULE_LIST 1001
#define IDC_SAVE 1002
#define IDC_INCLUDE_PROCESSES 1003

// The list's context menu.
#define ID_ROW_COPY 32771
#define ID_ROW_OPEN_LOCATION 32772
#define ID_ROW_PROPERTIES 32773
#define ID_ROW_COPY_PATH 32774
// "Hide Windows components" in the list's context menu, and the column menu of the header: "Reset columns" and one
// entry per column, its id ID_COLUMN_FIRST plus the column's (ui/Columns.h).
#define ID_HIDE_WINDOWS 32780
#define ID_COLUMNS_RESET 32781
#define ID_COLUMN_FIRST 32800
#define ID_COLUMN_LAST 32899
