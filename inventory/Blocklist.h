#pragma once
// Known vulnerable and malicious drivers: what the block lists hold, what their rules look at in one driver
// file, and the verdict on that file. Two kinds of list: the tab-separated snapshot of known samples (built in,
// or a newer copy given by the user) and an App Control policy document (SiPolicy) with deny rules.

#include "framework/String.h"
#include "inventory/ImageHash.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What the rules look at in one driver file.
struct CDriverEvidence {
    CImageHashes hashes;
    CString originalFilename;  // the version resource's "OriginalFilename"; empty when there is none
    bool bHasVersion = false;  // the fixed information was read
    uint64_t fileVersion = 0;  // its file version, dwFileVersionMS << 32 | dwFileVersionLS
    // The certificates of the signing chain, the signer's own (the leaf) first; empty when unsigned or
    // when the chain could not be read.
    struct Certificate {
        std::vector<BYTE> tbsSha1, tbsSha256, tbsSha384, tbsSha512; // hashes of the to-be-signed part
        CString commonName;                                          // subject CN
    };
    std::vector<Certificate> chain;
};

// One rule or sample that matched a file.
struct CBlocklistMatch {
    enum Kind { kVulnerable, kMalicious, kBlocked };
    Kind kind = kVulnerable;
    CString list;     // the list's file as the user named it, or "built-in, <snapshot date>"
    CString id;       // the snapshot record's id, or the policy rule's ID
    CString name;     // the rule's FriendlyName; for a snapshot record its file name
    CString property; // what matched: "sha256", "sha1", "md5", "authentihash-sha256", "authentihash-sha1",
                      // "original-filename+version", "signer+original-filename+version"
};

// The verdict on one kernel module's file.
struct CDriverVerdict {
    enum Status { kNotChecked, kClean, kVulnerable, kMalicious, kBlocked, kUnreadable };
    Status status = kNotChecked;
    CString reason;                       // kUnreadable: why
    std::vector<CBlocklistMatch> matches; // every match, in list order
};

// A list's rules that could not be evaluated, by kind ("hash-page", ...): counted, never silently taken as
// no match.
typedef std::map<std::string, unsigned> CSkippedRules;
