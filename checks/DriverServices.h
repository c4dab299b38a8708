#pragma once
// The driver services that the system has registered: what each is called, what kind of driver it is, when it
// starts, whether it runs, and the file it names. Read from the service manager's list (one call for all of
// them) and each service's registry key, which holds what the kernel's loader reads; a key that cannot be read
// is asked of the service manager instead.

#include "checks/ServicePath.h"
#include "framework/String.h"
#include "platform/WinTypes.h"

#include <vector>

struct CDriverService {
    // A start type or state that could not be read.
    static constexpr DWORD kUnknown = 0xFFFFFFFF;

    CString name;
    CString displayName;
    DWORD type = 0;             // SERVICE_KERNEL_DRIVER, SERVICE_FILE_SYSTEM_DRIVER or SERVICE_RECOGNIZER_DRIVER
    DWORD startType = kUnknown; // SERVICE_BOOT_START .. SERVICE_DISABLED
    DWORD state = kUnknown;     // SERVICE_STOPPED .. SERVICE_PAUSED
    CString imagePath;          // as registered; empty when none is (the loader then takes <name>.sys)
    // The file (ResolveImagePath); empty when the configuration could not be read, or the path reaches no file
    // that a Win32 path names.
    CString resolvedPath;
};

// The driver services (kernel, file system and recognizer drivers) in the service manager's order.
// ERROR_SUCCESS, or the error that kept the service manager's list from being read (services is then empty).
DWORD ReadDriverServices(const CSystemFolders& folders, std::vector<CDriverService>& services);

// The words for a service's facts: "kernel driver", "file system driver", "recognizer driver"; "boot",
// "system", "automatic", "on demand", "disabled"; "stopped", "start pending", "stop pending", "running",
// "continue pending", "pause pending", "paused". Empty for a value that could not be read; a value the system
// has added since, as its number.
CString ServiceTypeName(DWORD type);
CString StartTypeName(DWORD startType);
CString ServiceStateName(DWORD state);
