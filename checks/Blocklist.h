#pragma once
// Known vulnerable and malicious drivers: what the block lists hold, what their rules look at in one driver
// file, and the verdict on that file. Two kinds of list: known samples (the built-in snapshot, a newer copy of
// it, or LOLDrivers' own exports) and an App Control policy document (SiPolicy) with deny rules.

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
class CWinTrustApi;
class CDriverList;
class CInventory;
struct CInventoryRow;
class CImageHasher;
class CSiPolicy;
class CVersionApi;

// What the rules look at in one driver file.
struct CDriverEvidence {
    CImageHashes hashes;
    CString originalFilename; // the version resource's "OriginalFilename" (UTF-8); empty when there is none
    bool bHasVersion = false; // the fixed information was read
    uint64_t fileVersion = 0; // its file version, dwFileVersionMS << 32 | dwFileVersionLS
    // The signing chains that verifying the file's signatures built, each the signer's own certificate (the leaf)
    // first: one per signature in the file (a dual-signed file has several), or the catalog's signer's for a
    // file signed through a catalog; none when the file is unsigned.
    struct Certificate {
        std::vector<BYTE> tbsSha1, tbsSha256, tbsSha384, tbsSha512; // hashes of the to-be-signed part
        CString commonName;                                         // subject CN
    };
    std::vector<std::vector<Certificate>> chains;
    // A signature is there whose chain could not be had: what no chain matched is not evaluated for this file.
    bool bChainsIncomplete = false;
};

// One rule or sample that matched a file.
struct CBlocklistMatch {
    enum Kind { kVulnerable, kMalicious, kBlocked };
    Kind kind = kVulnerable;
    CString list;     // the list's file as the user named it (ANSI), or "built-in, <snapshot date>"
    CString id;       // the snapshot record's id, or the policy rule's ID: UTF-8, as the list holds it
    CString name;     // the rule's FriendlyName; for a snapshot record its file name: UTF-8
    CString property; // what matched: "sha256", "sha1", "md5", "authentihash-sha256", "authentihash-sha1",
                      // "original-filename+version", "signer+original-filename+version"
};

// The verdict on one kernel module's file.
// A list's rules that could not be evaluated, by kind ("hash-page", ...): counted, never silently taken as
// no match.
typedef std::map<std::string, unsigned> CSkippedRules;

struct CDriverVerdict {
    enum Status { kNotChecked, kClean, kVulnerable, kMalicious, kBlocked, kUnreadable };
    Status status = kNotChecked;
    CString reason;                       // kUnreadable: why
    std::vector<CBlocklistMatch> matches; // every match, in list order
    CImageHashes hashes;                  // the file's, when it was read (neither kNotChecked nor kUnreadable)
    CSkippedRules notEvaluated;           // rules that could not be evaluated for this file alone, by kind
};

typedef CFactTable<CDriverVerdict> CVerdictTable;

// The names that the exports use: "clean", "vulnerable", "malicious", "blocked", "unreadable"; "" unchecked.
const char* VerdictName(CDriverVerdict::Status status);
const char* MatchKindName(CBlocklistMatch::Kind kind); // "vulnerable", "malicious", "blocked"
// One match as the report's closing lines and the dialog's tips name it, in the ANSI code page:
// "<kind> <name> (<id>) by <property> in <list>".
CString MatchText(const CBlocklistMatch& match);
// Whether the verdict flags the driver: vulnerable, malicious or blocked.
bool IsFlagged(const CDriverVerdict& verdict);
// Whether the lists judged the file: it was read (neither unchecked nor unreadable).
bool IsJudged(const CDriverVerdict& verdict);

// Rules not evaluated as the report, the tips and standard error name them: "hash-page 1040, signer-chain 1".
CString NotEvaluatedText(const CSkippedRules& rules);
// What was not evaluated for every one of the verdicts: each kind at the least count it has in any of them.
CSkippedRules NotEvaluatedForAll(const std::vector<const CDriverVerdict*>& verdicts);
// What was not evaluated for one verdict beyond what was for every one.
CSkippedRules NotEvaluatedBeyond(const CDriverVerdict& verdict, const CSkippedRules& forAll);

// The bytes of hexadecimal text (two digits of either case a byte), as the lists write hashes; false when the
// text is empty, of odd length or holds anything else.
bool ParseHex(const std::string& text, std::vector<BYTE>& bytes);

// The lists that verdicts come from: the built-in snapshot first, then each list that the user gave, in the
// order given. Read-only once built: any number of threads may check files against them at once.
class CBlocklists {
public:
    CBlocklists(); // with the built-in list
    ~CBlocklists();
    CBlocklists(const CBlocklists&) = delete;
    CBlocklists& operator=(const CBlocklists&) = delete;

    // Adds the list in a file, named as the user named it, told by its text whatever its name: an App Control
    // policy document (SiPolicy XML: its first character that is not blank is '<'), LOLDrivers' drivers.json
    // ('[' or '{') or drivers.csv (a first line with commas and no tab), else a snapshot in tab-separated form;
    // in UTF-8, or UTF-16 with its byte order mark. FALSE with a message that names the file and the line (or
    // the record) at fault.
    // With cancel, FALSE ("cancelled") once it is set: it is looked at while the file is read and around its
    // parse, so that a run stopped while it reads large lists ends at once.
    BOOL AddFile(const CString& path, CString& error, const std::atomic<bool>* cancel = nullptr);
    BOOL AddDocument(const CString& name, const std::string& document, CString& error,
                     const std::atomic<bool>* cancel = nullptr);

    // The verdict on the evidence of one file: every match in list order; malicious before vulnerable
    // before blocked; clean when nothing matched. Its notEvaluated holds every rule that could not be evaluated
    // for the file: those of the lists (Skipped) and those of the file alone.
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

// What one list says of itself and what it holds, as kernlist-cli --lists and the json of --vulnerable show it.
struct CListProvenance {
    CString file;     // as the user named it (ANSI); the built-in list's name for the built-in one
    const char* kind; // "built-in snapshot", "LOLDrivers JSON", "LOLDrivers CSV", "tab-separated snapshot" or
                      // "App Control policy"
    std::string source, snapshot;                // the built-in snapshot's source and date
    std::string policyId, versionEx, policyName; // a policy's, UTF-8
    bool bPolicy = false;
    size_t records = 0, samples = 0; // a list of samples
    size_t rules = 0;                // a policy's deny rules and signers that are evaluated
    CSkippedRules notEvaluated;      // a policy's rules that are not, by kind
};
CListProvenance ProvenanceOf(const CBlocklists::List& list);

// The days from the built-in snapshot's date to now (seconds since 1970, UTC); negative while the clock is
// behind that date. Past kOldListDays the list is called old, with where a newer one can be put.
long BuiltInListAgeDays(int64_t now);
const long kOldListDays = 180;

// Everything that checking one file takes, bound once: CNG and the hasher over it, version.dll, the lists, and
// wintrust with crypt32 when a rule of the lists looks at the signing chains (the libraries are large to load,
// and most runs have no such rule). Read-only once made (the bindings only pass calls on): threads may share one
// checker. The lists are complete before the checker is made.
class CDriverChecker {
public:
    explicit CDriverChecker(const CBlocklists& lists);
    ~CDriverChecker();
    CDriverChecker(const CDriverChecker&) = delete;
    CDriverChecker& operator=(const CDriverChecker&) = delete;

    // What the rules look at in the file at path (already the native path under WOW64): its hashes (one
    // read), OriginalFilename and fixed file version, and the signing chains that verifying its signatures
    // builds when a rule needs them. FALSE with the reason when the file cannot be read or hashed, or
    // ("cancelled") once cancel is set, which is looked at between pieces.
    BOOL GatherEvidence(LPCSTR path, CDriverEvidence& evidence, CString& error,
                        const std::atomic<bool>* cancel = nullptr) const;

    // The whole check of one file: kUnreadable with the reason when it cannot be read, else the lists'
    // verdict with the file's hashes.
    CDriverVerdict Check(LPCSTR path, const std::atomic<bool>* cancel = nullptr) const;

private:
    void ReadChains(LPCSTR path, CDriverEvidence& evidence) const;

    const CBlocklists& m_lists;
    std::unique_ptr<CBCryptApi> m_cng;
    std::unique_ptr<CWinTrustApi> m_wintrust; // null when no rule needs the signing chain
    std::unique_ptr<CVersionApi> m_version;
    std::unique_ptr<CImageHasher> m_hasher;
};

// The verdicts on the files of every driver row of the inventory, loaded kernel modules and the files of driver
// services that are not loaded (processes are not matched), read where the inventory reaches them (a 32-bit
// program on 64-bit Windows through the Sysnative alias); a file that several rows share is checked once.
CVerdictTable CheckDriverRows(CInventory& inventory, const CBlocklists& lists);

// Whether the verdict on the file of a loaded kernel module among rows is vulnerable, malicious or blocked.
bool AnyDriverFlagged(const CRowTable& rows, const CVerdictTable& verdicts);
