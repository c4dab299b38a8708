// The reader of an App Control policy document and the matching of its kernel-mode deny rules.

#include "checks/SiPolicy.h"

#include "framework/Xml.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

// Turns a policy document into three flat lists (hash rules, file name rules, signer rules) and
// compares one file's evidence with them. Reader first indexes file rules and signers by ID, then
// collects what the kernel scenario names, and only then converts those elements into rules. A
// rule that is well formed but cannot be evaluated adds to the skipped counts, while a malformed
// one fails the whole read and leaves the policy empty. Match uses nothing but the finished lists,
// so it has matches to give only after a successful Read.
const char kNamespace[] = "urn:schemas-microsoft-com:sipolicy";
const char kKernelScenario[] = "131";

// File attributes that a rule may name beside or in place of FileName; the evidence holds none of them.
const char* const kOtherFileAttributes[] = {"InternalName", "FileDescription",   "ProductName",
                                            "FilePath",     "PackageFamilyName", "PackageVersion"};

// Changes ASCII letters only; the bytes of multi-byte UTF-8 characters pass through unaltered.
// Both sides of a file name comparison must go through here.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A missing attribute and an empty one look the same in the result. Where the difference matters,
// as for Value, Hash and the version bounds, the callers ask Attribute directly.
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

// Serves one document: the maps, the seen set and the two work lists fill up during Read and are
// not cleared. They hold pointers into the element tree, which must stay alive and unchanged until
// Read returns.
class Reader {
public:
    explicit Reader(CSiPolicy& policy) : m_policy(policy) {}

    // The rule lists come in as parameters because they are private to CSiPolicy; only the skipped
    // counts are reached through m_policy. On failure the lists may already hold some rules, and
    // the caller has to discard them.
    bool Read(const CXmlElement& root, std::string& error, std::vector<CSiPolicy::HashRule>& hashRules,
              std::vector<CSiPolicy::FileNameRule>& nameRules, std::vector<CSiPolicy::SignerRule>& signers) {
        if (root.name != "SiPolicy") return Fail(Place(root) + " is not <SiPolicy>", error);
        if (Get(root, "xmlns") != kNamespace) return Fail(Place(root) + ": the namespace is not " + kNamespace, error);
        // Indexing gets a pass of its own, so that a scenario may stand before the sections it
        // refers to.
        for (const CXmlElement& section : root.children) {
            if (section.name == "FileRules" && !Index(section, m_fileRules, error)) return false;
            if (section.name == "Signers" && !Index(section, m_signers, error)) return false;
        }
        for (const CXmlElement& section : root.children)
            if (section.name == "SigningScenarios")
                for (const CXmlElement& scenario : section.children)
                    if (scenario.name == "SigningScenario" && !Scenario(scenario, error)) return false;
        // Conversion starts from the references, not from the sections: a Deny rule that the
        // kernel scenario does not name is not parsed, so a bad hash in it is no error.
        for (const CXmlElement* rule : m_deniedRules)
            if (!DenyRule(*rule, error, hashRules, nameRules)) return false;
        for (const CXmlElement* signer : m_deniedSigners)
            if (!Signer(*signer, error, signers)) return false;
        return true;
    }

private:
    static bool Fail(const std::string& what, std::string& error) {
        error = what;
        return false;
    }

    // Every child of section by its ID, which each must have, once.
    static bool Index(const CXmlElement& section, std::map<std::string, const CXmlElement*>& byId, std::string& error) {
        // Sections of the same name share one map, so an ID repeated across two of them fails as
        // well. File rules and signers have separate maps and may use the same ID.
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
        // Other scenarios succeed unread, so a dangling reference in one of them goes unreported.
        // A missing Value is an error in whichever scenario it occurs.
        return *value != kKernelScenario || References(scenario, false, error);
    }

    // The rules and signers that the kernel scenario names, in the order it names them, each once. Allowed
    // signers are passed over: they never deny.
    bool References(const CXmlElement& e, bool allowed, std::string& error) {
        // Elements without a meaning of their own here, such as the containers around the
        // references, are entered recursively, and allowed stays set for all that lies below
        // AllowedSigners.
        for (const CXmlElement& child : e.children) {
            if (child.name == "FileRuleRef" && !allowed) {
                const CXmlElement* rule = Lookup(child, "RuleID", m_fileRules, error);
                if (!rule) return false;
                // The reference must resolve whatever the rule's kind, but only Deny rules are
                // kept. The insertion fails for a rule already seen, which keeps a rule named
                // twice from being reported twice.
                if (rule->name == "Deny" && m_seen.insert(rule).second) m_deniedRules.push_back(rule);
            } else if (child.name == "DeniedSigner") {
                const CXmlElement* signer = Lookup(child, "SignerId", m_signers, error);
                if (!signer) return false;
                if (m_seen.insert(signer).second) m_deniedSigners.push_back(signer);
            } else if (child.name == "AllowedSigner") {
                // Looked up only so that a reference to a signer that does not exist still fails
                // the read.
                if (!Lookup(child, "SignerId", m_signers, error)) return false;
            } else if (!References(child, allowed || child.name == "AllowedSigners", error)) {
                return false;
            }
        }
        return true;
    }

    static const CXmlElement* Lookup(const CXmlElement& ref, const char* attribute,
                                     const std::map<std::string, const CXmlElement*>& byId, std::string& error) {
        // A reference without the attribute is looked up as an empty ID. Index refuses empty IDs,
        // so it ends in the same error as an unknown one.
        auto found = byId.find(Get(ref, attribute));
        if (found != byId.end()) return found->second;
        Fail(Place(ref) + " names " + attribute + "=\"" + Get(ref, attribute) + "\", which does not exist", error);
        return nullptr;
    }

    // "a.b.c.d", four 16-bit numbers.
    static bool Version(const std::string& text, uint64_t& version) {
        // The result is overwritten even when the text turns out not to be a version, so callers
        // must not use it after a false return.
        version = 0;
        size_t p = 0;
        for (int part = 0; part < 4; ++part) {
            if (part > 0) {
                if (p >= text.size() || text[p] != '.') return false;
                ++p;
            }
            size_t start = p;
            unsigned long value = 0;
            // Five digits at most keep the value within 99999, so it cannot overflow. A sixth
            // digit stays unread and fails the check for the dot or for the end of the text.
            while (p < text.size() && text[p] >= '0' && text[p] <= '9' && p - start < 5)
                value = value * 10 + static_cast<unsigned long>(text[p++] - '0');
            if (p == start || value > 0xFFFF) return false;
            version = version << 16 | value;
        }
        // Refuses anything left over, such as a fifth part in "1.2.3.4.5".
        return p == text.size();
    }

    static bool HasOtherFileAttribute(const CXmlElement& rule) {
        for (const char* attribute : kOtherFileAttributes)
            if (rule.Attribute(attribute)) return true;
        return false;
    }

    // FileName with its version bounds. FALSE with the error when a bound is no version.
    static bool NameRule(const CXmlElement& rule, CSiPolicy::FileNameRule& out, std::string& error) {
        // A missing FileName gives an empty name here; the callers keep such a rule out of the
        // lists. They also call this before deciding to skip a rule, so a bad bound fails the read
        // even for a rule that would only be counted.
        out.id = Get(rule, "ID");
        out.friendlyName = Get(rule, "FriendlyName");
        out.name.fileName = Lower(Get(rule, "FileName"));
        return Bound(rule, "MinimumFileVersion", out.name.minimum, error) &&
               Bound(rule, "MaximumFileVersion", out.name.maximum, error);
    }

    // A version bound, left as it is when the rule has none.
    static bool Bound(const CXmlElement& rule, const char* attribute, uint64_t& version, std::string& error) {
        const std::string* text = rule.Attribute(attribute);
        if (!text || Version(*text, version)) return true;
        return Fail(Place(rule) + ": " + attribute + " \"" + *text + "\" is not a version a.b.c.d", error);
    }

    bool DenyRule(const CXmlElement& rule, std::string& error, std::vector<CSiPolicy::HashRule>& hashRules,
                  std::vector<CSiPolicy::FileNameRule>& nameRules) {
        // A Hash decides alone: any file name or version bound on the same rule is not looked at.
        if (const std::string* hash = rule.Attribute("Hash")) {
            CSiPolicy::HashRule out;
            out.id = Get(rule, "ID");
            out.friendlyName = Get(rule, "FriendlyName");
            if (!ParseHex(*hash, out.hash)) return Fail(Place(rule) + ": Hash is not hexadecimal", error);
            // A page hash can be as long as an image hash, so only the friendly name tells them
            // apart. The test comes before the one for length, so a page hash of odd length counts
            // as "hash-page".
            if (Lower(out.friendlyName).find("hash page") != std::string::npos)
                ++m_policy.skipped["hash-page"];
            else if (out.hash.size() != 20 && out.hash.size() != 32)
                ++m_policy.skipped["hash-length"];
            else
                hashRules.push_back(out);
            return true;
        }
        if (!rule.Attribute("FileName") && !HasOtherFileAttribute(rule))
            return Fail(Place(rule) + " names neither a Hash nor a file", error);
        CSiPolicy::FileNameRule out;
        if (!NameRule(rule, out, error)) return false;
        // A rule that names a FileName and, say, a ProductName is skipped whole: matching it by
        // the name alone would block files that the second condition leaves out.
        if (HasOtherFileAttribute(rule))
            ++m_policy.skipped["file-attribute"];
        else
            nameRules.push_back(out);
        return true;
    }

    // The kind of a signer element that cannot be evaluated; null when it can.
    static const char* UnevaluatedKind(const CXmlElement& signer) {
        // The first obstacle in document order gives the kind, so a signer is counted once even if
        // it has several.
        for (const CXmlElement& e : signer.children) {
            if (e.name == "CertRoot" && Get(e, "Type") != "TBS") return "signer-well-known-root";
            // Two hexadecimal digits make a byte: a Value of 64 characters is 32 bytes and passes,
            // one of 60 is 30 bytes and does not.
            if (e.name == "CertRoot" && !KnownTbsLength(Get(e, "Value").size() / 2)) return "hash-length";
            if (e.name == "CertIssuer") return "signer-issuer";
            if (e.name == "CertEKU") return "signer-eku";
            if (e.name == "CertOemID") return "signer-oem-id";
        }
        return nullptr;
    }

    static bool KnownTbsLength(size_t bytes) { return bytes == 20 || bytes == 32 || bytes == 48 || bytes == 64; }

    bool Signer(const CXmlElement& signer, std::string& error, std::vector<CSiPolicy::SignerRule>& signers) {
        CSiPolicy::SignerRule out;
        out.id = Get(signer, "ID");
        out.name = Get(signer, "Name");
        bool hasRoot = false, hasAttribRef = false;
        for (const CXmlElement& e : signer.children) {
            if (e.name == "CertRoot") {
                hasRoot = true;
                // Stays empty for a root that is not of type TBS. UnevaluatedKind then keeps the
                // whole signer out of the list.
                std::vector<BYTE> tbs;
                if (Get(e, "Type") == "TBS" && !ParseHex(Get(e, "Value"), tbs))
                    return Fail(Place(e) + ": Value is not hexadecimal", error);
                out.tbsHashes.push_back(tbs);
            } else if (e.name == "CertPublisher") {
                out.hasPublisher = true;
                out.publisher = Get(e, "Value");
            } else if (e.name == "FileAttribRef") {
                hasAttribRef = true;
                const CXmlElement* attrib = Lookup(e, "RuleID", m_fileRules, error);
                if (!attrib) return false;
                if (!SignerFileAttrib(*attrib, error, out)) return false;
            }
        }
        if (!hasRoot) return Fail(Place(signer) + " has no <CertRoot>", error);
        // File attributes were handled in the loop above, so those of a signer skipped here may
        // have been counted too. A signer that lost only some of its attributes stays, with the
        // rest.
        if (const char* kind = UnevaluatedKind(signer))
            ++m_policy.skipped[kind];
        else if (!hasAttribRef || !out.fileAttribs.empty())
            signers.push_back(out); // a signer whose every file attribute was skipped must not match alone
        return true;
    }

    bool SignerFileAttrib(const CXmlElement& attrib, std::string& error, CSiPolicy::SignerRule& signer) {
        // The index holds all kinds of file rules, so the ID may well lead to a Deny or Allow
        // rule.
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
    // Keyed by ID; the elements belong to the document being read.
    std::map<std::string, const CXmlElement*> m_fileRules, m_signers;
    // Holds rules and signers together. Identity is the element's address, so equal IDs in the two
    // sections do not clash.
    std::set<const CXmlElement*> m_seen;
    std::vector<const CXmlElement*> m_deniedRules, m_deniedSigners;
};

bool NameMatches(const CSiPolicy::NameRule& rule, const CDriverEvidence& evidence) {
    // The rule's name was lower-cased when it was read, so only the evidence is converted here. A
    // file without an original name can match "*" only.
    if (rule.fileName != "*" &&
        (evidence.originalFilename.IsEmpty() || Lower(evidence.originalFilename.str()) != rule.fileName))
        return false;
    if (rule.minimum == 0 && rule.maximum == ~0ull) return true;
    return evidence.bHasVersion && evidence.fileVersion >= rule.minimum && evidence.fileVersion <= rule.maximum;
}

const std::vector<BYTE>& TbsOfLength(const CDriverEvidence::Certificate& cert, size_t length) {
    // Static, because the function returns a reference that must outlive the call.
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
    // The chain is leaf first, so front is the signing certificate. The publisher is compared
    // exactly, including case.
    if (signer.hasPublisher && chain.front().commonName.str() != signer.publisher) return false;
    // One hash found on one certificate is enough, at any depth of the chain. Empty hashes are
    // passed over, since they would equal the empty result for an unsupported length.
    for (const std::vector<BYTE>& tbs : signer.tbsHashes)
        for (const CDriverEvidence::Certificate& cert : chain)
            if (!tbs.empty() && TbsOfLength(cert, tbs.size()) == tbs) return true;
    return false;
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

BOOL CSiPolicy::Read(const std::string& document, CString& error) {
    *this = CSiPolicy();
    CXmlElement root;
    std::string text;
    bool read = ParseXml(document, root, text) && Reader(*this).Read(root, text, m_hashRules, m_nameRules, m_signers);
    // Drops the rules and skipped counts gathered before the error, so that a half-read policy is
    // never matched against.
    if (!read) {
        *this = CSiPolicy();
        error = text;
    }
    return read;
}

// Appends without clearing, so several lists can be matched into one vector. The three kinds of
// rules are tried independently, and one file may yield several matches.
void CSiPolicy::Match(const CDriverEvidence& evidence, const CString& listName,
                      std::vector<CBlocklistMatch>& matches) const {
    if (evidence.hashes.bImage) {
        for (const HashRule& rule : m_hashRules) {
            // DenyRule lets only 20 and 32 byte hashes into the list. The comparison below relies
            // on it, as it reads as many bytes from the image hash as the rule has.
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
    for (const SignerRule& signer : m_signers) {
        if (!ChainMatches(signer, evidence.chain)) continue;
        // No attributes means that the signer blocks alone. Signer leaves out those whose
        // attributes were all skipped, so an empty list here was empty in the document too.
        if (signer.fileAttribs.empty()) matches.push_back(Blocked(listName, signer.id, signer.name, "signer"));
        for (const FileNameRule& attrib : signer.fileAttribs)
            if (NameMatches(attrib.name, evidence))
                matches.push_back(Blocked(listName, attrib.id,
                                          attrib.friendlyName.empty() ? signer.name : attrib.friendlyName,
                                          "signer+original-filename+version"));
    }
}
