// The lists of known drivers: the tab-separated snapshot reader and its errors, matching on hashes only, the
// built-in table, the verdict over several lists, and the check of one file through the simulated host.

#include "checks/Blocklist.h"
#include "checks/DriverList.h"
#include "checks/ImageHash.h"
#include "platform/BCryptApi.h"
#include "platform/VersionApi.h"
#include "tests/sim/SimHashes.h"
#include "tests/sim/SimHost.h"

#include <gtest/gtest.h>

#include <cctype>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kHeader[] = "id\tcategory\toriginal_filename\tfilename\tsha256\tsha1\tmd5\tauthentihash_sha256\t"
                       "authentihash_sha1\tauthentihash_md5\n";

// A sample line in kHeader's columns; hashes given as hex, empty where absent.
std::string Line(const char* id, const char* category, const char* name, std::vector<std::string> hashes) {
    std::string line = std::string(id) + "\t" + category + "\t" + name + "\t";
    hashes.resize(6);
    for (const std::string& h : hashes)
        line += "\t" + h;
    return line + "\n";
}

// Evidence whose every hash is one byte repeated: file hashes from fileByte, image hashes from imageByte.
CDriverEvidence Evidence(BYTE fileByte, BYTE imageByte, bool image = true) {
    CDriverEvidence e;
    std::memset(e.hashes.sha256, fileByte, 32);
    std::memset(e.hashes.sha1, fileByte, 20);
    std::memset(e.hashes.md5, fileByte, 16);
    std::memset(e.hashes.authenticodeSha256, imageByte, 32);
    std::memset(e.hashes.authenticodeSha1, imageByte, 20);
    std::memset(e.hashes.authenticodeMd5, imageByte, 16);
    e.hashes.bImage = image;
    e.originalFilename = "named.sys";
    e.bHasVersion = true;
    e.fileVersion = 0x0001000200030004ull;
    return e;
}

std::string Repeat(BYTE b, size_t bytes) {
    std::vector<uint8_t> v(bytes, b);
    return SimDigest::Hex(v);
}

std::string Describe(const std::vector<CBlocklistMatch>& matches) {
    std::string out;
    for (const CBlocklistMatch& m : matches)
        out += (out.empty() ? "" : "; ") + m.list.str() + " " + m.id.str() + " " + m.name.str() + " " +
               m.property.str() + " " + MatchKindName(m.kind);
    return out;
}

TEST(DriverList, ReadingErrorsNameTheLine) {
    const std::string good = Line("r1", "vulnerable", "a.sys", {Repeat(1, 32)});
    const struct {
        const char* name;
        std::string document;
        const char* error;
    } cases[] = {
        {"empty", "", "line 1: no header line"},
        {"no id column", "category\tsha256\nvulnerable\t\n", "line 1: the header has no 'id' column"},
        {"no category column", "id\tsha256\n", "line 1: the header has no 'category' column"},
        {"a field short", kHeader + good + "r2\tvulnerable\tb.sys\n", "line 3: 3 fields where the header has 10"},
        {"a field too many", kHeader + good + good.substr(0, good.size() - 1) + "\textra\n",
         "line 3: 11 fields where the header has 10"},
        {"no id", kHeader + Line("", "vulnerable", "a.sys", {}), "line 2: no id"},
        {"unknown category", kHeader + Line("r1", "suspicious", "a.sys", {}),
         "line 2: category 'suspicious' is neither vulnerable nor malicious"},
        {"hash too short", kHeader + Line("r1", "malicious", "a.sys", {"", "", "abc"}),
         "line 2: md5 'abc' is not 32 hexadecimal digits"},
        {"hash not hex", kHeader + Line("r1", "malicious", "a.sys", {"", "", "", "", std::string(40, 'g')}),
         "line 2: authentihash_sha1 'gggggggggggggggggggggggggggggggggggggggg' is not 40 hexadecimal digits"},
        {"blank lines count, CR LF too", std::string(kHeader) + "\r\n" + good + "\r\nr9\tbad\tx\t\t\t\t\t\t\t\r\n",
         "line 5: category 'bad' is neither vulnerable nor malicious"},
        {"a name in another code page", kHeader + good + Line("r2", "vulnerable", "r\xE9" "c.sys", {}),
         "line 3: bytes that are not UTF-8"},
        {"a quote opened and not closed", kHeader + good + Line("\"r2", "vulnerable", "a.sys", {}),
         "line 3: field 1 starts with a double quote but is not one quoted text (\"...\", with \"\" for a quote)"},
        {"a lone quote inside a quoted field", kHeader + Line("r2", "vulnerable", "\"a\"b\"", {}),
         "line 2: field 3 starts with a double quote but is not one quoted text (\"...\", with \"\" for a quote)"},
        {"a quoted hash is a hash, its text checked", kHeader + Line("r1", "malicious", "a.sys", {"\"12\""}),
         "line 2: sha256 '12' is not 64 hexadecimal digits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDriverList list;
        CString error;
        EXPECT_FALSE(list.Read(c.document, error));
        EXPECT_EQ(error.str(), c.error);
        EXPECT_EQ(list.Samples(), 0u);
    }
}

TEST(DriverList, ColumnsAreFoundByTheirNamesAndOthersIgnored) {
    // Reordered, with a column of its own, a byte order mark, CR LF and upper-case hex.
    std::string document =
        "\xEF\xBB\xBFsha256\tnote\tcategory\tid\r\n" + std::string(64, 'A') + "\tanything\tmalicious\tr1\r\n";
    CDriverList list;
    CString error;
    ASSERT_TRUE(list.Read(document, error)) << error.str();
    std::vector<CBlocklistMatch> matches;
    list.Match(Evidence(0xAA, 0x00), "newer.tsv", matches);
    EXPECT_EQ(Describe(matches), "newer.tsv r1  sha256 malicious");
}

// Hash digits are read eight at a time: every digit of either case decodes at every place of a hash, and a byte
// that is no digit is refused wherever it stands, also the bytes next to the digits' ranges.
TEST(DriverList, EveryDigitDecodesAndEveryOtherByteIsRefusedAtEveryPlace) {
    const std::string digits = "0123456789abcdefABCDEF";
    for (size_t place = 0; place < 64; ++place) {
        for (char digit : digits) {
            std::string hex(64, '0');
            hex[place] = digit;
            CDriverList list;
            CString error;
            ASSERT_TRUE(list.Read(std::string("id\tcategory\tsha256\nr\tvulnerable\t") + hex + "\n", error))
                << place << " " << digit << ": " << error.str();
            CDriverEvidence evidence = Evidence(0, 0);
            const int value = std::isdigit(static_cast<unsigned char>(digit)) ? digit - '0' : std::tolower(digit) - 'a' + 10;
            evidence.hashes.sha256[place / 2] = static_cast<BYTE>(place % 2 ? value : value << 4);
            std::vector<CBlocklistMatch> matches;
            list.Match(evidence, "l", matches);
            EXPECT_EQ(1u, matches.size()) << place << " " << digit;
        }
        for (char other : std::string("/:@G`g \x7f\x80\xff\x10\x50\x70", 14)) {
            std::string hex(64, 'a');
            hex[place] = other;
            CDriverList list;
            CString error;
            EXPECT_FALSE(list.Read(std::string("id\tcategory\tsha256\nr\tvulnerable\t") + hex + "\n", error))
                << place << " " << int(static_cast<unsigned char>(other));
        }
    }
}

// Fields are split at tabs 32 bytes at a time: a byte next to a tab in value (a backspace, 0x08; 0x0A never
// reaches a field) stays in its field, at any place of the line, and empty fields are kept.
TEST(DriverList, FieldsSplitAtTabsOnlyWhereverTheyStand) {
    for (size_t pad = 0; pad < 33; ++pad) {
        const std::string id = std::string(pad, 'x') + "\x08id";
        const std::string document = "id\tcategory\toriginal_filename\tsha256\n" + id + "\tvulnerable\t\x08" +
                                     std::string(pad, 'n') + ".sys\x08\t" + Repeat(7, 32) + "\n";
        CDriverList list;
        CString error;
        ASSERT_TRUE(list.Read(document, error)) << pad << ": " << error.str();
        std::vector<CBlocklistMatch> matches;
        list.Match(Evidence(7, 0), "l", matches);
        ASSERT_EQ(1u, matches.size()) << pad;
        EXPECT_EQ(id, matches[0].id.str());
        EXPECT_EQ("\x08" + std::string(pad, 'n') + ".sys\x08", matches[0].name.str());
    }
}

// A line's double quotes and bytes beyond ASCII are looked for with its tabs, 32 bytes at a time: a quoted
// field is unquoted and a byte that is not UTF-8 refused at any place of the line, and the next line's first
// bytes, read in the same step, change nothing.
TEST(DriverList, QuotesAndBytesBeyondAsciiAreSeenWhereverTheyStand) {
    for (size_t pad = 0; pad < 33; ++pad) {
        const std::string head = "id\tcategory\tsha256\toriginal_filename\nr" + std::string(pad, 'x') +
                                 "\tvulnerable\t" + Repeat(7, 32) + "\t";
        CDriverList list;
        CString error;
        ASSERT_TRUE(list.Read(head + "\"n.sys\"\n\"r2\"\tmalicious\t\t\"\"\n", error)) << pad << ": " << error.str();
        std::vector<CBlocklistMatch> matches;
        list.Match(Evidence(7, 0), "l", matches);
        ASSERT_EQ(1u, matches.size()) << pad;
        EXPECT_EQ("n.sys", matches[0].name.str()) << pad;
        EXPECT_FALSE(list.Read(head + "n\xE9.sys\n\"r2\"\tmalicious\t\t\n", error)) << pad;
        EXPECT_EQ("line 2: bytes that are not UTF-8", error.str()) << pad;
    }
}

// Samples of one id make one record wherever they stand, also when the records outgrow the room made for them
// (the room is guessed from the first lines, here one far longer than the rest). A hash that many samples share
// matches each of their records once, in the list's order, naming the record's first sample that has it.
TEST(DriverList, OneRecordPerIdWhereverItsSamplesStand) {
    const int records = 600;
    const std::string shared = Repeat(0x5A, 32);
    std::string document = kHeader + Line("r0", "malicious", (std::string(70000, 'n') + ".sys").c_str(), {});
    for (int pass = 0; pass < 2; ++pass)
        for (int r = 1; r <= records; ++r) {
            const std::string id = "r" + std::to_string(r), name = (pass ? "second" : "first") + std::to_string(r);
            document += Line(id.c_str(), "vulnerable", name.c_str(), {pass || r % 2 ? shared : Repeat(1, 32)});
        }
    CDriverList list;
    CString error;
    ASSERT_TRUE(list.Read(document, error)) << error.str();
    EXPECT_EQ(list.Records(), size_t(records) + 1);
    EXPECT_EQ(list.Samples(), size_t(2 * records) + 1);
    std::vector<CBlocklistMatch> matches;
    list.Match(Evidence(0x5A, 0), "l", matches);
    ASSERT_EQ(matches.size(), size_t(records));
    for (int r = 1; r <= records; ++r) {
        EXPECT_EQ(matches[r - 1].id.str(), "r" + std::to_string(r));
        EXPECT_EQ(matches[r - 1].name.str(), (r % 2 ? "first" : "second") + std::to_string(r));
    }
}

// A document's list keeps ids and names of any length, where the built-in table's fields hold 255 bytes at most.
TEST(DriverList, LongIdsAndNamesOfADocumentComeBackWhole) {
    const std::string id(300, 'i'), name = std::string(296, 'n') + ".sys";
    CDriverList list;
    CString error;
    ASSERT_TRUE(list.Read(kHeader + Line(id.c_str(), "vulnerable", name.c_str(), {Repeat(0xAA, 32)}), error))
        << error.str();
    std::vector<CBlocklistMatch> matches;
    list.Match(Evidence(0xAA, 0x00), "long.tsv", matches);
    EXPECT_EQ(Describe(matches), "long.tsv " + id + " " + name + " sha256 vulnerable");
}

// One rule for double quotes in every field, the header's too: a field wholly enclosed in them is the text
// between, with "" for one quote; any other field is taken as it stands.
TEST(DriverList, QuotesFollowOneRuleInEveryField) {
    const std::string document = "\"id\"\tcategory\t\"original_filename\"\tsha256\n"
                                 "\"r1\"\t\"vulnerable\"\t\"say \"\"hi\"\".sys\"\t\"" + Repeat(1, 32) + "\"\n"
                                 "r2\tmalicious\tit's \"x\".sys\t" + Repeat(2, 32) + "\n"
                                 "\"\"\"r3\"\"\"\tmalicious\t\"\"\t" + Repeat(3, 32) + "\n";
    CDriverList list;
    CString error;
    ASSERT_TRUE(list.Read(document, error)) << error.str();
    const struct {
        BYTE hash;
        const char* matches;
    } cases[] = {
        {1, "l r1 say \"hi\".sys sha256 vulnerable"},
        {2, "l r2 it's \"x\".sys sha256 malicious"},
        {3, "l \"r3\"  sha256 malicious"},
    };
    for (const auto& c : cases) {
        std::vector<CBlocklistMatch> matches;
        list.Match(Evidence(c.hash, 0), "l", matches);
        EXPECT_EQ(Describe(matches), c.matches);
    }
}

// Records: r1 by its file SHA-256, r2 by its image SHA-256, r3 by MD5 of the same file as r1, r4 by names
// alone, r5 listing r1's file hash as an image hash (the mistake of matching one against the other).
class Matching : public ::testing::Test {
protected:
    void SetUp() override {
        std::string document = kHeader + Line("r1", "vulnerable", "one.sys", {Repeat(1, 32)}) +
                               Line("r2", "malicious", "two.sys", {"", "", "", Repeat(2, 32)}) +
                               Line("r2", "malicious", "two-b.sys", {Repeat(9, 32)}) +
                               Line("r3", "vulnerable", "three.sys", {"", "", Repeat(1, 16)}) +
                               Line("r4", "vulnerable", "named.sys", {}) +
                               Line("r5", "malicious", "five.sys", {"", "", "", Repeat(1, 32)}) +
                               Line("r6", "vulnerable", "six.sys", {"", "", "", "", Repeat(6, 20), Repeat(7, 16)});
        CString error;
        ASSERT_TRUE(list.Read(document, error)) << error.str();
    }
    CDriverList list;
};

TEST_F(Matching, OnAnyHashOfTheRightKindNeverOnNames) {
    const struct {
        const char* name;
        CDriverEvidence evidence;
        const char* matches;
    } cases[] = {
        {"file hashes of r1 and r3: both records, each by its first property", Evidence(1, 0),
         "l r1 one.sys sha256 vulnerable; l r3 three.sys md5 vulnerable"},
        {"image hash of r2", Evidence(0x33, 2), "l r2 two.sys authentihash-sha256 malicious"},
        {"r2's other sample by its file hash", Evidence(9, 0), "l r2 two-b.sys sha256 malicious"},
        {"image SHA-1 and MD5 of r6: named once, by the stronger", Evidence(0x33, 6),
         "l r6 six.sys authentihash-sha1 vulnerable"},
        {"image MD5 alone",
         [] {
             CDriverEvidence e = Evidence(0x33, 0x44);
             std::memset(e.hashes.authenticodeMd5, 7, 16);
             return e;
         }(),
         "l r6 six.sys authentihash-md5 vulnerable"},
        {"no PE image: its image hashes are no evidence", Evidence(0x33, 2, false), ""},
        {"nothing listed", Evidence(0x33, 0x44), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CBlocklistMatch> matches;
        list.Match(c.evidence, "l", matches);
        EXPECT_EQ(Describe(matches), c.matches);
    }
}

TEST(Blocklists, VerdictIsTheWorstMatchOverEveryList) {
    CBlocklists lists;
    CString error;
    ASSERT_TRUE(lists.AddDocument("first.tsv", kHeader + Line("v1", "vulnerable", "x.sys", {Repeat(1, 32)}), error));
    ASSERT_TRUE(
        lists.AddDocument("second.tsv", kHeader + Line("m1", "malicious", "x.sys", {"", Repeat(1, 20)}), error));
    const struct {
        const char* name;
        CDriverEvidence evidence;
        CDriverVerdict::Status status;
        const char* matches;
    } cases[] = {
        {"both lists", Evidence(1, 0), CDriverVerdict::kMalicious,
         "first.tsv v1 x.sys sha256 vulnerable; second.tsv m1 x.sys sha1 malicious"},
        {"neither", Evidence(0x55, 0x55), CDriverVerdict::kClean, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDriverVerdict verdict = lists.Check(c.evidence);
        EXPECT_EQ(verdict.status, c.status);
        EXPECT_EQ(Describe(verdict.matches), c.matches);
        EXPECT_EQ(SimDigest::Hex(verdict.hashes.sha256, 32), SimDigest::Hex(c.evidence.hashes.sha256, 32));
    }
}

// A policy document is told from a tab-separated list by its first character; its deny rule makes "blocked",
// which a match of the snapshot outranks.
TEST(Blocklists, APolicyDocumentIsReadAsOneAndBlocks) {
    const std::string policy =
        "\xEF\xBB\xBF  \r\n<!-- an XML declaration may only come first -->\n"
        "<SiPolicy xmlns=\"urn:schemas-microsoft-com:sipolicy\"><FileRules>"
        "<Deny ID=\"ID_DENY_X\" FriendlyName=\"x.sys Hash Sha256\" Hash=\"" +
        Repeat(2, 32) +
        "\" />"
        "</FileRules><SigningScenarios><SigningScenario Value=\"131\" ID=\"ID_SS\"><ProductSigners><FileRulesRef>"
        "<FileRuleRef RuleID=\"ID_DENY_X\" /></FileRulesRef></ProductSigners></SigningScenario></SigningScenarios>"
        "</SiPolicy>\n";
    CBlocklists lists;
    CString error;
    ASSERT_TRUE(lists.AddDocument("policy.xml", policy, error)) << error.str();
    ASSERT_TRUE(lists.AddDocument("list.tsv", kHeader + Line("m1", "malicious", "x.sys", {Repeat(1, 32)}), error));
    ASSERT_EQ(lists.Lists().size(), 3u);
    EXPECT_TRUE(lists.Lists()[1].policy && !lists.Lists()[1].snapshot);
    CDriverVerdict blocked = lists.Check(Evidence(0x33, 2));
    EXPECT_EQ(blocked.status, CDriverVerdict::kBlocked);
    EXPECT_EQ(Describe(blocked.matches), "policy.xml ID_DENY_X x.sys Hash Sha256 authentihash-sha256 blocked");
    CDriverVerdict both = lists.Check(Evidence(1, 2));
    EXPECT_EQ(both.status, CDriverVerdict::kMalicious);
    EXPECT_EQ(both.matches.size(), 2u);

    EXPECT_FALSE(lists.AddDocument("broken.xml", "<SiPolicy><FileRules>", error));
    EXPECT_EQ(error.str().rfind("broken.xml: line ", 0), 0u) << error.str();
    EXPECT_EQ(lists.Lists().size(), 3u);
}

TEST(Blocklists, AListThatCannotBeReadNamesTheFileAndIsNotAdded) {
    SimHost host;
    host.files["C:\\lists\\bad.tsv"] = kHeader + Line("r1", "unknown", "a.sys", {});
    host.unreadable["C:\\lists\\locked.tsv"] = ERROR_SHARING_VIOLATION;
    const struct {
        const char* path;
        const char* error;
    } cases[] = {
        {"C:\\lists\\bad.tsv", "C:\\lists\\bad.tsv: line 2: category 'unknown' is neither vulnerable nor malicious"},
        {"C:\\lists\\missing.tsv", "C:\\lists\\missing.tsv was not found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CBlocklists lists;
        CString error;
        EXPECT_FALSE(lists.AddFile(c.path, error));
        EXPECT_EQ(error.str(), c.error);
        EXPECT_EQ(lists.Lists().size(), 1u);
    }
    EXPECT_EQ(host.openFiles, 0);
}

TEST(BuiltInList, HoldsTheSnapshotAndNamesItsDate) {
    CDriverList list;
    ASSERT_TRUE(list.ReadBuiltIn());
    // The counts that the snapshot's own description gives.
    EXPECT_EQ(list.Records(), 661u);
    EXPECT_EQ(list.Samples(), 2213u);
    EXPECT_EQ(list.SamplesWith(CDriverList::kSha256), 2108u);
    EXPECT_EQ(list.SamplesWith(CDriverList::kAuthentihashSha256), 2171u);
    EXPECT_EQ(CBlocklists::BuiltInName(), "built-in, 2026-08-12");

    // The snapshot's first line: a malicious sample, by its file hash and, for a copy re-signed or patched
    // outside the image, by its image hash alone.
    CDriverEvidence byFile = Evidence(0, 0x33), byImage = Evidence(0x33, 0);
    const char* sha256 = "090d409f86430e078694e621ad0bd5e458d32aa727f0eb99bda3961577df8d49";
    const char* image = "77cb09dc2fc3c56f3b12ad03a85cedbe3a8e0bb876dadfd76a1fb6c57602817b";
    for (int i = 0; i < 32; ++i) {
        byFile.hashes.sha256[i] = static_cast<BYTE>(std::stoi(std::string(sha256 + 2 * i, 2), nullptr, 16));
        byImage.hashes.authenticodeSha256[i] = static_cast<BYTE>(std::stoi(std::string(image + 2 * i, 2), nullptr, 16));
    }
    CBlocklists lists;
    CDriverVerdict verdict = lists.Check(byFile);
    EXPECT_EQ(verdict.status, CDriverVerdict::kMalicious);
    EXPECT_EQ(Describe(verdict.matches),
              "built-in, 2026-08-12 00561455-9da1-4f0c-8564-e4c99b716a74 RWTKrl.sys sha256 malicious");
    EXPECT_EQ(Describe(lists.Check(byImage).matches),
              "built-in, 2026-08-12 00561455-9da1-4f0c-8564-e4c99b716a74 RWTKrl.sys authentihash-sha256 malicious");
}

TEST(BuiltInList, DamagedTableIsRefused) {
    CDriverList list;
    std::vector<unsigned char> table(kBuiltInTable, kBuiltInTable + kBuiltInTableSize);
    for (size_t size : {size_t(0), size_t(1), size_t(40), table.size() - 1}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(list.ReadBuiltIn(table.data(), size));
        EXPECT_EQ(list.Samples(), 0u);
    }
    table.push_back(0);
    EXPECT_FALSE(list.ReadBuiltIn(table.data(), table.size())); // bytes beyond the last sample
}

#ifndef _WIN32
// Every sample of the snapshot, as evidence: the built-in table gives exactly what reading samples.tsv gives.
TEST(BuiltInList, MatchesLikeTheSnapshotFileForEverySample) {
    std::ifstream in(KERNLIST_SOURCE_DIR "/data/vulnerable-drivers/samples.tsv", std::ios::binary);
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    CDriverList fromFile, builtIn;
    CString error;
    ASSERT_TRUE(fromFile.Read(text.str(), error)) << error.str();
    ASSERT_TRUE(builtIn.ReadBuiltIn());
    std::istringstream lines(text.str());
    std::string line;
    std::getline(lines, line);
    int compared = 0;
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');)
            f.push_back(field);
        f.resize(14);
        CDriverEvidence e = Evidence(0, 0);
        BYTE* targets[] = {
            e.hashes.sha256,           e.hashes.sha1,           e.hashes.md5, e.hashes.authenticodeSha256,
            e.hashes.authenticodeSha1, e.hashes.authenticodeMd5};
        for (int h = 0; h < 6; ++h)
            for (size_t i = 0; i < f[7 + h].size() / 2; ++i)
                targets[h][i] = static_cast<BYTE>(std::stoi(f[7 + h].substr(2 * i, 2), nullptr, 16));
        std::vector<CBlocklistMatch> a, b;
        fromFile.Match(e, "l", a);
        builtIn.Match(e, "l", b);
        ASSERT_EQ(Describe(a), Describe(b)) << line;
        ASSERT_NE(Describe(a).find(f[0]), std::string::npos) << line;
        ++compared;
    }
    EXPECT_EQ(compared, 2213);
}
#endif

TEST(DriverChecker, HashesTheFileAndReadsItsVersion) {
    SimHost host;
    const char* path = "C:\\WINDOWS\\system32\\drivers\\probe.sys";
    host.files[path] = "not a PE image, but listed";
    SimHost::Version version;
    version.fixed = SimHost::Fixed(10, 0, 19041, 1);
    version.translations = std::vector<uint32_t>{0x04B00409};
    version.strings["040904b0\\OriginalFilename"] = "probe.sys";
    host.SetVersion(path, version);
    std::string sha256 = SimDigest::Hex(SimDigest::Of(SimDigest::kSha256, host.files[path]));

    CBlocklists lists;
    CString error;
    ASSERT_TRUE(lists.AddDocument("mine.tsv", kHeader + Line("r1", "vulnerable", "probe.sys", {sha256}), error));
    CDriverChecker checker(lists);

    CDriverEvidence evidence;
    ASSERT_TRUE(checker.GatherEvidence(path, evidence, error)) << error.str();
    EXPECT_EQ(evidence.originalFilename, "probe.sys");
    EXPECT_TRUE(evidence.bHasVersion);
    EXPECT_EQ(evidence.fileVersion, 0x000A00004A610001ull);
    EXPECT_FALSE(evidence.hashes.bImage);
    EXPECT_TRUE(evidence.chains.empty()); // no signature
    EXPECT_FALSE(evidence.bChainsIncomplete);

    CDriverVerdict verdict = checker.Check(path);
    EXPECT_EQ(verdict.status, CDriverVerdict::kVulnerable);
    EXPECT_EQ(Describe(verdict.matches), "mine.tsv r1 probe.sys sha256 vulnerable");
    EXPECT_EQ(SimDigest::Hex(verdict.hashes.sha256, 32), sha256);

    const struct {
        const char* path;
        bool cancel;
        const char* reason;
    } unreadable[] = {
        {"C:\\WINDOWS\\system32\\drivers\\gone.sys", false, "file not found"},
        {path, true, "cancelled"},
    };
    for (const auto& c : unreadable) {
        std::atomic<bool> cancel{c.cancel};
        CDriverVerdict v = checker.Check(c.path, &cancel);
        EXPECT_EQ(v.status, CDriverVerdict::kUnreadable);
        EXPECT_EQ(v.reason.str(), c.reason);
        EXPECT_TRUE(v.matches.empty());
    }
    EXPECT_EQ(host.openFiles, 0);
}

// A name beyond ASCII: the file's OriginalFilename is read as Unicode and compared with a policy's FileName
// (UTF-8) without regard to case, as Windows compares names, in any code page.
TEST(DriverChecker, AnOriginalFilenameBeyondAsciiMatchesThePolicysFileName) {
    const struct {
        unsigned codePage;
        const char* originalFilename; // in the code page
        const char* fileName;         // in the policy, UTF-8
        bool blocked;
    } cases[] = {
        {1252, "R\xC9" "C.SYS", "r\xC3\xA9" "c.sys", true},
        {1252, "r\xE9" "c.sys", "R\xC3\x89" "C.SYS", true},
        {1252, "rec.sys", "r\xC3\xA9" "c.sys", false},
        {932, "\x83\x68\x83\x89\x83\x43\x83\x6F.sys", "\xE3\x83\x89\xE3\x83\xA9\xE3\x82\xA4\xE3\x83\x90.SYS", true},
    };
    for (const auto& c : cases) {
        SimHost host;
        host.codePage = c.codePage;
        const char* path = "C:\\WINDOWS\\system32\\drivers\\named.sys";
        host.files[path] = "not a PE image";
        SimHost::Version version;
        version.fixed = SimHost::Fixed(1, 0, 0, 0);
        version.translations = std::vector<uint32_t>{0x04B00409};
        version.strings["040904b0\\OriginalFilename"] = c.originalFilename;
        host.SetVersion(path, version);
        const std::string policy =
            std::string("<SiPolicy xmlns=\"urn:schemas-microsoft-com:sipolicy\"><FileRules><Deny ID=\"N\" FileName=\"") +
            c.fileName +
            "\"/></FileRules><SigningScenarios><SigningScenario Value=\"131\"><ProductSigners><FileRulesRef>"
            "<FileRuleRef RuleID=\"N\"/></FileRulesRef></ProductSigners></SigningScenario></SigningScenarios>"
            "</SiPolicy>";
        CBlocklists lists;
        CString error;
        ASSERT_TRUE(lists.AddDocument("p.xml", policy, error)) << error.str();
        EXPECT_EQ(c.blocked ? CDriverVerdict::kBlocked : CDriverVerdict::kClean, CDriverChecker(lists).Check(path).status)
            << c.originalFilename;
    }
}

// wintrust and crypt32 are large to load: a checker binds them only when a rule looks at the signing chains, and
// then the file is verified and the chains that the verification built are matched.
TEST(DriverChecker, ReadsTheSigningChainsOnlyWhenARuleLooksAtThem) {
    auto fixture = [](const char* name) {
        std::ifstream in(std::string(KERNLIST_FIXTURES) + "/certs/" + name, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    };
    const std::string leafTbs = SimDigest::Hex(SimDigest::Of(SimDigest::kSha256, fixture("leaf.tbs")));
    const std::string signerPolicy =
        "<SiPolicy xmlns=\"urn:schemas-microsoft-com:sipolicy\"><Signers><Signer ID=\"S\" Name=\"vendor\">"
        "<CertRoot Type=\"TBS\" Value=\"" + leafTbs + "\"/></Signer></Signers><SigningScenarios><SigningScenario "
        "Value=\"131\"><ProductSigners><DeniedSigners><DeniedSigner SignerId=\"S\"/></DeniedSigners>"
        "</ProductSigners></SigningScenario></SigningScenarios></SiPolicy>";
    const struct {
        const char* name;
        std::string document; // empty: the built-in list alone
        bool crypt32;
        size_t chain;
        CDriverVerdict::Status status;
    } cases[] = {
        {"built-in list alone", "", false, 0, CDriverVerdict::kClean},
        {"a list of hashes", kHeader + Line("r1", "vulnerable", "other.sys", {Repeat(0x11, 32)}), false, 0,
         CDriverVerdict::kClean},
        {"a policy that denies a signer", signerPolicy, true, 2, CDriverVerdict::kBlocked},
    };
    for (const auto& c : cases) {
        SimHost host;
        const char* path = "C:\\WINDOWS\\system32\\drivers\\signed.sys";
        host.files[path] = "signed, but not a PE image";
        SimHost::Signature signature;
        signature.embedded = 0;
        signature.signer = "Vendor Ltd";
        signature.chain = {fixture("leaf.der"), fixture("ca.der")};
        host.SetSignature(path, signature);
        CBlocklists lists;
        CString error;
        const char* listName = c.document.compare(0, 1, "<") == 0 ? "rules.xml" : "mine.tsv";
        if (!c.document.empty()) {
            ASSERT_TRUE(lists.AddDocument(listName, c.document, error)) << error.str();
        }
        {
            CDriverChecker checker(lists);
            CDriverEvidence evidence;
            ASSERT_TRUE(checker.GatherEvidence(path, evidence, error)) << c.name << ": " << error.str();
            EXPECT_EQ(evidence.chains.empty() ? 0u : evidence.chains[0].size(), c.chain) << c.name;
            EXPECT_EQ(checker.Check(path).status, c.status) << c.name;
        }
        for (const char* library : {"wintrust.dll", "crypt32.dll"}) {
            const bool loaded =
                std::find(host.libraryLoads.begin(), host.libraryLoads.end(), library) != host.libraryLoads.end();
            EXPECT_EQ(loaded, c.crypt32) << c.name << ": " << library;
        }
        EXPECT_EQ(host.loadedLibraries, 0) << c.name;
        EXPECT_EQ(host.trustStatesOpen, 0) << c.name;
    }
}

// A signer rule looks at every signature that verifying the file finds: the catalog's signer for a file signed
// through a catalog, each nested signature of a dual-signed file. Where a signature's chain cannot be had, the rules
// on signers are not evaluated for that file, and it is never called clean for them.
TEST(DriverChecker, SignerRulesLookAtEverySignatureAndCountWhatCannotBeHad) {
    auto fixture = [](const char* name) {
        std::ifstream in(std::string(KERNLIST_FIXTURES) + "/certs/" + name, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    };
    const std::string caTbs = SimDigest::Hex(SimDigest::Of(SimDigest::kSha256, fixture("ca.tbs")));
    const std::string policy =
        "<SiPolicy xmlns=\"urn:schemas-microsoft-com:sipolicy\"><Signers><Signer ID=\"ID_SIGNER_CA\" Name=\"test CA\">"
        "<CertRoot Type=\"TBS\" Value=\"" +
        caTbs +
        "\"/></Signer></Signers><SigningScenarios><SigningScenario "
        "Value=\"131\"><ProductSigners><DeniedSigners><DeniedSigner SignerId=\"ID_SIGNER_CA\"/></DeniedSigners>"
        "</ProductSigners></SigningScenario></SigningScenarios></SiPolicy>";
    const std::vector<std::string> denied = {fixture("leaf.der"), fixture("ca.der")}, other = {fixture("ts.der")};
    const char* path = "C:\\WINDOWS\\system32\\drivers\\probe.sys";
    const std::string content = "driver bytes";
    auto embedded = [](LONG status, std::vector<std::string> chain, std::vector<std::vector<std::string>> nested) {
        SimHost::Signature signature;
        signature.embedded = status;
        signature.signer = "signer";
        signature.chain = std::move(chain);
        signature.nested = std::move(nested);
        return signature;
    };
    SimHost::Signature catalogued;
    catalogued.catalog = "oem1.cat";
    catalogued.catalogHash = SimHost::CatalogHash(content);
    catalogued.signer = "Vendor Ltd";
    catalogued.chain = denied;
    const struct {
        const char* name;
        SimHost::Signature signature;
        bool windows7;      // no signature settings: nested signatures cannot be verified one by one
        bool nestedByCrypt; // what crypt32 reads of the file's signer: a nested signature
        const char* expected;
    } cases[] = {
        {"the catalog's signer", catalogued, false, false, "blocked: ID_SIGNER_CA"},
        {"the nested signature of a dual-signed file", embedded(0, other, {denied}), false, false,
         "blocked: ID_SIGNER_CA"},
        {"the first signature of a dual-signed file", embedded(0, denied, {other}), false, false,
         "blocked: ID_SIGNER_CA"},
        {"signed by another alone", embedded(0, other, {}), false, false, "clean"},
        {"a signature whose chain was not built", embedded(TRUST_E_CERT_SIGNATURE, {}, {}), false, false,
         "clean, not evaluated: signer-chain 1"},
        {"a nested signature whose chain was not built", embedded(0, other, {{}}), false, false,
         "clean, not evaluated: signer-chain 1"},
        {"dual-signed, where nested signatures cannot be verified alone", embedded(0, other, {denied}), true, true,
         "clean, not evaluated: signer-chain 1"},
        {"signed once, where nested signatures cannot be verified alone", embedded(0, other, {}), true, false, "clean"},
        {"unsigned", SimHost::Signature(), false, false, "clean"},
    };
    for (const auto& c : cases) {
        SimHost host;
        host.files[path] = content;
        host.AddFile(path);
        host.SetSignature(path, c.signature);
        host.signatureSettings = !c.windows7;
        host.SetSignedData(path, {true, c.nestedByCrypt});
        CBlocklists lists;
        CString error;
        ASSERT_TRUE(lists.AddDocument("rules.xml", policy, error)) << error.str();
        CDriverVerdict verdict;
        {
            CDriverChecker checker(lists);
            verdict = checker.Check(path);
        }
        std::string text = VerdictName(verdict.status);
        for (const CBlocklistMatch& m : verdict.matches)
            text += ": " + m.id.str();
        for (const auto& kind : verdict.notEvaluated)
            text += ", not evaluated: " + kind.first + " " + std::to_string(kind.second);
        EXPECT_EQ(c.expected, text) << c.name;
        EXPECT_EQ(0, host.trustStatesOpen) << c.name;
        EXPECT_EQ(0, host.catalogContextsOpen) << c.name;
        EXPECT_EQ(0, host.cryptObjectsOpen) << c.name;
        EXPECT_EQ(0, host.openFiles) << c.name;
    }
}

} // namespace
