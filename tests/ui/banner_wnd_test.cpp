// The banner strip as a real window under the real window manager: how it installs itself into a parent
// and what it paints.

#include "ui/BannerWnd.h"
#include "ui/resource.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A top-level window with a few children, standing in for the dialog. Only painting needs it shown.
class CParentWindow {
public:
    explicit CParentWindow(bool visible = false) {
        m_wnd.CreateEx(0, nullptr, "banner test", WS_POPUP | WS_CAPTION | WS_SYSMENU | (visible ? WS_VISIBLE : 0), 40,
                       40, 400, 300, nullptr, 0);
        for (int i = 0; i < 3; ++i)
            m_children.push_back(::CreateWindowExA(0, "Button", "child", WS_CHILD | WS_VISIBLE, 10 + 30 * i,
                                                   20 + 40 * i, 25, 15, m_wnd.m_hWnd, nullptr, nullptr, nullptr));
        ::ShowWindow(m_children[1], SW_HIDE);
        ::EnableWindow(m_children[2], FALSE);
    }
    RECT ChildRect(int i) const { return RectInParent(m_children[static_cast<size_t>(i)]); }
    RECT RectInParent(HWND child) const {
        RECT r;
        ::GetWindowRect(child, &r);
        ::MapWindowPoints(nullptr, m_wnd.m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    SIZE WindowSize() const {
        RECT r;
        ::GetWindowRect(m_wnd.m_hWnd, &r);
        return {r.right - r.left, r.bottom - r.top};
    }

    CWnd m_wnd;
    std::vector<HWND> m_children;
};

TEST(BannerWnd, GrowsTheParentAndMovesEveryOtherChildDownOncePerCall) {
    ASSERT_EQ(32, ::GetSystemMetrics(SM_CYICON)) << "the 60-pixel banner assumes the default icon size";
    CParentWindow parent;
    ASSERT_NE(nullptr, parent.m_wnd.m_hWnd);
    const SIZE before = parent.WindowSize();
    std::vector<RECT> was;
    for (int i = 0; i < 3; ++i)
        was.push_back(parent.ChildRect(i));

    CBannerWnd banner;
    banner.CreateBanner(&parent.m_wnd);
    ASSERT_NE(nullptr, banner.m_hWnd);
    EXPECT_EQ(before.cx, parent.WindowSize().cx);
    EXPECT_EQ(before.cy + 60, parent.WindowSize().cy);
    RECT bannerRect = parent.RectInParent(banner.m_hWnd);
    EXPECT_EQ(-1, bannerRect.left);
    EXPECT_EQ(-1, bannerRect.top);
    EXPECT_EQ(before.cx, bannerRect.right - bannerRect.left);
    EXPECT_EQ(60, bannerRect.bottom - bannerRect.top);
    EXPECT_EQ(WS_CHILD | WS_VISIBLE | WS_BORDER,
              static_cast<DWORD>(::GetWindowLongA(banner.m_hWnd, GWL_STYLE)) & 0xFFFF0000u);

    for (int call = 1; call <= 2; ++call) {
        banner.MoveControlsDown(&parent.m_wnd);
        for (int i = 0; i < 3; ++i) { // visible, hidden and disabled alike
            SCOPED_TRACE("call " + std::to_string(call) + ", child " + std::to_string(i));
            RECT now = parent.ChildRect(i);
            EXPECT_EQ(was[static_cast<size_t>(i)].left, now.left);
            EXPECT_EQ(was[static_cast<size_t>(i)].top + 60 * call, now.top);
            EXPECT_EQ(was[static_cast<size_t>(i)].bottom + 60 * call, now.bottom);
        }
        RECT still = parent.RectInParent(banner.m_hWnd);
        EXPECT_EQ(-1, still.top) << "the banner itself never moves";
    }
}

TEST(BannerWnd, NoParentOrAParentWithoutWindowChangesNothing) {
    CBannerWnd banner;
    banner.CreateBanner(nullptr);
    banner.MoveControlsDown(nullptr);
    CWnd windowless;
    banner.CreateBanner(&windowless);
    banner.MoveControlsDown(&windowless);
    EXPECT_EQ(nullptr, banner.m_hWnd);
    EXPECT_EQ(60, banner.m_nHeight);
}

TEST(BannerWnd, SettersTakeNullAsEmptyAndIconZeroAsNoChange) {
    CBannerWnd banner;
    banner.SetTitle("title");
    banner.SetSubtitle("subtitle");
    banner.SetTitle(nullptr);
    banner.SetSubtitle(nullptr);
    EXPECT_TRUE(banner.m_strTitle.IsEmpty());
    EXPECT_TRUE(banner.m_strSubtitle.IsEmpty());

    banner.LoadBannerIcon(IDR_MAINFRAME);
    HICON icon = banner.m_hBannerIcon;
    EXPECT_NE(nullptr, icon);
    banner.LoadBannerIcon(0);
    EXPECT_EQ(icon, banner.m_hBannerIcon);
    banner.LoadBannerIcon(0x10000); // only the low 16 bits count
    EXPECT_EQ(icon, banner.m_hBannerIcon);

    banner.SetHeight(10);
    EXPECT_EQ(43, banner.m_nHeight);
    banner.SetHeight(70);
    EXPECT_EQ(70, banner.m_nHeight);
}

// What the banner painted: the rows of its client area in which some pixel between x0 and x1 is not the
// background colour.
class CPaintedBanner {
public:
    CPaintedBanner(const char* title, const char* subtitle) : m_parent(true) {
        m_banner.CreateBanner(&m_parent.m_wnd);
        m_banner.SetTitle(title);
        m_banner.SetSubtitle(subtitle);
        m_banner.LoadBannerIcon(IDR_MAINFRAME);
        ::UpdateWindow(m_banner.m_hWnd);
        ::GetClientRect(m_banner.m_hWnd, &m_client);
    }
    COLORREF Pixel(int x, int y) const {
        HDC dc = ::GetDC(m_banner.m_hWnd);
        COLORREF c = ::GetPixel(dc, x, y);
        ::ReleaseDC(m_banner.m_hWnd, dc);
        return c;
    }
    std::vector<int> InkedRows(int x0, int x1, int y0, int y1) const {
        std::vector<int> rows;
        HDC dc = ::GetDC(m_banner.m_hWnd);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (::GetPixel(dc, x, y) != m_banner.m_crBackground) {
                    rows.push_back(y);
                    break;
                }
        ::ReleaseDC(m_banner.m_hWnd, dc);
        return rows;
    }

    CParentWindow m_parent;
    CBannerWnd m_banner;
    RECT m_client;
};

TEST(BannerWnd, PaintsEdgeBackgroundIconAndText) {
    CPaintedBanner painted("Lists all loaded NT Kernel Modules", "subtitle text");
    const RECT& cr = painted.m_client;
    ASSERT_EQ(58, cr.bottom);
    const COLORREF background = painted.m_banner.m_crBackground;

    EXPECT_EQ(::GetSysColor(COLOR_BTNSHADOW), painted.Pixel(20, cr.bottom - 1)) << "bottom edge";
    // Above it, the strip that the fill leaves keeps the highlight line's pixel at its left end. (The right
    // end lies beyond the parent's client area.)
    EXPECT_EQ(::GetSysColor(COLOR_BTNHIGHLIGHT), painted.Pixel(0, cr.bottom - 2)) << "left end of the strip";
    EXPECT_EQ(background, painted.Pixel(0, 0)) << "the fill covers the top and left lines";
    EXPECT_EQ(background, painted.Pixel(2, 40));

    // The icon's grid has a transparent top row and a black outline from (5, 2) on, drawn at (5, 5).
    EXPECT_EQ(background, painted.Pixel(5 + 0, 5 + 0));
    EXPECT_EQ(RGB(0, 0, 0), painted.Pixel(5 + 5, 5 + 2));

    // The title fills rows from 5 on, the subtitle rows from 20 on; nothing left of either.
    std::vector<int> title = painted.InkedRows(47, cr.right - 8, 5, 20);
    std::vector<int> subtitle = painted.InkedRows(57, cr.right - 8, 20, 56);
    ASSERT_FALSE(title.empty());
    ASSERT_FALSE(subtitle.empty());
    EXPECT_TRUE(painted.InkedRows(38, 47, 5, 56).empty()) << "text stays right of the icon's room";
    EXPECT_TRUE(painted.InkedRows(47, 57, 20, 56).empty()) << "the subtitle is indented";
}

TEST(BannerWnd, LoneTitleIsCentredOnTheIcon) {
    CPaintedBanner painted("Lists all loaded NT Kernel Modules", nullptr);
    const RECT& cr = painted.m_client;
    std::vector<int> rows = painted.InkedRows(47, cr.right - 8, 0, 56);
    ASSERT_FALSE(rows.empty());
    EXPECT_GE(rows.front(), 13);
    EXPECT_LT(rows.back(), 28);
}

} // namespace
