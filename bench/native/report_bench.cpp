// The report's formatting and writing against the floor of writing the same bytes with snprintf and one
// buffered write path, both into the simulated host's file.

#include "bench/ReportFloor.h"
#include "bench/native/NativeBench.h"

#include "report/Report.h"
#include "tests/sim/SimHost.h"

#include <string>
#include <vector>

namespace {

CRowTable SampleRows(size_t count) {
    CRowTable rows(count);
    // SampleCell has texts for five columns, so kColumns must not exceed 5.
    for (size_t i = 0; i < count; ++i)
        for (int column = 0; column < CInventoryRow::kColumns; ++column)
            rows[i].cells[column] = SampleCell(i, column);
    return rows;
}

void FloorReport(Host& host, const CRowTable& rows) {
    HANDLE file = host.CreateFileA("C:\\floor.txt");
    std::string out;
    out.reserve(kFloorBufferBytes);
    char line[4096];
    int n = FloorHeading(line, sizeof line);
    out.append(line, static_cast<size_t>(n));
    for (const CInventoryRow& row : rows) {
        const CString* c = row.cells;
        n = FloorLine(line, sizeof line, c[0], c[1], c[2], c[3], c[4]);
        out.append(line, static_cast<size_t>(n));
        // Flushes from 65536 - 4096 = 61440 bytes on. A line adds at most 4095, so the buffer
        // never outgrows the space reserved above and no append reallocates.
        if (out.size() >= kFloorBufferBytes - sizeof line) {
            host.WriteFile(file, out.data(), static_cast<DWORD>(out.size()));
            out.clear();
        }
    }
    // Writes what the loop left over; with no rows, that is the heading.
    host.WriteFile(file, out.data(), static_cast<DWORD>(out.size()));
    host.CloseHandle(file);
}

void ReportBench(benchmark::State& state, bool kernlist) {
    SimHost host;
    // Built once, outside the timed loop; opening, writing and closing the file are timed on both
    // sides.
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
    // Both sizes share the text before the comma, by which main finds a family, so a full run also
    // prints the growth from 10000 to 100000 rows, a work factor of 10.
    for (long count : smoke ? std::vector<long>{10000} : std::vector<long>{10000, 100000}) {
        RegisterPair(
            "report, " + std::to_string(count) + " rows (native)", [](benchmark::State& s) { ReportBench(s, true); },
            [](benchmark::State& s) { ReportBench(s, false); }, count);
    }
}
