// The block lists as one: reading a list file of either form, checking one driver's evidence against every
// list, and gathering that evidence from the file.

#include "checks/Blocklist.h"

#include "checks/DriverList.h"
#include "checks/ImageHash.h"
#include "checks/SiPolicy.h"
#include "checks/SigningChain.h"
#include "framework/File.h"
#include "inventory/Inventory.h"
#include "inventory/VersionInfo.h"
#include "platform/BCryptApi.h"
#include "platform/Crypt32Api.h"
#include "platform/VersionApi.h"

#include <algorithm>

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

int Severity(CDriverVerdict::Status status) {
    return status == CDriverVerdict::kMalicious ? 3 : status == CDriverVerdict::kVulnerable ? 2 : 1;
}

} // namespace

const char* VerdictName(CDriverVerdict::Status status) {
    static const char* const names[] = {"", "clean", "vulnerable", "malicious", "blocked", "unreadable"};
    return names[status];
}

CString MatchText(const CBlocklistMatch& m) {
    return CString(MatchKindName(m.kind)) + (m.name.IsEmpty() ? "" : " ") + m.name + " (" + m.id + ") by " +
           m.property + " in " + m.list;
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
    List list;
    list.name = name;
    CString problem;
    BOOL read;
    if (IsXml(document)) {
        list.policy.reset(new CSiPolicy);
        read = list.policy->Read(document, problem);
    } else {
        list.snapshot.reset(new CDriverList);
        read = list.snapshot->Read(document, problem);
    }
    if (!read) {
        error = name + ": " + problem;
        return FALSE;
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
        if (list.policy) list.policy->Match(evidence, list.name, verdict.matches);
    }
    for (const CBlocklistMatch& match : verdict.matches) {
        CDriverVerdict::Status status = StatusOf(match.kind);
        if (verdict.status == CDriverVerdict::kClean || Severity(status) > Severity(verdict.status))
            verdict.status = status;
    }
    return verdict;
}

CSkippedRules CBlocklists::Skipped() const {
    CSkippedRules total;
    for (const List& list : m_lists)
        if (list.policy)
            for (const auto& kind : list.policy->skipped)
                total[kind.first] += kind.second;
    return total;
}

bool CBlocklists::NeedsSigningChain() const {
    return std::any_of(m_lists.begin(), m_lists.end(),
                       [](const List& list) { return list.policy && list.policy->NeedsSigningChain(); });
}

CDriverChecker::CDriverChecker(const CBlocklists& lists)
    : m_lists(lists), m_cng(new CBCryptApi), m_crypt32(lists.NeedsSigningChain() ? new CCrypt32Api : nullptr),
      m_version(new CVersionApi), m_hasher(new CImageHasher(*m_cng)) {}

CDriverChecker::~CDriverChecker() = default;

BOOL CDriverChecker::GatherEvidence(LPCSTR path, CDriverEvidence& evidence, CString& error,
                                    const std::atomic<bool>* cancel) const {
    evidence = CDriverEvidence();
    if (!m_hasher->Hash(path, evidence.hashes, error, cancel)) return FALSE;
    CVersionInfo info(*m_version);
    if (info.Open(path)) {
        evidence.bHasVersion = true;
        evidence.fileVersion =
            static_cast<uint64_t>(info.m_fixedInfo.dwFileVersionMS) << 32 | info.m_fixedInfo.dwFileVersionLS;
        evidence.originalFilename = info.QueryString("OriginalFilename");
    }
    if (m_crypt32) ReadSigningChain(*m_crypt32, *m_cng, path, evidence.chain);
    return TRUE;
}

CDriverVerdict CDriverChecker::Check(LPCSTR path, const std::atomic<bool>* cancel) const {
    CDriverEvidence evidence;
    CString error;
    if (GatherEvidence(path, evidence, error, cancel)) return m_lists.Check(evidence);
    CDriverVerdict verdict;
    verdict.status = CDriverVerdict::kUnreadable;
    verdict.reason = error;
    return verdict;
}

CVerdictTable CheckDriverRows(CInventory& inventory, const CBlocklists& lists) {
    CDriverChecker checker(lists);
    CVerdictTable verdicts;
    for (const CInventoryRow& row : inventory.m_rows)
        if (!row.bProcess && !verdicts.Of(row)) verdicts.Set(row.path, checker.Check(inventory.NativePath(row.path)));
    return verdicts;
}

bool IsFlagged(const CDriverVerdict& verdict) {
    return verdict.status == CDriverVerdict::kVulnerable || verdict.status == CDriverVerdict::kMalicious ||
           verdict.status == CDriverVerdict::kBlocked;
}

bool AnyDriverFlagged(const CRowTable& rows, const CVerdictTable& verdicts) {
    return std::any_of(rows.begin(), rows.end(), [&](const CInventoryRow& row) {
        const CDriverVerdict* verdict = row.bProcess ? nullptr : verdicts.Of(row);
        return verdict && IsFlagged(*verdict);
    });
}
