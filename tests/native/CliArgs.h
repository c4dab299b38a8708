#pragma once
// kernlist-cli's command line in the unit tests: each test names the arguments after the program's name.

#include "cli/Cli.h"
#include "cli/Options.h"

#include <utility>
#include <vector>

// The whole command line: the program's name, then args.
inline std::vector<const char*> CliArgv(std::vector<const char*> args) {
    args.insert(args.begin(), "kernlist-cli");
    return args;
}

// Runs the whole program against the installed host; its exit status.
inline int RunArgs(std::vector<const char*> args) {
    const std::vector<const char*> argv = CliArgv(std::move(args));
    return RunCli(static_cast<int>(argv.size()), argv.data());
}

// The options that the command line parses into, or the message.
inline BOOL ParseArgs(std::vector<const char*> args, CCliOptions& options, CString& error) {
    const std::vector<const char*> argv = CliArgv(std::move(args));
    return ParseOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}
