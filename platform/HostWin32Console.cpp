// The default host of a console program: the kernel side of the real host, which links no window system.

#include "platform/HostWin32Console.h"

Host& DefaultHost() {
    static HostWin32Console real;
    return real;
}
