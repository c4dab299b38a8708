/*
 * Computes SHA-256, SHA-1 and MD5 digests of data that arrives in pieces. Bytes gather in a
 * 64-byte buffer, and each full block goes to the block function of the chosen algorithm, which
 * adds its result to the chained state words. Finishing sends the padding and the message length
 * through the same path and then writes the state out as bytes, so it changes the object and works
 * once. The algorithms share the buffering and differ in start values, block function and byte
 * order.
 */
#include "tests/sim/SimHashes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// n must lie between 1 and 31: at 0 the other shift would be by 32, which is undefined. The same
// holds for Rotr.
uint32_t Rotl(uint32_t x, int n) { return x << n | x >> (32 - n); }
uint32_t Rotr(uint32_t x, int n) { return x >> n | x << (32 - n); }
// The top byte is widened before its shift, because a promoted int cannot hold 0x80 << 24. Reading
// byte by byte needs no alignment and does not depend on the machine's byte order.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

const uint32_t kSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Updates the eight words at h in place from exactly 64 bytes at block.
void Sha256Block(uint32_t* h, const uint8_t* block) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = Be32(block + 4 * i);
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        // Reaches back 16 words at most: w[16] is made of w[0], w[1], w[9] and w[14], all filled
        // by then.
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // The eighth working word is named k because h is already the state.
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t t1 = k + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kSha256K[i] + w[i];
        uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The order matters: each word takes its neighbour's old value, so e is made from d before
        // d is overwritten, and a comes last.
        k = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += k;
}

// Touches h[0] to h[4] only; the other words of the state stay zero.
void Sha1Block(uint32_t* h, const uint8_t* block) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = Be32(block + 4 * i);
    for (int i = 16; i < 80; ++i)
        w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20)
            f = (b & c) | (~b & d), k = 0x5A827999;
        else if (i < 40)
            f = b ^ c ^ d, k = 0x6ED9EBA1;
        else if (i < 60)
            f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
        else
            f = b ^ c ^ d, k = 0xCA62C1D6;
        uint32_t t = Rotl(a, 5) + f + e + k + w[i];
        e = d, d = c, c = Rotl(b, 30), b = a, a = t;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
}

const int kMd5Shift[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                           14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                           4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

void Md5Block(uint32_t* h, const uint8_t* block) {
    static uint32_t k[64];
    // The initialiser fills k on the first call. C++ runs it once even when several threads arrive
    // together.
    static const bool made = [] {
        // floor(abs(sin(i + 1)) * 2^32), as the algorithm defines its constants
        for (int i = 0; i < 64; ++i) {
            // For i = 0, sin(1) is about 0.84147, which gives 3614090360, or 0xD76AA478.
            k[i] = static_cast<uint32_t>(std::fabs(std::sin(i + 1.0)) * 4294967296.0);
        }
        return true;
    }();
    (void)made;
    uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = Le32(block + 4 * i);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        // Index of the message word for this round: round 17 takes (5 * 17 + 1) % 16 = 6.
        int g;
        if (i < 16)
            f = (b & c) | (~b & d), g = i;
        else if (i < 32)
            f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
        else if (i < 48)
            f = b ^ c ^ d, g = (3 * i + 5) % 16;
        else
            f = c ^ (b | ~d), g = (7 * i) % 16;
        uint32_t t = d;
        // a receives the old d last, since the sum still needs the old a.
        d = c, c = b, b = b + Rotl(a + f + k[i] + m[g], kMd5Shift[i]), a = t;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d;
}

} // namespace

SimDigest::SimDigest(Algorithm algorithm) : m_algorithm(algorithm) {
    static const uint32_t sha256[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    static const uint32_t sha1[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    static const uint32_t md5[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
    // SHA-1 sets five words and MD5 four, so the rest get a defined value here.
    std::memset(m_state, 0, sizeof m_state);
    if (algorithm == kSha256)
        std::memcpy(m_state, sha256, sizeof sha256);
    else if (algorithm == kSha1)
        std::memcpy(m_state, sha1, sizeof sha1);
    else
        std::memcpy(m_state, md5, sizeof md5);
}

void SimDigest::Block(const uint8_t* block) {
    if (m_algorithm == kSha256)
        Sha256Block(m_state, block);
    else if (m_algorithm == kSha1)
        Sha1Block(m_state, block);
    else
        Md5Block(m_state, block);
}

void SimDigest::Add(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    m_length += size;
    while (size) {
        // With an empty buffer, 100 bytes are taken as 64, which are processed at once, and 36,
        // which wait.
        size_t take = std::min(size, sizeof m_block - m_used);
        std::memcpy(m_block + m_used, p, take);
        m_used += take, p += take, size -= take;
        // Emptying the buffer as soon as it is full keeps m_used below 64 between calls, which
        // Finish relies on.
        if (m_used == sizeof m_block) Block(m_block), m_used = 0;
    }
}

std::vector<uint8_t> SimDigest::Finish() {
    // Must be read before the padding goes in, because Add counts those bytes into m_length too.
    uint64_t bits = m_length * 8;
    uint8_t pad[72] = {0x80};
    // Leaves 8 bytes of the last block for the length: 3 bytes used need 53 of padding, and 60
    // used need 60, which spills into one more block. The most is 64, so pad is large enough.
    size_t padLength = (m_used < 56 ? 56 : 120) - m_used;
    uint8_t length[8];
    for (int i = 0; i < 8; ++i) // MD5 counts little-endian, the SHA family big-endian
        length[i] = static_cast<uint8_t>(bits >> (m_algorithm == kMd5 ? 8 * i : 56 - 8 * i));
    Add(pad, padLength);
    Add(length, 8);
    std::vector<uint8_t> digest(Length(m_algorithm));
    for (size_t i = 0; i < digest.size(); ++i) {
        uint32_t word = m_state[i / 4];
        // Byte 5 comes from word 1: shifted by 8 for MD5 and by 16 for the SHA algorithms.
        int shift = m_algorithm == kMd5 ? 8 * (i % 4) : 24 - 8 * (i % 4);
        digest[i] = static_cast<uint8_t>(word >> shift);
    }
    return digest;
}

std::vector<uint8_t> SimDigest::Of(Algorithm algorithm, const std::string& data) {
    SimDigest digest(algorithm);
    digest.Add(data.data(), data.size());
    return digest.Finish();
}

std::string SimDigest::Hex(const uint8_t* digest, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i)
        text += kDigits[digest[i] >> 4], text += kDigits[digest[i] & 15];
    return text;
}
