/*
 * Runs a modal dialog from a template and ties its window to a C++ object while the window lives.
 * DoModal hands the object to DlgProc, which attaches it on WM_INITDIALOG and from then on sends
 * messages through Dispatch to OnWndMsg and its handlers. UpdateData drives the DDX functions
 * through DoDataExchange, in the direction the CDataExchange carries.
 */
#include "framework/win/Dialog.h"

#include "framework/win/WinApp.h"

namespace {

// The messages whose answer a dialog procedure returns itself instead of storing it in DWLP_MSGRESULT.
bool AnswersDirectly(UINT message) {
    return message == WM_INITDIALOG || message == WM_QUERYDRAGICON || message == WM_COMPAREITEM ||
           message == WM_VKEYTOITEM || message == WM_CHARTOITEM ||
           (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC);
}

} // namespace

void DDX_Control(CDataExchange* pDX, int id, CListCtrl& control) {
    if (!control.m_hWnd) control.m_hWnd = pDX->m_pDlgWnd->GetDlgItem(id);
}

void DDX_Check(CDataExchange* pDX, int id, BOOL& value) {
    HWND box = pDX->m_pDlgWnd->GetDlgItem(id);
    if (pDX->m_bSaveAndValidate) {
        value = static_cast<BOOL>(::SendMessageA(box, BM_GETCHECK, 0, 0));
    } else {
        // The member itself is corrected, as value is a reference: 5 becomes 0 and the box is
        // shown clear.
        if (value < 0 || value > 2) value = 0;
        ::SendMessageA(box, BM_SETCHECK, static_cast<WPARAM>(value), 0);
    }
}

INT_PTR CDialog::DoModal() {
    HWND parent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    return ::DialogBoxParamA(AfxGetResourceHandle(), MAKEINTRESOURCEA(m_nIDTemplate), parent, DlgProc,
                             reinterpret_cast<LPARAM>(this));
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case WM_INITDIALOG:
        *result = OnInitDialog();
        return TRUE;
    case WM_PAINT:
        // OnPaint calls Default, so Dispatch reports the message as unhandled despite the TRUE
        // below, and the dialog manager does the painting.
        OnPaint();
        return TRUE;
    case WM_HELP:
        // The help key, wherever the focus is, becomes the help command.
        SendMessage(WM_COMMAND, ID_HELP, 0);
        *result = TRUE;
        return TRUE;
    case WM_COMMAND:
        if (IsButtonClick(wParam, IDOK)) {
            OnOK();
            return TRUE;
        }
        // Esc arrives here too, as IDCANCEL with notification code 0, which equals BN_CLICKED.
        if (IsButtonClick(wParam, IDCANCEL)) {
            OnCancel();
            return TRUE;
        }
        // Commands that the dialog does not handle go on to the application.
        return AfxGetApp() && AfxGetApp()->OnCmdMsg(LOWORD(wParam), HIWORD(wParam));
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
}

INT_PTR CALLBACK CDialog::DlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) reinterpret_cast<CDialog*>(lParam)->Attach(hWnd);
    CDialog* self = static_cast<CDialog*>(FromHandlePermanent(hWnd));
    // Messages sent before WM_INITDIALOG, such as WM_SETFONT, find no object yet and take the
    // default processing.
    if (!self) return FALSE;
    LRESULT result = 0;
    BOOL handled = self->Dispatch(message, wParam, lParam, &result);
    // Only after Dispatch, since handlers of this last message still need m_hWnd.
    if (message == WM_NCDESTROY) self->Detach();
    if (!handled) return FALSE;
    if (AnswersDirectly(message)) return static_cast<INT_PTR>(result);
    ::SetWindowLongPtrA(hWnd, DWLP_MSGRESULT, result);
    return TRUE;
}
