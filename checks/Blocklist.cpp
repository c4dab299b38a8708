// The block lists as one: reading a list file of either form, checking one driver's evidence against every
// list, and gathering that evidence from the file.

#include "checks/Blocklist.h"

#include "checks/DriverList.h"
#include "checks/ImageHash.h"
#include "checks/SiPolicy.h"
#include "checks/Signature.h"
#include "checks/SigningChain.h"
#include "framework/File.h"
#include "framework/Mbcs.h"
#include "framework/Utf8.h"
#include "framework/Xml.h"
#include "inventory/Inventory.h"
#include "inventory/VersionInfo.h"
#include "platform/BCryptApi.h"
#include "platform/VersionApi.h"
#include "platform/WinTrustApi.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace {

// A block list is text of a few megabytes at most; anything far larger is not one.
const size_t kMaxListBytes = 64 * 1024 * 1024;

// A document that has a UTF-16 byte order mark as UTF-8 in utf8 (a malformed one as it is, for the reader to
// refuse); any other as it is.
const std::string& Utf8Text(const std::string& document, std::string& utf8) {
    bool bigEndian = false;
    size_t bad = 0;
    if (!HasUtf16Mark(document, bigEndian) || !Utf16ToUtf8(document.substr(2), bigEndian, utf8, bad)) return document;
    return utf8;
}

// The form of a list that is not XML, by its text: JSON begins with '[' or '{'; a first line with a comma and
// no tab is the CSV export; anything else is the tab-separated snapshot.
CDriverList::Form TextListForm(const std::string& text) {
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    size_t first = text.find_first_not_of(" \t\r\n", start);
    if (first != std::string::npos && (text[first] == '[' || text[first] == '{')) return CDriverList::kLolDriversJson;
    std::string_view line = std::string_view(text).substr(start, text.find('\n', start) - start);
    if (line.find('\t') == std::string_view::npos && line.find(',') != std::string_view::npos)
        return CDriverList::kLolDriversCsv;
    return CDriverList::kTabSeparated;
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
    return CString(MatchKindName(m.kind)) + (m.name.IsEmpty() ? "" : " ") + Utf8ToAnsi(m.name.str()) + " (" +
           Utf8ToAnsi(m.id.str()) + ") by " +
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

BOOL CBlocklists::AddFile(const CString& path, CString& error, const std::atomic<bool>* cancel) {
    std::string document;
    if (!ReadWholeFile(path, kMaxListBytes, document, error, cancel)) return FALSE;
    return AddDocument(path, document, error, cancel);
}

BOOL CBlocklists::AddDocument(const CString& name, const std::string& document, CString& error,
                              const std::atomic<bool>* cancel) {
    List list;
    list.name = name;
    CString problem;
    BOOL read;
    if (LooksLikeXml(document)) {
        list.policy.reset(new CSiPolicy);
        read = list.policy->Read(document, problem, cancel);
    } else {
        // The other forms are read as UTF-8: a UTF-16 document is decoded here, once.
        std::string utf8;
        const std::string& text = Utf8Text(document, utf8);
        list.snapshot.reset(new CDriverList);
        switch (TextListForm(text)) {
        case CDriverList::kLolDriversJson:
            read = list.snapshot->ReadLolDriversJson(text, problem);
            break;
        case CDriverList::kLolDriversCsv:
            read = list.snapshot->ReadLolDriversCsv(text, problem);
            break;
        default:
            read = list.snapshot->Read(text, problem);
        }
    }
    if (cancel && *cancel) {
        error = "cancelled";
        return FALSE;
    }
    if (!read) {
        error = name + ": " + Utf8ToAnsi(problem.str()); // a list's own text in it is UTF-8
        return FALSE;
    }
    m_lists.push_back(std::move(list));
    return TRUE;
}

CDriverVerdict CBlocklists::Check(const CDriverEvidence& evidence) const {
    CDriverVerdict verdict;
    verdict.status = CDriverVerdict::kClean;
    verdict.hashes = evidence.hashes;
    verdict.notEvaluated = Skipped();
    for (const List& list : m_lists) {
        if (list.snapshot) list.snapshot->Match(evidence, list.name, verdict.matches);
        if (list.policy) list.policy->Match(evidence, list.name, verdict.matches, verdict.notEvaluated);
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

CListProvenance ProvenanceOf(const CBlocklists::List& list) {
    CListProvenance p;
    p.file = list.name;
    if (list.policy) {
        p.kind = "App Control policy";
        p.bPolicy = true;
        p.policyId = list.policy->identity.policyId;
        p.versionEx = list.policy->identity.versionEx;
        p.policyName = list.policy->identity.name;
        p.rules = list.policy->Rules();
        p.notEvaluated = list.policy->skipped;
        return p;
    }
    static const char* const kinds[] = {"built-in snapshot", "tab-separated snapshot", "LOLDrivers JSON",
                                        "LOLDrivers CSV"};
    p.kind = kinds[list.snapshot->GetForm()];
    if (list.snapshot->GetForm() == CDriverList::kBuiltIn) {
        p.source = kBuiltInListSource;
        p.snapshot = kBuiltInListDate;
    }
    p.records = list.snapshot->Records();
    p.samples = list.snapshot->Samples();
    return p;
}

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
long DaysFromCivil(long year, unsigned month, unsigned day) {
    year -= month <= 2;
    const long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<long>(dayOfEra) - 719468;
}

} // namespace

long BuiltInListAgeDays(int64_t now) {
    unsigned year = 0, month = 0, day = 0;
    std::sscanf(kBuiltInListDate, "%u-%u-%u", &year, &month, &day);
    const int64_t today = now >= 0 ? now / 86400 : (now - 86399) / 86400;
    return static_cast<long>(today - DaysFromCivil(static_cast<long>(year), month, day));
}

CDriverChecker::CDriverChecker(const CBlocklists& lists)
    : m_lists(lists), m_cng(new CBCryptApi), m_wintrust(lists.NeedsSigningChain() ? new CWinTrustApi : nullptr),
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
        evidence.originalFilename = info.QueryUtf8("OriginalFilename");
    }
    if (m_wintrust) ReadChains(path, evidence);
    return TRUE;
}

// The chains that verifying the file's signatures builds, as the rules on signers read them.
void CDriverChecker::ReadChains(LPCSTR path, CDriverEvidence& evidence) const {
    CSigningChains found = VerifiedChains(*m_wintrust, path);
    evidence.bChainsIncomplete = !found.bComplete;
    for (const std::vector<std::string>& encoded : found.chains) {
        std::vector<CDriverEvidence::Certificate> chain;
        if (ChainCertificates(*m_cng, encoded, chain))
            evidence.chains.push_back(std::move(chain));
        else
            evidence.bChainsIncomplete = true;
    }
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

bool IsJudged(const CDriverVerdict& verdict) {
    return verdict.status != CDriverVerdict::kNotChecked && verdict.status != CDriverVerdict::kUnreadable;
}

CString NotEvaluatedText(const CSkippedRules& rules) {
    CString text;
    for (const auto& kind : rules) {
        CString one;
        one.Format("%s%s %u", text.IsEmpty() ? "" : ", ", kind.first.c_str(), kind.second);
        text += one;
    }
    return text;
}

CSkippedRules NotEvaluatedForAll(const std::vector<const CDriverVerdict*>& verdicts) {
    if (verdicts.empty()) return CSkippedRules();
    CSkippedRules common = verdicts.front()->notEvaluated;
    for (const CDriverVerdict* verdict : verdicts)
        for (auto kind = common.begin(); kind != common.end();) {
            auto found = verdict->notEvaluated.find(kind->first);
            if (found == verdict->notEvaluated.end()) {
                kind = common.erase(kind);
                continue;
            }
            kind->second = std::min(kind->second, found->second);
            ++kind;
        }
    return common;
}

CSkippedRules NotEvaluatedBeyond(const CDriverVerdict& verdict, const CSkippedRules& forAll) {
    CSkippedRules beyond;
    for (const auto& kind : verdict.notEvaluated) {
        auto common = forAll.find(kind.first);
        unsigned rest = kind.second - (common == forAll.end() ? 0 : common->second);
        if (rest) beyond[kind.first] = rest;
    }
    return beyond;
}

bool IsFlagged(const CDriverVerdict& verdict) {
    return verdict.status == CDriverVerdict::kVulnerable || verdict.status == CDriverVerdict::kMalicious ||
           verdict.status == CDriverVerdict::kBlocked;
}

bool AnyDriverFlagged(const CRowTable& rows, const CVerdictTable& verdicts) {
    return std::any_of(rows.begin(), rows.end(), [&](const CInventoryRow& row) {
        const CDriverVerdict* verdict = IsLoadedModule(row) ? verdicts.Of(row) : nullptr;
        return verdict && IsFlagged(*verdict);
    });
}
