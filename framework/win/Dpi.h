#pragma once
// Windows only: a window's DPI and the system metrics at a DPI. The per-monitor calls exist from Windows 10
// on and are looked up at run time in user32, which every GUI program has loaded; without them the system
// DPI, which the whole desktop shares there, serves every window.

#include "platform/WinTypes.h"

// The DPI at which lengths are given when nothing else is said.
constexpr UINT kDefaultDpi = 96;

// A length in pixels at 96 DPI, at the given DPI.
inline int ScaleToDpi(int pixels, UINT dpi) { return ::MulDiv(pixels, static_cast<int>(dpi), kDefaultDpi); }

// GetDpiForWindow, else the screen's LOGPIXELSY.
UINT DpiOfWindow(HWND window);
// GetSystemMetricsForDpi, else GetSystemMetrics.
int SystemMetricForDpi(int index, UINT dpi);
// Stops the dialog manager from rescaling the dialog itself when its DPI changes
// (SetDialogDpiChangeBehavior): a dialog that lays itself out on WM_DPICHANGED must not be laid out twice.
void TakeOverDialogDpiScaling(HWND dialog);
