// The peak of the heap while a snapshot file is read, against the size of the file: crafted snapshots of
// many minimal rows (also on a single line), and of one long path on every row, as JSON and NDJSON. Prints the
// figures; judges nothing.
// Usage: kernlist_snapshot_memory [MEGABYTES]   (16 by default)

#include "report/SnapshotDiff.h"
#include "tests/sim/SimHost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace {

// Every block carries its size in front, so that freeing it can count it off.
size_t g_current = 0, g_peak = 0;

void* Take(size_t size) {
    void* block = std::malloc(size + 16);
    if (!block) throw std::bad_alloc();
    *static_cast<size_t*>(block) = size;
    g_current += size;
    if (g_current > g_peak) g_peak = g_current;
    return static_cast<char*>(block) + 16;
}

void Give(void* pointer) {
    if (!pointer) return;
    void* block = static_cast<char*>(pointer) - 16;
    g_current -= *static_cast<size_t*>(block);
    std::free(block);
}

std::string Crafted(size_t bytes, const std::string& item, bool ndjson) {
    std::string text = ndjson ? "" : "{\"processes\": false, \"items\": [\n";
    while (text.size() < bytes)
        text += item + (ndjson ? "\n" : ",\n");
    if (!ndjson) text.replace(text.size() - 2, 2, "]}\n");
    return text;
}

// The same document without line breaks, as a tool that rewrites JSON compactly leaves it.
std::string OnOneLine(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
}

void Measure(const char* name, const std::string& text) {
    CSnapshot snapshot;
    std::string error;
    const size_t before = g_current;
    g_peak = g_current;
    const bool read = ReadSnapshot(text, snapshot, error);
    const size_t peak = g_peak - before;
    std::printf("%-34s file %9.1f MB  rows %8zu  peak above the file %9.1f MB  ratio %5.2f  %s\n", name,
                text.size() / 1048576.0, snapshot.items.size(), peak / 1048576.0,
                static_cast<double>(peak) / static_cast<double>(text.size()), read ? "read" : error.c_str());
}

} // namespace

void* operator new(size_t size) { return Take(size); }
void* operator new[](size_t size) { return Take(size); }
void operator delete(void* pointer) noexcept { Give(pointer); }
void operator delete[](void* pointer) noexcept { Give(pointer); }
void operator delete(void* pointer, size_t) noexcept { Give(pointer); }
void operator delete[](void* pointer, size_t) noexcept { Give(pointer); }

int main(int argc, char** argv) {
    SimHost host;
    const size_t bytes = (argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 16) * 1048576;
    const std::string minimal =
        "{\"kind\":\"module\",\"path\":\"a\",\"fileName\":null,\"version\":null,\"description\":null,\"company\":null}";
    const std::string longPath = "{\"kind\":\"module\",\"path\":\"C:\\\\" + std::string(200, 'p') +
                                 "\",\"fileName\":\"" + std::string(100, 'f') +
                                 "\",\"version\":null,\"description\":null,\"company\":null}";
    const std::string minimalLine = "{\"event\":{},\"kernlist\":{\"kind\":\"module\"},\"file\":{\"path\":\"a\","
                                    "\"name\":null,\"pe\":{\"file_version\":null,\"description\":null,\"company\":null}}}";
    Measure("json, minimal rows", Crafted(bytes, minimal, false));
    Measure("json on one line, minimal rows", OnOneLine(Crafted(bytes, minimal, false)));
    Measure("json, one long path repeated", Crafted(bytes, longPath, false));
    Measure("ndjson, minimal rows", Crafted(bytes, minimalLine, true));
    std::printf("peak: the most heap held at once beyond what was held before, the file's own text excluded\n");
    return 0;
}
