#include "ui/ModuleViewerDlg.h"

#include "app/Identity.h"
#include "checks/DriverVerdicts.h"
#include "checks/MemoryIntegrityRows.h"
#include "checks/ServiceJoin.h"
#include "framework/Afx.h"
#include "framework/win/Dpi.h"
#include "framework/win/WinApp.h"
#include "report/Report.h"
#include "ui/ViewSettings.h"
#include "ui/resource.h"

#include <windowsx.h>

#include <memory>

namespace {

// Posted by the workers after each fact and at the end of their runs; the facts themselves wait in the workers,
// so a message that never arrives (the window is gone) loses nothing.
const UINT WM_KERNLIST_FACTS = WM_APP + 1;
// Posted at start-up: the first check starts once the dialog shows, so that loading the hashing library on the
// worker's thread does not hold up the window coming up.
const UINT WM_KERNLIST_START_VERDICTS = WM_APP + 2;

const char kTitle[] = "Lists all loaded NT Kernel Modules";

// The files of the facts of this generation among results.
template <class Result> std::vector<CString> FilesOf(const std::vector<Result>& results, unsigned generation) {
    std::vector<CString> files;
    for (const Result& result : results)
        if (result.generation == generation && !result.IsRunNote()) files.push_back(result.file);
    return files;
}

// A copy of the font with its height scaled from one DPI to another; null when it cannot be made.
HFONT ScaledFont(HFONT font, UINT from, UINT to) {
    LOGFONTA lf;
    if (!font || !::GetObjectA(font, sizeof lf, &lf)) return nullptr;
    lf.lfHeight = ::MulDiv(lf.lfHeight, to, from);
    return ::CreateFontIndirectA(&lf);
}

} // namespace

CModuleViewerDlg::CModuleViewerDlg(CWnd* pParent)
    : CDialog(IDD_KERNLIST_DIALOG, pParent), m_hIcon(nullptr), m_sources(DialogFactSources()) {
    m_bIncludeProcesses = FALSE;
    m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

void CModuleViewerDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Control(pDX, IDC_MODULE_LIST, m_list);
    DDX_Check(pDX, IDC_INCLUDE_PROCESSES, m_bIncludeProcesses);
}

BOOL CModuleViewerDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    // Lengths in pixels are given at 96 DPI; the dialog template's are in dialog units, which the dialog
    // manager has already made for the dialog's DPI.
    m_nDpi = DpiOfWindow(m_hWnd);
    TakeOverDialogDpiScaling(m_hWnd);
    m_banner.SetDpi(m_nDpi);
    m_banner.CreateBanner(this);
    m_banner.MoveControlsDown(this);
    m_banner.SetTitle(kTitle);
    m_banner.SetSubtitle(KERNLIST_IDENTIFICATION);
    m_banner.LoadBannerIcon(IDR_MAINFRAME);

    LoadIcons();

    PrepareSystemLocations();
    // What the user chose in an earlier run: the first pass already shows it.
    const CViewSettings settings = ReadViewSettings();
    m_order = settings.order;
    HideWindowsComponents(settings.bHideWindowsComponents);
    SetUpList(settings.columns);
    RefreshList();
    UpdateBannerTitle();
    ::PostMessageA(m_hWnd, WM_KERNLIST_START_VERDICTS, 0, 0);
    return TRUE;
}

// The checks of the refresh just made: a new generation, so that nothing of an earlier pass reaches its rows.
// The rows are painted first: a check that reads files and the registry beside the painting slowed both on a
// machine of two processors, and the rows are what the user waits for.
void CModuleViewerDlg::StartChecks() {
    UpdateNow();
    ++m_nGeneration;
    StartVerdicts();
    UpdateSources();
}

void CModuleViewerDlg::UpdateSources() {
    const unsigned needed = FactsNeeded();
    HWND window = m_hWnd;
    for (const std::unique_ptr<CFactSource>& source : m_sources) {
        if (!(needed & source->Kind()))
            source->Stop();
        else if (!source->Running())
            source->Start(m_nGeneration, *this, m_facts, [window] { ::PostMessageA(window, WM_KERNLIST_FACTS, 0, 0); });
    }
}

void CModuleViewerDlg::UpdateBannerTitle() {
    const CString note = FilterNote();
    const CString title = note.IsEmpty() ? CString(kTitle) : CString(kTitle) + " - " + note;
    if (title != m_banner.m_strTitle) m_banner.SetTitle(title);
}

#ifdef KERNLIST_WITHOUT_VERDICTS
void CModuleViewerDlg::StartVerdicts() {}
#else

// Checks the kernel-module rows of the refresh just made against the block lists, on the worker's thread: the
// list is already there, and the verdicts fill in as they come. Whatever an earlier run had not done is dropped.
void CModuleViewerDlg::StartVerdicts() {
    m_runNote = CRunNote();
    m_bVerdictsEndTaken = false;
    const unsigned generation = m_nGeneration;
    // The run reads its lists and binds its libraries in Prepare, on the worker's thread, and only the worker's
    // copies of the two calls hold it: it goes with them, on that thread.
    auto run = std::make_shared<CDriverCheckRun>();
    const CString folder = BlocklistFolder();
    auto prepare = [run, folder](const std::atomic<bool>& cancel) { return run->Prepare(folder, cancel); };
    auto check = [run](const CVerdictJob& job, const std::atomic<bool>& cancel) { return run->Check(job, cancel); };
    run.reset();
    HWND window = m_hWnd;
    m_verdicts.Start(generation, VerdictJobs(*this), std::move(prepare), std::move(check),
                     [window] { ::PostMessageA(window, WM_KERNLIST_FACTS, 0, 0); });
}
#endif

// The application icon in the caption, the task bar and the list, at the sizes that the DPI wants.
void CModuleViewerDlg::LoadIcons() {
    int cx = SystemMetricForDpi(SM_CXICON, m_nDpi), cy = SystemMetricForDpi(SM_CYICON, m_nDpi);
    if (HICON icon = m_iconAtDpi.Load(AfxGetResourceHandle(), IDR_MAINFRAME, cx, cy)) m_hIcon = icon;
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
}

// The columns of the layout, at the dialog's DPI. A cell too narrow for its text shows the whole text as a tip
// while the mouse rests on it; the user may drag the columns into another order.
void CModuleViewerDlg::SetUpList(const CColumnLayout& columns) {
    DWORD style = static_cast<DWORD>(::SendMessageA(m_list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    ::SendMessageA(m_list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                   style | LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP | LVS_EX_INFOTIP | LVS_EX_HEADERDRAGDROP);
    m_nColumnDpi = m_nDpi;
    InsertColumns(columns);
    MakeImageList();
}

// The list's images, 16 pixels square at 96 DPI: the application icon at the dialog's DPI, and the system's
// warning icon at that size for a driver that a block list names.
void CModuleViewerDlg::MakeImageList() {
    const int size = ScaleToDpi(16, m_nDpi);
    m_imageList.Create(size, size, ILC_COLORDDB | ILC_MASK, 3, 5);
    m_nIconImage = m_imageList.Add(m_hIcon);
    HICON warning = static_cast<HICON>(::LoadImageA(nullptr, IDI_WARNING, IMAGE_ICON, size, size, LR_SHARED));
    m_nWarningImage = warning ? m_imageList.Add(warning) : m_nIconImage;
    HIMAGELIST previous = reinterpret_cast<HIMAGELIST>(
        ::SendMessageA(m_list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(m_imageList.m_hImageList)));
    // The list has no LVS_SHAREIMAGELISTS style, so it destroys the image list with itself; destroying it
    // once more from here would free it twice. The one it held before is ours again.
    if (m_list.m_hWnd) m_imageList.Detach();
    if (previous) ::ImageList_Destroy(previous);
}

// The dialog takes the rectangle that the system suggests for the new DPI, and everything measured in
// pixels follows: the banner, the controls and their font, the columns and the icons.
void CModuleViewerDlg::OnDpiChanged(UINT dpi, const RECT* suggested) {
    if (dpi == 0 || dpi == m_nDpi) return;
    const UINT from = m_nDpi;
    const int oldBannerHeight = m_banner.m_nHeight;
    m_nDpi = dpi;
    if (suggested)
        SetWindowPos(nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    m_banner.SetDpi(dpi);
    ScaleChildren(from, dpi, oldBannerHeight);
    m_nColumnDpi = dpi;
    for (int column = 0; column < ListColumnCount(); ++column)
        m_list.SetColumnWidth(column, ::MulDiv(m_list.GetColumnWidth(column), dpi, from));
    LoadIcons();
    MakeImageList();
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Every control but the banner takes the font at the new DPI and keeps its place relative to the others, scaled,
// below the banner's new height. The font made for the DPI before goes; the dialog keeps the font that the dialog
// manager made from the template, and destroys it itself.
void CModuleViewerDlg::ScaleChildren(UINT from, UINT to, int oldBannerHeight) {
    HFONT current = m_fontAtDpi ? m_fontAtDpi.m_hObject : reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    HFONT font = ScaledFont(current, from, to);
    for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
        if (child == &m_banner) continue;
        if (font) child->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        RECT r;
        child->GetWindowRect(&r);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        int x = ::MulDiv(r.left, to, from);
        int y = ::MulDiv(r.top - oldBannerHeight, to, from) + m_banner.m_nHeight;
        child->SetWindowPos(nullptr, x, y, ::MulDiv(r.right - r.left, to, from), ::MulDiv(r.bottom - r.top, to, from),
                            SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (!font) return;
    m_fontAtDpi.DeleteObject();
    m_fontAtDpi.Attach(font);
}

// Only top-level windows hear of new system colours; the banner and the list must be told.
void CModuleViewerDlg::OnSysColorChange() {
    for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT))
        child->SendMessage(WM_SYSCOLORCHANGE);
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
    case WM_DPICHANGED:
        OnDpiChanged(LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return TRUE;
    case WM_SYSCOLORCHANGE:
        OnSysColorChange();
        return TRUE;
    case WM_KERNLIST_FACTS:
        OnFacts();
        return TRUE;
    case WM_KERNLIST_START_VERDICTS:
        StartChecks();
        return TRUE;
    case WM_NOTIFY:
        if (OnListNotify(reinterpret_cast<NMHDR*>(lParam))) return TRUE;
        break;
    case WM_CONTEXTMENU:
        OnContextMenu(reinterpret_cast<HWND>(wParam), lParam);
        return TRUE;
    case WM_DESTROY:
        // Before the window goes: the workers post to it, and their runs must not outlive the dialog. The list
        // still tells its columns' order and widths.
        m_verdicts.Stop();
        for (const std::unique_ptr<CFactSource>& source : m_sources)
            source->Stop();
        WriteViewSettings({Layout(), m_order, HidesWindowsComponents()});
        break;
    case WM_COMMAND:
        if (IsButtonClick(wParam, IDOK)) {
            OnEnter();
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

void CModuleViewerDlg::OnRefresh() {
    // No fact of the rows that go may arrive while the new ones come in, nor label the new ones before their
    // files are checked again.
    m_verdicts.Stop();
    for (const std::unique_ptr<CFactSource>& source : m_sources)
        source->Stop();
    ForgetFacts();
    RefreshList();
    StartChecks();
    UpdateBannerTitle();
}

// The facts that came in go to their rows' cells. Once a check has ended, the rows are sorted again if the order
// is by what it found.
void CModuleViewerDlg::OnFacts() {
    const std::vector<CVerdictResult> verdicts = m_verdicts.Take();
    ApplyVerdicts(*this, m_facts.verdicts, m_nGeneration, verdicts, m_nWarningImage, m_runNote);
    FactsArrived(kVerdictFacts, FilesOf(verdicts, m_nGeneration));
    bool sort = false;
    if (!m_bVerdictsEndTaken && m_verdicts.Done()) {
        m_bVerdictsEndTaken = true;
        sort = OrderWaitsFor(kVerdictFacts);
    }
    for (const std::unique_ptr<CFactSource>& source : m_sources) {
        const std::vector<CString> files = source->Take(m_nGeneration, m_facts);
        if (!files.empty()) FactsArrived(source->Kind(), files);
        if (source->TakeEnd()) sort = sort || OrderWaitsFor(source->Kind());
    }
    if (sort) {
        CRedrawOff redrawOff(m_list);
        ApplyOrder();
    }
    UpdateBannerTitle();
}

namespace {

// The memory integrity verdict with its reasons and package, its lines as the tip's.
CString MemoryIntegrityTip(const CInventoryRow& row, const CFileFacts& facts) {
    CString tip = MemoryIntegrityTipText(row, facts);
    tip.Replace("\n", "\r\n");
    return tip;
}

} // namespace

// The list asks for the tip of a row under the mouse. With a text in the buffer the row's label is cut in the
// list, and the tip shows it before the verdict.
int CModuleViewerDlg::RowImage(const CInventoryRow& row) const {
    return ::RowImage(row, m_facts.verdicts, m_nWarningImage >= 0 ? m_nWarningImage : m_nIconImage, m_nIconImage);
}

void CModuleViewerDlg::OnGetInfoTip(NMLVGETINFOTIPA* tip) {
    if (tip->iItem < 0 || static_cast<size_t>(tip->iItem) >= m_rows.size() || tip->cchTextMax <= 0) return;
    const CInventoryRow& row = m_rows[static_cast<size_t>(tip->iItem)];
    CString text = VerdictTip(row, m_facts.VerdictOf(row), m_runNote);
    // What the checks of the columns shown found, and what a check of them could not read.
    for (const CString& more : {ServiceCellsOf(m_facts.ServiceOf(row)).tip, MemoryIntegrityTip(row, m_facts)})
        if (!more.IsEmpty()) text += (text.IsEmpty() ? "" : "\r\n") + more;
    if (!row.bProcess)
        for (const std::unique_ptr<CFactSource>& source : m_sources)
            if ((FactsNeeded() & source->Kind()) && !source->Note().IsEmpty())
                text += (text.IsEmpty() ? "" : "\r\n") + source->Note();
    if (text.IsEmpty()) return;
    CString shown = tip->dwFlags & LVGIT_UNFOLDED ? CString() : CString(tip->pszText);
    if (!shown.IsEmpty()) text = shown + "\r\n" + text;
    lstrcpynA(tip->pszText, text, tip->cchTextMax);
}

// IDOK comes from "Refresh" and from Enter anywhere in the dialog. Enter on a row of the list opens the row's
// properties; anywhere else, and with no row chosen, it refreshes as the button does.
void CModuleViewerDlg::OnEnter() {
    const int row = ::GetFocus() == m_list.m_hWnd ? FocusedRow() : -1;
    if (row >= 0)
        OnRowCommand(ID_ROW_PROPERTIES, row);
    else
        OnRefresh();
}

BOOL CModuleViewerDlg::OnListNotify(NMHDR* header) {
    if (!header || header->hwndFrom != m_list.m_hWnd) return FALSE;
    switch (header->code) {
    case LVN_GETINFOTIPA:
        OnGetInfoTip(reinterpret_cast<NMLVGETINFOTIPA*>(header));
        return TRUE;
    case LVN_COLUMNCLICK: {
        const int column = reinterpret_cast<const NMLISTVIEW*>(header)->iSubItem;
        if (column >= 0 && column < ListColumnCount()) SortByColumn(m_columns[static_cast<size_t>(column)]);
        return TRUE;
    }
    case LVN_KEYDOWN:
        OnListKey(reinterpret_cast<const NMLVKEYDOWN*>(header)->wVKey);
        return TRUE;
    case NM_DBLCLK: {
        const int row = reinterpret_cast<const NMITEMACTIVATE*>(header)->iItem;
        if (row >= 0) OnRowCommand(ID_ROW_PROPERTIES, row);
        return TRUE;
    }
    }
    return FALSE;
}

void CModuleViewerDlg::OnListKey(WORD key) {
    if (::GetKeyState(VK_CONTROL) >= 0 || ::GetKeyState(VK_MENU) < 0) return;
    if (key == 'A')
        SelectAllRows();
    else if (key == 'C')
        CopySelectedRows(m_hWnd);
}

int CModuleViewerDlg::FocusedRow() const {
    const int focused = m_list.GetNextItem(-1, LVNI_FOCUSED | LVNI_SELECTED);
    return focused >= 0 ? focused : m_list.GetNextItem(-1, LVNI_SELECTED);
}

// Below the row's label, or at the list's top left corner; in screen coordinates.
POINT CModuleViewerDlg::MenuPointForKeyboard(int row) const {
    RECT r = {LVIR_LABEL, 0, 0, 0};
    POINT at = {0, 0};
    if (row >= 0 && ::SendMessageA(m_list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r))) at = {r.left, r.bottom};
    ::ClientToScreen(m_list, &at);
    return at;
}

// A pop-up menu that lives as long as the object.
class CPopupMenu {
public:
    CPopupMenu() : m_hMenu(::CreatePopupMenu()) {}
    ~CPopupMenu() {
        if (m_hMenu) ::DestroyMenu(m_hMenu);
    }
    CPopupMenu(const CPopupMenu&) = delete;
    CPopupMenu& operator=(const CPopupMenu&) = delete;
    void Append(UINT id, LPCSTR text, bool enabled, bool checked = false) {
        ::AppendMenuA(m_hMenu, MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED) | (checked ? MF_CHECKED : MF_UNCHECKED),
                      id, text);
    }
    void AppendSeparator() { ::AppendMenuA(m_hMenu, MF_SEPARATOR, 0, nullptr); }
    // The menu goes with this one from then on.
    void AppendSubmenu(CPopupMenu& menu, LPCSTR text) {
        if (::AppendMenuA(m_hMenu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(menu.m_hMenu), text))
            menu.m_hMenu = nullptr;
    }
    // The chosen entry's id, 0 when the menu was dismissed.
    UINT Track(HWND owner, POINT at) {
        return static_cast<UINT>(
            ::TrackPopupMenu(m_hMenu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN, at.x, at.y, 0, owner, nullptr));
    }

private:
    HMENU m_hMenu;
};

// Every column with a check mark where it is shown (the file name's always is, and stays), then "Reset columns".
void CModuleViewerDlg::AppendColumnEntries(CPopupMenu& menu) const {
    for (ColumnId id = 0; id < ColumnCount(); ++id)
        menu.Append(ID_COLUMN_FIRST + static_cast<UINT>(id), ColumnHeading(id, m_bIncludeProcesses),
                    id != kFileNameColumn, IsShown(id));
    menu.AppendSeparator();
    menu.Append(ID_COLUMNS_RESET, "&Reset columns", true);
}

void CModuleViewerDlg::ShowHeaderMenu(POINT at) {
    CPopupMenu menu;
    AppendColumnEntries(menu);
    OnViewCommand(menu.Track(m_hWnd, at));
}

// The header sends a right click on it to the list, which passes it on as its own: where the click was tells.
bool CModuleViewerDlg::IsOverHeader(HWND window, LPARAM at) const {
    HWND header = m_list.GetHeaderCtrl();
    if (!header || window == header) return header != nullptr;
    if (window != m_list.m_hWnd || at == -1) return false;
    RECT r;
    POINT point = {GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    return ::GetWindowRect(header, &r) && ::PtInRect(&r, point);
}

// A right click on the list's header: the menu of the columns. A right click on the rows, Shift+F10 or the menu
// key in the list: the menu of the rows chosen, with "Hide Windows components" and the columns' menu (the header
// takes no focus of its own, so this is its way from the keyboard). Entries that need a file are greyed for a row
// whose folder is unknown.
void CModuleViewerDlg::OnContextMenu(HWND window, LPARAM at) {
    if (IsOverHeader(window, at)) {
        POINT point = {GET_X_LPARAM(at), GET_Y_LPARAM(at)};
        if (at == -1) {
            RECT r;
            ::GetWindowRect(m_list.GetHeaderCtrl(), &r);
            point = {r.left, r.bottom};
        }
        return ShowHeaderMenu(point);
    }
    if (window != m_list.m_hWnd) {
        Default();
        return;
    }
    const int row = FocusedRow();
    const bool hasFile = row >= 0 && HasFileLocation(m_rows[static_cast<size_t>(row)]);
    POINT point = {GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    if (at == -1) point = MenuPointForKeyboard(row);

    CPopupMenu menu, columns;
    menu.Append(ID_ROW_COPY, "&Copy\tCtrl+C", row >= 0);
    menu.AppendSeparator();
    menu.Append(ID_ROW_OPEN_LOCATION, "Open file &location", hasFile);
    menu.Append(ID_ROW_PROPERTIES, "P&roperties", hasFile);
    menu.Append(ID_ROW_COPY_PATH, "Copy &path", hasFile);
    menu.AppendSeparator();
    menu.Append(ID_HIDE_WINDOWS, "Hide &Windows components", true, HidesWindowsComponents());
    AppendColumnEntries(columns);
    menu.AppendSubmenu(columns, "Colu&mns"); // L is taken by "Open file location"
    const UINT id = menu.Track(m_hWnd, point);
    if (!OnViewCommand(id)) OnRowCommand(id, row);
}

BOOL CModuleViewerDlg::OnViewCommand(UINT id) {
    if (id == ID_HIDE_WINDOWS) {
        HideWindowsComponents(!HidesWindowsComponents());
    } else if (id == ID_COLUMNS_RESET) {
        ResetColumns();
    } else if (id >= ID_COLUMN_FIRST && id <= ID_COLUMN_LAST) {
        const ColumnId column = static_cast<ColumnId>(id - ID_COLUMN_FIRST);
        if (!ShowColumn(column)) HideColumn(column);
    } else {
        return FALSE;
    }
    UpdateSources();
    UpdateBannerTitle();
    return TRUE;
}

void CModuleViewerDlg::OnRowCommand(UINT id, int row) {
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size()) return;
    const size_t index = static_cast<size_t>(row);
    switch (id) {
    case ID_ROW_COPY:
        CopySelectedRows(m_hWnd);
        break;
    case ID_ROW_OPEN_LOCATION:
        if (OpenFileLocation(index) < 0) ShowShellFailure("Cannot open the folder of %s.", index);
        break;
    case ID_ROW_PROPERTIES:
        if (HasFileLocation(m_rows[index]) && !ShowFileProperties(index, m_hWnd))
            ShowShellFailure("Cannot show the properties of %s.", index);
        break;
    case ID_ROW_COPY_PATH:
        CopyPathOf(index, m_hWnd);
        break;
    }
}

void CModuleViewerDlg::ShowShellFailure(const char* format, size_t row) {
    CString text;
    text.Format(format, static_cast<LPCSTR>(m_rows[row].path));
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

void CModuleViewerDlg::OnSave() {
    SaveReport(m_rows, m_bIncludeProcesses, [this](CStdioFile& file) { WriteShownCsv(file); });
}
