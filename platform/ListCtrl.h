#pragma once
// The inventory list: a list-view control in report view, used through these operations only.

#include "framework/String.h"
#include "platform/Host.h"
#include "platform/WinTypes.h"

#include <vector>

class CHeaderCtrl {
public:
    explicit CHeaderCtrl(HWND header = nullptr) : m_hWnd(header) {}
    operator HWND() const { return m_hWnd; }
    BOOL SetItemText(int item, LPCSTR text) { return TheHost().HeaderSetItemText(m_hWnd, item, text); }
    // HDF_SORTUP, HDF_SORTDOWN or 0.
    BOOL SetSortArrow(int item, int arrow) { return TheHost().HeaderSetSortArrow(m_hWnd, item, arrow); }

private:
    HWND m_hWnd;
};

class CListCtrl {
public:
    HWND m_hWnd = nullptr;

    operator HWND() const { return m_hWnd; }
    BOOL DeleteAllItems() { return TheHost().ListDeleteAllItems(m_hWnd); }
    // FALSE: nothing is drawn while rows go in; TRUE: drawing resumes with one repaint of the whole list.
    void SetRedraw(BOOL redraw) { TheHost().ListSetRedraw(m_hWnd, redraw); }
    // No header control gives an object whose handle is null.
    CHeaderCtrl GetHeaderCtrl() const { return CHeaderCtrl(TheHost().ListGetHeader(m_hWnd)); }
    int InsertColumn(int column, LPCSTR title, int width) {
        return TheHost().ListInsertColumn(m_hWnd, column, title, width);
    }
    // Index 0x7fffffff appends; the result is the row's index, -1 on failure.
    int InsertItem(int item, LPCSTR text, int image) { return TheHost().ListInsertItem(m_hWnd, item, text, image); }
    // Row -1 changes nothing.
    BOOL SetItemText(int item, int subItem, LPCSTR text) {
        return TheHost().ListSetItemText(m_hWnd, item, subItem, text);
    }
    // Start -1 gives the first row; -1 after the last.
    int GetNextItem(int start, UINT flags) const { return TheHost().ListGetNextItem(m_hWnd, start, flags); }
    // Item -1 changes every row.
    BOOL SetItemState(int item, UINT state, UINT mask) { return TheHost().ListSetItemState(m_hWnd, item, state, mask); }
    BOOL SetItemImage(int item, int image) { return TheHost().ListSetItemImage(m_hWnd, item, image); }
    BOOL DeleteItem(int item) { return TheHost().ListDeleteItem(m_hWnd, item); }
    // Scrolls the row wholly into view.
    BOOL EnsureVisible(int item) { return TheHost().ListEnsureVisible(m_hWnd, item); }
    BOOL DeleteColumn(int column) { return TheHost().ListDeleteColumn(m_hWnd, column); }
    int GetColumnWidth(int column) const { return TheHost().ListGetColumnWidth(m_hWnd, column); }
    BOOL SetColumnWidth(int column, int width) { return TheHost().ListSetColumnWidth(m_hWnd, column, width); }
    // The columns from left to right as the user sees them, each by its index; the user may drag them about.
    std::vector<int> GetColumnOrder() const { return TheHost().ListGetColumnOrder(m_hWnd); }
    BOOL SetColumnOrder(const std::vector<int>& order) { return TheHost().ListSetColumnOrder(m_hWnd, order); }
    CString GetItemText(int item, int subItem) const {
        CString text;
        GetItemText(item, subItem, text);
        return text;
    }
    // Into text, reusing its room: reading cell after cell into the same strings allocates next to nothing.
    void GetItemText(int item, int subItem, CString& text) const {
        TheHost().ListGetItemText(m_hWnd, item, subItem, text);
    }
};

// Keeps a list window from drawing while it lives; one repaint when it goes, also when a pass is left by an
// exception.
class CRedrawOff {
public:
    explicit CRedrawOff(CListCtrl& list) : m_list(list) {
        if (m_list.m_hWnd) m_list.SetRedraw(FALSE);
    }
    ~CRedrawOff() {
        if (m_list.m_hWnd) m_list.SetRedraw(TRUE);
    }
    CRedrawOff(const CRedrawOff&) = delete;
    CRedrawOff& operator=(const CRedrawOff&) = delete;

private:
    CListCtrl& m_list;
};
