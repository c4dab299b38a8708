#pragma once
// Plain SHA-256, SHA-1 and MD5 for the simulated bcrypt.dll and the tests' expected values: written from the
// published algorithms, fed in pieces of any size. Test code only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SimDigest {
public:
    enum Algorithm { kSha256, kSha1, kMd5 };
    explicit SimDigest(Algorithm algorithm);
    void Add(const void* data, size_t size);
    std::vector<uint8_t> Finish(); // once

    static size_t Length(Algorithm algorithm) { return algorithm == kSha256 ? 32 : algorithm == kSha1 ? 20 : 16; }
    static std::vector<uint8_t> Of(Algorithm algorithm, const std::string& data);
    static std::string Hex(const uint8_t* digest, size_t size); // lower-case hexadecimal
    static std::string Hex(const std::vector<uint8_t>& digest) { return Hex(digest.data(), digest.size()); }

private:
    void Block(const uint8_t* block);
    Algorithm m_algorithm;
    uint32_t m_state[8];
    uint8_t m_block[64];
    size_t m_used = 0;
    uint64_t m_length = 0; // bytes so far
};
