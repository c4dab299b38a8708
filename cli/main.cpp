// kernlist-cli.exe: the console companion of Kernlist.exe.

#include "cli/Cli.h"

#include <cstdio>
#include <new>

int main(int argc, char** argv) {
    try {
        return RunCli(argc, argv);
    } catch (const std::bad_alloc&) { // even the message of RunCli's own handler could not be made
        std::fputs(kOutOfMemory, stderr);
        std::fputs("\n", stderr);
        return 2;
    }
}
