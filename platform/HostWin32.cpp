// The real Windows host, and the one instance that the program uses unless another is installed.

#include "platform/HostWin32.h"

Host& DefaultHost() {
    static HostWin32 real;
    return real;
}
