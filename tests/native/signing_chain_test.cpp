// The signer's certificates: the parts of a DER certificate that the rules look at, checked against what
// openssl cut out of the same fixtures, their hashes through the simulated CNG, and whether a signature nests
// others through the simulated crypt32.

#include "checks/SigningChain.h"
#include "platform/BCryptApi.h"
#include "platform/Crypt32Api.h"
#include "tests/sim/SimHashes.h"
#include "tests/sim/SimHost.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// tests/fixtures/certs: a root, a CA it signed, a leaf the CA signed (subject C, O, CN, OU) and an unrelated
// self-signed timestamp certificate, each as DER and with its to-be-signed part as openssl cuts it out.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(KERNLIST_FIXTURES) + "/certs/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(SigningChain, ACertificateGivesItsToBeSignedPartNamesAndCommonName) {
    const struct {
        const char* name;
        const char* commonName;
        const char* issuer;
    } cases[] = {
        {"leaf", "Vendor Ltd", "ca"},
        {"ca", "Kernlist Test CA", "root"},
        {"root", "Kernlist Test Root", "root"},
        {"ts", "Kernlist Test Timestamp", "ts"},
    };
    for (const auto& c : cases) {
        const std::string der = Fixture(std::string(c.name) + ".der");
        ASSERT_FALSE(der.empty()) << c.name;
        CCertificateParts parts, issuer;
        ASSERT_TRUE(ParseCertificate(der, parts)) << c.name;
        ASSERT_TRUE(ParseCertificate(Fixture(std::string(c.issuer) + ".der"), issuer)) << c.name;
        EXPECT_EQ(Fixture(std::string(c.name) + ".tbs"), der.substr(parts.tbsOffset, parts.tbsLength)) << c.name;
        EXPECT_EQ(c.commonName, parts.commonName.str()) << c.name;
        EXPECT_EQ(issuer.subject, parts.issuer) << c.name;
    }
}

TEST(SigningChain, WhatIsNoCertificateIsRefused) {
    const std::string leaf = Fixture("leaf.der");
    std::string indefinite = leaf;
    indefinite[1] = '\x80';
    std::string wrongTag = leaf;
    wrongTag[0] = '\x31';
    std::string longTag = leaf;
    longTag[4] = '\x3F';
    const struct {
        const char* name;
        std::string der;
    } cases[] = {
        {"empty", ""},
        {"cut in the outer header", leaf.substr(0, 3)},
        {"cut in the to-be-signed part", leaf.substr(0, 300)},
        {"cut before the signature", leaf.substr(0, leaf.size() - 1)},
        {"indefinite length", indefinite},
        {"a set where the sequence belongs", wrongTag},
        {"a tag of several bytes", longTag},
    };
    for (const auto& c : cases) {
        CCertificateParts parts;
        EXPECT_FALSE(ParseCertificate(c.der, parts)) << c.name;
    }
}

const char kDriver[] = "C:\\WINDOWS\\system32\\drivers\\signed.sys";

TEST(SigningChain, EachCertificateOfAChainGivesItsNameAndToBeSignedHashes) {
    SimHost host;
    std::vector<CDriverEvidence::Certificate> chain;
    {
        CBCryptApi cng;
        ASSERT_TRUE(ChainCertificates(cng, {Fixture("leaf.der"), Fixture("ca.der")}, chain));
    }
    ASSERT_EQ(2u, chain.size());
    // sha256sum and sha1sum of leaf.tbs and ca.tbs.
    EXPECT_EQ("Vendor Ltd", chain[0].commonName.str());
    EXPECT_EQ("b7ccc454d41bb96837f5ef347ef768097c501ea5388443b721cae0d13974b3d8", SimDigest::Hex(chain[0].tbsSha256));
    EXPECT_EQ("312efe4b15d9c7e6d68ba256044617a726d7da58", SimDigest::Hex(chain[0].tbsSha1));
    EXPECT_EQ("Kernlist Test CA", chain[1].commonName.str());
    EXPECT_EQ("f7d91c067de5601fa650e42047ee5d16687969216d89cfb88efa3c81b1943657", SimDigest::Hex(chain[1].tbsSha256));
    EXPECT_EQ("73c156702a6149a5799efd824ee988710233a221", SimDigest::Hex(chain[1].tbsSha1));
    EXPECT_TRUE(chain[0].tbsSha384.empty()); // the simulated CNG has no SHA-384
    EXPECT_EQ(0, host.cngProvidersOpen.load());
    EXPECT_EQ(0, host.cngHashesOpen.load());
}

// A chain is matched whole or not at all: a certificate that cannot be read, or no CNG, leaves no chain.
TEST(SigningChain, AChainThatCannotBeReadWholeGivesNone) {
    const struct {
        const char* name;
        const char* missing;
        std::vector<std::string> encoded;
    } cases[] = {
        {"a certificate that is none", "", {Fixture("leaf.der"), "not a certificate"}},
        {"no certificate", "", {}},
        {"no CNG", "bcrypt.dll", {Fixture("leaf.der")}},
    };
    for (const auto& c : cases) {
        SimHost host;
        host.missing.insert(c.missing);
        CBCryptApi cng;
        std::vector<CDriverEvidence::Certificate> chain(1);
        EXPECT_FALSE(ChainCertificates(cng, c.encoded, chain)) << c.name;
        EXPECT_TRUE(chain.empty()) << c.name;
    }
}

// Where the system cannot count a file's nested signatures, its signer's unauthenticated attributes tell.
TEST(SigningChain, ASignerThatNestsASignatureIsToldFromOneThatDoesNot) {
    const struct {
        const char* name;
        bool listed, attributes, nested;
        const char* missing;
        CNesting expected;
    } cases[] = {
        {"a nested signature", true, true, true, "", CNesting::kNested},
        {"a timestamp's countersignature only", true, true, false, "", CNesting::kNone},
        {"no unauthenticated attributes", true, false, false, "", CNesting::kNone},
        {"no embedded signature that crypt32 reads", false, false, false, "", CNesting::kUnknown},
        {"no crypt32", true, true, true, "crypt32.dll", CNesting::kUnknown},
        {"no CryptMsgGetParam", true, true, true, "crypt32.dll!CryptMsgGetParam", CNesting::kUnknown},
    };
    for (const auto& c : cases) {
        SimHost host;
        host.missing.insert(c.missing);
        if (c.listed) host.SetSignedData(kDriver, {c.attributes, c.nested});
        {
            CCrypt32Api api;
            EXPECT_EQ(c.expected, NestedSignatures(api, kDriver)) << c.name;
        }
        EXPECT_EQ(0, host.cryptObjectsOpen) << c.name;
        EXPECT_EQ(0, host.loadedLibraries) << c.name;
    }
}

} // namespace
