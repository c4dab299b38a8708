// LOLDrivers' own exports as block lists: drivers.json and drivers.csv as published (fixtures in their form,
// the same three records in both), read by field name, matched on hashes only; their faults named; and each
// form told apart by its text through the lists and the dialog's folder.

#include "checks/Blocklist.h"
#include "checks/DriverList.h"
#include "checks/DriverVerdicts.h"
#include "tests/sim/SimHashes.h"
#include "tests/sim/SimHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Binary mode hands the reader the fixture's bytes as they lie on disk, line ends and UTF-8
// included. A file that can't be opened gives an empty text, not an error, so the failure shows in
// the caller's checks.
std::string Fixture(const char* name) {
    std::ifstream in(std::string(KERNLIST_FIXTURES) + "/loldrivers/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The fixtures' hashes are those of short texts: a sample's file hashes of "s1", its image hashes of "auth-s1".
void Copy(const std::string& of, SimDigest::Algorithm algorithm, BYTE* into) {
    // The whole digest is copied and the room at the destination isn't checked, so the field has
    // to fit the algorithm: 16 bytes for MD5, 20 for SHA-1, 32 for SHA-256.
    std::vector<uint8_t> digest = SimDigest::Of(algorithm, of);
    std::copy(digest.begin(), digest.end(), into);
}

// Evidence with one hash of the sample's (property), every other hash belonging to nothing listed.
CDriverEvidence EvidenceOf(const std::string& sample, CDriverList::Property property) {
    CDriverEvidence e;
    e.hashes.bImage = true;
    const bool image = property == CDriverList::kAuthentihashSha256 || property == CDriverList::kAuthentihashSha1 ||
                       property == CDriverList::kAuthentihashMd5;
    // The prefix keeps a sample's two kinds of hash apart. For "s1", kSha256 digests "s1" while
    // kAuthentihashSha256 digests "auth-s1", so a hash compared with the wrong kind of property
    // can't match by chance.
    const std::string of = image ? "auth-" + sample : sample;
    switch (property) {
    case CDriverList::kSha256:
        Copy(of, SimDigest::kSha256, e.hashes.sha256);
        break;
    case CDriverList::kSha1:
        Copy(of, SimDigest::kSha1, e.hashes.sha1);
        break;
    case CDriverList::kMd5:
        Copy(of, SimDigest::kMd5, e.hashes.md5);
        break;
    case CDriverList::kAuthentihashSha256:
        Copy(of, SimDigest::kSha256, e.hashes.authenticodeSha256);
        break;
    case CDriverList::kAuthentihashSha1:
        Copy(of, SimDigest::kSha1, e.hashes.authenticodeSha1);
        break;
    // Takes kAuthentihashMd5, for which the text already has its "auth-" prefix. A property added
    // to the enumeration would land here too and needs its own case.
    default:
        Copy(of, SimDigest::kMd5, e.hashes.authenticodeMd5);
    }
    // A name and a version that a record lists never match alone.
    e.originalFilename = "tool64.sys";
    e.bHasVersion = true;
    e.fileVersion = 0x0001000000000000ull;
    return e;
}

// Writes a match as "id name property kind" and joins several with "; ". No match gives an empty
// text, and a second match would lengthen it, so comparing the whole text also checks how many
// there were.
std::string Describe(const CDriverList& list, const CDriverEvidence& evidence) {
    std::vector<CBlocklistMatch> matches;
    list.Match(evidence, "l", matches);
    std::string out;
    for (const CBlocklistMatch& m : matches)
        out += (out.empty() ? "" : "; ") + m.id.str() + " " + m.name.str() + " " + m.property.str() + " " +
               MatchKindName(m.kind);
    return out;
}

// These are the Ids in the fixtures. Both are 36 characters long, and the comparison of the two
// exports cuts a match's text at that length to get its Id.
const char kTool[] = "3f3e3d3c-0001-4000-8000-000000000001";
const char kRec[] = "3f3e3d3c-0002-4000-8000-000000000002";

TEST(LolDrivers, TheJsonExportMatchesEachSampleOnEveryHashAndNeverOnItsName) {
    CDriverList list;
    CString error;
    ASSERT_TRUE(list.ReadLolDriversJson(Fixture("drivers.json"), error)) << error.str();
    EXPECT_EQ(CDriverList::kLolDriversJson, list.GetForm());
    // Records and samples are separate counts that happen to agree here: s1 and s2 both belong to
    // kTool and s3 to kRec, which already makes three samples.
    EXPECT_EQ(3u, list.Records());
    EXPECT_EQ(3u, list.Samples());
    const std::string tool = std::string(kTool) + " tool64.sys ", old = std::string(kTool) + " tool64-old.sys ";
    // The literal is split after \xA9 because a hexadecimal escape takes in all the hexadecimal
    // digits that follow it, and the "c" of the name is one.
    const std::string rec = std::string(kRec) + " r\xC3\xA9" "c-1.sys ";
    // An empty expectation means no match at all. The last case carries the file name tool64.sys,
    // which the list does contain, with a hash that it doesn't, so a match there would have come
    // from the name or version.
    const struct {
        const char* sample;
        CDriverList::Property property;
        std::string matches;
    } cases[] = {
        {"s1", CDriverList::kSha256, tool + "sha256 vulnerable"},
        {"s1", CDriverList::kSha1, tool + "sha1 vulnerable"},
        {"s1", CDriverList::kMd5, tool + "md5 vulnerable"},
        {"s1", CDriverList::kAuthentihashSha256, tool + "authentihash-sha256 vulnerable"},
        {"s1", CDriverList::kAuthentihashSha1, tool + "authentihash-sha1 vulnerable"},
        {"s1", CDriverList::kAuthentihashMd5, tool + "authentihash-md5 vulnerable"},
        {"s2", CDriverList::kSha256, old + "sha256 vulnerable"},      // named by its Filename
        {"s2", CDriverList::kAuthentihashSha256, ""},                 // its Authentihash is empty
        {"s3", CDriverList::kMd5, rec + "md5 malicious"},             // the name as UTF-8, once
        {"s3", CDriverList::kAuthentihashSha256, ""},                 // it has no Authentihash
        {"nothing", CDriverList::kSha256, ""},                        // name and version alone
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.matches, Describe(list, EvidenceOf(c.sample, c.property))) << c.sample << " " << c.property;
}

TEST(LolDrivers, TheCsvExportMatchesAsTheJsonOne) {
    CDriverList json, csv;
    CString error;
    ASSERT_TRUE(json.ReadLolDriversJson(Fixture("drivers.json"), error)) << error.str();
    ASSERT_TRUE(csv.ReadLolDriversCsv(Fixture("drivers.csv"), error)) << error.str();
    EXPECT_EQ(CDriverList::kLolDriversCsv, csv.GetForm());
    EXPECT_EQ(3u, csv.Records());
    // Runs the samples through all properties, including pairs that the JSON list leaves
    // unmatched, so that the CSV reader is also held to finding nothing there.
    for (const char* sample : {"s1", "s2", "s3", "nothing"})
        for (int p = 0; p < CDriverList::kProperties; ++p) {
            // The cast relies on the properties being numbered from 0 without gaps, with
            // kProperties as the end.
            const CDriverEvidence evidence = EvidenceOf(sample, static_cast<CDriverList::Property>(p));
            std::string fromJson = Describe(json, evidence), fromCsv = Describe(csv, evidence);
            // The CSV has no per-sample names: a match names the record's first tag.
            if (!fromJson.empty()) {
                EXPECT_NE(std::string::npos, fromCsv.find(fromJson.substr(0, 36))) << sample << " " << p;
                // Compares property and kind, skipping the name between them and the Id. In "...
                // tool64-old.sys sha256 vulnerable" the inner search steps back over "vulnerable"
                // and the outer one over "sha256", leaving " sha256 vulnerable". This works
                // because neither of those two words contains a space.
                EXPECT_EQ(fromJson.substr(fromJson.rfind(' ', fromJson.rfind(' ') - 1)),
                          fromCsv.substr(fromCsv.rfind(' ', fromCsv.rfind(' ') - 1)));
            } else {
                EXPECT_EQ("", fromCsv) << sample << " " << p;
            }
        }
    // The one place where the differing name is spelled out: the JSON list calls s2
    // tool64-old.sys, while the CSV list gives it tool64.sys.
    EXPECT_EQ(std::string(kTool) + " tool64.sys sha256 vulnerable", Describe(csv, EvidenceOf("s2", CDriverList::kSha256)));
}

// A fault inside a record names the line where the record begins.
TEST(LolDrivers, FaultsAreRefusedWithTheirLineAndRecord) {
    const std::string json = Fixture("drivers.json"), csv = Fixture("drivers.csv");
    // Changes the first occurrence only. If the text isn't found the test fails here, since an
    // untouched fixture would otherwise be read without a fault and blame the wrong thing.
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        size_t at = text.find(from);
        EXPECT_NE(std::string::npos, at) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // The digits must be written as the fixtures write them, letter case included, as they are
    // searched for as plain text in both exports.
    const std::string s1Sha1 = SimDigest::Hex(SimDigest::Of(SimDigest::kSha1, "s1"));
    const struct {
        const char* name;
        bool json;
        std::string document;
        const char* error;
    } cases[] = {
        {"JSON: not an array", true, "{\"Id\": 1}", "line 1: expected an array"},
        {"JSON: malformed", true, "[\n{\"Id\": }]", "line 2: unexpected text"},
        {"JSON: a record without an Id", true, "[{\"Category\": \"malicious\"}]", "line 1: record 1 has no Id"},
        {"JSON: another category", true, replaced(json, "\"malicious\"", "\"suspicious\""),
         "line 151: record 3f3e3d3c-0002-4000-8000-000000000002: Category 'suspicious' is neither vulnerable nor "
         "malicious"},
        {"JSON: a hash of the wrong length", true, replaced(json, s1Sha1, "abc"),
         "line 2: record 3f3e3d3c-0001-4000-8000-000000000001, sample 1: SHA1 'abc' is not 40 hexadecimal digits"},
        {"JSON: a hash that is no text", true, replaced(json, "\"" + s1Sha1 + "\"", "7"),
         "line 2: record 3f3e3d3c-0001-4000-8000-000000000001, sample 1: SHA1 is no text"},
        {"CSV: no Id column", false, "Name,Category\nx,malicious\n", "line 1: the header has no 'Id' column"},
        {"CSV: a hash of the wrong length", false, replaced(csv, s1Sha1, "abc"),
         "line 2: record 3f3e3d3c-0001-4000-8000-000000000001: KnownVulnerableSamples_SHA1 'abc' is not 40 "
         "hexadecimal digits"},
        {"CSV: a quote not closed", false, "Id,Category\n\"x,malicious\n", "line 2: a double quote that is not closed"},
        {"CSV: text after a quote", false, "Id,Category\n\"x\"y,malicious\n", "line 2: text after a closing double quote"},
        {"CSV: a field short", false, "Id,Category,Tags\r\nx,malicious\r\n", "line 2: 2 fields where the header has 3"},
        {"CSV: not UTF-8", false, "Id,Category,Tags\nx,malicious,r\xE9" "c.sys\n", "line 2: bytes that are not UTF-8"},
    };
    for (const auto& c : cases) {
        // A new list for each case, so that the count of zero below can't be owed to, or spoiled
        // by, an earlier document.
        CDriverList list;
        CString error;
        EXPECT_FALSE(c.json ? list.ReadLolDriversJson(c.document, error) : list.ReadLolDriversCsv(c.document, error))
            << c.name;
        EXPECT_EQ(c.error, error.str()) << c.name;
        EXPECT_EQ(0u, list.Samples()) << c.name;
    }
}

// The form is told by the text, whatever the file's name: a list renamed or saved again in UTF-16 still reads.
TEST(LolDrivers, EachFormIsToldByItsTextThroughTheListsAndTheFolder) {
    SimHost host;
    auto utf16 = [](const std::string& utf8) {
        // Starts with the little-endian byte order mark. An ASCII character then becomes itself
        // and a zero byte; for é, C3 is dropped and A9 becomes E9 00. The explicit length of 2 is
        // needed there, as the zero would otherwise end the string.
        std::string out = "\xFF\xFE";
        for (char c : utf8) // the fixtures' one character beyond ASCII, U+00E9, is C3 A9 in UTF-8
            out += c == '\xC3' ? std::string() : c == '\xA9' ? std::string("\xE9\0", 2) : std::string{c, '\0'};
        return out;
    };
    // Two files go by misleading or altered forms: renamed.tsv holds JSON, and saved-again.csv
    // holds UTF-16. drivers.csv begins with a UTF-8 byte order mark, which must not become part of
    // the first column's name.
    host.files["C:\\Tools\\blocklists\\drivers.json"] = Fixture("drivers.json");
    host.files["C:\\Tools\\blocklists\\drivers.csv"] = "\xEF\xBB\xBF" + Fixture("drivers.csv");
    host.files["C:\\Tools\\blocklists\\saved-again.csv"] = utf16(Fixture("drivers.csv"));
    host.files["C:\\Tools\\blocklists\\renamed.tsv"] = Fixture("drivers.json");
    CBlocklists lists;
    EXPECT_EQ("", AddFolderLists(lists, "C:\\Tools\\blocklists").str());
    // The built-in list comes first, then the folder's files by name: drivers.csv, drivers.json,
    // renamed.tsv, saved-again.csv. That differs from the order in which they were added above.
    const CDriverList::Form expected[] = {CDriverList::kBuiltIn, CDriverList::kLolDriversCsv,
                                          CDriverList::kLolDriversJson, CDriverList::kLolDriversJson,
                                          CDriverList::kLolDriversCsv};
    ASSERT_EQ(5u, lists.Lists().size());
    for (size_t i = 0; i < 5; ++i) {
        // Stops the test on a null snapshot, since the next line reads through it.
        ASSERT_TRUE(lists.Lists()[i].snapshot) << i;
        EXPECT_EQ(expected[i], lists.Lists()[i].snapshot->GetForm()) << lists.Lists()[i].name.str();
    }
    // The hash of s3 is in all four folder lists and counts once for each, so the same driver
    // found in several lists isn't merged into one match. The built-in list adds none.
    CDriverVerdict verdict = lists.Check(EvidenceOf("s3", CDriverList::kSha256));
    EXPECT_EQ(CDriverVerdict::kMalicious, verdict.status);
    EXPECT_EQ(4u, verdict.matches.size());
    EXPECT_EQ("r\xC3\xA9" "c-1.sys", verdict.matches.back().name.str());
}

} // namespace
