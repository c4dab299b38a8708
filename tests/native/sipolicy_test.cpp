// Policy documents as block lists: which rules count (kernel scenario, deny only), what each rule kind
// matches, what is counted as not evaluated, and where a malformed document is wrong.

#include "checks/SiPolicy.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Opens in binary so that line ends and bytes above 0x7F reach the parser as they are stored. A
// file that cannot be opened gives an empty string, not a failure here. The empty document is then
// refused by Read, which is where the test shows it.
std::string Fixture(const char* name) {
    std::ifstream in(std::string(KERNLIST_FIXTURES) + "/sipolicy/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The byte values that the fixture's hashes are made of: start, start + 1, ...
std::vector<BYTE> Sequence(int start, int count) {
    // The cast keeps the low eight bits, so a sequence running past 0xFF would wrap to 0x00. The
    // highest one used, Sequence(0xE0, 32), ends exactly at 0xFF.
    std::vector<BYTE> bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<BYTE>(start + i));
    return bytes;
}

// These have to agree with the hash values written in the XML fixtures. The four sequences share
// no byte value: A0 to BF, 10 to 23, C0 to DF and 30 to 43. The lengths matter too, 32 bytes for a
// SHA-256 and 20 for a SHA-1.
const std::vector<BYTE> kImageSha256 = Sequence(0xA0, 32), kImageSha1 = Sequence(0x10, 20);
const std::vector<BYTE> kVendorTbs = Sequence(0xC0, 32), kRevokedTbs = Sequence(0x30, 20);

// Packs the four parts into 16 bits each, the first part highest, so that comparing two numbers
// compares the versions part by part. Version(1, 2, 3, 4) is 0x0001000200030004 and is below
// Version(1, 2, 4, 0), although its last part is greater. A part above 65535 would run into its
// neighbour.
uint64_t Version(uint64_t a, uint64_t b, uint64_t c, uint64_t d) { return a << 48 | b << 32 | c << 16 | d; }

// Builds the evidence for one file in a single expression. Each call changes the same object and
// returns a reference to it, and the caller takes e or a copy at the end. That copy has to be made
// within the same full expression, because the temporary Evidence() ends with it.
struct Evidence {
    CDriverEvidence e;
    Evidence& Image(const std::vector<BYTE>& sha256, const std::vector<BYTE>& sha1) {
        // The Authenticode hashes count only for a file marked as an image, so the flag is set
        // along with them. One case below clears it again to show that the hashes alone match
        // nothing.
        e.hashes.bImage = true;
        // std::copy writes as many bytes as the vector holds, so callers must pass exactly 32
        // bytes here and 20 in the next line. A shorter vector would leave the rest of the digest
        // as it was.
        std::copy(sha256.begin(), sha256.end(), e.hashes.authenticodeSha256);
        std::copy(sha1.begin(), sha1.end(), e.hashes.authenticodeSha1);
        return *this;
    }
    Evidence& File(const char* name, uint64_t version) {
        e.originalFilename = name;
        e.bHasVersion = true;
        e.fileVersion = version;
        return *this;
    }
    Evidence& NameOnly(const char* name) {
        // Leaves bHasVersion alone, so the file has a name but no version to hold against a rule's
        // bounds.
        e.originalFilename = name;
        return *this;
    }
    // A certificate of the file's last signature's chain, after those given before.
    Evidence& Cert(const char* commonName, std::vector<BYTE> tbsSha256, std::vector<BYTE> tbsSha1 = {}) {
        // A hash left out stays empty, which stands for one that is not known. The rules on a
        // SHA-1 root need the third argument, those on a SHA-256 root the second.
        CDriverEvidence::Certificate cert;
        cert.commonName = commonName;
        cert.tbsSha256 = std::move(tbsSha256);
        cert.tbsSha1 = std::move(tbsSha1);
        // The first certificate opens the first chain by itself, so NextSignature is needed only
        // between two signatures. Certificates are appended, so calls go from the leaf towards the
        // root.
        if (e.chains.empty()) e.chains.emplace_back();
        e.chains.back().push_back(cert);
        return *this;
    }
    // A further signature of the file, whose chain the next certificates make.
    Evidence& NextSignature() {
        // Adds an empty chain, which becomes the last one and so receives the certificates that
        // follow. Called before the first Cert, it would only do what Cert does on its own.
        e.chains.emplace_back();
        return *this;
    }
    // A signature of the file whose chain could not be had.
    Evidence& ChainUnknown() {
        // Chains already given stay in place, so a file can have one signature that is known and
        // another that is not.
        e.bChainsIncomplete = true;
        return *this;
    }
};

// Vendor Ltd's leaf, then the CA whose to-be-signed hash the vendor signer names.
Evidence VendorSigned(const char* file, uint64_t version, const char* leaf = "Vendor Ltd") {
    // The leaf's name is a parameter because the vendor signer in kernel-rules.xml looks at the
    // publisher as well as the CA: with "Other" as the leaf the same CA matches nothing. The
    // leaf's own hash, 01 to 20, only fills the place.
    return Evidence().File(file, version).Cert(leaf, Sequence(0x01, 32)).Cert("Vendor CA", kVendorTbs);
}

// Each match as "ID property", then each kind of rule not evaluated for the file alone as "kind: count".
std::string Matches(const CSiPolicy& policy, const CDriverEvidence& evidence) {
    // Both results start empty for each call, so the text describes this one file. An empty text
    // means that no rule matched and that none was left open, for example "ID_SIGNER_REVOKED
    // signer" against "signer-chain: 1" for a rule that could not be decided.
    std::vector<CBlocklistMatch> matches;
    CSkippedRules notEvaluated;
    policy.Match(evidence, "rules.xml", matches, notEvaluated);
    std::string text;
    // The separator depends on the text so far and not on the loop, so the first skipped kind is
    // joined correctly whether or not a match came before it. The order is the one Match reports,
    // and the expected strings depend on it.
    for (const CBlocklistMatch& m : matches)
        text += (text.empty() ? "" : ", ") + m.id.str() + " " + m.property.str();
    for (const auto& kind : notEvaluated)
        text += (text.empty() ? "" : ", ") + kind.first + ": " + std::to_string(kind.second);
    return text;
}

// Uses EXPECT because the fatal ASSERT macros return without a value and so do not compile in a
// function that returns one. After a failed read the policy is still returned, and the caller's
// own expectations then run against it.
CSiPolicy ReadFixture(const char* name = "kernel-rules.xml") {
    CSiPolicy policy;
    CString error;
    EXPECT_TRUE(policy.Read(Fixture(name), error)) << error;
    return policy;
}

// Each case changes little from a neighbouring one, so a failure points to a single condition: a
// hash kind, one end of a version range, the name, the publisher or the chain.
TEST(SiPolicy, EachRuleKindMatchesWhatItNamesAndNothingElse) {
    const CSiPolicy policy = ReadFixture();
    // Fillers that no rule in the fixture names. They take the place of the hash or certificate
    // that a case is not about, so that at most the intended value can match.
    const std::vector<BYTE> other32 = Sequence(0x50, 32), other20 = Sequence(0x70, 20);
    const struct {
        const char* name;
        CDriverEvidence evidence;
        const char* expected;
    } cases[] = {
        {"nothing known of the file", Evidence().e, ""},
        {"image hash SHA-256 (not its page hash, not the user-mode rule)", Evidence().Image(kImageSha256, other20).e,
         "ID_DENY_IMAGE_SHA256 authentihash-sha256"},
        {"image hash SHA-1", Evidence().Image(other32, kImageSha1).e, "ID_DENY_IMAGE_SHA1 authentihash-sha1"},
        {"both image hashes", Evidence().Image(kImageSha256, kImageSha1).e,
         "ID_DENY_IMAGE_SHA256 authentihash-sha256, ID_DENY_IMAGE_SHA1 authentihash-sha1"},
        {"the hashes of a file that is no image mean nothing",
         [&] {
             // The same hashes as in the case before, where they give two matches. Only the flag
             // differs, so the empty result comes from it alone.
             Evidence e = Evidence().Image(kImageSha256, kImageSha1);
             e.e.hashes.bImage = false;
             return e.e;
         }(),
         ""},
        {"a whole-file hash equal to a rule's is no image hash",
         [&] {
             // Image fills the Authenticode digests with values no rule names, then the rules'
             // values go into the whole-file digests. A match would mean that the two kinds of
             // hash had been mixed up.
             Evidence e = Evidence().Image(other32, other20);
             std::copy(kImageSha256.begin(), kImageSha256.end(), e.e.hashes.sha256);
             std::copy(kImageSha1.begin(), kImageSha1.end(), e.e.hashes.sha1);
             return e.e;
         }(),
         ""},
        {"version at the lower bound", Evidence().File("evil.sys", Version(1, 2, 3, 4)).e,
         "ID_DENY_EVIL_RANGE original-filename+version"},
        {"version at the upper bound", Evidence().File("EVIL.sys", Version(1, 2, 65535, 9)).e,
         "ID_DENY_EVIL_RANGE original-filename+version"},
        {"version inside, one part below the bound's", Evidence().File("evil.sys", Version(1, 2, 4, 0)).e,
         "ID_DENY_EVIL_RANGE original-filename+version"},
        {"version just below", Evidence().File("evil.sys", Version(1, 2, 3, 3)).e, ""},
        {"version just above", Evidence().File("evil.sys", Version(1, 2, 65535, 10)).e, ""},
        {"version above in a higher part", Evidence().File("evil.sys", Version(1, 3, 0, 0)).e, ""},
        {"the name without a version against bounds", Evidence().NameOnly("evil.sys").e, ""},
        {"another name in the range", Evidence().File("evil2.sys", Version(1, 2, 3, 4)).e, ""},
        {"open lower bound", Evidence().File("old.sys", Version(0, 0, 0, 0)).e,
         "ID_DENY_OLD_UP_TO original-filename+version"},
        {"inclusive upper bound", Evidence().File("old.sys", Version(2, 0, 0, 0)).e,
         "ID_DENY_OLD_UP_TO original-filename+version"},
        {"above the upper bound", Evidence().File("old.sys", Version(2, 0, 0, 1)).e, ""},
        {"signer + file attribute", VendorSigned("signed.sys", Version(3, 0, 0, 0)).e,
         "ID_FILEATTRIB_SIGNED signer+original-filename+version"},
        {"signer + file attribute, version above", VendorSigned("signed.sys", Version(3, 0, 0, 1)).e, ""},
        {"signer + file attribute, another publisher", VendorSigned("signed.sys", Version(1, 0, 0, 0), "Other").e, ""},
        {"file attribute without the chain", Evidence().File("signed.sys", Version(1, 0, 0, 0)).e, ""},
        {"the denied CA signs a file of another name", VendorSigned("good.sys", Version(1, 0, 0, 0)).e, ""},
        {"file attributes of user mode, of a bare reference and unreferenced",
         VendorSigned("bad.sys", Version(1, 0, 0, 0)).e, ""},
        {"a denied signer alone, named by its root",
         Evidence()
             .File("any.sys", Version(1, 0, 0, 0))
             .Cert("Someone", other32)
             .Cert("Revoked CA", other32, kRevokedTbs)
             .e,
         "ID_SIGNER_REVOKED signer"},
        {"the length of a root's value picks the hash",
         Evidence()
             .Cert("Someone",
                   [&] {
                       // Takes the 20 bytes of the revoked root and pads them with zeros to 32,
                       // then offers them as a SHA-256. The first 20 bytes still equal the rule's
                       // value, so a comparison that stopped at the rule's length, or that tried
                       // either hash, would match wrongly.
                       std::vector<BYTE> longer = kRevokedTbs;
                       longer.resize(32);
                       return longer;
                   }())
             .e,
         ""},
    };
    // EXPECT lets the remaining cases run after a failure, and the name in the message tells which
    // one it was.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Matches(policy, c.evidence)) << c.name;
}

// Each signature of the file is matched; where one's chain could not be had, a rule on signers that no known chain
// matched is not evaluated for the file (counted), and one that matched still denies.
TEST(SiPolicy, EverySignatureCountsAndAChainThatCannotBeHadLeavesSignerRulesNotEvaluated) {
    const CSiPolicy policy = ReadFixture();
    const std::vector<BYTE> other32 = Sequence(0x50, 32);
    // The counts follow from two signer rules. For any.sys only the revoked signer is open, which
    // gives 1. For signed.sys the vendor signer is open as well, since its FileAttrib names the
    // file, which gives 2. Once the known chain matches the vendor signer, only the revoked one
    // remains, which gives 1 beside the match. An unsigned file has no chain missing, so nothing
    // is counted.
    const struct {
        const char* name;
        CDriverEvidence evidence;
        const char* expected;
    } cases[] = {
        {"the revoked CA signed the nested signature",
         Evidence()
             .File("any.sys", Version(1, 0, 0, 0))
             .Cert("Someone", other32)
             .NextSignature()
             .Cert("Someone", other32)
             .Cert("Revoked CA", other32, kRevokedTbs)
             .e,
         "ID_SIGNER_REVOKED signer"},
        {"a signature's chain unknown, the known one matches nothing",
         Evidence().File("any.sys", Version(1, 0, 0, 0)).Cert("Someone", other32).ChainUnknown().e, "signer-chain: 1"},
        {"a signature's chain unknown, and a file that the vendor's FileAttrib names",
         Evidence().File("signed.sys", Version(1, 0, 0, 0)).Cert("Someone", other32).ChainUnknown().e,
         "signer-chain: 2"},
        {"a signature's chain unknown, the known one denied",
         VendorSigned("signed.sys", Version(1, 0, 0, 0)).ChainUnknown().e,
         "ID_FILEATTRIB_SIGNED signer+original-filename+version, signer-chain: 1"},
        {"no chain known at all", Evidence().File("any.sys", Version(1, 0, 0, 0)).ChainUnknown().e, "signer-chain: 1"},
        {"unsigned", Evidence().File("any.sys", Version(1, 0, 0, 0)).e, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Matches(policy, c.evidence)) << c.name;
}

// Calls Match directly, since the Matches helper drops the kind, the list and the friendly name
// from its text.
TEST(SiPolicy, AMatchNamesTheListTheRuleAndItsFriendlyName) {
    const CSiPolicy policy = ReadFixture();
    std::vector<CBlocklistMatch> matches;
    CSkippedRules notEvaluated;
    policy.Match(Evidence().File("evil.sys", Version(1, 2, 3, 4)).e, "C:\\lists\\rules.xml", matches, notEvaluated);
    // Fatal on purpose: the lines below read matches[0], which must exist.
    ASSERT_EQ(1u, matches.size());
    EXPECT_EQ(CBlocklistMatch::kBlocked, matches[0].kind);
    EXPECT_EQ("C:\\lists\\rules.xml", matches[0].list.str());
    EXPECT_EQ("ID_DENY_EVIL_RANGE", matches[0].id.str());
    // XML does not allow a bare ampersand in an attribute value, so this text can only come out if
    // the reference in the fixture was decoded.
    EXPECT_EQ("evil.sys & friends", matches[0].name.str());
}

// A denied signer spares the files that its ExceptAllowRule rules name; an allowed signer's ExceptDenyRule rules
// deny that signer's files, and only its files.
TEST(SiPolicy, SignerExceptionsDecideForTheFilesTheyName) {
    // This fixture has its own signers. The hash kRevokedTbs, which belongs to a denied signer in
    // kernel-rules.xml, is the root of the allowed signer here.
    const CSiPolicy policy = ReadFixture("signer-exceptions.xml");
    const std::vector<BYTE> other32 = Sequence(0x50, 32), other20 = Sequence(0x70, 20);
    auto vendor = [](const char* file, uint64_t version) { return VendorSigned(file, version); };
    auto paged = [&](const char* file) {
        // The deduced return type is Evidence and not a reference, so the chained temporary is
        // copied out before it ends. A return type of auto& would leave the caller with a dangling
        // reference.
        return Evidence().File(file, Version(2, 0, 0, 0)).Cert("Someone", other32).Cert("Paged CA", Sequence(0xE0, 32));
    };
    auto allowed = [&](const char* file, uint64_t version) {
        return Evidence().File(file, version).Cert("Someone", other32).Cert("Allowed CA", other32, kRevokedTbs);
    };
    // Where the exception of a denied signer cannot be evaluated, the file is neither denied nor
    // cleared: bad.sys from the paged signer gives "hash-page: 1". If another exception names the
    // file, the question is settled and nothing is counted, as for good.sys. A property that
    // begins with "signer+" shows that the Deny rule applied through the allowed signer.
    // ID_DENY_EVERYWHERE lacks it because the scenario's own reference denies the file, and it is
    // reported only once.
    const struct {
        const char* name;
        CDriverEvidence evidence;
        const char* expected;
    } cases[] = {
        {"denied signer, no exception names the file", vendor("bad.sys", Version(1, 0, 0, 0)).e,
         "ID_SIGNER_VENDOR signer"},
        {"denied signer, an Allow rule names the file", vendor("good.sys", Version(2, 0, 0, 0)).e, ""},
        {"denied signer, the Allow rule's version bound not met", vendor("good.sys", Version(1, 9, 0, 0)).e,
         "ID_SIGNER_VENDOR signer"},
        {"denied signer, an Allow rule names the image hash",
         vendor("bad.sys", Version(1, 0, 0, 0)).Image(kImageSha256, other20).e, ""},
        {"denied signer, an exception that cannot be evaluated", paged("bad.sys").e, "hash-page: 1"},
        {"denied signer, the exception that can be evaluated names the file", paged("good.sys").e, ""},
        {"another signer's file is spared by nothing", Evidence().File("good.sys", Version(2, 0, 0, 0)).e, ""},
        {"allowed signer's excepted Deny rule names its file", allowed("old.sys", Version(0, 9, 0, 0)).e,
         "ID_DENY_OLD signer+original-filename+version"},
        {"allowed signer's file outside the Deny rule's bounds", allowed("old.sys", Version(1, 0, 0, 1)).e, ""},
        {"allowed signer's excepted Deny rule by image hash",
         allowed("new.sys", Version(1, 0, 0, 0)).Image(other32, kImageSha1).e, "ID_DENY_HASH signer+authentihash-sha1"},
        {"the same file from another signer",
         Evidence().File("old.sys", Version(0, 9, 0, 0)).Cert("Stranger", other32, other20).e, ""},
        {"the same image hash unsigned", Evidence().Image(other32, kImageSha1).e, ""},
        {"a Deny rule the scenario references denies once", allowed("worse.sys", Version(1, 0, 0, 0)).e,
         "ID_DENY_EVERYWHERE original-filename+version"},
        {"a Deny rule of an allowed signer that cannot be evaluated", allowed("eku.sys", Version(1, 0, 0, 0)).e, ""},
        {"a Deny rule of a user-mode allowed signer", allowed("user.sys", Version(1, 0, 0, 0)).e, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Matches(policy, c.evidence)) << c.name;
    // The allowed signer's page-hash Deny rule and the allowed signer with an EKU cannot be evaluated at all.
    const CSkippedRules skipped = {{"hash-page", 1}, {"signer-eku", 1}};
    // The policy's own count is made while reading and holds for every file, unlike the counts
    // that Match returns for one file.
    EXPECT_EQ(skipped, policy.skipped);
    EXPECT_TRUE(policy.NeedsSigningChain());
}

// No evidence is matched here: the counts are complete as soon as Read returns. The comparison
// covers the whole collection, so an additional kind fails the test just as a wrong number does.
TEST(SiPolicy, RulesThatCannotBeEvaluatedAreCountedByKind) {
    const CSiPolicy policy = ReadFixture();
    const CSkippedRules expected = {{"hash-page", 2}, {"hash-length", 1}, {"file-attribute", 1}, {"signer-eku", 1}};
    EXPECT_EQ(expected, policy.skipped);
}

// The same policy in the encodings and spellings that XML allows reads the same.
TEST(SiPolicy, EncodingsAndMarkupVariantsReadAlike) {
    const std::string plain = Fixture("kernel-rules.xml");
    // Widens each byte to one UTF-16 unit with a zero high byte, so 'A' becomes 41 00 in
    // little-endian and 00 41 in big-endian. This is right only while the fixture is plain ASCII.
    // A character of several UTF-8 bytes would turn into several wrong characters.
    auto utf16 = [&](bool bigEndian) {
        std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char c : plain) {
            out += bigEndian ? '\0' : c;
            out += bigEndian ? c : '\0';
        }
        return out;
    };
    // Changes the first occurrence only. If the fixture no longer contains the text, the
    // expectation names it, and replace then throws std::out_of_range for the position npos, so a
    // variant cannot quietly equal the plain document.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = plain;
        size_t at = text.find(from);
        EXPECT_NE(std::string::npos, at) << from;
        return text.replace(at, from.size(), to);
    };
    // Every element of the policy's namespace under the prefix si, as a tool that writes prefixes leaves it.
    auto prefixed = [&] {
        // Copies the document and puts "si:" in front of each element name, so <Deny becomes
        // <si:Deny and </Deny> becomes </si:Deny>. Comments, the XML declaration and other markup
        // are left alone, because no letter follows their opening bracket.
        std::string text;
        for (size_t i = 0; i < plain.size(); ++i) {
            text += plain[i];
            bool endTag = plain.compare(i, 2, "</") == 0;
            // The comma keeps both steps under the if. For an end tag the slash is written along
            // with the prefix, so i moves past it. Without that step the loop would copy the slash
            // a second time. Indexing one past the last character is allowed and reads a zero,
            // which is no letter.
            if (plain[i] == '<' && std::isalpha(static_cast<unsigned char>(plain[i + (endTag ? 2 : 1)])))
                text += endTag ? "/si:" : "si:", i += endTag ? 1 : 0;
        }
        // The five characters of xmlns become xmlns:si, so the default namespace is no longer
        // declared and the prefix is bound to the same URI. Without this the prefixed elements
        // would use an undeclared prefix.
        size_t at = text.find("xmlns=\"urn:schemas-microsoft-com:sipolicy\"");
        EXPECT_NE(std::string::npos, at);
        return text.replace(at, 5, "xmlns:si");
    };
    // The character references spell the same name again: &#x45; is E and &#46; is a full stop,
    // which gives Evil.SYS. The Deny inside the CDATA section is text, so it must add no rule and
    // no skipped kind.
    const struct {
        const char* name;
        std::string document;
    } variants[] = {
        {"UTF-8 byte order mark", "\xEF\xBB\xBF" + plain},
        {"the namespace under a prefix", prefixed()},
        {"UTF-16 little-endian", utf16(false)},
        {"UTF-16 big-endian", utf16(true)},
        {"character references and single quotes", replaced("FileName=\"Evil.SYS\"", "FileName='&#x45;vil&#46;SYS'")},
        {"comment, CDATA and processing instruction inside",
         replaced("<FileRules>", "<FileRules><!-- x --><![CDATA[<Deny ID=\"fake\"/>]]><?pi x?>")},
    };
    // One probe for each way a rule matches: by image hash, by name and version, and by signer
    // with a file attribute.
    const CDriverEvidence probes[] = {
        Evidence().Image(kImageSha256, kImageSha1).e,
        Evidence().File("evil.sys", Version(1, 2, 3, 4)).e,
        VendorSigned("signed.sys", Version(1, 0, 0, 0)).e,
    };
    const CSiPolicy reference = ReadFixture();
    for (const auto& v : variants) {
        CSiPolicy policy;
        CString error;
        ASSERT_TRUE(policy.Read(v.document, error)) << v.name << ": " << error;
        EXPECT_EQ(reference.skipped, policy.skipped) << v.name;
        for (const CDriverEvidence& probe : probes) {
            // Guards the comparison below, which would also hold if both policies matched nothing.
            EXPECT_NE("", Matches(reference, probe));
            EXPECT_EQ(Matches(reference, probe), Matches(policy, probe)) << v.name;
        }
    }
}

// A count of zero gives an empty string. Used with an opening tag it makes nesting of any depth
// without end tags.
std::string Repeat(const char* text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

const char kHead[] = "<SiPolicy xmlns=\"urn:schemas-microsoft-com:sipolicy\">\n";

TEST(SiPolicy, AMalformedDocumentIsRefusedWithThePlaceNamed) {
    // Documents that contain a zero byte are built with an explicit length, since a conversion
    // from the literal alone would stop at the zero. The length must follow the text: 35 is 11 for
    // <FileRules>, 1 for the zero, 12 for </FileRules> and 11 for </SiPolicy>. In the six bytes of
    // the UTF-16 case the mark is followed by the units 003C and D800, a high surrogate with
    // nothing after it.
    const struct {
        const char* name;
        std::string document;
        const char* error;
    } cases[] = {
        {"empty", "", "line 1: the document has no root element"},
        {"text only", "SiPolicy", "line 1: text before the root element"},
        {"zero byte", std::string(kHead) + std::string("<FileRules>\0</FileRules></SiPolicy>", 35),
         "line 2: a zero byte"},
        {"root not closed", std::string(kHead) + "<FileRules/>\n", "line 3: <SiPolicy> of line 1 is not closed"},
        {"end tag of another element", std::string(kHead) + "<FileRules>\n<Deny ID=\"A\" Hash=\"00\">\n</FileRules>",
         "line 4: end tag does not close <Deny> of line 3"},
        {"start tag not closed", std::string(kHead) + "<FileRules", "line 2: <FileRules> start tag is not closed"},
        {"attribute without quotes", std::string(kHead) + "<FileRules a=b/></SiPolicy>",
         "line 2: <FileRules> attribute a is not quoted"},
        {"attribute twice", std::string(kHead) + "<FileRules a=\"1\" a=\"2\"/></SiPolicy>",
         "line 2: <FileRules> repeats attribute a"},
        {"unknown entity", std::string(kHead) + "<FileRules a=\"&nbsp;\"/></SiPolicy>",
         "line 2: unknown reference \"&nbsp;\""},
        {"character reference to nothing", std::string(kHead) + "<FileRules a=\"&#0;\"/></SiPolicy>",
         "line 2: unknown reference \"&#0;\""},
        {"document type declaration",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE x [<!ENTITY e \"e\">]>\n" + std::string(kHead),
         "line 2: document type declarations are not accepted"},
        {"content after the root", std::string(kHead) + "</SiPolicy>\n<SiPolicy/>",
         "line 3: content after the root element"},
        {"comment not closed", std::string(kHead) + "<!-- </SiPolicy>", "line 2: a comment is not closed"},
        {"nested too deeply", std::string(kHead) + Repeat("<a>", 70), "line 2: elements nested too deeply"},
        {"lone surrogate in UTF-16", std::string("\xFF\xFE<\0\x00\xD8", 6), "line 1: the UTF-16 text is malformed"},
        {"another root", "<Policy xmlns=\"urn:schemas-microsoft-com:sipolicy\"/>",
         "line 1: <Policy> is not <SiPolicy>"},
        {"no namespace", "<SiPolicy/>", "line 1: <SiPolicy>: the namespace is not urn:schemas-microsoft-com:sipolicy"},
        {"rule without an ID", std::string(kHead) + "<FileRules>\n<Deny Hash=\"00\"/></FileRules></SiPolicy>",
         "line 3: <Deny> has no ID"},
        {"ID used twice",
         std::string(kHead) +
             "<FileRules><Deny ID=\"A\" Hash=\"00\"/>\n<Deny ID=\"A\" Hash=\"01\"/></FileRules></SiPolicy>",
         "line 3: <Deny ID=\"A\">: the ID is used twice"},
        {"hash not hexadecimal",
         std::string(kHead) + "<FileRules><Deny ID=\"A\" Hash=\"0G\"/></FileRules><SigningScenarios>\n"
                              "<SigningScenario Value=\"131\"><ProductSigners><FileRulesRef><FileRuleRef RuleID=\"A\"/>"
                              "</FileRulesRef></ProductSigners></SigningScenario></SigningScenarios></SiPolicy>",
         "line 2: <Deny ID=\"A\">: Hash is not hexadecimal"},
        {"version of three parts",
         std::string(kHead) +
             "<FileRules>\n<Deny ID=\"V\" FileName=\"a.sys\" MaximumFileVersion=\"1.2.3\"/></FileRules>"
             "<SigningScenarios><SigningScenario Value=\"131\"><ProductSigners><FileRulesRef>"
             "<FileRuleRef RuleID=\"V\"/></FileRulesRef></ProductSigners></SigningScenario>"
             "</SigningScenarios></SiPolicy>",
         "line 3: <Deny ID=\"V\">: MaximumFileVersion \"1.2.3\" is not a version a.b.c.d"},
        {"version part above 16 bits",
         std::string(kHead) + "<FileRules>\n<Deny ID=\"V\" FileName=\"a.sys\" MinimumFileVersion=\"1.65536.0.0\"/>"
                              "</FileRules><SigningScenarios><SigningScenario Value=\"131\"><ProductSigners>"
                              "<FileRulesRef><FileRuleRef RuleID=\"V\"/></FileRulesRef></ProductSigners>"
                              "</SigningScenario></SigningScenarios></SiPolicy>",
         "line 3: <Deny ID=\"V\">: MinimumFileVersion \"1.65536.0.0\" is not a version a.b.c.d"},
        {"deny rule naming nothing",
         std::string(kHead) + "<FileRules>\n<Deny ID=\"N\"/></FileRules><SigningScenarios><SigningScenario "
                              "Value=\"131\"><ProductSigners><FileRulesRef><FileRuleRef RuleID=\"N\"/></FileRulesRef>"
                              "</ProductSigners></SigningScenario></SigningScenarios></SiPolicy>",
         "line 3: <Deny ID=\"N\"> names neither a Hash nor a file"},
        {"reference to a rule that does not exist",
         std::string(kHead) + "<SigningScenarios><SigningScenario Value=\"131\"><ProductSigners><FileRulesRef>\n"
                              "<FileRuleRef RuleID=\"NOPE\"/></FileRulesRef></ProductSigners></SigningScenario>"
                              "</SigningScenarios></SiPolicy>",
         "line 3: <FileRuleRef> names RuleID=\"NOPE\", which does not exist"},
        {"scenario without a value",
         std::string(kHead) + "<SigningScenarios>\n<SigningScenario ID=\"S\"/>"
                              "</SigningScenarios></SiPolicy>",
         "line 3: <SigningScenario ID=\"S\"> has no Value"},
        {"signer without a root",
         std::string(kHead) + "<Signers>\n<Signer ID=\"S\" Name=\"n\"/></Signers><SigningScenarios><SigningScenario "
                              "Value=\"131\"><ProductSigners><DeniedSigners><DeniedSigner SignerId=\"S\"/>"
                              "</DeniedSigners></ProductSigners></SigningScenario></SigningScenarios></SiPolicy>",
         "line 3: <Signer ID=\"S\"> has no <CertRoot>"},
        {"file attribute reference to a deny rule",
         std::string(kHead) + "<FileRules>\n<Deny ID=\"D\" FileName=\"a.sys\"/></FileRules><Signers><Signer ID=\"S\">"
                              "<CertRoot Type=\"TBS\" Value=\"00\"/><FileAttribRef RuleID=\"D\"/></Signer></Signers>"
                              "<SigningScenarios><SigningScenario Value=\"131\"><ProductSigners><DeniedSigners>"
                              "<DeniedSigner SignerId=\"S\"/></DeniedSigners></ProductSigners></SigningScenario>"
                              "</SigningScenarios></SiPolicy>",
         "line 3: <Deny ID=\"D\"> is referenced as a FileAttrib"},
        {"an Allow exception naming a Deny rule",
         std::string(kHead) +
             "<FileRules>\n<Deny ID=\"D\" FileName=\"a.sys\"/></FileRules><Signers><Signer ID=\"S\">"
             "<CertRoot Type=\"TBS\" Value=\"00\"/></Signer></Signers><SigningScenarios>"
             "<SigningScenario Value=\"131\"><ProductSigners><DeniedSigners><DeniedSigner SignerId=\"S\">"
             "<ExceptAllowRule AllowRuleID=\"D\"/></DeniedSigner></DeniedSigners></ProductSigners>"
             "</SigningScenario></SigningScenarios></SiPolicy>",
         "line 3: <Deny ID=\"D\"> is referenced as an Allow rule"},
        {"a Deny exception naming nothing",
         std::string(kHead) + "<Signers><Signer ID=\"S\"><CertRoot Type=\"TBS\" Value=\"00\"/></Signer></Signers>"
                              "<SigningScenarios><SigningScenario Value=\"131\"><ProductSigners><AllowedSigners>"
                              "<AllowedSigner SignerId=\"S\">\n<ExceptDenyRule DenyRuleID=\"NOPE\"/></AllowedSigner>"
                              "</AllowedSigners></ProductSigners></SigningScenario></SigningScenarios></SiPolicy>",
         "line 3: <ExceptDenyRule> names DenyRuleID=\"NOPE\", which does not exist"},
    };
    for (const auto& c : cases) {
        CSiPolicy policy;
        CString error;
        EXPECT_FALSE(policy.Read(c.document, error)) << c.name;
        // Compares only as many characters as the expected text has, so a message may go on after
        // it. A message that is shorter or starts differently fails, which pins the line number
        // and the element.
        EXPECT_EQ(c.error, error.str().substr(0, std::string(c.error).size())) << c.name << ": " << error;
    }
}

// Microsoft's recommended driver block rules as downloaded (a small document in their form: allow-all rules,
// hash rules in four kinds per driver, a FileName rule, a signer with a file attribute, the Windows scenario),
// and as Windows PowerShell saves it again: UTF-16 with its mark, the declaration still naming UTF-8.
TEST(SiPolicy, TheRecommendedDriverBlockRulesReadAsDownloaded) {
    const std::string utf8 = Fixture("recommended-driver-block-rules.xml");
    std::string utf16 = "\xFF\xFE";
    // The braces select the initializer list, so each step appends two characters, the byte and a
    // zero. With parentheses the same arguments would mean a count and a fill character. As above,
    // this holds for ASCII content only.
    for (char c : utf8)
        utf16 += std::string{c, '\0'};
    for (const std::string& document : {utf8, utf16}) {
        CSiPolicy policy;
        CString error;
        ASSERT_TRUE(policy.Read(document, error)) << error.str();
        EXPECT_EQ("{D2BDA982-CCF6-4344-AC5B-0B44427B6816}", policy.identity.policyId);
        EXPECT_EQ("10.0.27.0", policy.identity.versionEx);
        EXPECT_EQ("Microsoft Windows Driver Policy", policy.identity.name);
        EXPECT_EQ(10u, policy.Rules()); // 4 drivers x 2 image hashes, one file name, one signer
        // The eight skipped rules are the two page hashes of each of the 4 drivers, and they are
        // not part of the 10 above. The outer parentheses keep the preprocessor from splitting the
        // macro argument at the comma inside the braces.
        EXPECT_EQ((CSkippedRules{{"hash-page", 8}}), policy.skipped);
        std::vector<BYTE> sha256;
        // Fatal, because the vector is copied into a 32-byte digest below and has to hold the
        // whole value.
        ASSERT_TRUE(ParseHex("4C48099FCB942A1AC437BB84125F8EED9906F745D9051914AD8689822170F3F0", sha256));
        EXPECT_EQ("ID_DENY_RTCORE64_HASH_SHA256 authentihash-sha256",
                  Matches(policy, Evidence().Image(sha256, Sequence(0, 20)).e));
        EXPECT_EQ("ID_DENY_WINRING0 original-filename+version",
                  Matches(policy, Evidence().File("winring0.SYS", Version(1, 2, 0, 5)).e));
        EXPECT_EQ("", Matches(policy, Evidence().File("winring0.sys", Version(1, 2, 0, 6)).e));
    }
}

TEST(SiPolicy, AFailedReadLeavesNoRulesOfAnEarlierOne) {
    CSiPolicy policy = ReadFixture();
    CString error;
    // The document starts correctly and fails only at its end, where <FileRules> is still open, so
    // reading has already begun when the error is found.
    ASSERT_FALSE(policy.Read(std::string(kHead) + "<FileRules>", error));
    // The same evidence gives two matches with the fixture's rules, so an empty text shows that
    // they are gone. The same holds for the skipped kinds, of which the fixture has four.
    EXPECT_EQ("", Matches(policy, Evidence().Image(kImageSha256, kImageSha1).e));
    EXPECT_TRUE(policy.skipped.empty());
}

} // namespace
