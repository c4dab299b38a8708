/*
 * Judges driver files against a set of block lists and gives each file one verdict. CBlocklists
 * holds the built-in list from construction on, then those that AddFile and AddDocument read, as a
 * driver list or as an XML policy. CheckDriverFile gathers a file's evidence and passes it to
 * Check, which collects the matches and keeps the worst. CheckDriverRows stores a verdict in each
 * driver row for AnyDriverFlagged to read, so lists must be added before it runs.
 */
#include "inventory/Blocklist.h"

#include "framework/File.h"
#include "inventory/DriverList.h"
#include "inventory/ImageHash.h"
#include "inventory/Inventory.h"
#include "platform/BCryptApi.h"
#include "inventory/VersionInfo.h"

#if __has_include("inventory/SiPolicy.h")
#include "inventory/SiPolicy.h"
#define KERNLIST_HAS_SIPOLICY 1
#else
// Completes the type in a build without the policy reader, so that code here which destroys a List
// still compiles.
class CSiPolicy {};
#endif
#if __has_include("inventory/SigningChain.h")
#include "inventory/SigningChain.h"
#define KERNLIST_HAS_SIGNING_CHAIN 1
#endif

namespace {

// A block list is text of a few megabytes at most; anything far larger is not one.
const size_t kMaxListBytes = 64 * 1024 * 1024;

bool IsXml(const std::string& document) {
    size_t start = document.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    size_t first = document.find_first_not_of(" \t\r\n", start);
    return first != std::string::npos && document[first] == '<';
}

// The order of the verdicts that matches give: the worst first.
CDriverVerdict::Status StatusOf(CBlocklistMatch::Kind kind) {
    switch (kind) {
    case CBlocklistMatch::kMalicious:
        return CDriverVerdict::kMalicious;
    case CBlocklistMatch::kVulnerable:
        return CDriverVerdict::kVulnerable;
    default:
        return CDriverVerdict::kBlocked;
    }
}

// Clean also gives 1, the same as blocked, so Check has to test for clean separately.
int Severity(CDriverVerdict::Status status) {
    return status == CDriverVerdict::kMalicious ? 3 : status == CDriverVerdict::kVulnerable ? 2 : 1;
}

} // namespace

const char* VerdictName(CDriverVerdict::Status status) {
    // Indexed by the enum's value: a new status needs its name here, at the same position.
    static const char* const names[] = {"", "clean", "vulnerable", "malicious", "blocked", "unreadable"};
    return names[status];
}

const char* MatchKindName(CBlocklistMatch::Kind kind) {
    static const char* const names[] = {"vulnerable", "malicious", "blocked"};
    return names[kind];
}

CBlocklists::CBlocklists() {
    List builtIn;
    builtIn.name = BuiltInName();
    builtIn.snapshot.reset(new CDriverList);
    builtIn.snapshot->ReadBuiltIn();
    m_lists.push_back(std::move(builtIn));
}

CBlocklists::~CBlocklists() = default;

CString CBlocklists::BuiltInName() { return CString("built-in, ") + kBuiltInListDate; }

BOOL CBlocklists::AddFile(const CString& path, CString& error) {
    std::string document;
    if (!ReadWholeFile(path, kMaxListBytes, document, error)) return FALSE;
    return AddDocument(path, document, error);
}

BOOL CBlocklists::AddDocument(const CString& name, const std::string& document, CString& error) {
    // Filled locally and moved into m_lists only after a successful read, so a document that fails
    // leaves the lists as they were.
    List list;
    list.name = name;
    CString problem;
    if (IsXml(document)) {
#ifdef KERNLIST_HAS_SIPOLICY
        list.policy.reset(new CSiPolicy);
        if (!list.policy->Read(document, problem)) {
            error = name + ": " + problem;
            return FALSE;
        }
#else
        error = name + ": policy documents cannot be read by this build";
        return FALSE;
#endif
    } else {
        list.snapshot.reset(new CDriverList);
        if (!list.snapshot->Read(document, problem)) {
            error = name + ": " + problem;
            return FALSE;
        }
    }
    m_lists.push_back(std::move(list));
    return TRUE;
}

CDriverVerdict CBlocklists::Check(const CDriverEvidence& evidence) const {
    CDriverVerdict verdict;
    verdict.status = CDriverVerdict::kClean;
    verdict.hashes = evidence.hashes;
    for (const List& list : m_lists) {
        if (list.snapshot) list.snapshot->Match(evidence, list.name, verdict.matches);
#ifdef KERNLIST_HAS_SIPOLICY
        if (list.policy) list.policy->Match(evidence, list.name, verdict.matches);
#endif
    }
    for (const CBlocklistMatch& match : verdict.matches) {
        CDriverVerdict::Status status = StatusOf(match.kind);
        // The first match replaces clean and later ones only raise the verdict: blocked (1),
        // vulnerable (2), blocked (1) ends as vulnerable.
        if (verdict.status == CDriverVerdict::kClean || Severity(status) > Severity(verdict.status))
            verdict.status = status;
    }
    return verdict;
}

CSkippedRules CBlocklists::Skipped() const {
    CSkippedRules total;
#ifdef KERNLIST_HAS_SIPOLICY
    // Adds up by kind over the policies: 2 skipped in one and 3 of the same kind in another give
    // 5.
    for (const List& list : m_lists)
        if (list.policy)
            for (const auto& kind : list.policy->skipped)
                total[kind.first] += kind.second;
#endif
    return total;
}

BOOL GatherEvidence(const CImageHasher& hasher, CVersionApi& version, LPCSTR path, CDriverEvidence& evidence,
                    CString& error) {
    evidence = CDriverEvidence();
    // Only a failed hash makes the file unreadable. Without version information the evidence goes
    // on with those fields as reset above.
    if (!hasher.Hash(path, evidence.hashes, error)) return FALSE;
    CVersionInfo info(version);
    if (info.Open(path)) {
        evidence.bHasVersion = true;
        evidence.fileVersion =
            static_cast<uint64_t>(info.m_fixedInfo.dwFileVersionMS) << 32 | info.m_fixedInfo.dwFileVersionLS;
        evidence.originalFilename = info.QueryString("OriginalFilename");
    }
#ifdef KERNLIST_HAS_SIGNING_CHAIN
    ReadSigningChain(path, evidence.chain);
#endif
    return TRUE;
}

CDriverVerdict CheckDriverFile(const CBlocklists& lists, const CImageHasher& hasher, CVersionApi& version,
                               LPCSTR path) {
    CDriverEvidence evidence;
    CString error;
    if (GatherEvidence(hasher, version, path, evidence, error)) return lists.Check(evidence);
    // Check is never asked about a file that could not be hashed, as no matches would come out as
    // clean.
    CDriverVerdict verdict;
    verdict.status = CDriverVerdict::kUnreadable;
    verdict.reason = error;
    return verdict;
}

void CheckDriverRows(CInventory& inventory, const CBlocklists& lists) {
    // Declared before the hasher that is built on it, so it is destroyed after it. One hasher
    // serves all rows.
    CBCryptApi cng;
    CImageHasher hasher(cng);
    for (CInventoryRow& row : inventory.m_rows)
        if (!row.bProcess) row.verdict = CheckDriverFile(lists, hasher, inventory.m_version, inventory.NativePath(row.path));
}

// An unreadable driver does not count as flagged; a caller that cares must look at the rows
// itself.
bool AnyDriverFlagged(const CRowTable& rows) {
    for (const CInventoryRow& row : rows)
        switch (row.verdict.status) {
        case CDriverVerdict::kVulnerable:
        case CDriverVerdict::kMalicious:
        case CDriverVerdict::kBlocked:
            return true;
        default:
            break;
        }
    return false;
}
