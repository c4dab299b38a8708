#pragma once
// Windows only: the modal dialog over a template, and the data exchange between its controls and members.

#include "framework/win/Wnd.h"
#include "platform/ListCtrl.h"
#include "platform/WinTypes.h"

class CDialog;

class CDataExchange {
public:
    CDataExchange(CDialog* dlg, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(dlg) {}
    BOOL m_bSaveAndValidate; // TRUE: controls to members; FALSE: members to controls
    CDialog* m_pDlgWnd;
};

// Binds the list object to the dialog's control once.
void DDX_Control(CDataExchange* pDX, int id, CListCtrl& control);
// A check box's state: 0 clear, 1 checked, 2 indeterminate.
void DDX_Check(CDataExchange* pDX, int id, BOOL& value);

// Whether a WM_COMMAND's wParam is a click on the button with this id.
inline bool IsButtonClick(WPARAM wParam, int id) { return HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == id; }

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParent = nullptr) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParent) {}

    // Runs the dialog until EndDialog; its result, or -1 when the dialog could not be created.
    INT_PTR DoModal();
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    BOOL EndDialog(int result) { return ::EndDialog(m_hWnd, result); }

protected:
    virtual void DoDataExchange(CDataExchange*) {}
    // The first data exchange, from the members to the controls. TRUE: the system sets the focus.
    virtual BOOL OnInitDialog();
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    void OnPaint() { Default(); }
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

private:
    static INT_PTR CALLBACK DlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
};
