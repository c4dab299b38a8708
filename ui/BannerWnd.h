#pragma once
// The banner strip across the top of a dialog: icon, bold title and subtitle on a plain background.
// Installed into a dialog that already exists, it makes the dialog taller by its own height and moves
// the dialog's controls down, so the dialog template needs no room for it.

#include "framework/String.h"
#include "framework/win/Gdi.h"
#include "framework/win/Wnd.h"
#include "ui/BannerLayout.h"

class CBannerWnd : public CWnd {
public:
    CBannerWnd();
    ~CBannerWnd() override;

    // Takes the lengths for a DPI: the lengths in pixels scale from their values at 96 DPI, the icon's room
    // and the edge are the system's metrics at that DPI, and the icon is loaded again at its new size. A
    // banner that exists already takes its new height at once, across its parent's whole width.
    void SetDpi(UINT dpi);
    void CreateBanner(CWnd* pParent);
    void MoveControlsDown(CWnd* pParent);
    void SetHeight(int nHeight);
    void SetTitle(LPCTSTR lpszTitle);
    void SetSubtitle(LPCTSTR lpszSubtitle);
    // Loads the icon at the size of the icon's room; it takes effect at the next paint.
    void LoadBannerIcon(UINT nIDResource);
    void Redraw();

    int m_nTitleHeight;
    int m_nSubtitleHeight;
    int m_nHeight;
    int m_cxIcon;
    int m_cyIcon;
    int m_cyEdge;
    int m_nBorder;
    int m_nMargin;
    int m_nTitleIndent;
    int m_nSubtitleIndent;
    int m_nAlign;
    BOOL m_bFontsCreated;
    BOOL m_bIconSpace;
    HICON m_hBannerIcon; // the icon of m_iconAtSize
    CFont m_fontTitle;
    CFont m_fontSubtitle;
    CString m_strTitle;
    CString m_strSubtitle;
    COLORREF m_crBackground;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnPaint();
    void OnSysColorChange();

private:
    BannerMetrics Metrics() const;
    UINT m_nIconId = 0;
    CIconAtSize m_iconAtSize;
    static void CreateTextFont(CFont& font, int nWeight, int nHeight);
};
