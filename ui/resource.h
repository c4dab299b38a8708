#pragma once
// Resource and control ids of the main window; the resource scripts include this file too.

#define IDS_ABOUTBOX 101
#define IDD_KERNLIST_DIALOG 102
#define IDR_MAINFRAME 129
#define IDC_MODULE_LIST 1001
#define IDC_SAVE 1002
#define IDC_INCLUDE_PROCESSES 1003
