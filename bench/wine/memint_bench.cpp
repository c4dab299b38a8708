// The memory integrity check of driver files (the loaded kernel modules', the drivers folder's) against its
// floor: each file opened, the same bytes read in one piece, and closed, with nothing else. The bytes are
// what the check reads of that file, learnt once before the figures.

#include "bench/wine/DriverFiles.h"
#include "bench/wine/WineBench.h"
#include "checks/MemoryIntegrity.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct File {
    std::string path;
    DWORD bytes; // what the check reads of it
};

// The check's reading: the first read, then as far as the headers reach, never past the end of the file.
DWORD BytesChecked(const std::string& path) {
    HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    std::vector<BYTE> data(kMemoryIntegrityMostRead);
    DWORD read = 0;
    ::ReadFile(handle, data.data(), static_cast<DWORD>(data.size()), &read, nullptr);
    ::CloseHandle(handle);
    size_t first = std::min<size_t>(read, kMemoryIntegrityFirstRead);
    return static_cast<DWORD>(std::min<size_t>(read, std::max(first, MemoryIntegrityHeaderBytes(data.data(), read))));
}

std::vector<File> Files(const std::vector<std::string>& paths) {
    std::vector<File> files;
    for (const std::string& path : paths)
        files.push_back({path, BytesChecked(path)});
    return files;
}

void KernlistCheck(const std::vector<File>& files) {
    for (const File& file : files)
        CheckMemoryIntegrity(file.path.c_str());
}

void FloorRead(const std::vector<File>& files) {
    std::vector<BYTE> buffer(kMemoryIntegrityMostRead);
    for (const File& file : files) {
        HANDLE handle =
            ::CreateFileA(file.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE) continue;
        DWORD read = 0;
        ::ReadFile(handle, buffer.data(), file.bytes, &read, nullptr);
        ::CloseHandle(handle);
    }
}

// Each sample checks the files `repeat` times over, so that a sample lasts long enough to time.
Pairs CheckPairs(const std::string& what, const std::vector<File>& files, int rounds, int repeat) {
    KernlistCheck(files); // outside the figures: the files in the cache
    FloorRead(files);
    auto timed = [&](void (*work)(const std::vector<File>&)) {
        double start = NowMs();
        for (int i = 0; i < repeat; ++i)
            work(files);
        return NowMs() - start;
    };
    return RunPairs(what, "ms", rounds, [&] { return timed(KernlistCheck); }, [&] { return timed(FloorRead); });
}

} // namespace

void MemoryIntegrityBenchmarks(bool smoke) {
    int rounds = smoke ? 1 : 21, repeat = smoke ? 1 : 20;
    std::vector<File> modules = Files(ModuleFiles());
    PrintPairs(CheckPairs("memint: loaded kernel modules (" + std::to_string(modules.size()) + " files x" +
                              std::to_string(repeat) + ")",
                          modules, rounds, repeat));
    std::vector<File> drivers = Files(DriverFolderFiles());
    PrintPairs(CheckPairs("memint: drivers folder (" + std::to_string(drivers.size()) + " files x" +
                              std::to_string(repeat) + ")",
                          drivers, rounds, repeat));
}
