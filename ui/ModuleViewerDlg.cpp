#include "ui/ModuleViewerDlg.h"

#include "app/Identity.h"
#include "framework/win/WinApp.h"
#include "report/Report.h"
#include "ui/resource.h"

#include <clocale>

CModuleViewerDlg::CModuleViewerDlg(CWnd* pParent) : CDialog(IDD_KERNLIST_DIALOG, pParent), m_hIcon(nullptr) {
    m_bIncludeProcesses = FALSE;
    m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

void CModuleViewerDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Control(pDX, IDC_MODULE_LIST, m_list);
    DDX_Check(pDX, IDC_INCLUDE_PROCESSES, m_bIncludeProcesses);
}

BOOL CModuleViewerDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Case mapping, multibyte comparison and the report's time text follow the user's locale.
    std::setlocale(LC_ALL, "");

    m_banner.CreateBanner(this);
    m_banner.MoveControlsDown(this);
    m_banner.SetTitle("Lists all loaded NT Kernel Modules");
    m_banner.SetSubtitle(KERNLIST_IDENTIFICATION);
    m_banner.LoadBannerIcon(IDR_MAINFRAME);

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    PrepareSystemLocations();
    SetUpList();
    RefreshList();
    return TRUE;
}

void CModuleViewerDlg::SetUpList() {
    DWORD style = static_cast<DWORD>(::SendMessageA(m_list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    ::SendMessageA(m_list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style | LVS_EX_FULLROWSELECT);

    m_list.InsertColumn(1, "Driver", 100);
    m_list.InsertColumn(2, "Version", 100);
    m_list.InsertColumn(3, "Description", 200);
    m_list.InsertColumn(4, "Company", 150);
    m_list.InsertColumn(5, "Path", 250);

    m_imageList.Create(16, 16, ILC_COLORDDB | ILC_MASK, 3, 5);
    m_nIconImage = m_imageList.Add(m_hIcon);
    ::SendMessageA(m_list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(m_imageList.m_hImageList));
    // The list has no LVS_SHAREIMAGELISTS style, so it destroys the image list with itself; destroying it
    // once more from here would free it twice.
    if (m_list.m_hWnd) m_imageList.Detach();
}

BOOL CModuleViewerDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case WM_SYSCOMMAND:
        OnSysCommand(static_cast<UINT>(wParam), lParam);
        return TRUE;
    case WM_PAINT:
        OnPaint();
        return TRUE;
    case WM_QUERYDRAGICON:
        *result = reinterpret_cast<LRESULT>(OnQueryDragIcon());
        return TRUE;
    case WM_COMMAND:
        if (IsButtonClick(wParam, IDOK)) {
            OnRefresh();
            return TRUE;
        }
        if (IsButtonClick(wParam, IDC_SAVE)) {
            OnSave();
            return TRUE;
        }
        break;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}

void CModuleViewerDlg::OnSysCommand(UINT, LPARAM) { Default(); }

void CModuleViewerDlg::OnPaint() {
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    int cx = ::GetSystemMetrics(SM_CXICON);
    int cy = ::GetSystemMetrics(SM_CYICON);
    RECT client;
    GetClientRect(&client);
    BannerPoint at = MinimizedIconPosition(client.right - client.left, client.bottom - client.top, cx, cy);
    dc.DrawIcon(at.x, at.y, m_hIcon);
}

HCURSOR CModuleViewerDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CModuleViewerDlg::OnRefresh() { RefreshList(); }

void CModuleViewerDlg::OnSave() { SaveReport(m_list, m_bIncludeProcesses); }
