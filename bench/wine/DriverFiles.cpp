/*
 * Gathers the paths of driver files as plain strings, either from the rows of an inventory pass
 * with the processes left out, or by searching the system directory's drivers folder for *.sys.
 */
#include "bench/wine/DriverFiles.h"

#include "tests/sim/CheckBoxInventory.h"

#include <windows.h>

std::vector<std::string> ModuleFiles() {
    CheckBoxInventory inventory;
    inventory.PrepareSystemLocations();
    inventory.RefreshList();
    std::vector<std::string> files;
    for (const CInventoryRow& row : inventory.m_rows)
        if (!row.bProcess) files.push_back(inventory.NativePath(row.path).str());
    return files;
}

std::vector<std::string> DriverFolderFiles() {
    char system[MAX_PATH] = {};
    ::GetSystemDirectoryA(system, MAX_PATH);
    std::string folder = std::string(system) + "\\drivers\\";
    std::vector<std::string> files;
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA((folder + "*.sys").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return files;
    // FindFirstFileA has already filled found with the first match, so a name is added before the
    // next is asked for.
    do
        files.push_back(folder + found.cFileName);
    while (::FindNextFileA(search, &found));
    ::FindClose(search);
    return files;
}
