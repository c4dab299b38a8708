// The reader of an App Control policy document and the matching of its kernel-mode deny rules.

#include "checks/SiPolicy.h"

#include "framework/Mbcs.h"
#include "framework/Xml.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

const char kNamespace[] = "urn:schemas-microsoft-com:sipolicy";
const char kKernelScenario[] = "131";

// File attributes that a rule may name beside or in place of FileName; the evidence holds none of them.
const char* const kOtherFileAttributes[] = {"InternalName", "FileDescription",   "ProductName",
                                            "FilePath",     "PackageFamilyName", "PackageVersion"};

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string Get(const CXmlElement& e, const char* attribute) {
    const std::string* value = e.Attribute(attribute);
    return value ? *value : std::string();
}

// "line N: <Deny ID="X">: what"
std::string Place(const CXmlElement& e) {
    std::string place = "line " + std::to_string(e.line) + ": <" + e.name;
    if (const std::string* id = e.Attribute("ID")) place += " ID=\"" + *id + "\"";
    return place + ">";
}

// A signer as the kernel scenario references it: the Signer element and the reference (DeniedSigner,
// AllowedSigner), which holds its exceptions.
struct SignerRef {
    const CXmlElement* signer;
    const CXmlElement* ref;
};

class Reader {
public:
    Reader(CSiPolicy& policy, const std::atomic<bool>* cancel) : m_policy(policy), m_cancel(cancel) {}

    bool Read(const CXmlElement& root, std::string& error, std::vector<CSiPolicy::HashRule>& hashRules,
              std::vector<CSiPolicy::FileNameRule>& nameRules, std::vector<CSiPolicy::SignerRule>& signers,
              std::vector<CSiPolicy::SignerDenyRule>& signerDenies) {
        if (root.name != "SiPolicy") return Fail(Place(root) + " is not <SiPolicy>", error);
        if (root.ns != kNamespace) return Fail(Place(root) + ": the namespace is not " + kNamespace, error);
        for (const CXmlElement& section : root.children) {
            if (section.name == "FileRules" && !Index(section, m_fileRules, error)) return false;
            if (section.name == "Signers" && !Index(section, m_signers, error)) return false;
        }
        for (const CXmlElement& section : root.children)
            if (section.name == "SigningScenarios")
                for (const CXmlElement& scenario : section.children)
                    if (scenario.name == "SigningScenario" && !Scenario(scenario, error)) return false;
        for (const CXmlElement* rule : m_deniedRules)
            if (Cancelled(error) || !DenyRule(*rule, error, hashRules, nameRules)) return false;
        for (const SignerRef& denied : m_deniedSigners)
            if (Cancelled(error) || !Signer(denied, error, signers)) return false;
        for (const SignerRef& allowed : m_allowedSigners)
            if (Cancelled(error) || !AllowedSignerExceptions(allowed, error, signerDenies)) return false;
        return !Cancelled(error);
    }

private:
    static bool Fail(const std::string& what, std::string& error) {
        error = what;
        return false;
    }

    // Whether the reading was cancelled, with the error that says so.
    bool Cancelled(std::string& error) const {
        if (!m_cancel || !*m_cancel) return false;
        error = "cancelled";
        return true;
    }

    // Every child of section by its ID, which each must have, once.
    static bool Index(const CXmlElement& section, std::map<std::string, const CXmlElement*>& byId, std::string& error) {
        for (const CXmlElement& e : section.children) {
            const std::string* id = e.Attribute("ID");
            if (!id || id->empty()) return Fail(Place(e) + " has no ID", error);
            if (!byId.emplace(*id, &e).second) return Fail(Place(e) + ": the ID is used twice", error);
        }
        return true;
    }

    bool Scenario(const CXmlElement& scenario, std::string& error) {
        const std::string* value = scenario.Attribute("Value");
        if (!value) return Fail(Place(scenario) + " has no Value", error);
        return *value != kKernelScenario || References(scenario, false, error);
    }

    // The rules and signers that the kernel scenario names, in the order it names them, each once. An allowed
    // signer counts only for the Deny rules that it excepts (ExceptDenyRule): they deny its files.
    bool References(const CXmlElement& e, bool allowed, std::string& error) {
        for (const CXmlElement& child : e.children) {
            if (child.name == "FileRuleRef" && !allowed) {
                const CXmlElement* rule = Lookup(child, "RuleID", m_fileRules, error);
                if (!rule) return false;
                if (rule->name == "Deny" && m_seen.insert(rule).second) m_deniedRules.push_back(rule);
            } else if (child.name == "DeniedSigner") {
                const CXmlElement* signer = Lookup(child, "SignerId", m_signers, error);
                if (!signer) return false;
                if (m_seen.insert(signer).second) m_deniedSigners.push_back({signer, &child});
            } else if (child.name == "AllowedSigner") {
                const CXmlElement* signer = Lookup(child, "SignerId", m_signers, error);
                if (!signer) return false;
                m_allowedSigners.push_back({signer, &child});
            } else if (!References(child, allowed || child.name == "AllowedSigners", error)) {
                return false;
            }
        }
        return true;
    }

    static const CXmlElement* Lookup(const CXmlElement& ref, const char* attribute,
                                     const std::map<std::string, const CXmlElement*>& byId, std::string& error) {
        auto found = byId.find(Get(ref, attribute));
        if (found != byId.end()) return found->second;
        Fail(Place(ref) + " names " + attribute + "=\"" + Get(ref, attribute) + "\", which does not exist", error);
        return nullptr;
    }

    // "a.b.c.d", four 16-bit numbers.
    static bool Version(const std::string& text, uint64_t& version) {
        version = 0;
        size_t p = 0;
        for (int part = 0; part < 4; ++part) {
            if (part > 0) {
                if (p >= text.size() || text[p] != '.') return false;
                ++p;
            }
            size_t start = p;
            unsigned long value = 0;
            while (p < text.size() && text[p] >= '0' && text[p] <= '9' && p - start < 5)
                value = value * 10 + static_cast<unsigned long>(text[p++] - '0');
            if (p == start || value > 0xFFFF) return false;
            version = version << 16 | value;
        }
        return p == text.size();
    }

    static bool HasOtherFileAttribute(const CXmlElement& rule) {
        for (const char* attribute : kOtherFileAttributes)
            if (rule.Attribute(attribute)) return true;
        return false;
    }

    // FileName with its version bounds. FALSE with the error when a bound is no version.
    static bool NameRule(const CXmlElement& rule, CSiPolicy::FileNameRule& out, std::string& error) {
        out.id = Get(rule, "ID");
        out.friendlyName = Get(rule, "FriendlyName");
        out.name.fileName = Utf8UpperInvariant(Get(rule, "FileName"));
        return Bound(rule, "MinimumFileVersion", out.name.minimum, error) &&
               Bound(rule, "MaximumFileVersion", out.name.maximum, error);
    }

    // A version bound, left as it is when the rule has none.
    static bool Bound(const CXmlElement& rule, const char* attribute, uint64_t& version, std::string& error) {
        const std::string* text = rule.Attribute(attribute);
        if (!text || Version(*text, version)) return true;
        return Fail(Place(rule) + ": " + attribute + " \"" + *text + "\" is not a version a.b.c.d", error);
    }

    // A rule that names files (Deny or Allow): its image hash, or its file name with the version bounds. Null when
    // it can be evaluated, else the kind of what cannot; FALSE with the error when it is malformed.
    static bool FileRule(const CXmlElement& rule, CSiPolicy::FileRule& out, const char*& unevaluated,
                         std::string& error) {
        out = CSiPolicy::FileRule();
        out.id = Get(rule, "ID");
        out.friendlyName = Get(rule, "FriendlyName");
        unevaluated = nullptr;
        if (const std::string* hash = rule.Attribute("Hash")) {
            if (!ParseHex(*hash, out.hash)) return Fail(Place(rule) + ": Hash is not hexadecimal", error);
            if (Lower(out.friendlyName).find("hash page") != std::string::npos)
                unevaluated = "hash-page";
            else if (out.hash.size() != 20 && out.hash.size() != 32)
                unevaluated = "hash-length";
            return true;
        }
        if (!rule.Attribute("FileName") && !HasOtherFileAttribute(rule))
            return Fail(Place(rule) + " names neither a Hash nor a file", error);
        CSiPolicy::FileNameRule name;
        if (!NameRule(rule, name, error)) return false;
        out.name = name.name;
        if (HasOtherFileAttribute(rule)) unevaluated = "file-attribute";
        return true;
    }

    bool DenyRule(const CXmlElement& rule, std::string& error, std::vector<CSiPolicy::HashRule>& hashRules,
                  std::vector<CSiPolicy::FileNameRule>& nameRules) {
        CSiPolicy::FileRule read;
        const char* unevaluated;
        if (!FileRule(rule, read, unevaluated, error)) return false;
        if (unevaluated)
            ++m_policy.skipped[unevaluated];
        else if (!read.hash.empty())
            hashRules.push_back({read.id, read.friendlyName, read.hash});
        else
            nameRules.push_back({read.id, read.friendlyName, read.name});
        return true;
    }

    // A file rule as read, with the kind of what cannot be evaluated in it (null when all can).
    struct ReadRule {
        const CXmlElement* element;
        CSiPolicy::FileRule rule;
        const char* unevaluated;
    };

    // The rules that ref names by exceptName (ExceptAllowRule, ExceptDenyRule) through attribute; each must be
    // a rule of the given kind ("Allow", "Deny").
    bool Exceptions(const CXmlElement& ref, const char* exceptName, const char* attribute, const char* kind,
                    std::vector<ReadRule>& out, std::string& error) {
        for (const CXmlElement& except : ref.children) {
            if (except.name != exceptName) continue;
            ReadRule read;
            read.element = Lookup(except, attribute, m_fileRules, error);
            if (!read.element) return false;
            if (read.element->name != kind)
                return Fail(Place(*read.element) + " is referenced as a" + (kind[0] == 'A' ? "n " : " ") + kind +
                                " rule",
                            error);
            if (!FileRule(*read.element, read.rule, read.unevaluated, error)) return false;
            out.push_back(read);
        }
        return true;
    }

    // An allowed signer's ExceptDenyRule: the Deny rule denies the files of that signer. A Deny rule that the
    // scenario references itself denies them already.
    bool AllowedSignerExceptions(const SignerRef& allowed, std::string& error,
                                 std::vector<CSiPolicy::SignerDenyRule>& signerDenies) {
        std::vector<ReadRule> denies;
        if (!Exceptions(*allowed.ref, "ExceptDenyRule", "DenyRuleID", "Deny", denies, error)) return false;
        if (denies.empty()) return true;
        CSiPolicy::SignerRule signer;
        if (!SignerChain(*allowed.signer, signer, error)) return false;
        const char* signerKind = UnevaluatedKind(*allowed.signer);
        for (const ReadRule& deny : denies) {
            if (m_seen.count(deny.element)) continue;
            if (const char* kind = signerKind ? signerKind : deny.unevaluated)
                ++m_policy.skipped[kind];
            else
                signerDenies.push_back({signer, deny.rule});
        }
        return true;
    }

    // The kind of a signer element that cannot be evaluated; null when it can.
    static const char* UnevaluatedKind(const CXmlElement& signer) {
        for (const CXmlElement& e : signer.children) {
            if (e.name == "CertRoot" && Get(e, "Type") != "TBS") return "signer-well-known-root";
            if (e.name == "CertRoot" && !KnownTbsLength(Get(e, "Value").size() / 2)) return "hash-length";
            if (e.name == "CertIssuer") return "signer-issuer";
            if (e.name == "CertEKU") return "signer-eku";
            if (e.name == "CertOemID") return "signer-oem-id";
        }
        return nullptr;
    }

    static bool KnownTbsLength(size_t bytes) { return bytes == 20 || bytes == 32 || bytes == 48 || bytes == 64; }

    // The certificates that a signer names: its CertRoot values and its CertPublisher.
    static bool SignerChain(const CXmlElement& signer, CSiPolicy::SignerRule& out, std::string& error) {
        out.id = Get(signer, "ID");
        out.name = Get(signer, "Name");
        bool hasRoot = false;
        for (const CXmlElement& e : signer.children) {
            if (e.name == "CertRoot") {
                hasRoot = true;
                std::vector<BYTE> tbs;
                if (Get(e, "Type") == "TBS" && !ParseHex(Get(e, "Value"), tbs))
                    return Fail(Place(e) + ": Value is not hexadecimal", error);
                out.tbsHashes.push_back(tbs);
            } else if (e.name == "CertPublisher") {
                out.hasPublisher = true;
                out.publisher = Get(e, "Value");
            }
        }
        return hasRoot || Fail(Place(signer) + " has no <CertRoot>", error);
    }

    // A denied signer, with the FileAttrib rules that it references and the Allow rules that it excepts.
    bool Signer(const SignerRef& denied, std::string& error, std::vector<CSiPolicy::SignerRule>& signers) {
        const CXmlElement& signer = *denied.signer;
        CSiPolicy::SignerRule out;
        if (!SignerChain(signer, out, error)) return false;
        bool hasAttribRef = false;
        for (const CXmlElement& e : signer.children) {
            if (e.name != "FileAttribRef") continue;
            hasAttribRef = true;
            const CXmlElement* attrib = Lookup(e, "RuleID", m_fileRules, error);
            if (!attrib || !SignerFileAttrib(*attrib, error, out)) return false;
        }
        std::vector<ReadRule> allows;
        if (!Exceptions(*denied.ref, "ExceptAllowRule", "AllowRuleID", "Allow", allows, error)) return false;
        for (const ReadRule& allow : allows) {
            if (allow.unevaluated && out.unevaluatedException.empty()) out.unevaluatedException = allow.unevaluated;
            if (!allow.unevaluated) out.exceptAllow.push_back(allow.rule);
        }
        if (const char* kind = UnevaluatedKind(signer))
            ++m_policy.skipped[kind];
        else if (!hasAttribRef || !out.fileAttribs.empty())
            signers.push_back(out); // a signer whose every file attribute was skipped must not match alone
        return true;
    }

    bool SignerFileAttrib(const CXmlElement& attrib, std::string& error, CSiPolicy::SignerRule& signer) {
        if (attrib.name != "FileAttrib") return Fail(Place(attrib) + " is referenced as a FileAttrib", error);
        CSiPolicy::FileNameRule rule;
        if (!NameRule(attrib, rule, error)) return false;
        if (!attrib.Attribute("FileName") || HasOtherFileAttribute(attrib))
            ++m_policy.skipped["file-attribute"];
        else
            signer.fileAttribs.push_back(rule);
        return true;
    }

    CSiPolicy& m_policy;
    const std::atomic<bool>* m_cancel;
    std::map<std::string, const CXmlElement*> m_fileRules, m_signers;
    std::set<const CXmlElement*> m_seen;
    std::vector<const CXmlElement*> m_deniedRules;
    std::vector<SignerRef> m_deniedSigners, m_allowedSigners;
};

bool NameMatches(const CSiPolicy::NameRule& rule, const CDriverEvidence& evidence) {
    if (rule.fileName != "*" &&
        (evidence.originalFilename.IsEmpty() || Utf8UpperInvariant(evidence.originalFilename.str()) != rule.fileName))
        return false;
    if (rule.minimum == 0 && rule.maximum == ~0ull) return true;
    return evidence.bHasVersion && evidence.fileVersion >= rule.minimum && evidence.fileVersion <= rule.maximum;
}

const std::vector<BYTE>& TbsOfLength(const CDriverEvidence::Certificate& cert, size_t length) {
    static const std::vector<BYTE> none;
    switch (length) {
    case 20:
        return cert.tbsSha1;
    case 32:
        return cert.tbsSha256;
    case 48:
        return cert.tbsSha384;
    case 64:
        return cert.tbsSha512;
    default:
        return none;
    }
}

bool ChainMatches(const CSiPolicy::SignerRule& signer, const std::vector<CDriverEvidence::Certificate>& chain) {
    if (chain.empty()) return false;
    if (signer.hasPublisher && chain.front().commonName.str() != signer.publisher) return false;
    for (const std::vector<BYTE>& tbs : signer.tbsHashes)
        for (const CDriverEvidence::Certificate& cert : chain)
            if (!tbs.empty() && TbsOfLength(cert, tbs.size()) == tbs) return true;
    return false;
}

// The text of root's first child of that name in the policy's namespace; empty when there is none.
std::string ChildText(const CXmlElement& e, const char* name) {
    for (const CXmlElement& child : e.children)
        if (child.ns == kNamespace && child.name == name) return child.text;
    return std::string();
}

CSiPolicy::Identity IdentityOf(const CXmlElement& root) {
    CSiPolicy::Identity identity;
    identity.policyId = ChildText(root, "PolicyID");
    if (identity.policyId.empty()) identity.policyId = ChildText(root, "PolicyTypeID");
    identity.versionEx = ChildText(root, "VersionEx");
    for (const CXmlElement& settings : root.children)
        for (const CXmlElement& setting : settings.children)
            if (settings.name == "Settings" && setting.name == "Setting" && Get(setting, "Provider") == "PolicyInfo" &&
                Get(setting, "Key") == "Information" && Get(setting, "ValueName") == "Name")
                for (const CXmlElement& value : setting.children)
                    if (value.name == "Value") identity.name = ChildText(value, "String");
    return identity;
}

// Whether the signer is the signer of any of the file's signatures.
bool SignedBy(const CSiPolicy::SignerRule& signer, const CDriverEvidence& evidence) {
    for (const std::vector<CDriverEvidence::Certificate>& chain : evidence.chains)
        if (ChainMatches(signer, chain)) return true;
    return false;
}

// The kind that a rule on signers is counted as, for one file, where no chain of the file matched it and a
// signature's chain could not be had.
const char kSignerChainKind[] = "signer-chain";

// The property by which a rule names the file of the evidence; null when it does not.
const char* FileRuleMatch(const CSiPolicy::FileRule& rule, const CDriverEvidence& evidence) {
    if (rule.hash.empty()) return NameMatches(rule.name, evidence) ? "original-filename+version" : nullptr;
    if (!evidence.hashes.bImage) return nullptr;
    bool sha256 = rule.hash.size() == 32;
    const BYTE* image = sha256 ? evidence.hashes.authenticodeSha256 : evidence.hashes.authenticodeSha1;
    if (!std::equal(rule.hash.begin(), rule.hash.end(), image)) return nullptr;
    return sha256 ? "authentihash-sha256" : "authentihash-sha1";
}

CBlocklistMatch Blocked(const CString& list, const std::string& id, const std::string& name, const char* property) {
    CBlocklistMatch match;
    match.kind = CBlocklistMatch::kBlocked;
    match.list = list;
    match.id = id;
    match.name = name;
    match.property = property;
    return match;
}

} // namespace

BOOL CSiPolicy::Read(const std::string& document, CString& error, const std::atomic<bool>* cancel) {
    *this = CSiPolicy();
    CXmlElement root;
    std::string text;
    bool read = ParseXml(document, root, text) &&
                Reader(*this, cancel).Read(root, text, m_hashRules, m_nameRules, m_signers, m_signerDenies);
    if (read) identity = IdentityOf(root);
    if (!read) {
        *this = CSiPolicy();
        error = text;
    }
    return read;
}

void CSiPolicy::Match(const CDriverEvidence& evidence, const CString& listName, std::vector<CBlocklistMatch>& matches,
                      CSkippedRules& notEvaluated) const {
    if (evidence.hashes.bImage) {
        for (const HashRule& rule : m_hashRules) {
            bool sha256 = rule.hash.size() == 32;
            const BYTE* image = sha256 ? evidence.hashes.authenticodeSha256 : evidence.hashes.authenticodeSha1;
            if (std::equal(rule.hash.begin(), rule.hash.end(), image))
                matches.push_back(Blocked(listName, rule.id, rule.friendlyName,
                                          sha256 ? "authentihash-sha256" : "authentihash-sha1"));
        }
    }
    for (const FileNameRule& rule : m_nameRules)
        if (NameMatches(rule.name, evidence))
            matches.push_back(Blocked(listName, rule.id, rule.friendlyName, "original-filename+version"));
    for (const SignerRule& signer : m_signers)
        MatchDeniedSigner(signer, evidence, listName, matches, notEvaluated);
    for (const SignerDenyRule& rule : m_signerDenies) {
        const char* property = FileRuleMatch(rule.deny, evidence);
        if (!property) continue; // whoever signed the file, the rule does not name it
        if (SignedBy(rule.signer, evidence))
            matches.push_back(Blocked(listName, rule.deny.id,
                                      rule.deny.friendlyName.empty() ? rule.signer.name : rule.deny.friendlyName,
                                      (std::string("signer+") + property).c_str()));
        else if (evidence.bChainsIncomplete)
            ++notEvaluated[kSignerChainKind];
    }
}

// A denied signer denies a file that it signed alone, or through the FileAttrib rules that name the file, unless
// one of its Allow exceptions names it. Where an exception cannot be evaluated, or a chain of the file could not
// be had and none matched, the signer is not evaluated for this file.
void CSiPolicy::MatchDeniedSigner(const SignerRule& signer, const CDriverEvidence& evidence, const CString& listName,
                                  std::vector<CBlocklistMatch>& matches, CSkippedRules& notEvaluated) const {
    std::vector<CBlocklistMatch> found;
    if (signer.fileAttribs.empty()) found.push_back(Blocked(listName, signer.id, signer.name, "signer"));
    for (const FileNameRule& attrib : signer.fileAttribs)
        if (NameMatches(attrib.name, evidence))
            found.push_back(Blocked(listName, attrib.id,
                                    attrib.friendlyName.empty() ? signer.name : attrib.friendlyName,
                                    "signer+original-filename+version"));
    if (found.empty()) return;
    for (const FileRule& allow : signer.exceptAllow)
        if (FileRuleMatch(allow, evidence)) return;
    if (!SignedBy(signer, evidence)) {
        if (evidence.bChainsIncomplete) ++notEvaluated[kSignerChainKind];
        return;
    }
    if (!signer.unevaluatedException.empty()) {
        ++notEvaluated[signer.unevaluatedException];
        return;
    }
    matches.insert(matches.end(), found.begin(), found.end());
}
