// The sort by file name against a sort on a key made once per name, written plainly.

#include "bench/native/NativeBench.h"

#include "inventory/Inventory.h"
#include "tests/sim/SimHost.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace {

// Image names as the module and process lists give them: several folder forms, file names of mixed case.
CStringArray ImageNames(size_t count) {
    const char* folders[] = {"\\SystemRoot\\system32\\drivers\\", "\\SystemRoot\\System32\\",
                             "C:\\Program Files\\Tools\\", "\\??\\C:\\Windows\\system32\\", ""};
    const char* extensions[] = {".sys", ".exe", ".dll", ".SYS"};
    std::mt19937 random(5000);
    CStringArray names;
    names.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        std::string name = folders[random() % 5];
        for (size_t n = 3 + random() % 10; n > 0; --n) {
            char c = static_cast<char>('a' + random() % 26);
            name += random() % 3 ? c : static_cast<char>(c - 'a' + 'A');
        }
        name += extensions[random() % 4];
        names.push_back(name);
    }
    return names;
}

// The floor: the file-name part found with strrchr, folded with the locale's table, sorted as plain bytes.
void SortOnPlainKeys(CStringArray& names, const unsigned char (&fold)[256]) {
    std::vector<std::pair<std::string, size_t>> keyed(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        const char* path = names[i];
        const char* separator = std::strrchr(path, '\\');
        if (!separator) separator = std::strrchr(path, '/');
        std::string& key = keyed[i].first;
        for (const char* p = separator ? separator + 1 : path; *p; ++p)
            key += fold[static_cast<unsigned char>(*p)];
        keyed[i].second = i;
    }
    std::sort(keyed.begin(), keyed.end());
    CStringArray sorted;
    sorted.reserve(names.size());
    for (const auto& k : keyed)
        sorted.push_back(std::move(names[k.second]));
    names.swap(sorted);
}

void SortBench(benchmark::State& state, bool kernlist) {
    SimHost host; // code page 1252
    unsigned char fold[256];
    for (int c = 0; c < 256; ++c)
        fold[c] = static_cast<unsigned char>(host.ToLower(c));
    const CStringArray input = ImageNames(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        CStringArray names = input;
        state.ResumeTiming();
        if (kernlist)
            CInventory::SortByFileName(names);
        else
            SortOnPlainKeys(names, fold);
        benchmark::DoNotOptimize(names.data());
    }
}

} // namespace

void RegisterSortBenchmarks(bool smoke) {
    for (long count : smoke ? std::vector<long>{5000} : std::vector<long>{5000, 50000}) {
        std::string what = "SortByFileName, " + std::to_string(count) + " names (native)";
        RegisterPair(
            what, [](benchmark::State& s) { SortBench(s, true); }, [](benchmark::State& s) { SortBench(s, false); },
            count);
    }
}
