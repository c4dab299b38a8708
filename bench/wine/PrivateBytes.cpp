// Where another process's private bytes lie under Wine: its Linux process found by its command line, the resident
// pages of its anonymous mappings, and the Windows regions that hold them.

#include "bench/wine/PrivateBytes.h"

#include <psapi.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

const ULONG_PTR kPage = 4096;

// The whole of a small file; empty when it cannot be read. Files in /proc tell no size: read until the end.
std::string ReadAll(const std::string& path) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string text;
    char buffer[65536];
    DWORD read = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        text.append(buffer, read);
    ::CloseHandle(file);
    return text;
}

// A command line's words as /proc shows those of a Wine process: without quotes, apart, with padding after them.
// Both sides are compared in this form.
std::string Words(const std::string& line) {
    std::string words;
    for (char c : line)
        if (c != '"') words += c == '\0' ? ' ' : c;
    words.erase(words.find_last_not_of(' ') + 1);
    return words;
}

// The folder in /proc of the one Linux process whose command line is commandLine; empty when none or several are.
std::string ProcFolderOf(const std::string& commandLine) {
    const std::string wanted = Words(commandLine);
    WIN32_FIND_DATAA entry;
    HANDLE find = ::FindFirstFileA("Z:\\proc\\*", &entry);
    if (find == INVALID_HANDLE_VALUE) return std::string();
    std::string found;
    int matches = 0;
    do {
        if (!std::isdigit(static_cast<unsigned char>(entry.cFileName[0]))) continue;
        const std::string folder = std::string("Z:\\proc\\") + entry.cFileName;
        if (Words(ReadAll(folder + "\\cmdline")) != wanted) continue;
        found = folder;
        ++matches;
    } while (::FindNextFileA(find, &entry));
    ::FindClose(find);
    return matches == 1 ? found : std::string();
}

struct Region {
    ULONG_PTR base, end, allocation;
    DWORD type;
};

// The Windows side of the process: its regions that are not free, in address order, the allocations that hold a
// guard page (the stacks of its threads) and its program's image.
struct Regions {
    std::vector<Region> regions;
    std::vector<ULONG_PTR> stacks;
    ULONG_PTR exe = 0;

    explicit Regions(HANDLE process) {
        MEMORY_BASIC_INFORMATION info;
        for (ULONG_PTR at = 0; ::VirtualQueryEx(process, reinterpret_cast<void*>(at), &info, sizeof info);) {
            const ULONG_PTR base = reinterpret_cast<ULONG_PTR>(info.BaseAddress), end = base + info.RegionSize;
            const ULONG_PTR allocation = reinterpret_cast<ULONG_PTR>(info.AllocationBase);
            if (info.State != MEM_FREE) regions.push_back({base, end, allocation, info.Type});
            if (info.State == MEM_COMMIT && info.Protect & PAGE_GUARD) stacks.push_back(allocation);
            if (end <= at) break;
            at = end;
        }
        std::sort(stacks.begin(), stacks.end());
        HMODULE first = nullptr;
        DWORD needed = 0;
        if (::EnumProcessModules(process, &first, sizeof first, &needed)) exe = reinterpret_cast<ULONG_PTR>(first);
    }

    PrivateBytesByKind::Kind KindOf(ULONG_PTR address) const {
        auto after = std::upper_bound(regions.begin(), regions.end(), address,
                                      [](ULONG_PTR a, const Region& r) { return a < r.base; });
        if (after == regions.begin() || address >= std::prev(after)->end) return PrivateBytesByKind::kOutside;
        const Region& region = *std::prev(after);
        if (region.type == MEM_IMAGE)
            return region.allocation == exe ? PrivateBytesByKind::kOwnImage : PrivateBytesByKind::kLibraryImages;
        if (region.type == MEM_MAPPED) return PrivateBytesByKind::kMappedViews;
        return std::binary_search(stacks.begin(), stacks.end(), region.allocation) ? PrivateBytesByKind::kThreadStacks
                                                                                   : PrivateBytesByKind::kHeaps;
    }
};

// Adds the resident anonymous pages of [start, end) to their kinds. pagemap holds 8 bytes a page: bit 63 says
// the page is resident, bit 61 that it belongs to a file or is shared, which private bytes do not count.
void AddPages(HANDLE pagemap, ULONG_PTR start, ULONG_PTR end, const Regions& regions,
              double (&bytes)[PrivateBytesByKind::kKinds]) {
    std::vector<uint64_t> entries;
    for (ULONG_PTR first = start; first < end;) {
        const ULONG_PTR pages = std::min<ULONG_PTR>((end - first) / kPage, 65536);
        entries.resize(pages);
        const ULONGLONG offset = first / kPage * sizeof(uint64_t);
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD read = 0;
        if (!::ReadFile(pagemap, entries.data(), static_cast<DWORD>(pages * sizeof(uint64_t)), &read, &at)) return;
        for (size_t i = 0; i < read / sizeof(uint64_t); ++i)
            if (entries[i] >> 63 & 1 && !(entries[i] >> 61 & 1)) bytes[regions.KindOf(first + i * kPage)] += kPage;
        first += pages * kPage;
    }
}

} // namespace

const char* PrivateBytesByKind::Name(Kind kind) {
    static const char* const names[kKinds] = {"the program's own image",
                                              "images of the libraries",
                                              "stacks of threads (a guard page)",
                                              "heaps and other private memory",
                                              "mapped views",
                                              "Wine's own, outside every Windows region"};
    return names[kind];
}

PrivateBytesByKind ReadPrivateBytesByKind(HANDLE process, const std::string& commandLine) {
    PrivateBytesByKind result;
    const std::string folder = ProcFolderOf(commandLine);
    if (folder.empty()) return result;
    const std::string smaps = ReadAll(folder + "\\smaps");
    HANDLE pagemap = ::CreateFileA((folder + "\\pagemap").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    if (smaps.empty() || pagemap == INVALID_HANDLE_VALUE) return result;

    const Regions regions(process);
    double bytes[PrivateBytesByKind::kKinds] = {};
    // smaps: a line "start-end perms ..." opens each mapping; its "Anonymous: N kB" line follows.
    std::istringstream lines(smaps);
    ULONG_PTR start = 0, end = 0;
    for (std::string line; std::getline(lines, line);) {
        char* rest = nullptr;
        const ULONG_PTR first = std::strtoull(line.c_str(), &rest, 16);
        if (rest != line.c_str() && *rest == '-') {
            start = first;
            end = std::strtoull(rest + 1, nullptr, 16);
        } else if (line.compare(0, 10, "Anonymous:") == 0 && std::atol(line.c_str() + 10) > 0) {
            AddPages(pagemap, start, end, regions, bytes);
        }
    }
    ::CloseHandle(pagemap);
    for (int kind = 0; kind < PrivateBytesByKind::kKinds; ++kind)
        result.mib[kind] = bytes[kind] / (1024.0 * 1024.0);
    result.read = true;
    return result;
}
