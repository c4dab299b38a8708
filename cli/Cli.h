#pragma once
// kernlist-cli: the inventory of Kernlist's dialog for scripts. The whole program behind main, so that tests
// can run it against any host.

// Runs the command line; the exit status: 0 success, 1 differences found by --diff, 2 trouble (its reason on
// standard error), 3 with --vulnerable when a loaded driver is known vulnerable or malicious or is blocked.
int RunCli(int argc, const char* const* argv);

// The message when memory runs out, also where main itself meets it.
extern const char kOutOfMemory[];
