#pragma once
// The inventory: the refresh pass that collects the loaded kernel modules and, on request, the running
// processes, each with the version, description, company and folder of its image file. The rows are kept in
// a table; a list control, when one is attached, shows each row as it is added.
// The main dialog is built from it; it needs no window of its own, so the whole pass runs in a unit test.

#include "framework/String.h"
#include "inventory/Row.h"
#include "platform/ListCtrl.h"
#include "platform/NtDllApi.h"
#include "platform/PsApi.h"
#include "platform/VersionApi.h"
#include "platform/WinTypes.h"
#include "platform/WtsApi.h"

#include <optional>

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
    // The same order; each name's facts (one per name, or none at all) move with it.
    static void SortByFileName(CStringArray& names, CImageFactsArray& facts);
    void AddRows(const CStringArray& names, BOOL bProcess, const CImageFactsArray& facts = {});
    void AddRow(const CString& name, BOOL bProcess, const CImageFacts& facts = {});
    // Where a 32-bit program on 64-bit Windows reaches the file that a path names as the x64 build sees it:
    // a path inside the system directory goes through the Sysnative alias. Elsewhere the path itself.
    CString NativePath(const CString& path);

    // The kernel module snapshot (ModuleQuery.cpp). FALSE: the pass must end (a message was shown).
    BOOL QueryModuleNames(CStringArray& names, CImageFactsArray& facts);
    BOOL QueryModuleNames(CStringArray& names) {
        CImageFactsArray facts;
        return QueryModuleNames(names, facts);
    }

    // The version step of AddRow: the version, description and company cells of the row (VersionInfo.cpp).
    void SetVersionCells(const CString& path, CInventoryRow& row);
    // Shows a row in the list; nothing without a list window.
    void ShowRow(const CInventoryRow& row);

    // The process pass (ProcessPass.cpp).
    void AddProcessRows();
    static void BuildSessionProcessMap(CWtsApi& wts, CMapStringToString& map);

    CRowTable m_rows; // every row of the last refresh pass, in the list's order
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
    // Under WOW64 only (detected once, with the system locations): the Sysnative alias of the native
    // system directory, which the file system would otherwise redirect to SysWOW64.
    BOOL m_bWow64;
    CString m_strNativeSystemDir;
};

// Orders two elements of a name array by their file-name parts, without regard to case.
int CompareFileNames(const void* a, const void* b);

// Splits at the last backslash, else at the last forward slash; with neither, the folder is "???".
void SplitPath(const CString& path, CString& folder, CString& fileName);
