#pragma once
// Known vulnerable and malicious drivers: what the block lists hold, what their rules look at in one driver
// file, and the verdict on that file. Two kinds of list: the tab-separated snapshot of known samples (built in,
// or a newer copy given by the user) and an App Control policy document (SiPolicy) with deny rules.

#include "checks/FactTable.h"
#include "checks/ImageHash.h"
#include "framework/String.h"
#include "platform/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CBCryptApi;
class CCrypt32Api;
class CDriverList;
class CInventory;
struct CInventoryRow;
class CImageHasher;
class CSiPolicy;
class CVersionApi;

// What the rules look at in one driver file.
struct CDriverEvidence {
    CImageHashes hashes;
    CString originalFilename; // the version resource's "OriginalFilename"; empty when there is none
    bool bHasVersion = false; // the fixed information was read
    uint64_t fileVersion = 0; // its file version, dwFileVersionMS << 32 | dwFileVersionLS
    // The certificates of the signing chain, the signer's own (the leaf) first; empty when unsigned or
    // when the chain could not be read.
    struct Certificate {
        std::vector<BYTE> tbsSha1, tbsSha256, tbsSha384, tbsSha512; // hashes of the to-be-signed part
        CString commonName;                                         // subject CN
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
    CImageHashes hashes;                  // the file's, when it was read (neither kNotChecked nor kUnreadable)
};

typedef CFactTable<CDriverVerdict> CVerdictTable;

// The names that the exports use: "clean", "vulnerable", "malicious", "blocked", "unreadable"; "" unchecked.
const char* VerdictName(CDriverVerdict::Status status);
const char* MatchKindName(CBlocklistMatch::Kind kind); // "vulnerable", "malicious", "blocked"
// One match as the report's closing lines and the dialog's tips name it:
// "<kind> <name> (<id>) by <property> in <list>".
CString MatchText(const CBlocklistMatch& match);
// Whether the verdict flags the driver: vulnerable, malicious or blocked.
bool IsFlagged(const CDriverVerdict& verdict);

// The bytes of hexadecimal text (two digits of either case a byte), as the lists write hashes; false when the
// text is empty, of odd length or holds anything else.
bool ParseHex(const std::string& text, std::vector<BYTE>& bytes);

// A list's rules that could not be evaluated, by kind ("hash-page", ...): counted, never silently taken as
// no match.
typedef std::map<std::string, unsigned> CSkippedRules;

// The lists that verdicts come from: the built-in snapshot first, then each list that the user gave, in the
// order given. Read-only once built: any number of threads may check files against them at once.
class CBlocklists {
public:
    CBlocklists(); // with the built-in list
    ~CBlocklists();
    CBlocklists(const CBlocklists&) = delete;
    CBlocklists& operator=(const CBlocklists&) = delete;

    // Adds the list in a file, named as the user named it: an App Control policy document (SiPolicy XML,
    // told by its first character that is not blank being '<') or a snapshot in tab-separated form. FALSE
    // with a message that names the file and the line (tab-separated) or the element (XML) at fault.
    BOOL AddFile(const CString& path, CString& error);
    BOOL AddDocument(const CString& name, const std::string& document, CString& error);

    // The verdict on the evidence of one file: every match in list order; malicious before vulnerable
    // before blocked; clean when nothing matched.
    CDriverVerdict Check(const CDriverEvidence& evidence) const;

    // The rules of the user's policies that could not be evaluated, by kind, summed over the lists.
    CSkippedRules Skipped() const;

    // Whether any rule looks at the signing chain; the built-in list never does.
    bool NeedsSigningChain() const;

    // "built-in, <snapshot date>": the built-in list's name in every match.
    static CString BuiltInName();

    struct List {
        CString name;
        std::unique_ptr<CDriverList> snapshot; // one of the two
        std::unique_ptr<CSiPolicy> policy;
    };
    const std::vector<List>& Lists() const { return m_lists; }

private:
    std::vector<List> m_lists;
};

// Everything that checking one file takes, bound once: CNG and the hasher over it, version.dll, the lists, and
// crypt32 when a rule of the lists looks at the signing chain (the library is large to load, and most runs have
// no such rule). Read-only once made (the bindings only pass calls on): threads may share one checker. The lists
// are complete before the checker is made.
class CDriverChecker {
public:
    explicit CDriverChecker(const CBlocklists& lists);
    ~CDriverChecker();
    CDriverChecker(const CDriverChecker&) = delete;
    CDriverChecker& operator=(const CDriverChecker&) = delete;

    // What the rules look at in the file at path (already the native path under WOW64): its hashes (one
    // read), OriginalFilename and fixed file version, and its signing chain when a rule needs it. FALSE with the reason
    // when the file cannot be read or hashed, or ("cancelled") once cancel is set, which is looked at between pieces.
    BOOL GatherEvidence(LPCSTR path, CDriverEvidence& evidence, CString& error,
                        const std::atomic<bool>* cancel = nullptr) const;

    // The whole check of one file: kUnreadable with the reason when it cannot be read, else the lists'
    // verdict with the file's hashes.
    CDriverVerdict Check(LPCSTR path, const std::atomic<bool>* cancel = nullptr) const;

private:
    const CBlocklists& m_lists;
    std::unique_ptr<CBCryptApi> m_cng;
    std::unique_ptr<CCrypt32Api> m_crypt32; // null when no rule needs the signing chain
    std::unique_ptr<CVersionApi> m_version;
    std::unique_ptr<CImageHasher> m_hasher;
};

// The verdicts on the files of every kernel module row of the inventory (processes are not matched), read where
// the inventory reaches them (a 32-bit program on 64-bit Windows through the Sysnative alias); a file that
// several rows share is checked once.
CVerdictTable CheckDriverRows(CInventory& inventory, const CBlocklists& lists);

// Whether the verdict on the file of a kernel module among rows is vulnerable, malicious or blocked.
bool AnyDriverFlagged(const CRowTable& rows, const CVerdictTable& verdicts);
