#pragma once
// An App Control policy document (<SiPolicy xmlns="urn:schemas-microsoft-com:sipolicy">) as a block list.
// Only what the kernel-mode signing scenario (SigningScenario Value="131") references counts, and only what
// denies: its file rules (FileRulesRef) that are Deny rules, its DeniedSigners with the FileAttrib rules that
// they reference, less the files that their ExceptAllowRule exceptions name, and the Deny rules that its
// AllowedSigners except (ExceptDenyRule), which deny the files of that signer. Allow rules never count alone.
//
// What is evaluated, and the match property it gives:
//   Deny Hash, 20 bytes / 32 bytes        the Authenticode SHA-1 / SHA-256   "authentihash-sha1" / "-sha256"
//   Deny FileName [+ version bounds]      OriginalFilename and file version  "original-filename+version"
//   DeniedSigner with FileAttribRef       chain, then the FileAttrib's name  "signer+original-filename+version"
//   DeniedSigner without FileAttribRef    the chain alone                    "signer"
//   AllowedSigner's ExceptDenyRule        chain, then the Deny rule          "signer+" and the rule's property
// A signer matches the chain when one of its CertRoot Type="TBS" values is the to-be-signed hash of any
// certificate of the chain (the value's length picks the algorithm) and, when it has a CertPublisher, the
// leaf's common name is that publisher.
// What cannot be evaluated is counted in skipped, by kind, and never taken as no match: "hash-page" (first-page
// hashes), "hash-length" (a hash of another length), "file-attribute" (InternalName, FileDescription,
// ProductName, FilePath, PackageFamilyName), "signer-well-known-root", "signer-issuer", "signer-eku",
// "signer-oem-id". A denied signer's exception of such a kind is counted for each file of that signer that no
// other exception names, as a rule not evaluated for that file; so is every rule on signers that no chain of a
// file matched when a signature's chain of that file could not be had ("signer-chain": a damaged signature, a
// nested signature that the system cannot verify alone).

#include "checks/Blocklist.h"

#include <atomic>
#include <string>
#include <vector>

class CSiPolicy {
public:
    // Reads a whole document. FALSE with error naming the line and the element that is wrong; the policy is
    // then empty. With cancel, FALSE ("cancelled") once it is set, looked at between the rules.
    BOOL Read(const std::string& document, CString& error, const std::atomic<bool>* cancel = nullptr);

    // Appends the matches of the file, and counts in notEvaluated the rules that cannot be evaluated for it alone.
    void Match(const CDriverEvidence& evidence, const CString& listName, std::vector<CBlocklistMatch>& matches,
               CSkippedRules& notEvaluated) const;

    CSkippedRules skipped; // rules that could not be evaluated, by kind

    // What the policy says of itself, UTF-8, empty where it says nothing: its PolicyID (PolicyTypeID in the
    // older form), VersionEx and the Name of its PolicyInfo settings.
    struct Identity {
        std::string policyId, versionEx, name;
    };
    Identity identity;
    // The deny rules and signers that are evaluated.
    size_t Rules() const { return m_hashRules.size() + m_nameRules.size() + m_signers.size(); }

    // Whether a rule looks at the signing chain: only then is it worth reading.
    bool NeedsSigningChain() const { return !m_signers.empty() || !m_signerDenies.empty(); }

    // A rule on the file's OriginalFilename and version.
    struct NameRule {
        std::string fileName;                  // upper-cased as Windows compares names (UTF-8); "*" is any file
        uint64_t minimum = 0, maximum = ~0ull; // inclusive; a missing bound is open
    };
    struct HashRule {
        std::string id, friendlyName;
        std::vector<BYTE> hash; // 20 or 32 bytes
    };
    struct FileNameRule {
        std::string id, friendlyName;
        NameRule name;
    };
    // A rule that names files by their image hash (hash not empty) or by their name and version.
    struct FileRule {
        std::string id, friendlyName;
        std::vector<BYTE> hash; // 20 or 32 bytes; empty: by name
        NameRule name;
    };
    struct SignerRule {
        std::string id, name;
        std::vector<std::vector<BYTE>> tbsHashes;
        bool hasPublisher = false;
        std::string publisher;
        std::vector<FileNameRule> fileAttribs; // empty: the signer alone decides
        std::vector<FileRule> exceptAllow;     // files that the signer does not deny
        std::string unevaluatedException;      // the kind of an exception that cannot be evaluated; empty: none
    };
    // A Deny rule that an allowed signer excepts: it denies the files of that signer.
    struct SignerDenyRule {
        SignerRule signer;
        FileRule deny;
    };

private:
    void MatchDeniedSigner(const SignerRule& signer, const CDriverEvidence& evidence, const CString& listName,
                           std::vector<CBlocklistMatch>& matches, CSkippedRules& notEvaluated) const;

    std::vector<HashRule> m_hashRules;
    std::vector<FileNameRule> m_nameRules;
    std::vector<SignerRule> m_signers;
    std::vector<SignerDenyRule> m_signerDenies;
};
