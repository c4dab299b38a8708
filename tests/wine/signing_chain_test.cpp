// The signer's chain as the real wintrust builds it when it verifies a DLL signed here with a leaf, CA and root in
// its signature, and what the rules read of it through the real CNG.

#include "FixturePath.h"

#include "checks/Signature.h"
#include "checks/SigningChain.h"
#include "platform/BCryptApi.h"
#include "platform/WinTrustApi.h"
#include "report/Export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The common names of each chain that verifying the file built, leaf first; "(incomplete)" at the end when a
// signature's chain could not be had.
std::vector<std::vector<std::string>> CommonNames(const char* file) {
    CWinTrustApi api;
    CSigningChains found = VerifiedChains(api, FixturePath(file).c_str());
    std::vector<std::vector<std::string>> names;
    for (const std::vector<std::string>& chain : found.chains) {
        names.emplace_back();
        for (const std::string& der : chain) {
            CCertificateParts parts;
            names.back().push_back(ParseCertificate(der, parts) ? parts.commonName.str() : "(not a certificate)");
        }
    }
    if (!found.bComplete) names.push_back({"(incomplete)"});
    return names;
}

} // namespace

TEST(RealSigningChain, LeafFirstUpToTheRoot) {
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"Vendor Ltd", "Kernlist Test CA", "Kernlist Test Root"}}),
              CommonNames("signed_chain.dll"));
}

TEST(RealSigningChain, AnUnsignedFileHasNone) { EXPECT_TRUE(CommonNames("no_version.dll").empty()); }

// The leaf's to-be-signed hashes through the real CNG: sha256sum of tests/fixtures/certs/leaf.tbs, and a
// SHA-384 of the right length where the simulated CNG has none.
TEST(RealSigningChain, ToBeSignedHashesThroughCng) {
    CWinTrustApi api;
    CBCryptApi cng;
    CSigningChains found = VerifiedChains(api, FixturePath("signed_chain.dll").c_str());
    ASSERT_EQ(1u, found.chains.size());
    std::vector<CDriverEvidence::Certificate> chain;
    ASSERT_TRUE(ChainCertificates(cng, found.chains[0], chain));
    ASSERT_EQ(3u, chain.size());
    EXPECT_EQ("b7ccc454d41bb96837f5ef347ef768097c501ea5388443b721cae0d13974b3d8",
              HexText(chain[0].tbsSha256.data(), chain[0].tbsSha256.size()));
    EXPECT_EQ(20u, chain[2].tbsSha1.size());
    EXPECT_EQ(48u, chain[1].tbsSha384.size());
    EXPECT_EQ(64u, chain[1].tbsSha512.size());
}
