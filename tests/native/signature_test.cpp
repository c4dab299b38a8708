// The signature check against the simulated wintrust.dll: every verdict, the catalog path, and what the
// check must give back (states, contexts, file handles).

#include "checks/Signature.h"
#include "framework/File.h"
#include "platform/WinTrustApi.h"
#include "report/Export.h"
#include "report/Json.h"
#include "tests/native/CliArgs.h"
#include "tests/sim/CheckBoxInventory.h"
#include "tests/sim/SimHashes.h"
#include "tests/sim/SimHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// The folder is in lower case because the refresh pass resolves "\SystemRoot\system32" to that
// form; the tests that go through RunArgs need the signature set for this path to meet the module
// they list.
const char kDriver[] = "C:\\windows\\system32\\drivers\\disk.sys";
// InCatalog hashes these bytes unless told otherwise, so a file added with this content is a
// member of the catalog and a file with other content is not.
const char kContent[] = "driver bytes";

// A signature in the file itself. The status is what WinVerifyTrust answers for the file; the
// catalog stays empty, so with TRUST_E_NOSIGNATURE the search of the catalogs finds nothing either
// and the verdict is "unsigned".
SimHost::Signature Embedded(LONG status, const char* signer = "") {
    SimHost::Signature signature;
    signature.embedded = status;
    signature.signer = signer;
    return signature;
}

// A signature held in a catalog. The hash is taken from the content passed here, not from the file
// a test adds, so the two can be made to differ: "driver bytes" here against "driver bytes!" in
// the file gives "unsigned". Only the SHA-1 member is set; a test that wants a SHA-256 member
// fills catalogHash256 itself.
SimHost::Signature InCatalog(LONG status, const char* signer, const std::string& content = kContent) {
    SimHost::Signature signature;
    signature.signer = signer;
    signature.catalog = "oem1.cat";
    signature.catalogHash = SimHost::CatalogHash(content);
    signature.catalogStatus = status;
    return signature;
}

// One text for status and detail, so that one comparison checks both: "signed: Contoso Ltd",
// "invalid: expired", or the bare "unsigned" where the detail is empty. The detail is the signer
// of a valid signature, and otherwise the reason or the error.
std::string Verdict(const CSignature& s) {
    return std::string(SignatureStatusName(s.status)) + (s.detail.IsEmpty() ? "" : ": " + s.detail.str());
}

// Several codes share a verdict: a damaged and an unreadable signature block are both "corrupted
// signature", an untrusted root and an incomplete chain both "untrusted root". A code without a
// verdict of its own becomes an error that shows the number, not "invalid", since it tells nothing
// about the signature.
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
        // A new host for each case starts its counters at zero, so a handle left open is reported
        // under the case that left it.
        SimHost host;
        host.AddFile(kDriver, c.content);
        host.SetSignature(kDriver, c.signature);
        {
            // The block ends the api before the counters below are read. What it keeps for its
            // whole life, such as the loaded library, is given back only by its destructor, and
            // would otherwise count as a leak.
            CWinTrustApi api;
            EXPECT_EQ(Verdict(VerifySignature(api, kDriver)), c.expected) << c.name;
        }
        for (const SimHost::TrustRequest& request : host.trustRequests) {
            EXPECT_EQ(request.revocationChecks, static_cast<DWORD>(WTD_REVOKE_NONE)) << c.name;
            // Masked, so that the check may set further provider flags. With this flag
            // WinVerifyTrust takes revocation data and certificates from the local cache only, and
            // an offline machine does not hang on a file.
            EXPECT_EQ(request.provFlags & WTD_CACHE_ONLY_URL_RETRIEVAL,
                      static_cast<DWORD>(WTD_CACHE_ONLY_URL_RETRIEVAL))
                << c.name << ": no verification may wait on the network";
        }
        // WinVerifyTrust keeps state data after a verify call until a second call closes it. The
        // failing cases matter here as much as the valid ones, because a failed verification
        // leaves a state to close as well.
        EXPECT_EQ(host.trustStatesOpen, 0) << c.name;
        EXPECT_EQ(host.catalogContextsOpen, 0) << c.name;
        EXPECT_EQ(host.openFiles, 0) << c.name;
        EXPECT_EQ(host.loadedLibraries, 0) << c.name;
    }
}

TEST(Signature, ACatalogMemberIsNamedByItsCatalogItsHashAndItsPath) {
    SimHost host;
    host.AddFile(kDriver, kContent);
    host.SetSignature(kDriver, InCatalog(0, "Microsoft Windows"));
    CWinTrustApi api;
    VerifySignature(api, kDriver);
    // ASSERT and not EXPECT, because the lines below index the first request. Exactly one is
    // expected: the SHA-1 member, the only one InCatalog sets.
    ASSERT_EQ(host.catalogRequests.size(), 1u);
    EXPECT_EQ(host.catalogRequests[0].catalogPath, SimHost::CatalogPath("oem1.cat"));
    std::string tag;
    char digits[3];
    for (BYTE b : SimHost::CatalogHash(kContent)) {
        // The tag is the hash in upper-case hexadecimal, two digits a byte with the leading zero
        // kept: 0x0A gives "0A", not "a". The buffer of three holds the two digits and the
        // terminator.
        std::snprintf(digits, sizeof digits, "%02X", b);
        tag += digits;
    }
    EXPECT_EQ(host.catalogRequests[0].memberTag, tag);
    EXPECT_EQ(host.catalogRequests[0].memberPath, kDriver);
}

// The algorithm of every catalog member verified, in order.
std::vector<std::string> VerifiedAlgorithms(const SimHost& host) {
    std::vector<std::string> algorithms;
    for (const auto& request : host.catalogRequests)
        algorithms.push_back(request.algorithm);
    return algorithms;
}

// The one algorithm named, or none for "".
std::vector<std::string> OneOrNone(const char* algorithm) {
    return *algorithm ? std::vector<std::string>{algorithm} : std::vector<std::string>{};
}

// The systems: Windows 8 and later have the catalog functions of SHA-256 catalogs, Windows 7 has neither.
const std::set<std::string> kWindows10 = {};
// A name "library!function" in host.missing lets the library load but makes the lookup of that one
// function fail; a bare library name makes the load itself fail. Without these two functions only
// SHA-1 catalogs can be searched, which is why a file with just a SHA-256 member comes out as
// "unsigned" below.
const std::set<std::string> kWindows7 = {"wintrust.dll!CryptCATAdminAcquireContext2",
                                         "wintrust.dll!CryptCATAdminCalcHashFromFileHandle2"};

// Where a file is a member under both hashes, the algorithm recorded by the host shows which
// search came first: SHA256 if the newer functions are there, SHA1 if they are not. The verdict
// alone could not tell, as it is the same text for both.
TEST(Signature, CatalogsAreSearchedBySha256FirstThenBySha1) {
    enum Members { kSha256Only, kSha1Only, kBoth };
    const struct {
        const char* name;
        std::set<std::string> missing;
        Members members;
        const char* expected;
        const char* algorithm; // of the member verified; empty: none
    } cases[] = {
        {"Windows 10, SHA-256 member only", kWindows10, kSha256Only, "signed: Microsoft Windows", "SHA256"},
        {"Windows 10, SHA-1 member only", kWindows10, kSha1Only, "signed: Microsoft Windows", "SHA1"},
        {"Windows 10, both members", kWindows10, kBoth, "signed: Microsoft Windows", "SHA256"},
        {"Windows 7, SHA-256 member only", kWindows7, kSha256Only, "unsigned", ""},
        {"Windows 7, SHA-1 member only", kWindows7, kSha1Only, "signed: Microsoft Windows", "SHA1"},
        {"Windows 7, both members", kWindows7, kBoth, "signed: Microsoft Windows", "SHA1"},
    };
    for (const auto& c : cases) {
        SimHost host;
        host.missing = c.missing;
        host.AddFile(kDriver, kContent);
        SimHost::Signature signature = InCatalog(0, "Microsoft Windows");
        // InCatalog has already set the SHA-1 hash, so the SHA-256-only case must clear it, or the
        // file would still be found by the second search. The next line adds the SHA-256 hash for
        // that case and for kBoth, which keeps the two.
        if (c.members == kSha256Only) signature.catalogHash.clear();
        if (c.members != kSha1Only) signature.catalogHash256 = SimHost::CatalogHash256(kContent);
        host.SetSignature(kDriver, signature);
        // Declared outside the block because the verdict is looked at after the api has gone,
        // together with the counters.
        CSignature verdict;
        {
            CWinTrustApi api;
            verdict = VerifySignature(api, kDriver);
        }
        EXPECT_EQ(Verdict(verdict), c.expected) << c.name;
        EXPECT_EQ(verdict.catalog, *c.algorithm ? SimHost::CatalogPath("oem1.cat") : "") << c.name;
        // Comparing the whole list also shows that the search stops at the first hit: with both
        // members on Windows 10 it is {"SHA256"}, not {"SHA256", "SHA1"}.
        EXPECT_EQ(VerifiedAlgorithms(host), OneOrNone(c.algorithm)) << c.name;
        EXPECT_EQ(host.catalogContextsOpen, 0) << c.name;
        EXPECT_EQ(host.trustStatesOpen, 0) << c.name;
        EXPECT_EQ(host.openFiles, 0) << c.name;
    }
}

// A small PE32+ image without a certificate table.
const size_t kOptionalHeader = 0x98;
// Just the header fields that an image hash has to read, in 512 bytes. The PE signature is at
// 0x80, the 20-byte file header follows at 0x84, and so the optional header starts at 0x80 + 4 +
// 20 = 0x98, which is kOptionalHeader. The rest is a filler other than zero, so that skipped or
// added bytes change the hash.
std::string SmallImage() {
    std::string image(0x200, '\x5A');
    // Writes the low bytes of the value in little-endian order, as PE fields are stored: 0x8664 in
    // two bytes becomes 64 86.
    auto put = [&](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            image[at + i] = static_cast<char>(value >> (8 * i));
    };
    // The shift binds tighter than the "or", so this is 'M' in the low byte and 'Z' in the high
    // one, stored as "MZ". The "PE" below is written as four bytes to get its two terminating
    // zeros.
    put(0, 'M' | 'Z' << 8, 2);
    // The field of the DOS header that holds the offset of the PE signature; it must agree with
    // the 0x80 used below.
    put(0x3C, 0x80, 4);
    put(0x80, 'P' | 'E' << 8, 4);
    put(0x84, 0x8664, 2);                     // machine
    put(0x86, 1, 2);                          // sections
    // 112 bytes of fixed PE32+ fields and 16 directories of 8 bytes: 112 + 128 = 240.
    put(0x94, 240, 2);                        // optional header size
    put(kOptionalHeader, 0x20B, 2);           // PE32+
    // Any value but zero serves: the Authenticode hash leaves the checksum out, and a hash that
    // took it in would come out different from SmallImageHash.
    put(kOptionalHeader + 64, 0xDEADBEEF, 4); // checksum
    put(kOptionalHeader + 108, 16, 4);        // directories
    // The certificate table is directory 4, so its entry is at 112 + 4 * 8 = 144, the offset here
    // and its size at 148. Both are zero: nothing at the end of the file has to be left out of the
    // hash.
    put(kOptionalHeader + 144, 0, 4);         // certificate table: none
    put(kOptionalHeader + 148, 0, 4);
    return image;
}

// Its Authenticode SHA-256 worked out by hand: every byte but the checksum and the certificate table's entry.
std::vector<BYTE> SmallImageHash() {
    std::string image = SmallImage();
    // Three pieces around two gaps, counted from the optional header: up to the checksum at 64,
    // from 68 up to the table entry at 144, and from 152 to the end. The gaps are 4 and 8 bytes,
    // so 500 of the 512 are hashed. A change to the layout in SmallImage must be followed here.
    std::string covered = image.substr(0, kOptionalHeader + 64) + image.substr(kOptionalHeader + 68, 144 - 68) +
                          image.substr(kOptionalHeader + 152);
    return SimDigest::Of(SimDigest::kSha256, covered);
}

// Only the function that hashes is missing, while the one that opens a SHA-256 catalog context is
// still there. The member registered under the plain SHA-256 of the file must not be found, since
// that hash includes the checksum. Content that is no image has no image hash, and the search goes
// on with SHA-1.
TEST(Signature, WhereWintrustCannotHashForSha256CatalogsTheOwnImageHashIsLookedUp) {
    const struct {
        const char* name;
        std::string content;
        std::vector<BYTE> sha256Member, sha1Member;
        const char* expected;
        const char* algorithm;
    } cases[] = {
        {"image, SHA-256 member", SmallImage(), SmallImageHash(), {}, "signed: Microsoft Windows", "SHA256"},
        {"image, member by the whole file's SHA-256",
         SmallImage(),
         SimDigest::Of(SimDigest::kSha256, SmallImage()),
         {},
         "unsigned",
         ""},
        {"image, SHA-1 member",
         SmallImage(),
         {},
         SimHost::CatalogHash(SmallImage()),
         "signed: Microsoft Windows",
         "SHA1"},
        {"no image, SHA-1 member", kContent, {}, SimHost::CatalogHash(kContent), "signed: Microsoft Windows", "SHA1"},
    };
    for (const auto& c : cases) {
        SimHost host;
        host.missing = {"wintrust.dll!CryptCATAdminCalcHashFromFileHandle2"};
        host.AddFile(kDriver, c.content);
        SimHost::Signature signature = InCatalog(0, "Microsoft Windows");
        // Both hashes replace what InCatalog set, which was for kContent; an empty one means that
        // the catalog has no member by that algorithm.
        signature.catalogHash = c.sha1Member;
        signature.catalogHash256 = c.sha256Member;
        host.SetSignature(kDriver, signature);
        {
            CWinTrustApi api;
            EXPECT_EQ(Verdict(VerifySignature(api, kDriver)), c.expected) << c.name;
        }
        EXPECT_EQ(VerifiedAlgorithms(host), OneOrNone(c.algorithm)) << c.name;
        // The image hash is worked out through CNG, which has handles of its own for the provider
        // and the hash. They are to be closed in the cases with and without an image.
        EXPECT_EQ(host.cngHashesOpen, 0) << c.name;
        EXPECT_EQ(host.cngProvidersOpen, 0) << c.name;
        EXPECT_EQ(host.openFiles, 0) << c.name;
        EXPECT_EQ(host.loadedLibraries, 0) << c.name;
    }
}

// A catalog signature with what the origin is judged by: whether the chain ends in a Microsoft
// root, and the usages of the signer's certificate as object identifiers. The status goes to the
// catalog's answer, so that an invalid signature can be given a root and usages too.
SimHost::Signature Rooted(bool microsoftRoot, std::vector<std::string> usages, LONG status = 0) {
    SimHost::Signature signature = InCatalog(status, "Some Signer");
    signature.microsoftRoot = microsoftRoot;
    signature.usages = std::move(usages);
    return signature;
}

// The origin needs the root and the usage together, as a certificate under another root can claim
// any usage. The identifier ending in 61 begins with the whole of kWindowsComponent, so it fails
// if usages are compared by prefix. An invalid signature has no origin, even with the right root
// and usage.
TEST(Signature, TheRootAndTheLeafsUsagesGiveTheOrigin) {
    const char* const kCodeSigning = "1.3.6.1.5.5.7.3.3";
    const char* const kWindowsComponent = "1.3.6.1.4.1.311.10.3.6";
    const char* const kHardwareDriver = "1.3.6.1.4.1.311.10.3.5";
    const struct {
        const char* name;
        SimHost::Signature signature;
        const char* origin;
    } cases[] = {
        {"Windows component", Rooted(true, {kCodeSigning, kWindowsComponent}), "windows"},
        {"driver through the hardware program", Rooted(true, {kCodeSigning, kHardwareDriver}), "whql"},
        {"Microsoft root, code signing only", Rooted(true, {kCodeSigning}), "third-party"},
        {"Microsoft root, no usages", Rooted(true, {}), "third-party"},
        {"own root claiming the Windows usage", Rooted(false, {kWindowsComponent}), "third-party"},
        {"own root claiming the driver usage", Rooted(false, {kHardwareDriver}), "third-party"},
        {"usage of a longer name", Rooted(true, {"1.3.6.1.4.1.311.10.3.61"}), "third-party"},
        {"invalid, Microsoft root", Rooted(true, {kWindowsComponent}, CERT_E_EXPIRED), ""},
    };
    for (const auto& c : cases) {
        SimHost host;
        host.AddFile(kDriver, kContent);
        host.SetSignature(kDriver, c.signature);
        CWinTrustApi api;
        EXPECT_STREQ(SignatureOriginName(VerifySignature(api, kDriver).origin), c.origin) << c.name;

        // The same signature embedded in the file.
        SimHost::Signature embedded = c.signature;
        // The catalog's answer becomes the file's own, and the catalog is cleared so that only the
        // embedded signature can give the verdict. The same api is used again, so this also shows
        // that it keeps no verdict from the call before.
        embedded.embedded = c.signature.catalogStatus;
        embedded.catalog.clear();
        host.SetSignature(kDriver, embedded);
        CSignature verdict = VerifySignature(api, kDriver);
        EXPECT_STREQ(SignatureOriginName(verdict.origin), c.origin) << c.name << ", embedded";
        EXPECT_EQ(verdict.catalog, "") << c.name;
    }
}

// Root and usage here would give "windows" with both functions present. If either question cannot
// be asked, the origin falls back to "third-party", so a file is not passed off as part of
// Windows, and the signature itself stays valid.
TEST(Signature, WithoutTheChainPolicyOrTheUsagesASignatureIsThirdParty) {
    for (const char* missing :
         {"crypt32.dll!CertVerifyCertificateChainPolicy", "crypt32.dll!CertGetEnhancedKeyUsage"}) {
        SimHost host;
        host.missing = {missing};
        host.AddFile(kDriver, kContent);
        host.SetSignature(kDriver, Rooted(true, {"1.3.6.1.4.1.311.10.3.6"}));
        CWinTrustApi api;
        CSignature verdict = VerifySignature(api, kDriver);
        EXPECT_EQ(Verdict(verdict), "signed: Some Signer") << missing;
        EXPECT_STREQ(SignatureOriginName(verdict.origin), "third-party") << missing;
    }
}

// Rows as the refresh pass makes them: the file's path and the first cell.
CInventoryRow Row(const char* path) {
    CInventoryRow row;
    row.path = path;
    row.cells[CInventoryRow::kFileName] = path;
    return row;
}

TEST(Signature, AFileThatRowsShareIsVerifiedOnceOnAnyNumberOfThreads) {
    const char* const kHost = "C:\\WINDOWS\\system32\\svchost.exe";
    const char* const kHostOtherCase = "c:\\windows\\SYSTEM32\\SVCHOST.EXE";
    const char* const kOwn = "C:\\Tools\\own.exe";
    // One thread, fewer threads than the four different paths, as many, and more than
    // kMaxVerifyThreads; the results must not depend on the number.
    for (unsigned threads : {1u, 2u, 4u, kMaxVerifyThreads + 4}) {
        SimHost host;
        for (const char* file : {kDriver, kHost, kOwn})
            host.AddFile(file, file); // contents of their own, so that each has its own catalog hash
        // The hash is taken from the path because the file's content is its path; with the default
        // content the driver would not be found in the catalog.
        host.SetSignature(kDriver, InCatalog(0, "Microsoft Windows", kDriver));
        host.SetSignature(kHost, Embedded(0, "Microsoft Windows"));
        host.SetSignature(kOwn, Embedded(TRUST_E_BAD_DIGEST));
        CheckBoxInventory inventory;
        inventory.PrepareSystemLocations();
        for (const char* path : {kDriver, kHost, kOwn, kHost, kHostOtherCase, "PID = 8", kHost, kDriver, "PID = 8"})
            inventory.m_rows.push_back(Row(path));
        // PrepareSystemLocations has already loaded libraries that stay as long as the inventory
        // lives, so the count is compared with this one and not with zero.
        const int librariesBefore = host.loadedLibraries; // the inventory's own
        const CSignatureTable signatures = VerifyRows(inventory, threads);

        // Every row finds its file's verdict, whatever the case of its path.
        std::vector<std::string> verdicts;
        for (const CInventoryRow& row : inventory.m_rows) {
            // Of gives null for a row that has no entry. That would show as "not checked", which
            // is not the same as a path without a file: "PID = 8" is checked and gets an error.
            const CSignature* signature = signatures.Of(row);
            verdicts.push_back(signature ? Verdict(*signature) : "not checked");
        }
        const std::string driver = "signed: Microsoft Windows", own = "invalid: hash mismatch";
        const std::string missing = "error: file not found";
        EXPECT_EQ(verdicts,
                  (std::vector<std::string>{driver, driver, own, driver, driver, missing, driver, driver, missing}))
            << threads << " threads";
        EXPECT_EQ(signatures.Of(inventory.m_rows[0])->catalog, SimHost::CatalogPath("oem1.cat"));
        EXPECT_EQ(signatures.Of(inventory.m_rows[1])->catalog, "");
        // The embedded signature once; the catalog-signed file once on its own, once as the catalog's member.
        EXPECT_EQ(host.TrustRequestsFor(kHost), 1) << threads << " threads";
        EXPECT_EQ(host.TrustRequestsFor(kOwn), 1) << threads << " threads";
        EXPECT_EQ(host.TrustRequestsFor(kDriver), 2) << threads << " threads";
        // 1 + 1 + 2 for the three files. "PID = 8" adds none, because a missing file is found out
        // before WinVerifyTrust is called.
        EXPECT_EQ(host.trustRequests.size(), 4u) << threads << " threads";
        EXPECT_EQ(host.trustStatesOpen, 0);
        EXPECT_EQ(host.catalogContextsOpen, 0);
        EXPECT_EQ(host.openFiles, 0);
        EXPECT_EQ(host.loadedLibraries, librariesBefore);
    }
}

TEST(Signature, EachThreadAcquiresItsCatalogContextsOnceForAllItsFiles) {
    SimHost host;
    std::vector<CString> paths;
    // Unsigned files make the check go through both searches, so each file needs the SHA-256 and
    // the SHA-1 context.
    for (int i = 0; i < 12; ++i) {
        std::string path = "C:\\WINDOWS\\system32\\drivers\\unsigned" + std::to_string(i) + ".sys";
        host.AddFile(path, path);
        paths.push_back(path.c_str());
    }
    std::vector<CSignature> verdicts = VerifyFiles(paths, 1);
    ASSERT_EQ(verdicts.size(), paths.size());
    for (const CSignature& verdict : verdicts)
        EXPECT_EQ(Verdict(verdict), "unsigned");
    // Two contexts for twelve files; acquired anew for each file they would be 24.
    EXPECT_EQ(host.catalogAdmins, (std::vector<std::string>{"SHA256", "SHA1"}));

    host.catalogAdmins.clear();
    VerifyFiles(paths, 3);
    // 3 threads with 2 contexts each. It is an upper bound since the way the files spread over the
    // threads is not fixed.
    EXPECT_LE(host.catalogAdmins.size(), 6u) << "two contexts per thread at most";
    EXPECT_EQ(host.catalogContextsOpen, 0);
}

TEST(Signature, AMissingFileOrLibraryIsAnError) {
    SimHost host;
    {
        // This api ends before wintrust.dll is made missing, and the second one is created
        // afterwards, so that it meets the missing library. The file is added first, or the error
        // would again be the one for a missing file.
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
    host.AddFile(kDriver, kContent);
    host.SetModules({"\\SystemRoot\\system32\\drivers\\disk.sys"});
    host.SetSignature(kDriver, Embedded(0, "Contoso Ltd"));
    ASSERT_EQ(RunArgs({"--verify", "--format", "json", "--output", "C:\\Out\\old.json"}), 0) << host.files["<stderr>"];
    JsonValue doc;
    std::string error;
    ASSERT_TRUE(ParseJson(host.files["C:\\Out\\old.json"], doc, error)) << error;
    const JsonValue& signature = *doc.Find("items")->array[0].Find("signature");
    EXPECT_EQ(signature.Find("status")->string, "signed");
    EXPECT_EQ(signature.Find("signer")->string, "Contoso Ltd");

    // The old snapshot has signatures, so the live one checks them too.
    host.SetSignature(kDriver, Embedded(TRUST_E_BAD_DIGEST));
    // The exit code is 1 because there are differences; the runs that only export give 0. The
    // signature is compared as one text of status and detail, so a change of either shows up as
    // one line.
    EXPECT_EQ(RunArgs({"--diff", "C:\\Out\\old.json"}), 1);
    EXPECT_EQ(host.files["<stdout>"], "~ module C:\\windows\\system32\\drivers\\disk.sys\r\n"
                                      "    signature: \"signed: Contoso Ltd\" -> \"invalid: hash mismatch\"\r\n");
}

TEST(Signature, ThirdPartyListsEveryRowButWindowsOwnAndTheExportsNameCatalogAndOrigin) {
    SimHost host;
    // As the refresh pass resolves them: the system directory's folder in lower case.
    const char* const kWindowsDriver = "C:\\windows\\system32\\drivers\\disk.sys";
    const char* const kWhqlDriver = "C:\\windows\\system32\\drivers\\gpu.sys";
    const char* const kOwnDriver = "C:\\windows\\system32\\drivers\\own.sys";
    const char* const kUnsignedDriver = "C:\\windows\\system32\\drivers\\plain.sys";
    // The path as content gives each driver a hash of its own, so that no catalog entry matches
    // two of them.
    for (const char* driver : {kWindowsDriver, kWhqlDriver, kOwnDriver, kUnsignedDriver}) {
        host.AddFile(driver, driver);
    }
    host.SetModules({"\\SystemRoot\\system32\\drivers\\disk.sys", "\\SystemRoot\\system32\\drivers\\gpu.sys",
                     "\\SystemRoot\\system32\\drivers\\own.sys", "\\SystemRoot\\system32\\drivers\\plain.sys"});
    SimHost::Signature windows = Rooted(true, {"1.3.6.1.4.1.311.10.3.6"});
    windows.signer = "Microsoft Windows";
    // Rooted leaves the SHA-1 hash of kContent, which none of these files has, so this driver is
    // found by SHA-256 alone. The next one is found by SHA-1, and the two between them cover both
    // searches.
    windows.catalogHash256 = SimHost::CatalogHash256(kWindowsDriver);
    host.SetSignature(kWindowsDriver, windows);
    SimHost::Signature whql = Rooted(true, {"1.3.6.1.4.1.311.10.3.5"});
    whql.signer = "Microsoft Windows Hardware Compatibility Publisher";
    whql.catalog = "oem7.cat";
    whql.catalogHash = SimHost::CatalogHash(kWhqlDriver);
    host.SetSignature(kWhqlDriver, whql);
    host.SetSignature(kOwnDriver, Embedded(0, "Contoso Ltd"));

    ASSERT_EQ(RunArgs({"--third-party", "--format", "csv"}), 0) << host.files["<stderr>"];
    const std::string out = host.files["<stdout>"];
    EXPECT_EQ(out.find("disk.sys"), std::string::npos) << "a component of Windows";
    // The last four columns are status, signer or reason, catalog and origin. A driver signed
    // through the hardware program is listed although its root is Microsoft's; the unsigned one is
    // listed with its last three columns empty.
    EXPECT_NE(out.find(",signed,Microsoft Windows Hardware Compatibility Publisher," +
                       SimHost::CatalogPath("oem7.cat") + ",whql\r\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(",signed,Contoso Ltd,,third-party\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find(",unsigned,,,\r\n"), std::string::npos) << out;

    // Emptied so that the parser gets the output of the second run alone.
    host.files["<stdout>"].clear();
    ASSERT_EQ(RunArgs({"--verify", "--format", "json"}), 0) << host.files["<stderr>"];
    JsonValue doc;
    std::string error;
    ASSERT_TRUE(ParseJson(host.files["<stdout>"], doc, error)) << error;
    const JsonValue& items = *doc.Find("items");
    // Without --third-party the component of Windows is there as well. The items are in file-name
    // order, disk, gpu, own, plain, which the indexes below rely on.
    ASSERT_EQ(items.array.size(), 4u);
    const JsonValue& first = *items.array[0].Find("signature");
    EXPECT_EQ(first.Find("signer")->string, "Microsoft Windows");
    EXPECT_EQ(first.Find("catalog")->string, SimHost::CatalogPath("oem1.cat"));
    EXPECT_EQ(first.Find("origin")->string, "windows");
    const JsonValue& own = *items.array[2].Find("signature");
    // Left out altogether and not written as an empty string; the same goes for the origin of the
    // unsigned file.
    EXPECT_EQ(own.Find("catalog"), nullptr);
    EXPECT_EQ(own.Find("origin")->string, "third-party");
    const JsonValue& plain = *items.array[3].Find("signature");
    EXPECT_EQ(plain.Find("status")->string, "unsigned");
    EXPECT_EQ(plain.Find("origin"), nullptr);
}

// "valid" is about the digest and "trusted" about the chain. An expired certificate or an
// untrusted root leaves the digest intact, so valid is true and trusted false; a hash mismatch or
// a corrupted signature makes both false. An unsigned file has neither member, and no signature
// object under kernlist.
TEST(Signature, NdjsonTellsTheTrustOfTheChainFromTheValidityOfTheDigest) {
    auto verdict = [](CSignature::Status status, const char* detail, const char* catalog = "",
                      CSignature::Origin origin = CSignature::kNoOrigin) {
        CSignature signature;
        signature.status = status;
        signature.detail = detail;
        signature.catalog = catalog;
        signature.origin = origin;
        return signature;
    };
    const char* const kCatalog = "C:\\WINDOWS\\system32\\CatRoot\\{F750E6C3-38EE-11D1-85E5-00C04FC295EE}\\nt5.cat";
    const struct {
        CSignature signature;
        const char* codeSignature; // file.code_signature
        const char* kernlist;      // kernlist.signature
    } cases[] = {
        {verdict(CSignature::kSigned, "Microsoft Windows", kCatalog, CSignature::kWindows),
         "{\"exists\":true,\"status\":\"signed\",\"subject_name\":\"Microsoft Windows\",\"trusted\":true,"
         "\"valid\":true}",
         "{\"catalog\":\"C:\\\\WINDOWS\\\\system32\\\\CatRoot\\\\{F750E6C3-38EE-11D1-85E5-00C04FC295EE}\\\\nt5.cat\","
         "\"origin\":\"windows\"}"},
        {verdict(CSignature::kSigned, "Contoso Ltd", "", CSignature::kThirdParty),
         "{\"exists\":true,\"status\":\"signed\",\"subject_name\":\"Contoso Ltd\",\"trusted\":true,\"valid\":true}",
         "{\"origin\":\"third-party\"}"},
        {verdict(CSignature::kInvalid, "hash mismatch"),
         "{\"exists\":true,\"status\":\"invalid\",\"trusted\":false,\"valid\":false}",
         "{\"reason\":\"hash mismatch\"}"},
        {verdict(CSignature::kInvalid, "corrupted signature"),
         "{\"exists\":true,\"status\":\"invalid\",\"trusted\":false,\"valid\":false}",
         "{\"reason\":\"corrupted signature\"}"},
        {verdict(CSignature::kInvalid, "untrusted root"),
         "{\"exists\":true,\"status\":\"invalid\",\"trusted\":false,\"valid\":true}",
         "{\"reason\":\"untrusted root\"}"},
        {verdict(CSignature::kInvalid, "expired", kCatalog),
         "{\"exists\":true,\"status\":\"invalid\",\"trusted\":false,\"valid\":true}",
         "{\"reason\":\"expired\",\"catalog\":\"C:\\\\WINDOWS\\\\system32\\\\CatRoot\\\\"
         "{F750E6C3-38EE-11D1-85E5-00C04FC295EE}\\\\nt5.cat\"}"},
        {verdict(CSignature::kUnsigned, ""), "{\"exists\":false,\"status\":\"unsigned\"}", ""},
    };
    for (const auto& c : cases) {
        SimHost host;
        CInventoryRow row;
        row.path = "C:\\windows\\system32\\drivers\\disk.sys";
        row.cells[CInventoryRow::kFileName] = "disk.sys";
        row.cells[CInventoryRow::kFolder] = "C:\\windows\\system32\\drivers";
        CFileFacts facts;
        // The verdict is put in under the row's path without any check, so the test covers the
        // writer alone.
        facts.signatures.Set(row.path, c.signature);
        {
            CStdioFile file("C:\\out", CStdioFile::modeCreate | CStdioFile::modeReadWrite);
            WriteNdjson(file, {row}, facts);
            file.Close();
        }
        const std::string& line = host.files["C:\\out"];
        size_t at = line.find("\"code_signature\":");
        ASSERT_NE(at, std::string::npos) << line;
        // 17 is the length of the name with its quotes and colon, 12 that of "signature": below.
        // The expected texts end with the closing brace, so the whole object is compared though
        // the line goes on. The opening quote in the second search keeps it from matching inside
        // "code_signature".
        EXPECT_EQ(line.substr(at + 17, std::strlen(c.codeSignature)), c.codeSignature) << line;
        at = line.find("\"signature\":");
        EXPECT_EQ(at == std::string::npos ? "" : line.substr(at + 12, std::strlen(c.kernlist)), c.kernlist) << line;
    }
}

// The file exists only under its native path. For a 32-bit process Windows redirects system32 to
// another folder, so a check that opened the path as listed would miss the file; the signed
// verdict shows that the native one was reached.
TEST(Signature, A32BitProgramOn64BitWindowsChecksTheNativeFile) {
    SimHost host;
    host.RunUnderWow64();
    host.AddFile(kDriver);
    host.SetModules({"\\SystemRoot\\system32\\drivers\\disk.sys"});
    host.SetSignature(kDriver, Embedded(0, "Contoso Ltd"));
    ASSERT_EQ(RunArgs({"--verify", "--format", "csv"}), 0) << host.files["<stderr>"];
    EXPECT_NE(host.files["<stdout>"].find(",signed,Contoso Ltd,,third-party\r\n"), std::string::npos)
        << host.files["<stdout>"];
}

} // namespace
