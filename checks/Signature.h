#pragma once
// The signature check of the files behind the rows: an Authenticode signature in the file, else a catalog of
// the system that holds the file's hash (most drivers are signed that way), through WinVerifyTrust. Catalogs
// are searched by the file's SHA-256 image hash first (Windows 10 and 11 list many members by it alone), then
// by its SHA-1 hash. Nothing goes out to the network: revocation is not checked at all and URLs are answered
// from the cache only.

#include "checks/FactTable.h"
#include "framework/String.h"

#include <string>
#include <memory>
#include <vector>

class CInventory;
class CWinTrustApi;

// The verdict on the signature of one file; kNotChecked unless a check was asked for.
struct CSignature {
    enum Status { kNotChecked, kSigned, kUnsigned, kInvalid, kError };
    // Who stands behind a valid signature: Windows itself (a Microsoft root and the usage "Windows System
    // Component Verification"), a third-party driver signed through Microsoft's hardware program (a Microsoft
    // root and "Windows Hardware Driver Verification"), or anyone else.
    enum Origin { kNoOrigin, kWindows, kWhql, kThirdParty };
    Status status = kNotChecked;
    CString detail;  // signed: the signer's name (of the catalog, for a file signed through one); else the reason
    CString catalog; // the catalog file that holds the file's hash, when the verdict came from one
    Origin origin = kNoOrigin; // signed only
};

inline const char* SignatureStatusName(CSignature::Status status) {
    static const char* const names[] = {"", "signed", "unsigned", "invalid", "error"};
    return names[status];
}

// The reasons of an invalid signature that does not vouch for the file's bytes: a digest that does not match
// them, a signature block that cannot be read.
const char kHashMismatchReason[] = "hash mismatch";
const char kCorruptedSignatureReason[] = "corrupted signature";

inline const char* SignatureOriginName(CSignature::Origin origin) {
    static const char* const names[] = {"", "windows", "whql", "third-party"};
    return names[origin];
}

typedef CFactTable<CSignature> CSignatureTable;

// The verdict on one file.
CSignature VerifySignature(CWinTrustApi& api, const CString& path);

// The signing chains that verifying a file's signatures builds, one per signature, each leaf first as encoded
// certificates: the signature in the file and every signature nested in it (a dual-signed file), else the
// catalog's signer for a file that a catalog of the system holds; none for an unsigned file. Incomplete when a
// signature is there whose chain cannot be had: the verification built none (its signature block is damaged,
// wintrust is missing), or the system cannot verify nested signatures one by one (before Windows 8) and the
// file has some.
struct CSigningChains {
    std::vector<std::vector<std::string>> chains;
    bool bComplete = true;
};
CSigningChains VerifiedChains(CWinTrustApi& api, const CString& path);
// Verdicts on one file after another, on one thread at a time: binds wintrust when made, and keeps the system's
// catalog contexts from one file to the next (the dialog's check of the files behind its rows).
class CSignatureChecker;
class CSignatureVerifier {
public:
    CSignatureVerifier();
    ~CSignatureVerifier();
    CSignatureVerifier(const CSignatureVerifier&) = delete;
    CSignatureVerifier& operator=(const CSignatureVerifier&) = delete;
    CSignature Verify(const CString& path); // path: the file as the version read reaches it

private:
    std::unique_ptr<CWinTrustApi> m_api;
    std::unique_ptr<CSignatureChecker> m_checker; // over m_api
};

// The verdicts on these files, in their order, each checked once, on up to threads threads (0: one per
// processor, at most kMaxVerifyThreads). The calling thread is one of them. An exception on any of them (a failed
// allocation) stops the others taking files and is thrown again here, once all have ended.
const unsigned kMaxVerifyThreads = 8;
std::vector<CSignature> VerifyFiles(const std::vector<CString>& paths, unsigned threads = 0);

// The verdicts on the files of every row of the inventory, read where the inventory reaches them (a 32-bit
// program on 64-bit Windows through the Sysnative alias). A file that several rows share is checked once. Slow:
// each check reads the whole file and builds a certificate chain.
CSignatureTable VerifyRows(CInventory& inventory, unsigned threads = 0);
