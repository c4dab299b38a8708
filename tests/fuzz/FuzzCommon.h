#pragma once
// What the fuzz targets share: a check that holds in every build, texts taken from the fuzzer's bytes, an
// inventory whose check box the target sets, and the check that a pass gave back all that it took.

#include "framework/Mbcs.h"
#include "inventory/Inventory.h"
#include "tests/sim/CheckBoxInventory.h"
#include "tests/sim/SimHost.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// A broken rule ends the run like a crash, so that libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                         \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

// Up to max bytes, any values, zero bytes included.
inline std::string TakeBytes(FuzzedDataProvider& data, size_t max) {
    return data.ConsumeBytesAsString(data.ConsumeIntegralInRange<size_t>(0, max));
}

// Up to max bytes that end where a C string would: cut at the first zero byte.
inline std::string TakeText(FuzzedDataProvider& data, size_t max) {
    std::string bytes = TakeBytes(data, max);
    return bytes.substr(0, bytes.find('\0'));
}

using FuzzInventory = CheckBoxInventory;

// After the inventory is gone: every library freed, every process handle and file closed, every Terminal
// Services list returned (except where WTSFreeMemory is missing), and the wait cursor taken away.
inline void CheckReleased(const SimHost& host, int listsKept = 0) {
    FUZZ_CHECK(host.loadedLibraries == 0);
    FUZZ_CHECK(host.openProcessHandles.empty());
    FUZZ_CHECK(host.openFiles == 0);
    FUZZ_CHECK(host.wtsOutstandingLists == listsKept);
    FUZZ_CHECK(host.waitDepth == 0);
}

// The text with every byte lower-cased as the host's code page maps it.
inline std::string Lower(SimHost& host, std::string text) {
    for (char& c : text)
        c = static_cast<char>(host.ToLower(static_cast<unsigned char>(c)));
    return text;
}

// The first byte upper-cased, as a row shows a folder.
inline void CapitalizeFirst(SimHost& host, std::string& text) {
    if (!text.empty()) text[0] = static_cast<char>(host.ToUpper(static_cast<unsigned char>(text[0])));
}

// The folder and file name of a path in a single-byte code page: split at the last backslash, else at the
// last forward slash; "???" without either. The folder's first byte is upper-cased as a row shows it.
struct RowName {
    std::string file, folder;
    bool operator<(const RowName& o) const { return file != o.file ? file < o.file : folder < o.folder; }
    bool operator==(const RowName& o) const { return file == o.file && folder == o.folder; }
};

inline RowName SingleByteRowName(SimHost& host, const std::string& path) {
    size_t at = path.rfind('\\');
    if (at == std::string::npos) at = path.rfind('/');
    if (at == std::string::npos) return {path, "???"};
    std::string folder = path.substr(0, at);
    CapitalizeFirst(host, folder);
    return {path.substr(at + 1), folder};
}

// Rows first to last of a list where no file has a version resource, checked: "???" in the three version
// cells, sorted by file name. Their names in a fixed order, to compare with the names the rules give.
inline std::vector<RowName> SortedRowNames(const SimHost::List& list, size_t first, size_t last) {
    std::vector<RowName> names;
    for (size_t i = first; i < last; ++i) {
        const auto& row = list.rows[i];
        FUZZ_CHECK(row[1] == "???" && row[2] == "???" && row[3] == "???");
        if (i > first) FUZZ_CHECK(MbsICompare(list.rows[i - 1][0].c_str(), row[0].c_str()) <= 0);
        names.push_back({row[0], row[4]});
    }
    std::sort(names.begin(), names.end());
    return names;
}
