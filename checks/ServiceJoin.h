#pragma once
// The driver services joined with the loaded kernel modules, by file: for each module the service that names
// its file, or why none does. A loaded driver that no service names is one of the few traces of a driver loaded
// by hand whose service was deleted afterwards.

#include "checks/DriverServices.h"
#include "checks/FactTable.h"
#include "inventory/Row.h"

#include <vector>

struct CServiceFact {
    enum Kind {
        kService,      // a service names the file
        kNoService,    // no service names the file, nor another file of its name
        kImageDiffers, // no service names the file; one names another file of the same name
        kBootImage,    // the kernel image or the hardware layer: the boot loader loads them, no service does
    };
    Kind kind = kService;
    // kService: the service that names the file (a running one before others where several do);
    // kImageDiffers: the service that names the other file. Empty otherwise.
    CDriverService service;
};

typedef CFactTable<CServiceFact> CServiceTable;

// The words of a kind without a service: "no service", "service image differs"; empty for the others.
const char* ServiceFlagName(CServiceFact::Kind kind);

// The kernel image and the hardware layer are the first two modules that the system lists, loaded by the boot
// loader before any driver: the row at load order 0 whose file is an nt*.exe, and the row at 1 whose file is a
// hal*.dll. Both conditions, so that a row that lost its load order reads as no boot image, and a copy of the
// kernel's file loaded later under its name is flagged like any other module.
bool IsBootImage(const CInventoryRow& row);

// The fact of every kernel-module row's file; process rows get none. Paths are compared resolved
// (PathJoinKey), without regard to case.
CServiceTable JoinServices(const CRowTable& rows, const std::vector<CDriverService>& services,
                           const CSystemFolders& folders);

// The services whose file no kernel-module row has loaded, in the order of services: drivers installed but not
// running. One per file: where several services name it, the one that JoinServices would join with it. A
// service that names no file (resolvedPath empty) is not among them.
std::vector<const CDriverService*> ServicesNotLoaded(const CRowTable& rows, const std::vector<CDriverService>& services,
                                                     const CSystemFolders& folders);

// What a list shows of a row's service: the cells of the Service and Start type columns and the tip of the row.
// Without a fact (not checked, or a process), all three are empty.
struct CServiceCells {
    CString name;      // the service's name; for a flag its words
    CString startType; // StartTypeName, where a service was found
    CString tip;       // one line of what was found
};
CServiceCells ServiceCellsOf(const CServiceFact* fact);
