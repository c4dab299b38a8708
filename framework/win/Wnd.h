#pragma once
// Windows only: a window object wraps one HWND and answers its messages through a small message map.

#include "framework/String.h"
#include "platform/WinTypes.h"

class CWnd {
public:
    CWnd() = default;
    explicit CWnd(HWND hWnd) : m_hWnd(hWnd) {}
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;

    operator HWND() const { return m_hWnd; }

    // The object that owns the window, else a wrapper that lives as long as the program; null for null.
    static CWnd* FromHandle(HWND hWnd);

    // Creates the window with this object as its owner. A null class name gives the default class for child
    // windows, which paints nothing itself; a window of a class registered elsewhere would not reach this
    // object's message map.
    BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                  HWND parent, UINT id);

    void GetWindowRect(RECT* rect) const { ::GetWindowRect(m_hWnd, rect); }
    void GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
    void ScreenToClient(RECT* rect) const { ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(rect), 2); }
    BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags) {
        return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
    }
    CWnd* GetWindow(UINT command) const { return FromHandle(::GetWindow(m_hWnd, command)); }
    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    BOOL InvalidateRect(const RECT* rect, BOOL erase = TRUE) { return ::InvalidateRect(m_hWnd, rect, erase); }
    // Paints now what waits to be painted, in the window and its children.
    BOOL UpdateNow() { return ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN); }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::SendMessageA(m_hWnd, message, wParam, lParam);
    }
    HICON SetIcon(HICON icon, BOOL big) {
        return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big, reinterpret_cast<LPARAM>(icon)));
    }

protected:
    // The message map: TRUE when the window handled the message, with its answer in *result.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Leaves the message being handled to the default processing, which runs once the handler returns.
    LRESULT Default() {
        m_bDefault = TRUE;
        return 0;
    }

    // Ties the window to this object; both thunks call it when the first message that carries `this` arrives.
    void Attach(HWND hWnd);
    // Unties them when the window is gone (WM_NCDESTROY).
    void Detach();
    // The message map behind the thunks, with every exception caught: none may cross into the system.
    BOOL Dispatch(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    static CWnd* FromHandlePermanent(HWND hWnd);

private:
    static LPCSTR ChildClass();
    static LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    BOOL m_bDefault = FALSE;
};
