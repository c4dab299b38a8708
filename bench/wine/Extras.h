#pragma once
// Extra processes for the benchmarks that list processes: idle copies of the benchmark program itself.

#include "tests/e2e/Remote.h"

#include <deque>

// Starts count idle copies of the program at self and waits until each can be listed; they end with the
// caller's deque (and by themselves should the benchmark end first).
void StartExtraProcesses(std::deque<e2e::CChildProcess>& extras, const char* self, int count);
