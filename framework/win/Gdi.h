#pragma once
// Windows only: device contexts, fonts and image lists, each wrapping one handle.

#include "framework/String.h"
#include "framework/win/Wnd.h"
#include "platform/WinTypes.h"

class CFont {
public:
    CFont() = default;
    ~CFont() { DeleteObject(); }
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    HFONT m_hObject = nullptr;

    operator HFONT() const { return m_hObject; }
    BOOL Attach(HFONT font) {
        m_hObject = font;
        return font != nullptr;
    }
    BOOL DeleteObject() {
        if (!m_hObject) return FALSE;
        BOOL deleted = ::DeleteObject(m_hObject);
        m_hObject = nullptr;
        return deleted;
    }
};

class CImageList {
public:
    CImageList() = default;
    ~CImageList() { DeleteImageList(); }
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    HIMAGELIST m_hImageList = nullptr;

    operator HIMAGELIST() const { return m_hImageList; }
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow) {
        m_hImageList = ::ImageList_Create(cx, cy, flags, initial, grow);
        return m_hImageList != nullptr;
    }
    // Appends the icon (index -1); its index, or -1.
    int Add(HICON icon) { return ::ImageList_ReplaceIcon(m_hImageList, -1, icon); }
    // Hands the list to a new owner, which destroys it.
    HIMAGELIST Detach() {
        HIMAGELIST list = m_hImageList;
        m_hImageList = nullptr;
        return list;
    }
    BOOL DeleteImageList() { return m_hImageList ? ::ImageList_Destroy(Detach()) : FALSE; }
};

// An icon resource loaded at a size of the owner's choosing. The system shares only icons of the standard
// size, so this one is the owner's to destroy.
class CIconAtSize {
public:
    CIconAtSize() = default;
    ~CIconAtSize() { Destroy(); }
    CIconAtSize(const CIconAtSize&) = delete;
    CIconAtSize& operator=(const CIconAtSize&) = delete;

    HICON m_hIcon = nullptr;

    operator HICON() const { return m_hIcon; }
    // Replaces the icon held by the resource's image that best fits cx by cy; null when it cannot be loaded.
    // The previous icon is destroyed: whoever showed it must be given the new one.
    HICON Load(HINSTANCE module, UINT id, int cx, int cy) {
        HICON icon = static_cast<HICON>(::LoadImageA(module, MAKEINTRESOURCEA(id), IMAGE_ICON, cx, cy, 0));
        Destroy();
        return m_hIcon = icon;
    }
    void Destroy() {
        if (m_hIcon) ::DestroyIcon(m_hIcon);
        m_hIcon = nullptr;
    }
};

// A device context that somebody else opened and closes.
class CDC {
public:
    explicit CDC(HDC hDC = nullptr) : m_hDC(hDC) {}
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC;

    HDC GetSafeHdc() const { return m_hDC; }
    // An empty font object selects nothing: the current font stays.
    HGDIOBJ SelectObject(const CFont& font) { return font.m_hObject ? ::SelectObject(m_hDC, font.m_hObject) : nullptr; }
    BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
    // At the size given, where DrawIcon takes the system's icon size.
    BOOL DrawIcon(int x, int y, HICON icon, int cx, int cy) {
        return ::DrawIconEx(m_hDC, x, y, icon, cx, cy, 0, nullptr, DI_NORMAL);
    }
    COLORREF SetTextColor(COLORREF colour) { return ::SetTextColor(m_hDC, colour); }
    int DrawText(const CString& text, RECT* rect, UINT format) {
        return ::DrawTextA(m_hDC, text, text.GetLength(), rect, format);
    }
    // Fills with the colour, which also becomes the context's background colour.
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour) {
        ::SetBkColor(m_hDC, colour);
        RECT rect = {x, y, x + cx, y + cy};
        ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    }
    // One-pixel lines along the rectangle's edges: top and left in one colour, bottom and right in the other.
    void Draw3dRect(const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
        int cx = r.right - r.left, cy = r.bottom - r.top;
        FillSolidRect(r.left, r.top, cx - 1, 1, topLeft);
        FillSolidRect(r.left, r.top, 1, cy - 1, topLeft);
        FillSolidRect(r.right - 1, r.top, 1, cy, bottomRight);
        FillSolidRect(r.left, r.bottom - 1, cx, 1, bottomRight);
    }
};

// BeginPaint and EndPaint around the life of the object.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd) { m_hDC = ::BeginPaint(m_hWnd, &m_ps); }
    ~CPaintDC() { ::EndPaint(m_hWnd, &m_ps); }

    PAINTSTRUCT m_ps;

private:
    HWND m_hWnd;
};
