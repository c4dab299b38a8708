#include "framework/win/Wnd.h"

#include "framework/Afx.h"
#include "framework/win/WinApp.h"

#include <map>
#include <memory>
#include <new>

namespace {

// The property that ties a window to the object that owns it; other windows (controls) carry none.
const char kOwnerProperty[] = "Kernlist.CWnd";
const char kChildClass[] = "KernlistChildWnd";

// Wrappers of windows that no object owns. A wrapper only holds the handle, so one per handle seen
// suffices for the life of the program, even when the system reuses a handle.
std::map<HWND, std::unique_ptr<CWnd>>& ForeignWindows() {
    static std::map<HWND, std::unique_ptr<CWnd>> windows;
    return windows;
}

} // namespace

LPCSTR CWnd::ChildClass() {
    // No background brush: a window of this class draws everything in its own paint handler.
    static ATOM atom = [] {
        WNDCLASSA wc = {};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = WndProc;
        wc.hInstance = AfxGetInstanceHandle();
        wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = kChildClass;
        return ::RegisterClassA(&wc);
    }();
    return atom ? kChildClass : nullptr;
}

CWnd::~CWnd() {
    // A window that outlives its object would reach freed memory through the thunk.
    if (m_hWnd && FromHandlePermanent(m_hWnd) == this) ::DestroyWindow(m_hWnd);
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) { return static_cast<CWnd*>(::GetPropA(hWnd, kOwnerProperty)); }

CWnd* CWnd::FromHandle(HWND hWnd) {
    if (!hWnd) return nullptr;
    if (CWnd* owner = FromHandlePermanent(hWnd)) return owner;
    std::unique_ptr<CWnd>& wrapper = ForeignWindows()[hWnd];
    if (!wrapper) wrapper.reset(new CWnd(hWnd));
    return wrapper.get();
}

void CWnd::Attach(HWND hWnd) {
    m_hWnd = hWnd;
    ::SetPropA(hWnd, kOwnerProperty, this);
}

void CWnd::Detach() {
    ::RemovePropA(m_hWnd, kOwnerProperty);
    m_hWnd = nullptr;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, UINT id) {
    if (!className) className = ChildClass();
    HWND hWnd = ::CreateWindowExA(exStyle, className, windowName, style, x, y, width, height, parent,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), AfxGetInstanceHandle(), this);
    return hWnd != nullptr;
}

BOOL CWnd::OnWndMsg(UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }

BOOL CWnd::Dispatch(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    BOOL outerDefault = m_bDefault; // a handler may send further messages to its own window
    m_bDefault = FALSE;
    BOOL handled = FALSE;
    try {
        handled = OnWndMsg(message, wParam, lParam, result);
    } catch (...) {
        AfxReportException();
        handled = FALSE;
    }
    if (m_bDefault) handled = FALSE;
    m_bDefault = outerDefault;
    return handled;
}

LRESULT CALLBACK CWnd::WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        if (auto* self = static_cast<CWnd*>(create->lpCreateParams)) self->Attach(hWnd);
    }
    CWnd* self = FromHandlePermanent(hWnd);
    LRESULT result = 0;
    if (!self || !self->Dispatch(message, wParam, lParam, &result))
        result = ::DefWindowProcA(hWnd, message, wParam, lParam);
    if (self && message == WM_NCDESTROY) self->Detach();
    return result;
}
