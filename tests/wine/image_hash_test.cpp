// The image hash over the real CNG (bcrypt.dll) of the system: PE files built and signed at build time,
// against the digests of other tools (sha256sum, osslsigncode; see fixtures/make_hash_fixtures.py): an unsigned
// file's image hash is the digest that osslsigncode embeds when it signs that file, zero padding included.

#include "FixturePath.h"

#include "checks/ImageHash.h"
#include "platform/BCryptApi.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string HashFolder() { return FixturePath("hash\\"); }

struct Expected {
    std::string file, sha256, sha1, md5, imageSha256, imageSha1, imageMd5, source;
};

std::vector<Expected> ReadExpected() {
    std::ifstream in(HashFolder() + "expected.tsv");
    std::vector<Expected> rows;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        Expected e;
        std::getline(fields, e.file, '\t'), std::getline(fields, e.sha256, '\t'), std::getline(fields, e.sha1, '\t');
        std::getline(fields, e.md5, '\t'), std::getline(fields, e.imageSha256, '\t');
        std::getline(fields, e.imageSha1, '\t'), std::getline(fields, e.imageMd5, '\t');
        std::getline(fields, e.source, '\t');
        rows.push_back(e);
    }
    return rows;
}

template <size_t N> std::string Hex(const BYTE (&digest)[N]) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (BYTE b : digest)
        text += kDigits[b >> 4], text += kDigits[b & 15];
    return text;
}

void ExpectHashes(const CImageHasher& hasher, const Expected& e) {
    SCOPED_TRACE(e.file + " (image hash from " + e.source + ")");
    CImageHashes hashes;
    CString error;
    ASSERT_TRUE(hasher.Hash((HashFolder() + e.file).c_str(), hashes, error)) << error.str();
    EXPECT_TRUE(hashes.bImage);
    EXPECT_EQ(Hex(hashes.sha256), e.sha256);
    EXPECT_EQ(Hex(hashes.sha1), e.sha1);
    EXPECT_EQ(Hex(hashes.md5), e.md5);
    EXPECT_EQ(Hex(hashes.authenticodeSha256), e.imageSha256);
    EXPECT_EQ(Hex(hashes.authenticodeSha1), e.imageSha1);
    EXPECT_EQ(Hex(hashes.authenticodeMd5), e.imageMd5);
}

} // namespace

TEST(RealImageHash, EqualsTheDigestsOfOtherTools) {
    std::vector<Expected> expected = ReadExpected();
    ASSERT_EQ(expected.size(), 11u) << "expected.tsv beside the fixtures";
    CBCryptApi cng;
    CImageHasher hasher(cng);
    for (const Expected& e : expected)
        ExpectHashes(hasher, e);
}

// Several threads share one hasher, as the dialog's worker and the catalog lookups do.
TEST(RealImageHash, ThreadsSharingOneHasherGetTheSameDigests) {
    std::vector<Expected> expected = ReadExpected();
    ASSERT_FALSE(expected.empty());
    CBCryptApi cng;
    CImageHasher hasher(cng);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&hasher, &expected] {
            for (int round = 0; round < 3; ++round)
                for (const Expected& e : expected)
                    ExpectHashes(hasher, e);
        });
    for (std::thread& thread : threads)
        thread.join();
}

TEST(RealImageHash, MissingFileGivesItsReason) {
    CBCryptApi cng;
    CImageHashes hashes;
    CString error;
    EXPECT_FALSE(HashImageFile(cng, (HashFolder() + "missing.dll").c_str(), hashes, error));
    EXPECT_EQ(error.str(), "file not found");
}
