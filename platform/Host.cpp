/*
 * Holds the installed Host, falling back to DefaultHost when it is null.
 */
#include "platform/Host.h"

namespace {
Host* g_host = nullptr;
}

Host& TheHost() { return g_host ? *g_host : DefaultHost(); }

Host* SetHost(Host* host) {
    Host* previous = g_host;
    g_host = host;
    return previous;
}
