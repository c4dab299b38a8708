// The report's formatting and writing against the floor of writing the same bytes with snprintf and one
// buffered write path, both into the simulated host's file.

#include "bench/native/NativeBench.h"

#include "report/Report.h"
#include "tests/sim/SimHost.h"

#include <cstdio>
#include <string>

namespace {

// Rows with cells of the widths that real rows have.
CRowTable SampleRows(size_t count) {
    CRowTable rows(count);
    for (size_t i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "driver%06zu.sys", i);
        CString* cells = rows[i].cells;
        cells[0] = name;
        cells[1] = "10.0.19041.1";
        cells[2] = "Kernel-mode driver for the bench devices";
        cells[3] = "Bench Systems";
        cells[4] = "C:\\windows\\system32\\drivers";
    }
    return rows;
}

void FloorReport(Host& host, const CRowTable& rows) {
    HANDLE file = host.CreateFileA("C:\\floor.txt");
    std::string out;
    out.reserve(1 << 16);
    char line[4096];
    int n = std::snprintf(line, sizeof line,
                          "Kernlist : Loaded Kernel Modules and running processes\r\n\r\n\r\n"
                          "%-15s   %-15s   %-55s   %-35s   %-10s\r\n\r\n",
                          "Driver / Process", "Version", "Description", "Company", "Path");
    out.append(line, static_cast<size_t>(n));
    for (const CInventoryRow& row : rows) {
        const CString* c = row.cells;
        n = std::snprintf(line, sizeof line, "%-15s   %-15s   %-55s   %-35s   %-10s\r\n",
                          static_cast<const char*>(c[0]), static_cast<const char*>(c[1]),
                          static_cast<const char*>(c[2]), static_cast<const char*>(c[3]),
                          static_cast<const char*>(c[4]));
        out.append(line, static_cast<size_t>(n));
        if (out.size() >= (1 << 16) - sizeof line) {
            host.WriteFile(file, out.data(), static_cast<DWORD>(out.size()));
            out.clear();
        }
    }
    host.WriteFile(file, out.data(), static_cast<DWORD>(out.size()));
    host.CloseHandle(file);
}

void ReportBench(benchmark::State& state, bool kernlist) {
    SimHost host;
    const CRowTable rows = SampleRows(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        if (kernlist) {
            CStdioFile file("C:\\report.txt", CStdioFile::modeCreate | CStdioFile::modeReadWrite);
            WriteReport(file, rows, TRUE);
            file.Close();
        } else {
            FloorReport(host, rows);
        }
    }
}

} // namespace

void RegisterReportBenchmarks(bool smoke) {
    for (long count : smoke ? std::vector<long>{10000} : std::vector<long>{10000, 100000}) {
        RegisterPair(
            "report, " + std::to_string(count) + " rows (native)", [](benchmark::State& s) { ReportBench(s, true); },
            [](benchmark::State& s) { ReportBench(s, false); }, count);
    }
}
