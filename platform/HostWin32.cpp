// The default host of a program with windows: the whole real host.

#include "platform/HostWin32.h"

Host& DefaultHost() {
    static HostWin32 real;
    return real;
}
