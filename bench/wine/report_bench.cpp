// The report of the inventory's rows through the real file API, as "Save..." writes it once the file is chosen,
// against writing the same cells' bytes with one buffered write path.

#include "bench/ReportFloor.h"
#include "bench/wine/Floor.h"
#include "bench/wine/WineBench.h"
#include "report/Report.h"
#include "tests/wine/ScriptedSaveHost.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

CRowTable SampleRows(size_t count) {
    CRowTable rows(count);
    for (size_t i = 0; i < count; ++i)
        for (int column = 0; column < CInventoryRow::kColumns; ++column)
            rows[i].cells[column] = SampleCell(i, column).c_str();
    return rows;
}

double FloorReport(const CRowTable& rows, const char* path) {
    double start = NowMs();
    HANDLE file =
        ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::vector<char> out;
    out.reserve(kFloorBufferBytes);
    auto flush = [&] {
        DWORD written;
        ::WriteFile(file, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
        out.clear();
    };
    char line[4200];
    int n = FloorHeading(line, sizeof line);
    out.insert(out.end(), line, line + n);
    for (const CInventoryRow& row : rows) {
        const CString* c = row.cells;
        n = FloorLine(line, sizeof line, c[0], c[1], c[2], c[3], c[4]);
        out.insert(out.end(), line, line + n);
        if (out.size() >= kFloorBufferBytes - sizeof line) flush();
    }
    flush();
    ::CloseHandle(file);
    return NowMs() - start;
}

} // namespace

void ReportBenchmarks(bool smoke) {
    char folder[MAX_PATH];
    ::GetTempPathA(MAX_PATH, folder);
    std::string kernlistPath = std::string(folder) + "kernlist_bench_report.txt";
    std::string floorPath = std::string(folder) + "kernlist_bench_floor.txt";

    ScriptedSaveHost host;
    host.savePath = kernlistPath;
    std::vector<Pairs> bySize;
    std::vector<size_t> sizes = smoke ? std::vector<size_t>{100} : std::vector<size_t>{10000, 100000};
    // As many pairs as the start's: a report takes tens of milliseconds, a span in which whatever else the machine
    // runs weighs on one side of a pair alone, and with seven pairs the median was left to chance.
    for (size_t size : sizes) {
        const CRowTable rows = SampleRows(size);
        bySize.push_back(RunPairs(
            "report of " + std::to_string(size) + " rows (Wine)", "ms", smoke ? 1 : 15,
            [&] {
                double start = NowMs();
                SaveReport(rows, TRUE);
                return NowMs() - start;
            },
            [&] { return FloorReport(rows, floorPath.c_str()); }));
        PrintPairs(bySize.back());
    }
    if (bySize.size() == 2) PrintGrowth("report under Wine, 10000 to 100000 rows", bySize[0], bySize[1], 10);
    for (const std::string& message : host.messages)
        std::printf("report: unexpected message: %s\n", message.c_str());
    ::DeleteFileA(kernlistPath.c_str());
    ::DeleteFileA(floorPath.c_str());
}
