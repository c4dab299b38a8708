// Hashing the files of the loaded kernel modules (and, for steadier figures, every driver in the system's
// drivers folder) against its floor: each file read once in the same 64 KiB pieces and fed to the same six
// CNG hashes, with nothing else. And the growth of the working set of a fresh process that hashes every
// module once, Kernlist's way and the floor's: it should not exceed the read buffer.

#include "bench/wine/DriverFiles.h"
#include "bench/wine/WineBench.h"
#include "checks/ImageHash.h"
#include "platform/BCryptApi.h"
#include "tests/e2e/Remote.h"

#include <bcrypt.h>
#include <psapi.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

void KernlistHash(const std::vector<std::string>& files) {
    CBCryptApi cng;
    CImageHasher hasher(cng);
    for (const std::string& file : files) {
        CImageHashes hashes;
        CString error;
        hasher.Hash(file.c_str(), hashes, error);
    }
}

// The floor: bcrypt imported, the three algorithms opened once a round, each file read once and every byte
// fed to six hashes (the file's three and three more standing for the image's).
void FloorHash(const std::vector<std::string>& files) {
    const LPCWSTR names[] = {BCRYPT_SHA256_ALGORITHM, BCRYPT_SHA1_ALGORITHM, BCRYPT_MD5_ALGORITHM};
    BCRYPT_ALG_HANDLE algorithms[3] = {};
    for (int i = 0; i < 3; ++i)
        ::BCryptOpenAlgorithmProvider(&algorithms[i], names[i], nullptr, 0);
    std::vector<BYTE> buffer(64 * 1024);
    for (const std::string& file : files) {
        HANDLE handle = ::CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE) continue;
        BCRYPT_HASH_HANDLE hashes[6] = {};
        for (int i = 0; i < 6; ++i)
            ::BCryptCreateHash(algorithms[i % 3], &hashes[i], nullptr, 0, nullptr, 0, 0);
        DWORD read = 0;
        while (::ReadFile(handle, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) && read)
            for (BCRYPT_HASH_HANDLE hash : hashes)
                ::BCryptHashData(hash, buffer.data(), read, 0);
        BYTE digest[32];
        for (int i = 0; i < 6; ++i) {
            ::BCryptFinishHash(hashes[i], digest, i % 3 == 0 ? 32 : i % 3 == 1 ? 20 : 16, 0);
            ::BCryptDestroyHash(hashes[i]);
        }
        ::CloseHandle(handle);
    }
    for (BCRYPT_ALG_HANDLE algorithm : algorithms)
        ::BCryptCloseAlgorithmProvider(algorithm, 0);
}

Pairs HashPairs(const std::string& what, const std::vector<std::string>& files, int rounds) {
    KernlistHash(files); // outside the figures: the files in the cache, the libraries loaded
    FloorHash(files);
    return RunPairs(
        what, "ms", rounds,
        [&] {
            double start = NowMs();
            KernlistHash(files);
            return NowMs() - start;
        },
        [&] {
            double start = NowMs();
            FloorHash(files);
            return NowMs() - start;
        });
}

// The peak would mostly show the process's own start (Wine's start-up touches more than hashing does); the
// working set after hashing, against the one before, shows the pages that hashing touched and kept.
double WorkingSetKiB() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<double>(counters.WorkingSetSize) / 1024.0;
}

// A fresh process that hashes every module once and exits with the growth of its working set in KiB.
double GrowthInChild(const char* self, const char* side) {
    e2e::CChildProcess child;
    if (!child.Start("\"" + std::string(self) + "\" hashgrowth " + side) || !child.WaitForExit()) return 0;
    DWORD code = 0;
    ::GetExitCodeProcess(child.Handle(), &code);
    return static_cast<double>(code);
}

} // namespace

int HashGrowthChild(const char* side) {
    std::vector<std::string> files = ModuleFiles();
    // The libraries loaded and their first use made before the working set is taken.
    KernlistHash({});
    FloorHash({});
    double before = WorkingSetKiB(), growth = 0;
    if (std::string(side) == "kernlist") {
        KernlistHash(files);
    } else if (std::string(side) == "floor") {
        FloorHash(files);
    } else {
        // The control: each file held whole in memory, as hashing must not do; shows what the measure sees.
        for (const std::string& file : files) {
            HANDLE handle =
                ::CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            std::vector<BYTE> whole(::GetFileSize(handle, nullptr));
            DWORD read = 0;
            ::ReadFile(handle, whole.data(), static_cast<DWORD>(whole.size()), &read, nullptr);
            ::CloseHandle(handle);
            growth = std::max(growth, WorkingSetKiB() - before);
        }
    }
    growth = std::max(growth, WorkingSetKiB() - before);
    return growth > 0 ? static_cast<int>(growth) : 0;
}

void HashBenchmarks(bool smoke, const char* selfPath) {
    int rounds = smoke ? 1 : 15;
    std::vector<std::string> modules = ModuleFiles();
    PrintPairs(
        HashPairs("hash: loaded kernel modules (" + std::to_string(modules.size()) + " files)", modules, rounds));
    std::vector<std::string> drivers = DriverFolderFiles();
    PrintPairs(HashPairs("hash: drivers folder (" + std::to_string(drivers.size()) + " files)", drivers, rounds));
    Pairs growth{"hash: working set growth (read buffer 64 KiB)", "KiB", {}, {}};
    for (int round = 0, n = smoke ? 1 : 5; round < n; ++round) {
        growth.kernlist.push_back(GrowthInChild(selfPath, "kernlist"));
        growth.floor.push_back(GrowthInChild(selfPath, "floor"));
    }
    PrintPairs(growth);
    Pairs control{"hash: working set growth, files held whole (control)", "KiB", {}, {}};
    for (int round = 0, n = smoke ? 1 : 3; round < n; ++round) {
        control.kernlist.push_back(GrowthInChild(selfPath, "whole"));
        control.floor.push_back(GrowthInChild(selfPath, "floor"));
    }
    PrintPairs(control);
}
