#pragma once
// The floors of the Windows benchmarks: only the platform work, written plainly.

#include "platform/WinTypes.h"

#include <cstddef>
#include <functional>

// One refresh pass's platform calls and the rows into the list; the number of rows.
int FloorRefresh(HWND list, bool processes, int image);

// Empties the list and fills it with count rows of five cells, with redraw off and one repaint after.
void FillList(HWND list, size_t count, int image, const std::function<const char*(size_t, int)>& cell);

// The five columns of the main window's list, full-row selection and a one-icon image list.
void SetUpList(HWND list);
