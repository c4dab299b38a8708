// The floor of a companion run with the process list: the platform calls of kernlist-cli --processes written
// plainly. The user's locale (the report's time and letter case follow it), the system checks of a pass, the
// rows, then the report, byte for byte the companion's text format, in one write to standard output. Exits
// with the number of rows.

#include "app/Identity.h"
#include "bench/wine/FloorRows.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

void AppendLine(std::string& out, const char* name, const char* version, const char* description, const char* company,
                const char* folder) {
    char line[1024];
    const int length = std::snprintf(line, sizeof line, "%-15s   %-15s   %-55s   %-35s   %-10s\r\n", name, version,
                                     description, company, folder);
    if (length > 0) out.append(line, std::min<size_t>(static_cast<size_t>(length), sizeof line - 1));
}

std::string Header() {
    char computer[MAX_PATH] = {};
    DWORD size = MAX_PATH - 1;
    ::GetComputerNameA(computer, &size);
    char stamp[128] = {};
    const std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%c", std::localtime(&now));
    return std::string(KERNLIST_IDENTIFICATION " : Loaded Kernel Modules and running processes on Computer '") +
           computer + "'  -  " + stamp + "\r\n\r\n\r\n";
}

// The checks that a pass makes before it lists anything: the platform and whether it runs under WOW64.
void SystemChecks() {
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    ::GetVersionExA(&info);
#pragma GCC diagnostic pop
    BOOL wow64 = FALSE;
    ::IsWow64Process(::GetCurrentProcess(), &wow64);
}

} // namespace

int main() {
    std::setlocale(LC_ALL, "");
    SystemChecks();
    const std::vector<FloorRow> rows = FloorRows(true);
    std::string out = Header();
    AppendLine(out, "Driver / Process", "Version", "Description", "Company", "Path");
    out += "\r\n";
    for (const FloorRow& row : rows)
        AppendLine(out, row.cells[0].c_str(), row.cells[1].c_str(), row.cells[2].c_str(), row.cells[3].c_str(),
                   row.cells[4].c_str());
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
    return static_cast<int>(rows.size());
}
