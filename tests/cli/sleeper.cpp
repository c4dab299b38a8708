// A process that stays a while, so that a process pass finds it: its version resource and the folder it
// is started from give cells that a CSV or JSON export must carry whole.

#include <windows.h>

int main() {
    Sleep(600000);
    return 0;
}
