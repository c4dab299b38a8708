#pragma once
// Where another process's private bytes lie, by the kind of memory that holds them. Under Wine a process's private
// bytes are the resident anonymous pages of the Linux process that runs it: they are read page by page from /proc
// (drive Z: shows it) and sorted by the Windows region that holds each page.

#include <windows.h>

#include <string>

struct PrivateBytesByKind {
    enum Kind { kOwnImage, kLibraryImages, kThreadStacks, kHeaps, kMappedViews, kOutside, kKinds };
    static const char* Name(Kind kind);

    bool read = false; // false: not under Wine, or the process was not found in /proc
    double mib[kKinds] = {};
};

// The process started by commandLine, which names it in /proc; process: a handle to it that may query and read.
PrivateBytesByKind ReadPrivateBytesByKind(HANDLE process, const std::string& commandLine);
