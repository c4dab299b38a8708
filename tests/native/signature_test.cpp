// The signature check against the simulated wintrust.dll: every verdict, the catalog path, and what the
// check must give back (states, contexts, file handles).

#include "cli/Cli.h"
#include "inventory/Signature.h"
#include "platform/WinTrustApi.h"
#include "report/Json.h"
#include "tests/sim/SimHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char kDriver[] = "C:\\WINDOWS\\system32\\drivers\\disk.sys";
const char kContent[] = "driver bytes";

SimHost::Signature Embedded(LONG status, const char* signer = "") {
    SimHost::Signature signature;
    signature.embedded = status;
    signature.signer = signer;
    return signature;
}

SimHost::Signature InCatalog(LONG status, const char* signer, const std::string& content = kContent) {
    SimHost::Signature signature;
    signature.signer = signer;
    signature.catalog = "oem1.cat";
    signature.catalogHash = SimHost::CatalogHash(content);
    signature.catalogStatus = status;
    return signature;
}

std::string Verdict(const CSignature& s) {
    return std::string(SignatureStatusName(s.status)) + (s.detail.IsEmpty() ? "" : ": " + s.detail.str());
}

TEST(Signature, EachAnswerOfWinVerifyTrustGivesItsVerdict) {
    const struct {
        const char* name;
        SimHost::Signature signature;
        std::string content; // the file as it is now
        const char* expected;
    } cases[] = {
        {"embedded, valid", Embedded(0, "Contoso Ltd"), kContent, "signed: Contoso Ltd"},
        {"embedded, altered after signing", Embedded(TRUST_E_BAD_DIGEST), kContent, "invalid: hash mismatch"},
        {"embedded, its signature block damaged", Embedded(TRUST_E_CERT_SIGNATURE), kContent,
         "invalid: corrupted signature"},
        {"embedded, its signature block unreadable", Embedded(CRYPT_E_BAD_MSG), kContent,
         "invalid: corrupted signature"},
        {"embedded, untrusted root", Embedded(CERT_E_UNTRUSTEDROOT), kContent, "invalid: untrusted root"},
        {"embedded, chain not complete", Embedded(CERT_E_CHAINING), kContent, "invalid: untrusted root"},
        {"embedded, expired", Embedded(CERT_E_EXPIRED), kContent, "invalid: expired"},
        {"embedded, revoked", Embedded(CERT_E_REVOKED), kContent, "invalid: revoked"},
        {"embedded, distrusted", Embedded(TRUST_E_EXPLICIT_DISTRUST), kContent, "invalid: explicitly distrusted"},
        {"embedded, other failure", Embedded(static_cast<LONG>(0x80004005)), kContent,
         "error: WinVerifyTrust returned 0x80004005"},
        {"no signature, no catalog", Embedded(TRUST_E_NOSIGNATURE), kContent, "unsigned"},
        {"catalog, valid", InCatalog(0, "Microsoft Windows"), kContent, "signed: Microsoft Windows"},
        {"catalog, expired", InCatalog(CERT_E_EXPIRED, ""), kContent, "invalid: expired"},
        {"catalog, file altered since", InCatalog(0, "Microsoft Windows"), "driver bytes!", "unsigned"},
    };
    for (const auto& c : cases) {
        SimHost host;
        host.AddFile(kDriver);
        host.files[kDriver] = c.content;
        host.SetSignature(kDriver, c.signature);
        {
            CWinTrustApi api;
            EXPECT_EQ(Verdict(VerifySignature(api, kDriver)), c.expected) << c.name;
        }
        EXPECT_EQ(host.trustStatesOpen, 0) << c.name;
        EXPECT_EQ(host.catalogContextsOpen, 0) << c.name;
        EXPECT_EQ(host.openFiles, 0) << c.name;
        EXPECT_EQ(host.loadedLibraries, 0) << c.name;
    }
}

TEST(Signature, ACatalogMemberIsNamedByItsCatalogItsHashAndItsPath) {
    SimHost host;
    host.AddFile(kDriver);
    host.files[kDriver] = kContent;
    host.SetSignature(kDriver, InCatalog(0, "Microsoft Windows"));
    CWinTrustApi api;
    VerifySignature(api, kDriver);
    ASSERT_EQ(host.catalogRequests.size(), 1u);
    EXPECT_EQ(host.catalogRequests[0].catalogPath, SimHost::CatalogPath("oem1.cat"));
    std::string tag;
    char digits[3];
    for (BYTE b : SimHost::CatalogHash(kContent)) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        tag += digits;
    }
    EXPECT_EQ(host.catalogRequests[0].memberTag, tag);
    EXPECT_EQ(host.catalogRequests[0].memberPath, kDriver);
}

TEST(Signature, AMissingFileOrLibraryIsAnError) {
    SimHost host;
    {
        CWinTrustApi api;
        EXPECT_EQ(Verdict(VerifySignature(api, "PID = 8")), "error: file not found");
    }
    host.AddFile(kDriver);
    host.missing = {"wintrust.dll"};
    CWinTrustApi api;
    EXPECT_EQ(Verdict(VerifySignature(api, kDriver)), "error: wintrust.dll is not available");
}

TEST(Signature, VerifyPutsTheVerdictIntoTheExportAndDiffComparesIt) {
    SimHost host;
    host.AddFile("C:\\Out");
    host.AddFile(kDriver);
    host.files[kDriver] = kContent;
    host.SetModules({"\\SystemRoot\\system32\\drivers\\disk.sys"});
    host.SetSignature(kDriver, Embedded(0, "Contoso Ltd"));
    std::vector<const char*> args = {"kernlist-cli", "--verify", "--format", "json", "--output", "C:\\Out\\old.json"};
    ASSERT_EQ(RunCli(static_cast<int>(args.size()), args.data()), 0) << host.files["<stderr>"];
    JsonValue doc;
    std::string error;
    ASSERT_TRUE(ParseJson(host.files["C:\\Out\\old.json"], doc, error)) << error;
    const JsonValue& signature = *doc.Find("items")->array[0].Find("signature");
    EXPECT_EQ(signature.Find("status")->string, "signed");
    EXPECT_EQ(signature.Find("signer")->string, "Contoso Ltd");

    // The old snapshot has signatures, so the live one checks them too.
    host.SetSignature(kDriver, Embedded(TRUST_E_BAD_DIGEST));
    std::vector<const char*> diff = {"kernlist-cli", "--diff", "C:\\Out\\old.json"};
    EXPECT_EQ(RunCli(static_cast<int>(diff.size()), diff.data()), 1);
    EXPECT_EQ(host.files["<stdout>"], "~ module C:\\windows\\system32\\drivers\\disk.sys\r\n"
                                      "    signature: \"signed: Contoso Ltd\" -> \"invalid: hash mismatch\"\r\n");
}

TEST(Signature, A32BitProgramOn64BitWindowsChecksTheNativeFile) {
    SimHost host;
    host.RunUnderWow64();
    host.AddFile(kDriver);
    host.SetModules({"\\SystemRoot\\system32\\drivers\\disk.sys"});
    host.SetSignature(kDriver, Embedded(0, "Contoso Ltd"));
    std::vector<const char*> args = {"kernlist-cli", "--verify", "--format", "csv"};
    ASSERT_EQ(RunCli(static_cast<int>(args.size()), args.data()), 0) << host.files["<stderr>"];
    EXPECT_NE(host.files["<stdout>"].find(",signed,Contoso Ltd\r\n"), std::string::npos) << host.files["<stdout>"];
}

} // namespace
