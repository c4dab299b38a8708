#pragma once
// What the fuzz targets of LOLDrivers' exports share: the checks that hold for a list read from any document.

#include "tests/fuzz/FuzzCommon.h"

#include "checks/DriverList.h"

#include <cctype>
#include <string>

// Evidence whose every hash of a length is the bytes of hex (64, 40 or 32 digits).
inline CDriverEvidence EvidenceOfHex(const std::string& hex) {
    CDriverEvidence e;
    e.hashes.bImage = true;
    std::vector<BYTE> bytes;
    ParseHex(hex, bytes);
    BYTE* targets[][2] = {{e.hashes.sha256, e.hashes.authenticodeSha256},
                          {e.hashes.sha1, e.hashes.authenticodeSha1},
                          {e.hashes.md5, e.hashes.authenticodeMd5}};
    const int which = bytes.size() == 32 ? 0 : bytes.size() == 20 ? 1 : 2;
    for (BYTE* target : targets[which])
        std::copy(bytes.begin(), bytes.end(), target);
    return e;
}

// A list read whole or not at all: a failure names a line of the document and leaves nothing; a success
// finds, for every run of hexadecimal digits of a hash's length in the document, only records whose id the
// document holds (escapes aside), of the kinds that a list of samples gives.
inline void CheckList(const std::string& document, bool read, const CString& error, const CDriverList& list,
                      CDriverList::Form form) {
    if (!read) {
        unsigned line = 0;
        FUZZ_CHECK(std::sscanf(error, "line %u: ", &line) == 1);
        // A lone CR ends a line too.
        FUZZ_CHECK(line >= 1 && line <= 1 + std::count(document.begin(), document.end(), '\n') +
                                             std::count(document.begin(), document.end(), '\r'));
        FUZZ_CHECK(list.Records() == 0 && list.Samples() == 0);
        return;
    }
    FUZZ_CHECK(list.GetForm() == form);
    FUZZ_CHECK(list.Samples() == 0 || list.Records() > 0);
    const bool escapes = document.find('\\') != std::string::npos || document.find('"') != std::string::npos;
    for (size_t at = 0, runs = 0; at < document.size() && runs < 64;) {
        size_t end = at;
        while (end < document.size() && std::isxdigit(static_cast<unsigned char>(document[end])))
            ++end;
        const size_t length = end - at;
        if (length == 64 || length == 40 || length == 32) {
            ++runs;
            std::vector<CBlocklistMatch> matches;
            list.Match(EvidenceOfHex(document.substr(at, length)), "l", matches);
            for (const CBlocklistMatch& m : matches) {
                FUZZ_CHECK(m.kind == CBlocklistMatch::kVulnerable || m.kind == CBlocklistMatch::kMalicious);
                FUZZ_CHECK(m.list == "l" && !m.id.IsEmpty());
                FUZZ_CHECK(escapes || document.find(m.id.str()) != std::string::npos);
                FUZZ_CHECK(strict::IsUtf8(m.id.str()) && strict::IsUtf8(m.name.str()));
            }
        }
        at = end + 1;
    }
}
