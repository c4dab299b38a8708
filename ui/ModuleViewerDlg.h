#pragma once
// The main window: a modal dialog with the banner strip above the inventory list, the check box
// "Include process list" and the buttons "Save...", "Refresh" and "Close". The list shows the columns that the
// user chooses from its header's menu (ui/ShownInventory.h); the choice is kept for the next run.

#include "checks/DriverVerdicts.h"
#include "checks/FileFacts.h"
#include "framework/win/Dialog.h"
#include "framework/win/Gdi.h"
#include "ui/BannerWnd.h"
#include "ui/FactSources.h"
#include "ui/ShownInventory.h"

#include <memory>
#include <vector>

class CPopupMenu;

class CModuleViewerDlg : public CDialog, public CShownInventory {
public:
    explicit CModuleViewerDlg(CWnd* pParent = nullptr);

    // The inventory reads the check box through the dialog's data exchange.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE) override { return CDialog::UpdateData(bSaveAndValidate); }

    CBannerWnd m_banner;
    HICON m_hIcon; // the shared resource icon at first, from the initialisation on the one of m_iconAtDpi
    CImageList m_imageList;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnRefresh();
    void OnSave();
    void OnDpiChanged(UINT dpi, const RECT* suggested);
    void OnSysColorChange();
    // The list's notifications and its context menu; TRUE when handled.
    BOOL OnListNotify(NMHDR* header);
    void OnListKey(WORD key);
    void OnContextMenu(HWND window, LPARAM at);
    void OnRowCommand(UINT id, int row);
    // The column menu's entries and "Hide Windows components"; TRUE when id is one of them.
    BOOL OnViewCommand(UINT id);
    void OnEnter();
    void ShowShellFailure(const char* format, size_t row);
    void OnFacts();
    void OnGetInfoTip(NMLVGETINFOTIPA* tip);
    int RowImage(const CInventoryRow& row) const override;

private:
    void SetUpList(const CColumnLayout& columns);
    void LoadIcons();
    void MakeImageList();
    void ScaleChildren(UINT from, UINT to, int oldBannerHeight);
    int FocusedRow() const; // the focused row when it is selected, else the first selected one; -1 for none
    POINT MenuPointForKeyboard(int row) const;
    void AppendColumnEntries(CPopupMenu& menu) const;
    void ShowHeaderMenu(POINT at);
    bool IsOverHeader(HWND window, LPARAM at) const;
    void StartChecks();
    void StartVerdicts();
    // Starts the checks that the columns shown need and have not done, and stops those that none needs.
    void UpdateSources();
    void UpdateBannerTitle();

    UINT m_nDpi = 96;        // of the dialog's window
    CIconAtSize m_iconAtDpi; // the application icon at the size that the dialog's DPI wants
    CFont m_fontAtDpi;       // the dialog's font, once a DPI change has made one

    // The block-list check of the kernel-module rows, one run per refresh, and the checks that the columns
    // shown wait for. A fact belongs to the refresh of m_nGeneration or is dropped; those that belong go to
    // m_facts. m_runNote names the lists that the block-list check could not read, and why it stopped before
    // its end.
    CVerdictWorker m_verdicts;
    bool m_bVerdictsEndTaken = true;
    std::vector<std::unique_ptr<CFactSource>> m_sources;
    int m_nWarningImage = -1; // the image of a driver that a block list names; -1: the icon's
    unsigned m_nGeneration = 0;
    CRunNote m_runNote;
};
