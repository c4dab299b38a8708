#pragma once
// The inventory: the refresh pass that collects the loaded kernel modules and, on request, the running
// processes, each with the version, description, company and folder of its image file. The rows are kept in
// a table, m_rows, in the order that they are shown: a list control, when one is attached, shows row i of the
// table as its item i, and "Save..." and kernlist-cli write the table, so that none of them can differ.
// The main dialog is built from it; it needs no window of its own, so the whole pass runs in a unit test.

#include "framework/String.h"
#include "inventory/Row.h"
#include "inventory/RowOrder.h"
#include "platform/ListCtrl.h"
#include "platform/NtDllApi.h"
#include "platform/PsApi.h"
#include "platform/ShellApi.h"
#include "platform/VersionApi.h"
#include "platform/WinTypes.h"
#include "platform/WtsApi.h"

#include <optional>
#include <vector>

class CInventory {
public:
    CInventory();
    virtual ~CInventory() = default;
    CInventory(const CInventory&) = delete;
    CInventory& operator=(const CInventory&) = delete;

    // The dialog's data exchange; with TRUE it copies check box 1003 into m_bIncludeProcesses.
    virtual BOOL UpdateData(BOOL bSaveAndValidate = TRUE) = 0;

    // System locations and the refresh pass (RefreshPass.cpp).
    void PrepareSystemLocations();
    void RefreshList();
    void SetFirstColumnTitle(BOOL bIncludeProcesses);
    static void SortByFileName(CStringArray& names);
    // The same order for rows, by the file-name part of each row's path.
    static void SortByFileName(CRowTable& rows);
    // Completes rows as the system reported them (ReportedRow) and appends them to m_rows and the list.
    void AddRows(CRowTable reported);
    void AddRow(CInventoryRow reported);
    void AddRow(const CString& name, BOOL bProcess) { AddRow(ReportedRow(name, bProcess)); }
    // Where a 32-bit program on 64-bit Windows reaches the file that a path names as the x64 build sees it:
    // a path inside the system directory goes through the Sysnative alias. Elsewhere the path itself.
    CString NativePath(const CString& path);

    // The kernel module snapshot (ModuleQuery.cpp). FALSE: the pass must end (a message was shown).
    // Appends one reported row per module, in the snapshot's order.
    BOOL QueryModuleNames(CRowTable& modules);

    // The version step of AddRow: the version, description and company cells of the row (VersionInfo.cpp).
    void SetVersionCells(const CString& path, CInventoryRow& row);
    // Shows a row in the list; nothing without a list window.
    void ShowRow(const CInventoryRow& row);
    // The image of a row's list item: the application icon. The dialog, which knows what the checks found,
    // marks a flagged driver; a row shown again (in another order, say) asks again.
    virtual int RowImage(const CInventoryRow&) const { return m_nIconImage; }

    // What the list shows of a row: the five cells, column i as the list's column i. The dialog shows the
    // columns that the user chooses instead, with what the checks found of the files (ui/ShownInventory.h).
    // ListCell is the text of a list column's cell: a pointer into the row, or into scratch where it is made.
    virtual int ListColumnCount() const { return CInventoryRow::kColumns; }
    virtual LPCSTR ListCell(const CInventoryRow& row, int listColumn, CString& scratch) const;
    // The list column that shows the column of this id (an id of m_order); -1 when none does.
    virtual int ListColumnOf(int column) const { return column >= 0 && column < CInventoryRow::kColumns ? column : -1; }
    // Sorts m_rows by m_order (SortRows for the five cells).
    virtual void SortTable() { SortRows(m_rows, m_order); }
    // The rows named, as the user copies them: tab-separated with a title line (TabSeparatedRows).
    virtual CString RowsText(const std::vector<size_t>& rows) const;

    // The order shown and the user's work with the rows (ShownRows.cpp). A click on a column's header sorts
    // by it, or reverses its order; the refresh pass keeps the order chosen. The selected rows and the focus
    // stay with their rows.
    void SortByColumn(int column);
    void ApplyOrder();
    void SelectAllRows();
    std::vector<size_t> SelectedRows() const; // indexes into m_rows, as the list shows them
    // The selected rows as tab-separated text with a title line, on the clipboard; FALSE when nothing is
    // selected or the clipboard refused.
    BOOL CopySelectedRows(HWND owner);
    // The path of row on the clipboard; FALSE when it has no file location or the clipboard refused.
    BOOL CopyPathOf(size_t row, HWND owner);
    // The shell's views of a row's file: its folder with the file selected, its properties sheet. E_FAIL or
    // FALSE for a row without a file location.
    HRESULT OpenFileLocation(size_t row);
    BOOL ShowFileProperties(size_t row, HWND owner);

    CShellApi& Shell();

    // The process pass (ProcessPass.cpp).
    void AddProcessRows();
    static void BuildSessionProcessMap(CWtsApi& wts, CMapStringToString& map);

    CRowTable m_rows; // every row of the last refresh pass, in the order shown
    CRowOrder m_order;
    CListCtrl m_list;
    BOOL m_bIncludeProcesses;
    int m_nIconImage;
    CNtDllApi m_ntdll;
    CVersionApi m_version;
    CString m_strSystemDir;
    CString m_strSystemRoot;
    CString m_strSystemDrive;
    // Bound at the first process pass that needs them and kept for the later ones: loading and freeing them
    // at every pass costs more than the rest of a small pass. Never bound while the option is not set.
    std::optional<CPsApi> m_psapi;
    std::optional<CWtsApi> m_wtsapi;
    std::optional<CShellApi> m_shell; // bound at the first use of the shell, from the user's action
    // Under WOW64 only (detected once, with the system locations): the Sysnative alias of the native
    // system directory, which the file system would otherwise redirect to SysWOW64.
    BOOL m_bWow64;
    CString m_strNativeSystemDir;
};

// Orders two elements of a name array by their file-name parts, without regard to case.
int CompareFileNames(const void* a, const void* b);

// Splits at the last backslash, else at the last forward slash; with neither, the folder is "???".
void SplitPath(const CString& path, CString& folder, CString& fileName);
