#pragma once
// The main window: a modal dialog with the banner strip above the inventory list, the check box
// "Include process list" and the buttons "Save...", "Refresh" and "Close".

#include "framework/win/Dialog.h"
#include "framework/win/Gdi.h"
#include "inventory/Inventory.h"
#include "ui/BannerWnd.h"

class CModuleViewerDlg : public CDialog, public CInventory {
public:
    explicit CModuleViewerDlg(CWnd* pParent = nullptr);

    // The inventory reads the check box through the dialog's data exchange.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE) override { return CDialog::UpdateData(bSaveAndValidate); }

    CBannerWnd m_banner;
    HICON m_hIcon; // shared resource icon: never destroyed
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

private:
    void SetUpList();
};
