// The policy reader over any document, and its matcher over evidence made of the document's own values (so
// that rules do match). Beyond not crashing: a refused document names a line inside it and leaves no rules;
// a read is the same in UTF-8 with a byte order mark and in UTF-16; every match is a blocking match of this
// list by an ID that the document holds, with a property that the evidence can give; evidence without its
// chain loses exactly the matches that came from it, and evidence without its image hashes the matches of the
// image hashes (and may gain those that an exception by image hash spared).

#include "tests/fuzz/FuzzCommon.h"

#include "checks/SiPolicy.h"
#include "framework/Xml.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

const char kList[] = "policy.xml";

// The values of the document's attributes that evidence can be made of.
struct Values {
    std::vector<std::vector<BYTE>> hashes; // hexadecimal attribute values of 20 and 32 bytes
    std::vector<std::string> names, publishers, versions;
    std::set<std::string> ids;
};

void Collect(const CXmlElement& e, Values& values) {
    for (const auto& a : e.attributes) {
        std::vector<BYTE> bytes;
        if ((a.first == "Hash" || a.first == "Value") && ParseHex(a.second, bytes) &&
            (bytes.size() == 20 || bytes.size() == 32))
            values.hashes.push_back(bytes);
        if (a.first == "FileName") values.names.push_back(a.second);
        if (a.first == "Value" && e.name == "CertPublisher") values.publishers.push_back(a.second);
        if (a.first == "MinimumFileVersion" || a.first == "MaximumFileVersion") values.versions.push_back(a.second);
        if (a.first == "ID") values.ids.insert(a.second);
    }
    for (const CXmlElement& child : e.children)
        Collect(child, values);
}

template <class T> const T* Pick(FuzzedDataProvider& data, const std::vector<T>& from) {
    if (from.empty() || !data.ConsumeBool()) return nullptr;
    return &from[data.ConsumeIntegralInRange<size_t>(0, from.size() - 1)];
}

uint64_t ParseVersion(const std::string& text) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    std::sscanf(text.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
    return uint64_t(a & 0xFFFF) << 48 | uint64_t(b & 0xFFFF) << 32 | uint64_t(c & 0xFFFF) << 16 | (d & 0xFFFF);
}

CDriverEvidence MakeEvidence(FuzzedDataProvider& data, const Values& values) {
    CDriverEvidence e;
    e.hashes.bImage = data.ConsumeBool();
    if (const std::vector<BYTE>* h = Pick(data, values.hashes))
        std::copy(h->begin(), h->end(), h->size() == 32 ? e.hashes.authenticodeSha256 : e.hashes.authenticodeSha1);
    if (const std::string* name = Pick(data, values.names)) e.originalFilename = *name;
    if (const std::string* version = Pick(data, values.versions)) {
        e.bHasVersion = true;
        e.fileVersion = ParseVersion(*version) + data.ConsumeIntegralInRange<int>(-1, 1);
    }
    for (int signatures = data.ConsumeIntegralInRange<int>(0, 2); signatures > 0; --signatures) {
        e.chains.emplace_back();
        for (int n = data.ConsumeIntegralInRange<int>(1, 3); n > 0; --n) {
            CDriverEvidence::Certificate cert;
            if (const std::string* publisher = Pick(data, values.publishers)) cert.commonName = *publisher;
            if (const std::vector<BYTE>* h = Pick(data, values.hashes))
                (h->size() == 32 ? cert.tbsSha256 : cert.tbsSha1) = *h;
            e.chains.back().push_back(cert);
        }
    }
    e.bChainsIncomplete = data.ConsumeBool();
    return e;
}

std::vector<std::string> MatchTexts(const CSiPolicy& policy, const CDriverEvidence& evidence) {
    std::vector<CBlocklistMatch> matches;
    CSkippedRules notEvaluated;
    policy.Match(evidence, kList, matches, notEvaluated);
    std::vector<std::string> texts;
    for (const CBlocklistMatch& m : matches)
        texts.push_back(m.id.str() + "\n" + m.name.str() + "\n" + m.property.str());
    return texts;
}

std::vector<std::string> Without(std::vector<std::string> texts, const char* inProperty) {
    std::vector<std::string> kept;
    for (const std::string& t : texts)
        if (t.find(inProperty, t.rfind('\n') + 1) == std::string::npos) kept.push_back(t);
    return kept;
}

bool Includes(const std::vector<std::string>& all, const std::vector<std::string>& some) {
    return std::all_of(some.begin(), some.end(),
                       [&](const std::string& t) { return std::find(all.begin(), all.end(), t) != all.end(); });
}

std::string Utf16(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii)
        out += std::string{c, '\0'};
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    const uint8_t choices = data.ConsumeIntegral<uint8_t>();
    const std::string document = data.ConsumeBytesAsString(data.remaining_bytes() * 3 / 4);

    CSiPolicy policy;
    CString error;
    const bool read = policy.Read(document, error);

    if (!read) {
        int line = std::atoi(error.str().c_str() + 5);
        FUZZ_CHECK(error.str().compare(0, 5, "line ") == 0);
        // XML ends a line at LF, CR LF or a lone CR.
        FUZZ_CHECK(line >= 1 && line <= 1 + std::count(document.begin(), document.end(), '\n') +
                                             std::count(document.begin(), document.end(), '\r'));
        FUZZ_CHECK(policy.skipped.empty());
    }

    // The same document with a byte order mark, or in UTF-16 where it is plain ASCII, reads alike.
    bool ascii = std::all_of(document.begin(), document.end(),
                             [](char c) { return c > 0 && static_cast<unsigned char>(c) < 0x80; });
    bool marked = document.compare(0, 3, "\xEF\xBB\xBF") == 0 || document.compare(0, 2, "\xFF\xFE") == 0 ||
                  document.compare(0, 2, "\xFE\xFF") == 0;
    const std::string variant = (choices & 1) && ascii ? Utf16(document) : "\xEF\xBB\xBF" + document;
    CSiPolicy again;
    CString againError;
    if (!marked) {
        FUZZ_CHECK((again.Read(variant, againError) != FALSE) == read);
        FUZZ_CHECK(againError == error);
        FUZZ_CHECK(again.skipped == policy.skipped);
    } else {
        again.Read(document, againError);
    }

    Values values;
    CXmlElement root;
    std::string xmlError;
    if (read) {
        FUZZ_CHECK(ParseXml(document, root, xmlError));
        Collect(root, values);
    }
    for (int round = 0; round < 4 && data.remaining_bytes() > 0; ++round) {
        const CDriverEvidence evidence = MakeEvidence(data, values);
        std::vector<CBlocklistMatch> matches;
        CSkippedRules notEvaluated;
        policy.Match(evidence, kList, matches, notEvaluated);
        FUZZ_CHECK(read || (matches.empty() && notEvaluated.empty()));
        for (const CBlocklistMatch& m : matches) {
            const std::string& p = m.property.str();
            const std::string bare = p.compare(0, 7, "signer+") == 0 ? p.substr(7) : p;
            FUZZ_CHECK(m.kind == CBlocklistMatch::kBlocked && m.list == kList);
            FUZZ_CHECK(values.ids.count(m.id.str()) == 1);
            FUZZ_CHECK(bare == "authentihash-sha256" || bare == "authentihash-sha1" ||
                       bare == "original-filename+version" || p == "signer");
            FUZZ_CHECK(evidence.hashes.bImage || p.find("authentihash") == std::string::npos);
            FUZZ_CHECK(!evidence.chains.empty() || p.compare(0, 6, "signer") != 0);
        }
        // Only the file of a signer is ever not evaluated alone, or one whose chain could not all be had.
        FUZZ_CHECK(notEvaluated.empty() || !evidence.chains.empty() || evidence.bChainsIncomplete);
        FUZZ_CHECK(MatchTexts(again, evidence) == MatchTexts(policy, evidence));
        CDriverEvidence unsigned_ = evidence, noImage = evidence, complete = evidence;
        unsigned_.chains.clear();
        unsigned_.bChainsIncomplete = false;
        noImage.hashes.bImage = false;
        complete.bChainsIncomplete = false;
        FUZZ_CHECK(MatchTexts(policy, unsigned_) == Without(MatchTexts(policy, evidence), "signer"));
        // A chain that could not be had takes no match away: it only leaves rules not evaluated.
        FUZZ_CHECK(MatchTexts(policy, complete) == MatchTexts(policy, evidence));
        CSkippedRules whenComplete;
        std::vector<CBlocklistMatch> ignored;
        policy.Match(complete, kList, ignored, whenComplete);
        FUZZ_CHECK(whenComplete.count("signer-chain") == 0);
        FUZZ_CHECK(evidence.bChainsIncomplete || notEvaluated.count("signer-chain") == 0);
        // Without image hashes their matches go, and an exception by image hash no longer spares a signer's file.
        const std::vector<std::string> withoutImage = MatchTexts(policy, noImage);
        FUZZ_CHECK(Without(withoutImage, "authentihash") == withoutImage);
        FUZZ_CHECK(Includes(withoutImage, Without(MatchTexts(policy, evidence), "authentihash")));
    }
    return 0;
}
