// The image hasher over any file, read in pieces of any size: truncated headers, PE headers anywhere, section
// tables and certificate tables pointing anywhere, inside the headers or past the end. Whatever the pieces,
// the hashes are the same; the file hashes are the one-shot digests of the bytes; the image hashes are the
// digests of the bytes that a whole-buffer reading of the rule in ImageHash.h leaves in; every handle and
// hash is given back.

#include "tests/fuzz/FuzzCommon.h"

#include "checks/ImageHash.h"
#include "platform/BCryptApi.h"
#include "tests/sim/SimHashes.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

const char kFile[] = "C:\\WINDOWS\\system32\\drivers\\fuzz.sys";

// The rule read on the whole file at once: false when it is no PE image, else the covered bytes.
bool Covered(const std::string& f, std::string& covered) {
    if (f.size() < 64 || f[0] != 'M' || f[1] != 'Z') return false;
    uint64_t pe = Le(f, 0x3C, 4);
    if (pe + 26 > f.size() || Le(f, pe, 4) != 0x4550) return false;
    uint64_t magic = Le(f, pe + 24, 2);
    if (magic != 0x10B && magic != 0x20B) return false;
    bool plus = magic == 0x20B;
    uint64_t entry = pe + 24 + (plus ? 144 : 128);
    if (entry > f.size()) return false;
    bool hasEntry = Le(f, pe + 24 + (plus ? 108 : 92), 4) > 4 && Le(f, pe + 20, 2) >= (plus ? 152u : 136u);
    std::vector<std::pair<uint64_t, uint64_t>> skips = {{pe + 88, pe + 92}};
    uint64_t table = 0; // bytes of the certificate table inside the file
    if (hasEntry) {
        if (entry + 8 > f.size()) return false;
        skips.push_back({entry, entry + 8});
        uint64_t offset = Le(f, entry, 4), size = Le(f, entry + 4, 4);
        if (size && offset >= entry + 8) skips.push_back({offset, offset + size});
        if (size && offset >= entry + 8 && offset < f.size())
            table = std::min<uint64_t>(offset + size, f.size()) - offset;
    }
    for (uint64_t i = 0; i < f.size(); ++i) {
        bool skipped = false;
        for (const auto& s : skips)
            skipped = skipped || (i >= s.first && i < s.second);
        if (!skipped) covered += f[i];
    }
    // Zeros up to a multiple of 8 of the bytes outside the table.
    covered.append((8 - (f.size() - table) % 8) % 8, '\0');
    return true;
}

std::vector<uint8_t> Bytes(const BYTE* data, size_t size) { return std::vector<uint8_t>(data, data + size); }

CImageHashes HashInPieces(SimHost& host, size_t piece) {
    host.readChunkLimit = piece;
    CImageHashes hashes;
    CString error;
    {
        CBCryptApi cng;
        FUZZ_CHECK(HashImageFile(cng, kFile, hashes, error));
    }
    FUZZ_CHECK(host.cngHashesOpen == 0 && host.cngProvidersOpen == 0);
    CheckReleased(host);
    return hashes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    size_t piece = data.ConsumeIntegralInRange<size_t>(1, 70000);
    std::string file = data.ConsumeRemainingBytesAsString();
    SimHost host;
    host.files[kFile] = file;

    CImageHashes whole = HashInPieces(host, SIZE_MAX), pieces = HashInPieces(host, piece);
    FUZZ_CHECK(std::memcmp(&whole, &pieces, sizeof whole) == 0);

    FUZZ_CHECK(Bytes(whole.sha256, 32) == SimDigest::Of(SimDigest::kSha256, file));
    FUZZ_CHECK(Bytes(whole.sha1, 20) == SimDigest::Of(SimDigest::kSha1, file));
    FUZZ_CHECK(Bytes(whole.md5, 16) == SimDigest::Of(SimDigest::kMd5, file));
    std::string covered;
    bool image = Covered(file, covered);
    FUZZ_CHECK(whole.bImage == image);
    std::vector<uint8_t> none(32, 0);
    FUZZ_CHECK(Bytes(whole.authenticodeSha256, 32) == (image ? SimDigest::Of(SimDigest::kSha256, covered) : none));
    none.resize(20);
    FUZZ_CHECK(Bytes(whole.authenticodeSha1, 20) == (image ? SimDigest::Of(SimDigest::kSha1, covered) : none));
    none.resize(16);
    FUZZ_CHECK(Bytes(whole.authenticodeMd5, 16) == (image ? SimDigest::Of(SimDigest::kMd5, covered) : none));
    return 0;
}
