// The report of a filled list through the real list and file API, as "Save..." writes it once the file is
// chosen, against reading the same cells and writing the same bytes with one buffered write path.

#include "bench/ReportFloor.h"
#include "bench/wine/Floor.h"
#include "bench/wine/WineBench.h"
#include "report/Report.h"
#include "tests/wine/RealInventory.h"
#include "tests/wine/ScriptedSaveHost.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

double FloorReport(HWND list, const char* path) {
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
    char cells[5][1024], line[4200];
    int n = FloorHeading(line, sizeof line);
    out.insert(out.end(), line, line + n);
    for (int item = -1; (item = static_cast<int>(::SendMessageA(list, LVM_GETNEXTITEM, item, LVNI_ALL))) >= 0;) {
        for (int column = 0; column < 5; ++column) {
            LVITEMA lvi = {};
            lvi.iSubItem = column;
            lvi.pszText = cells[column];
            lvi.cchTextMax = sizeof cells[column];
            ::SendMessageA(list, LVM_GETITEMTEXTA, item, reinterpret_cast<LPARAM>(&lvi));
        }
        n = FloorLine(line, sizeof line, cells[0], cells[1], cells[2], cells[3], cells[4]);
        out.insert(out.end(), line, line + n);
        if (out.size() >= kFloorBufferBytes - sizeof line) flush();
    }
    flush();
    ::CloseHandle(file);
    return NowMs() - start;
}

} // namespace

void ReportBenchmarks(bool smoke) {
    RealListView view;
    HWND list = Required(view.m_hWnd, "list view");
    for (int i = 0; i < 5; ++i) {
        LVCOLUMNA column = {};
        column.mask = LVCF_WIDTH;
        column.cx = 100;
        ::SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
    char folder[MAX_PATH];
    ::GetTempPathA(MAX_PATH, folder);
    std::string kernlistPath = std::string(folder) + "kernlist_bench_report.txt";
    std::string floorPath = std::string(folder) + "kernlist_bench_floor.txt";

    ScriptedSaveHost host;
    host.savePath = kernlistPath;
    std::vector<Pairs> bySize;
    std::vector<size_t> sizes = smoke ? std::vector<size_t>{100} : std::vector<size_t>{10000, 100000};
    for (size_t size : sizes) {
        std::string cell;
        FillList(list, size, 0, [&](size_t row, int column) {
            cell = SampleCell(row, column);
            return cell.c_str();
        });
        bySize.push_back(RunPairs(
            "report of " + std::to_string(size) + " rows (Wine)", "ms", smoke ? 1 : 7,
            [&] {
                double start = NowMs();
                CListCtrl control;
                control.m_hWnd = list;
                SaveReport(control, TRUE);
                return NowMs() - start;
            },
            [&] { return FloorReport(list, floorPath.c_str()); }));
        PrintPairs(bySize.back());
    }
    if (bySize.size() == 2) PrintGrowth("report under Wine, 10000 to 100000 rows", bySize[0], bySize[1], 10);
    for (const std::string& message : host.messages)
        std::printf("report: unexpected message: %s\n", message.c_str());
    ::DeleteFileA(kernlistPath.c_str());
    ::DeleteFileA(floorPath.c_str());
}
