// The signer's chain through the real crypt32: a DLL signed here with a leaf, CA and root in its signature.

#include "FixturePath.h"

#include "checks/SigningChain.h"
#include "platform/BCryptApi.h"
#include "platform/Crypt32Api.h"
#include "report/Export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> CommonNames(const char* file) {
    CCrypt32Api api;
    std::vector<std::string> chain, names;
    if (!ReadSigningCertificates(api, FixturePath(file).c_str(), chain)) names.push_back("(none)");
    for (const std::string& der : chain) {
        CCertificateParts parts;
        names.push_back(ParseCertificate(der, parts) ? parts.commonName.str() : "(not a certificate)");
    }
    return names;
}

} // namespace

TEST(RealSigningChain, LeafFirstUpToTheRoot) {
    EXPECT_EQ((std::vector<std::string>{"Vendor Ltd", "Kernlist Test CA", "Kernlist Test Root"}),
              CommonNames("signed_chain.dll"));
}

TEST(RealSigningChain, AnUnsignedFileHasNone) {
    EXPECT_EQ(std::vector<std::string>{"(none)"}, CommonNames("no_version.dll"));
    EXPECT_EQ(std::vector<std::string>{"(none)"}, CommonNames("missing.dll"));
}

// The leaf's to-be-signed hashes through the real CNG: sha256sum of tests/fixtures/certs/leaf.tbs, and a
// SHA-384 of the right length where the simulated CNG has none.
TEST(RealSigningChain, ToBeSignedHashesThroughCng) {
    CCrypt32Api crypt32;
    CBCryptApi cng;
    std::vector<CDriverEvidence::Certificate> chain;
    ASSERT_TRUE(ReadSigningChain(crypt32, cng, FixturePath("signed_chain.dll").c_str(), chain));
    ASSERT_EQ(3u, chain.size());
    EXPECT_EQ("b7ccc454d41bb96837f5ef347ef768097c501ea5388443b721cae0d13974b3d8",
              HexText(chain[0].tbsSha256.data(), chain[0].tbsSha256.size()));
    EXPECT_EQ(20u, chain[2].tbsSha1.size());
    EXPECT_EQ(48u, chain[1].tbsSha384.size());
    EXPECT_EQ(64u, chain[1].tbsSha512.size());
}
