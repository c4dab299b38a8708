// What the memory integrity check says on the real Windows host, one line per question, tab-separated:
//   memint_probe state              state, its word, its source
//   memint_probe verdict FILE...    the file, its verdict, the codes of its reasons (comma-separated), the reasons
//   memint_probe package FILE...    the file, "store" or "not in the store", the package as a line shows it

#include "checks/DriverPackage.h"
#include "checks/MemoryIntegrity.h"
#include "checks/MemoryIntegrityState.h"
#include "platform/SetupApi.h"

#include <cstdio>
#include <cstring>

namespace {

void PrintVerdict(const char* path) {
    CMemoryIntegrityVerdict verdict = CheckMemoryIntegrity(path);
    CString codes;
    for (const CMemoryIntegrityReason& reason : verdict.reasons)
        if (reason.code) codes += (codes.IsEmpty() ? "" : ",") + MemoryIntegrityCode(reason.code);
    std::printf("%s\t%s\t%s\t%s\n", path, MemoryIntegrityWord(verdict.kind), static_cast<const char*>(codes),
                static_cast<const char*>(MemoryIntegrityReasonsText(verdict)));
}

void PrintPackage(CSetupApi& setup, const char* path) {
    CDriverPackage package;
    bool found = FindDriverPackage(setup, path, package);
    std::printf("%s\t%s\t%s\n", path, found ? "store" : "not in the store",
                found ? static_cast<const char*>(DriverPackageText(package)) : "");
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "state") == 0) {
        CMemoryIntegrityState state = QueryMemoryIntegrityState();
        std::printf("state\t%s\t%s\n", MemoryIntegrityStateWord(state.kind), static_cast<const char*>(state.source));
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "verdict") == 0) {
        for (int i = 2; i < argc; ++i)
            PrintVerdict(argv[i]);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "package") == 0) {
        CSetupApi setup;
        for (int i = 2; i < argc; ++i)
            PrintPackage(setup, argv[i]);
        return 0;
    }
    std::fprintf(stderr, "usage: memint_probe state | verdict FILE... | package FILE...\n");
    return 2;
}
