/*
 * Draws a strip with an icon, a title and a subtitle across the top of a parent window and makes
 * room for it there. CreateBanner enlarges the parent and creates the strip as its child;
 * MoveControlsDown then shifts the parent's other children, and needs the strip's window to exist
 * because it converts coordinates through it. The setters only store values and invalidate, so
 * they also work before there is a window. Painting takes a snapshot of the lengths with Metrics()
 * and gets its rectangles from the functions of BannerLayout.h.
 */
#include "ui/BannerWnd.h"

#include "framework/win/Dpi.h"
#include "framework/win/WinApp.h"

// m_nAlign serves both the layout functions and, cast unchanged, the DrawText format in OnPaint.
static_assert(kBannerAlignLeft == DT_LEFT && kBannerAlignCenter == DT_CENTER && kBannerAlignRight == DT_RIGHT,
              "banner alignment values are the DrawText ones");

namespace {

// The lengths in pixels at 96 DPI.
constexpr int kTitleHeight = 15;
constexpr int kSubtitleHeight = 13;
constexpr int kHeight = 60;
constexpr int kBorder = 1;
constexpr int kMargin = 5;
constexpr int kTitleIndent = 10;
constexpr int kSubtitleIndent = 10;

RECT ToRect(const BannerRect& r) { return {r.left, r.top, r.right, r.bottom}; }

BannerRect FromRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

} // namespace

CBannerWnd::CBannerWnd()
    : m_nTitleHeight(kTitleHeight), m_nSubtitleHeight(kSubtitleHeight), m_nHeight(kHeight),
      m_cxIcon(::GetSystemMetrics(SM_CXICON)), m_cyIcon(::GetSystemMetrics(SM_CYICON)),
      m_cyEdge(::GetSystemMetrics(SM_CXEDGE)), m_nBorder(kBorder), m_nMargin(kMargin), m_nTitleIndent(kTitleIndent),
      m_nSubtitleIndent(kSubtitleIndent), m_nAlign(DT_LEFT), m_bFontsCreated(FALSE), m_bIconSpace(TRUE),
      m_hBannerIcon(nullptr), m_crBackground(::GetSysColor(COLOR_WINDOW)) {}

CBannerWnd::~CBannerWnd() {
    m_fontSubtitle.DeleteObject();
    m_fontTitle.DeleteObject();
}

BannerMetrics CBannerWnd::Metrics() const {
    return {m_nTitleHeight,
            m_nSubtitleHeight,
            m_cxIcon,
            m_cyIcon,
            m_cyEdge,
            m_nBorder,
            m_nMargin,
            m_nTitleIndent,
            m_nSubtitleIndent,
            m_nAlign,
            m_bIconSpace != FALSE};
}

// The order matters: the icon is loaded at m_cxIcon by m_cyIcon, and SetHeight takes its minimum
// from the lengths set above it. At 192 DPI the margin becomes 10, the title 30 and the requested
// height 120.
void CBannerWnd::SetDpi(UINT dpi) {
    m_nTitleHeight = ScaleToDpi(kTitleHeight, dpi);
    m_nSubtitleHeight = ScaleToDpi(kSubtitleHeight, dpi);
    m_cxIcon = SystemMetricForDpi(SM_CXICON, dpi);
    m_cyIcon = SystemMetricForDpi(SM_CYICON, dpi);
    m_cyEdge = SystemMetricForDpi(SM_CXEDGE, dpi);
    m_nBorder = ScaleToDpi(kBorder, dpi);
    m_nMargin = ScaleToDpi(kMargin, dpi);
    m_nTitleIndent = ScaleToDpi(kTitleIndent, dpi);
    m_nSubtitleIndent = ScaleToDpi(kSubtitleIndent, dpi);
    // The id is zero until an icon has been loaded once, and then there is nothing to reload.
    if (m_nIconId) LoadBannerIcon(m_nIconId);
    SetHeight(ScaleToDpi(kHeight, dpi));
    HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
    if (!parent) return;
    RECT outer;
    ::GetWindowRect(parent, &outer);
    // The same corner and outer width as in CreateBanner, so the side borders stay outside the
    // parent's client area. This resizes the banner alone, not the parent or its other controls.
    SetWindowPos(nullptr, -1, -1, outer.right - outer.left, m_nHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CBannerWnd::CreateBanner(CWnd* pParent) {
    if (!pParent || !pParent->m_hWnd) return;
    // Raises the height to the minimum for the present lengths before the parent grows by it.
    SetHeight(m_nHeight);

    RECT parent;
    pParent->GetWindowRect(&parent);
    // Only the differences are used below, so the origin of the coordinates does not matter.
    pParent->ScreenToClient(&parent);
    int width = parent.right - parent.left;
    int height = parent.bottom - parent.top;
    pParent->SetWindowPos(nullptr, 0, 0, width, height + m_nHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    // At (-1, -1) the one-pixel border lies outside the parent's client area, and the banner's client area
    // begins at the parent's client origin; the outer width lets the right border fall outside as well. No tab
    // stop: the banner takes no input and shows no focus, so the focus would seem lost on it.
    CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, -1, -1, width, m_nHeight, pParent->m_hWnd, 0);
}

// Call it once after CreateBanner: each call adds the height again. With a height of 60, a control
// at 10 goes to 70.
void CBannerWnd::MoveControlsDown(CWnd* pParent) {
    if (!pParent || !pParent->m_hWnd) return;
    for (CWnd* child = pParent->GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
        // The banner is a child of the same parent and has to stay at the top.
        if (child == this) continue;
        RECT r;
        child->GetWindowRect(&r);
        ScreenToClient(&r); // the banner's client origin is the parent's
        // Leaving the Z order alone also keeps the sibling order that this loop walks.
        child->SetWindowPos(nullptr, r.left, r.top + m_nHeight, r.right - r.left, r.bottom - r.top,
                            SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CBannerWnd::SetHeight(int nHeight) {
    // With a 32-pixel icon at 96 DPI the icon needs 32 + 1 + 10 = 43 and the text 15 + 13 + 1 + 10
    // + 2 = 41, so a request for 20 gives 43 and one for 60 stands.
    m_nHeight = BannerHeight(Metrics(), nHeight);
    Redraw();
}

void CBannerWnd::SetTitle(LPCTSTR lpszTitle) {
    m_strTitle = lpszTitle;
    Redraw();
}

void CBannerWnd::SetSubtitle(LPCTSTR lpszSubtitle) {
    m_strSubtitle = lpszSubtitle;
    Redraw();
}

void CBannerWnd::LoadBannerIcon(UINT nIDResource) {
    // Resource ids have 16 bits; an id of zero there leaves the present icon in place.
    if (LOWORD(nIDResource) == 0) return;
    m_nIconId = LOWORD(nIDResource);
    m_hBannerIcon = m_iconAtSize.Load(AfxGetResourceHandle(), m_nIconId, m_cxIcon, m_cyIcon);
}

void CBannerWnd::Redraw() {
    if (m_hWnd) InvalidateRect(nullptr, TRUE);
}

void CBannerWnd::CreateTextFont(CFont& font, int nWeight, int nHeight) {
    // The font held so far goes first, so the same CFont can be filled again at a later paint,
    // with a new height.
    font.DeleteObject();
    // A positive height is that of the character cell, leading included, so one line fits the
    // title's rectangle.
    font.Attach(::CreateFontA(nHeight, 0, 0, 0, nWeight, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, PROOF_QUALITY, VARIABLE_PITCH | 4, "Tahoma"));
}

BOOL CBannerWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case WM_ERASEBKGND: {
        CDC dc(reinterpret_cast<HDC>(wParam));
        *result = OnEraseBkgnd(&dc);
        return TRUE;
    }
    case WM_PAINT:
        OnPaint();
        *result = 0;
        return TRUE;
    case WM_SYSCOLORCHANGE:
    case WM_THEMECHANGED:
        OnSysColorChange();
        return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
}

// The background and the text follow the system's colours, also when they change while the banner is up.
void CBannerWnd::OnSysColorChange() {
    m_crBackground = ::GetSysColor(COLOR_WINDOW);
    Redraw();
}

// The paint handler covers the whole background.
BOOL CBannerWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CBannerWnd::OnPaint() {
    CPaintDC dc(this);
    if (!m_bFontsCreated) {
        CreateTextFont(m_fontSubtitle, FW_NORMAL, m_nSubtitleHeight);
        CreateTextFont(m_fontTitle, FW_BOLD, m_nTitleHeight);
    }
    RECT client;
    GetClientRect(&client);
    const BannerMetrics metrics = Metrics();
    const BannerRect cr = FromRect(client);

    // The frame comes before the fill, which then covers its top line and its sides, leaving only
    // the part in the bottom m_cyEdge rows visible.
    dc.Draw3dRect(client, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
    BannerRect fill = BannerFillRect(metrics, cr);
    dc.FillSolidRect(fill.left, fill.top, fill.right - fill.left, fill.bottom - fill.top, m_crBackground);
    if (m_hBannerIcon) {
        BannerPoint at = BannerIconPosition(metrics);
        dc.DrawIcon(at.x, at.y, m_hBannerIcon, m_cxIcon, m_cyIcon);
    }

    // In the window's text colour, which stays readable on the window colour in every theme.
    dc.SetTextColor(::GetSysColor(COLOR_WINDOWTEXT));
    // Long text wraps at words, a last line that would show only in part is left out, and text
    // that does not fit ends in an ellipsis.
    const UINT format = static_cast<UINT>(m_nAlign) | DT_WORDBREAK | DT_EDITCONTROL | DT_END_ELLIPSIS;
    dc.SelectObject(m_fontTitle);
    // With a 32-pixel icon at 96 DPI the title starts at x = 10 + 5 + 32 = 47. Without a subtitle
    // its top is 5 + (32 - 15) / 2 = 13, otherwise 5.
    BannerRect title = BannerTitleRect(metrics, cr, m_hBannerIcon != nullptr, !m_strSubtitle.IsEmpty());
    RECT titleRect = ToRect(title);
    dc.DrawText(m_strTitle, &titleRect, format);
    if (m_strSubtitle.IsEmpty()) return;

    dc.SelectObject(m_fontSubtitle);
    RECT subtitleRect = ToRect(BannerSubtitleRect(metrics, title, cr));
    dc.DrawText(m_strSubtitle, &subtitleRect, format);
}
