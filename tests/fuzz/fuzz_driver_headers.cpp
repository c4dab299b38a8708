// The memory integrity verdict of any file, read through the host in pieces of any size: truncated headers,
// PE headers anywhere, section tables and directories pointing anywhere. Whatever the pieces, the verdict is
// the one of the whole file; no more than the headers are asked for; the verdict has the shape its kind
// promises, in printable words; and it is the verdict that a second, whole-buffer reading of the rules in
// MemoryIntegrity.h gives.

#include "tests/fuzz/FuzzCommon.h"

#include "checks/MemoryIntegrity.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

const char kFile[] = "C:\\WINDOWS\\system32\\drivers\\fuzz.sys";

// The rules read on the whole file at once: whether the headers are readable and well formed, and the codes.
struct Reference {
    bool readable = false;
    std::set<DWORD> codes;
};

Reference Read(const std::string& f) {
    Reference r;
    const uint64_t limit = std::min<uint64_t>(f.size(), kMemoryIntegrityMostRead);
    if (limit < 64 || f[0] != 'M' || f[1] != 'Z') return r;
    const uint64_t pe = Le(f, 0x3C, 4), optional = pe + 24;
    if (optional + 2 > limit || Le(f, pe, 4) != 0x4550) return r;
    const uint64_t magic = Le(f, optional, 2), optionalSize = Le(f, pe + 20, 2), count = Le(f, pe + 6, 2);
    if (magic != 0x10B && magic != 0x20B) return r;
    const uint64_t directoriesAt = magic == 0x20B ? 112 : 96;
    const uint64_t table = optional + optionalSize;
    if (optionalSize < directoriesAt || table + 40 * count > limit) return r;
    struct S {
        uint64_t start, end, flags;
        std::string name;
    };
    std::vector<S> s;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = table + 40 * i, virtualSize = Le(f, at + 8, 4), rawSize = Le(f, at + 16, 4);
        if (rawSize && Le(f, at + 20, 4) + rawSize > f.size()) return r;
        const uint64_t start = Le(f, at + 12, 4);
        s.push_back({start, start + (virtualSize ? virtualSize : rawSize), Le(f, at + 36, 4),
                     f.substr(at, 8).substr(0, f.substr(at, 8).find('\0'))});
    }
    for (const S& a : s)
        for (const S& b : s)
            if (&a != &b && a.start <= b.start && b.start < a.end) return r; // b begins inside a
    const uint64_t directories = std::min(Le(f, optional + directoriesAt - 4, 4), (optionalSize - directoriesAt) / 8);
    const uint64_t iat = directories > 12 ? Le(f, optional + directoriesAt + 96, 4) : 0;
    const uint64_t iatSize = directories > 12 ? Le(f, optional + directoriesAt + 100, 4) : 0;
    if (iatSize && iat + iatSize > Le(f, optional + 56, 4)) return r;
    r.readable = true;
    const uint64_t alignment = Le(f, optional + 32, 4);
    if (alignment == 0 || alignment % 0x1000) r.codes.insert(0x2004);
    for (const S& a : s) {
        if ((a.flags & 0xA0000000) == 0xA0000000 && a.name != "INIT") r.codes.insert(0x2003);
        if (a.start % 0x1000) r.codes.insert(0x2004);
        if (iatSize && (a.flags & 0x20000000) && iat < a.end && a.start < iat + iatSize) r.codes.insert(0x2005);
    }
    return r;
}

CMemoryIntegrityVerdict CheckInPieces(SimHost& host, size_t piece) {
    host.readChunkLimit = piece;
    host.readSizes.clear();
    CMemoryIntegrityVerdict verdict = CheckMemoryIntegrity(kFile);
    CheckReleased(host);
    return verdict;
}

bool Printable(const CString& text) {
    for (char c : text.str())
        if (c < 0x20 || c > 0x7E) return false;
    return !text.IsEmpty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    size_t piece = data.ConsumeIntegralInRange<size_t>(1, 70000);
    std::string file = data.ConsumeRemainingBytesAsString();
    SimHost host;
    host.files[kFile] = file;

    CMemoryIntegrityVerdict whole = CheckInPieces(host, SIZE_MAX);
    size_t asked = 0;
    for (DWORD s : host.readSizes)
        asked += s;
    FUZZ_CHECK(asked <= std::min<size_t>(file.size(), kMemoryIntegrityMostRead));
    CMemoryIntegrityVerdict pieces = CheckInPieces(host, piece);
    FUZZ_CHECK(pieces.kind == whole.kind && MemoryIntegrityReasonsText(pieces) == MemoryIntegrityReasonsText(whole));
    CMemoryIntegrityVerdict direct =
        JudgeMemoryIntegrity(reinterpret_cast<const BYTE*>(file.data()), file.size(), file.size());
    FUZZ_CHECK(direct.kind == whole.kind && MemoryIntegrityReasonsText(direct) == MemoryIntegrityReasonsText(whole));

    std::set<DWORD> codes;
    DWORD previous = 0;
    for (const CMemoryIntegrityReason& reason : whole.reasons) {
        FUZZ_CHECK(Printable(reason.text));
        FUZZ_CHECK(reason.code >= previous); // in the order of the codes
        previous = reason.code;
        codes.insert(reason.code);
    }
    switch (whole.kind) {
    case CMemoryIntegrityVerdict::kCompatible:
        FUZZ_CHECK(whole.reasons.empty());
        break;
    case CMemoryIntegrityVerdict::kIncompatible:
        FUZZ_CHECK(!whole.reasons.empty() && !codes.count(0));
        break;
    case CMemoryIntegrityVerdict::kUnreadable:
        FUZZ_CHECK(whole.reasons.size() == 1 && whole.reasons[0].code == 0);
        break;
    }

    Reference reference = Read(file);
    FUZZ_CHECK(reference.readable == (whole.kind != CMemoryIntegrityVerdict::kUnreadable));
    if (reference.readable) FUZZ_CHECK(reference.codes == codes);
    return 0;
}
