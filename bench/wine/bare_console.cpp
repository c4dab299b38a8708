// The floor of a companion start that does nothing: a console program that prints one line. It imports
// only what any console program of this tool chain imports (KERNEL32 and msvcrt).

#include <cstdio>

int main() {
    std::puts("bare console 1.0");
    return 0;
}
