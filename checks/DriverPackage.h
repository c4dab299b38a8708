#pragma once
// The driver package that a driver file of the driver store belongs to: its published name (oemNN.inf, what
// "pnputil /delete-driver" takes) and its provider.
//
// A package lies in a folder of its own under System32\DriverStore\FileRepository, named after its INF file
// ("x.inf_amd64_0123abcd"), with the INF file inside. The published name comes from setupapi's
// SetupGetInfPublishedNameW, which is documented to map an INF file of the driver store to its copy in the
// system's INF folder; the undocumented driver database in the registry (HKLM\SYSTEM\DriverDatabase) is not
// read. The provider is the "Provider" line of the INF file's [Version] section with its string tokens
// replaced, as SetupGetLineTextW gives it.

#include "framework/String.h"

class CSetupApi;

struct CDriverPackage {
    CString folder;        // the package's folder in the driver store
    CString inf;           // the full path of its INF file there; empty when the folder holds none
    CString publishedName; // oemNN.inf; empty when it cannot be had (note says why)
    CString provider;      // empty when the INF names none or cannot be read (note says why)
    CString note;
};

// The package of the driver file at path (a full Win32 path); false when the file is not in the driver store.
bool FindDriverPackage(CSetupApi& setup, const CString& path, CDriverPackage& package);

// "oem12.inf, provider Contoso", for a line, a cell or a tip; the package's folder where the published name
// cannot be had, and what could not be had in parentheses.
CString DriverPackageText(const CDriverPackage& package);
