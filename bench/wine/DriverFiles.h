#pragma once
// The driver files that the benchmarks of file checks read: those of the loaded kernel modules, and every
// driver in the system's drivers folder (more files, for steadier figures).

#include <string>
#include <vector>

std::vector<std::string> ModuleFiles();
std::vector<std::string> DriverFolderFiles();
