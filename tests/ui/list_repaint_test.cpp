// A real list filled with drawing off, as the refresh pass fills it, on the real host under Wine: once drawing
// resumes and the window has painted, the list must look as a repaint of everything (frame, scroll bars,
// header and rows) would leave it, whether scroll bars came or went or the header's title changed meanwhile.

#include "platform/ListCtrl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A shown top-level window holding a list with the inventory's five columns, wider together than the list, as
// the dialog's nearly always are: the horizontal scroll bar is there from the start.
class CShownList {
public:
    CShownList() {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
        ::InitCommonControlsEx(&icc);
        m_frame = ::CreateWindowExA(0, "Static", "list repaint test", WS_POPUP | WS_VISIBLE, 30, 30, 520, 300,
                                    nullptr, nullptr, nullptr, nullptr);
        m_list.m_hWnd = ::CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 10,
                                          10, 500, 280, m_frame, nullptr, nullptr, nullptr);
        const char* titles[] = {"Driver", "Version", "Description", "Company", "Path"};
        for (int i = 0; i < 5; ++i)
            m_list.InsertColumn(i, titles[i], 120);
        Settle();
    }
    ~CShownList() { ::DestroyWindow(m_frame); }
    CShownList(const CShownList&) = delete;
    CShownList& operator=(const CShownList&) = delete;

    // Empties the list and fills it with rows, and the header's first title when one is given, all with
    // drawing off; then lets the window paint.
    void Fill(int rows, const char* title = nullptr) {
        {
            CRedrawOff redrawOff(m_list);
            m_list.DeleteAllItems();
            if (title) m_list.GetHeaderCtrl().SetItemText(0, title);
            for (int row = 0; row < rows; ++row) {
                const std::string text = "row " + std::to_string(row) + " of a refresh";
                const int item = m_list.InsertItem(0x7fffffff, text.c_str(), -1);
                for (int column = 1; column < 5; ++column)
                    m_list.SetItemText(item, column, text.c_str());
            }
        }
        Settle();
    }
    // Scrolled to the last row and the right end, so that a fill must also show the scroll bars reset.
    void ScrollToTheEnd() {
        const int count = static_cast<int>(::SendMessageA(m_list.m_hWnd, LVM_GETITEMCOUNT, 0, 0));
        if (count > 0) m_list.EnsureVisible(count - 1);
        ::SendMessageA(m_list.m_hWnd, WM_HSCROLL, SB_RIGHT, 0);
        Settle();
    }
    // The pixels of the whole list window, frame and scroll bars included.
    std::vector<COLORREF> Pixels() const {
        RECT r;
        ::GetWindowRect(m_list.m_hWnd, &r);
        const int width = r.right - r.left, height = r.bottom - r.top;
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        HDC window = ::GetWindowDC(m_list.m_hWnd);
        HDC memory = ::CreateCompatibleDC(window);
        void* bits = nullptr;
        HBITMAP bitmap = ::CreateDIBSection(window, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = ::SelectObject(memory, bitmap);
        ::BitBlt(memory, 0, 0, width, height, window, 0, 0, SRCCOPY);
        std::vector<COLORREF> pixels;
        if (bits) pixels.assign(static_cast<COLORREF*>(bits), static_cast<COLORREF*>(bits) + width * height);
        ::SelectObject(memory, old);
        ::DeleteObject(bitmap);
        ::DeleteDC(memory);
        ::ReleaseDC(m_list.m_hWnd, window);
        return pixels;
    }
    void RepaintEverything() {
        ::RedrawWindow(m_list.m_hWnd, nullptr, nullptr,
                       RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Settle();
    }

    CListCtrl m_list;

private:
    void Settle() {
        ::UpdateWindow(m_frame);
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }

    HWND m_frame = nullptr;
};

size_t DifferentPixels(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
    size_t count = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        count += a[i] != b[i];
    return count;
}

struct Refill {
    const char* what;
    int rowsBefore;
    bool scrolledBefore;
    int rowsAfter;
    const char* titleAfter; // null: the title stays
};

TEST(ListRepaint, AFillWithDrawingOffEndsAsAFullRepaintWouldLeaveTheList) {
    const Refill refills[] = {
        {"the vertical scroll bar comes", 3, false, 60, nullptr},
        {"the vertical scroll bar goes", 60, false, 3, nullptr},
        {"both scroll bars were moved to the end", 60, true, 3, nullptr},
        {"the first column's title changes", 3, false, 3, "Driver / Process"},
        {"the title changes over scrolled rows", 60, true, 70, "Driver / Process"},
        {"the list is emptied", 3, true, 0, nullptr},
    };
    for (const Refill& r : refills) {
        CShownList shown;
        ASSERT_NE(nullptr, shown.m_list.m_hWnd);
        shown.Fill(r.rowsBefore, "Driver");
        if (r.scrolledBefore) shown.ScrollToTheEnd();
        const std::vector<COLORREF> before = shown.Pixels();

        shown.Fill(r.rowsAfter, r.titleAfter);
        const std::vector<COLORREF> painted = shown.Pixels();
        shown.RepaintEverything();
        const std::vector<COLORREF> repainted = shown.Pixels();

        ASSERT_FALSE(repainted.empty()) << r.what;
        EXPECT_NE(0u, DifferentPixels(before, repainted)) << r.what << ": the refill changed nothing to see";
        EXPECT_EQ(0u, DifferentPixels(painted, repainted)) << r.what;
    }
}

} // namespace
