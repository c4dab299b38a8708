#pragma once
// The command line of kernlist-cli.

#include "framework/String.h"
#include "platform/WinTypes.h"

#include <vector>

struct CCliOptions {
    enum Action { kList, kDiff, kHelp, kVersion, kLists };
    enum Format { kText, kCsv, kJson, kNdjson };

    Action action = kList;
    Format format = kText;
    bool bProcesses = false;
    bool bVerify = false;
    bool bThirdParty = false;        // only the rows whose file is not a component of Windows; checks signatures
    unsigned nThreads = 0;           // the signature check's threads; 0: one per processor
    CString output;                  // empty: standard output
    CString diffOld;                 // --diff: the older snapshot
    CString diffNew;                 // --diff: the newer snapshot; empty: the system as it is now
    bool bVulnerable = false;        // check kernel modules against the lists of known drivers
    bool bServices = false;          // join the kernel modules with the driver services; list those not loaded
    std::vector<CString> blocklists; // --blocklist: lists beside the built-in one, in the order given
                                     // (--lists: the action, which shows the lists)
    bool bMemoryIntegrity = false;   // judge kernel modules' files for memory integrity; the machine's state
};

// FALSE with a one-line message naming the option or value that is wrong: an unknown option, a missing or
// empty value, an option given twice that takes one value, or an option that does nothing in the mode that
// the command line chose.
BOOL ParseOptions(int argc, const char* const* argv, CCliOptions& options, CString& error);

// The usage in full sentences, for --help.
extern const char kCliUsage[];
