// The signer's chain through the real crypt32: a DLL signed here with a leaf, CA and root in its signature.

#include "inventory/SigningChain.h"
#include "platform/Crypt32Api.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string FixturePath(const char* file) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of('\\')) + "\\fixtures\\" + file;
}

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
