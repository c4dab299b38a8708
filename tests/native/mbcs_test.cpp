// The multibyte string routines in a double-byte code page (932), where a trail byte can equal a backslash
// (0x5C) or an upper-case letter, and a cut must never keep the first half of a character alone.

#include "framework/Mbcs.h"
#include "framework/String.h"
#include "inventory/Inventory.h"
#include "tests/sim/SimHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Two characters of code page 932 whose trail bytes are 0x5C ('\\') and 0x41 ('A').
const std::string kTrailBackslash = "\x95\x5C";
const std::string kTrailLetter = "\x83\x41";

class MbcsTest : public ::testing::Test {
protected:
    SimHost host;
    MbcsTest() { host.codePage = 932; }
};

struct MbcsInventory : CInventory {
    BOOL UpdateData(BOOL) override { return TRUE; }
};

} // namespace

TEST_F(MbcsTest, CopyCutsAt259BytesWithoutSplittingACharacter) {
    struct Case {
        const char* what;
        std::string source;
        size_t kept;
    } cases[] = {
        {"single-byte text", std::string(300, 'a'), 259},
        {"shorter text is copied whole", "ab" + kTrailBackslash, 4},
        {"character ends at the last byte", std::string(257, 'a') + kTrailBackslash + "z", 259},
        {"lead byte would be the last byte", std::string(258, 'a') + kTrailBackslash + "z", 258},
        {"only double-byte characters",
         [] {
             std::string s;
             for (int i = 0; i < 150; ++i)
                 s += kTrailBackslash;
             return s;
         }(),
         258},
    };
    for (const auto& c : cases) {
        char buffer[261];
        std::memset(buffer, 'X', sizeof buffer);
        MbsNBCopy(buffer, c.source.c_str(), 259);
        EXPECT_EQ(c.source.substr(0, c.kept), std::string(buffer, c.kept)) << c.what;
        for (size_t i = c.kept; i < 259; ++i)
            ASSERT_EQ('\0', buffer[i]) << c.what << " at " << i;
        EXPECT_EQ('X', buffer[259]) << c.what << ": wrote past the count";
    }
}

TEST_F(MbcsTest, CopyIn1252TreatsEveryByteAlike) {
    host.codePage = 1252;
    std::string source = std::string(258, 'a') + kTrailBackslash;
    char buffer[260] = {};
    MbsNBCopy(buffer, source.c_str(), 259);
    EXPECT_EQ(source.substr(0, 259), std::string(buffer));
}

TEST_F(MbcsTest, BackslashSearchSkipsTrailBytes) {
    struct Case {
        std::string text;
        int first, last; // -1: none
    } cases[] = {
        {kTrailBackslash, -1, -1},
        {"C:\\dir\\" + kTrailBackslash + ".sys", 2, 6},
        {"C:\\" + kTrailBackslash + kTrailBackslash, 2, 2},
        {kTrailBackslash + "\\x" + kTrailBackslash, 2, 2},
        {"a" + kTrailBackslash + "\\", 3, 3},
    };
    for (const auto& c : cases) {
        const char* s = c.text.c_str();
        const char* first = MbsChr(s, '\\');
        const char* last = MbsRChr(s, '\\');
        EXPECT_EQ(c.first, first ? int(first - s) : -1) << c.text;
        EXPECT_EQ(c.last, last ? int(last - s) : -1) << c.text;
    }
    // The same bytes in a single-byte code page hold a backslash.
    host.codePage = 1252;
    EXPECT_NE(nullptr, MbsChr(kTrailBackslash.c_str(), '\\'));
}

TEST_F(MbcsTest, SplitPathUsesOnlyRealBackslashes) {
    CString folder, file;
    SplitPath(("C:\\Tools\\" + kTrailBackslash + ".sys").c_str(), folder, file);
    EXPECT_EQ(CString("C:\\Tools"), folder);
    EXPECT_EQ(CString((kTrailBackslash + ".sys").c_str()), file);

    SplitPath((kTrailBackslash + ".exe").c_str(), folder, file);
    EXPECT_EQ(CString("???"), folder);
    EXPECT_EQ(CString((kTrailBackslash + ".exe").c_str()), file);
}

TEST_F(MbcsTest, NameWithTrailBackslashOnlyIsABareName) {
    MbcsInventory inventory;
    inventory.m_list.m_hWnd = host.CreateList();
    inventory.PrepareSystemLocations();
    std::string name = kTrailBackslash + ".sys";
    host.AddFile("C:\\windows\\system32\\drivers\\" + name);
    inventory.AddRow(name.c_str(), FALSE);
    const auto& row = host.ListOf(inventory.m_list).rows.at(0);
    EXPECT_EQ(name, row[0]);
    EXPECT_EQ("C:\\windows\\system32\\drivers", row[4]);
}

// Full-width "TOOL" and "tool" in code page 932, and the same letters in 936.
const std::string kFullWidthTool932 = "\x82\x73\x82\x6E\x82\x6E\x82\x6B";
const std::string kFullWidthToolSmall932 = "\x82\x94\x82\x8F\x82\x8F\x82\x8C";
const std::string kFullWidthTool936 = "\xA3\xD4\xA3\xCF\xA3\xCF\xA3\xCC";
const std::string kFullWidthToolSmall936 = "\xA3\xF4\xA3\xEF\xA3\xEF\xA3\xEC";

TEST_F(MbcsTest, LowerCaseFollowsThePlatformsDoubleByteCaseMapping) {
    struct Case {
        unsigned codePage;
        std::string text, lower;
    } cases[] = {
        {932, kFullWidthTool932 + ".SYS", kFullWidthToolSmall932 + ".sys"},
        {932, "\x82\x60\x82\x79", "\x82\x81\x82\x9A"}, // the first and last full-width capitals
        {932, kFullWidthToolSmall932, kFullWidthToolSmall932},
        // A character without case, and ones whose trail bytes are 'A' and '\\', stay as they are.
        {932, "ABC" + kTrailLetter + "DEF" + kTrailBackslash, "abc" + kTrailLetter + "def" + kTrailBackslash},
        // A lead byte at the end ends the text: it stays, and nothing is read behind it.
        {932, "AB\x82", "ab\x82"},
        {936, kFullWidthTool936 + ".SYS", kFullWidthToolSmall936 + ".sys"},
        // In a single-byte code page the same bytes are single characters.
        {1252, "\x82\x60\xC4", "\x82\x60\xE4"},
    };
    for (const auto& c : cases) {
        host.codePage = c.codePage;
        CString text(c.text.c_str());
        text.MakeLower();
        EXPECT_EQ(CString(c.lower.c_str()), text) << c.codePage << ": " << c.text;
    }
}

TEST_F(MbcsTest, ComparisonFoldsDoubleByteCharactersToUpperCase) {
    struct Case {
        unsigned codePage;
        std::string a, b;
        int sign;
    } cases[] = {
        {932, kFullWidthTool932 + ".SYS", kFullWidthToolSmall932 + ".sys", 0},
        {936, kFullWidthTool936 + ".SYS", kFullWidthToolSmall936 + ".sys", 0},
        // Small full-width letters compare as their capitals (82 60..), below the katakana at 83 41.
        {932, "\x82\x81", kTrailLetter, -1},
        // Full-width z and a compare as Z (82 79) and A (82 60).
        {932, "\x82\x9A", "\x82\x81", 1},
        // Every single-byte character comes before every double-byte one.
        {932, "z", "\x82\x60", -1},
        // A lead byte at the end ends the text.
        {932, "AB\x82", "ab", 0},
        {932, "AB\x82", "ab\x81", 0},
        {932, "A\x82", "A_", -1},
        // Single-byte: raw byte values after folding.
        {1252, "\x82\x81", "\x82\x60", 1},
    };
    for (const auto& c : cases) {
        host.codePage = c.codePage;
        int result = MbsICompare(c.a.c_str(), c.b.c_str());
        int sign = (result > 0) - (result < 0);
        EXPECT_EQ(c.sign, sign) << c.codePage << ": " << c.a << " vs " << c.b;
        int reverse = MbsICompare(c.b.c_str(), c.a.c_str());
        EXPECT_EQ(-c.sign, (reverse > 0) - (reverse < 0)) << c.codePage << ": " << c.b << " vs " << c.a;
    }
}

TEST_F(MbcsTest, FullWidthNamesSortAndResolveAsTheRunTimeLibraryTreatsThem) {
    MbcsInventory inventory;
    inventory.m_list.m_hWnd = host.CreateList();
    inventory.PrepareSystemLocations();
    // Full-width "B" (82 61) sorts before small full-width "a" only by raw value; folded, a comes first.
    const std::string fullB = "\x82\x61.sys", smallA = "\x82\x81.sys", capitalA = "\x82\x60.SYS";
    CStringArray names;
    names.push_back(("\\SystemRoot\\" + fullB).c_str());
    names.push_back(("\\??\\C:\\" + smallA).c_str());
    inventory.SortByFileName(names);
    EXPECT_EQ(CString(("\\??\\C:\\" + smallA).c_str()), names[0]);

    // A folder of full-width capitals is lower-cased in the row, as the rest of the resolved path is. (The
    // simulated file system folds ASCII letters only, so the file is made under its lower-case name.)
    host.AddFile("C:\\" + kFullWidthToolSmall932 + "\\" + smallA);
    inventory.AddRow(("\\??\\C:\\" + kFullWidthTool932 + "\\" + capitalA).c_str(), TRUE);
    const auto& row = host.ListOf(inventory.m_list).rows.at(0);
    EXPECT_EQ(smallA, row[0]);
    EXPECT_EQ("C:\\" + kFullWidthToolSmall932, row[4]);
}

TEST_F(MbcsTest, FallbackNamesAreLowerCasedCharacterByCharacter) {
    host.processes = {{12, "", false, true}};
    host.wtsRecords = {{12, "SETUP" + kTrailLetter + ".EXE"}};
    CWtsApi wts;
    CMapStringToString map;
    CInventory::BuildSessionProcessMap(wts, map);
    EXPECT_EQ(CString(("setup" + kTrailLetter + ".exe").c_str()), map["12"]);
}

namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

// Names built from the pieces that the folding treats differently: letters of both cases, Latin-1 letters
// (which fold in 1252 and are lead bytes in 932), digits and the underscore, double-byte characters whose
// trail byte is a backslash or a letter, full-width letters of both cases (code pages 932 and 936),
// separators, and lead bytes that end up last or before a separator.
std::vector<std::string> MixedNames(size_t count) {
    // clang-format off
    const std::vector<std::string> pieces = {
        "a", "A", "b", "Z", "_", "1", "\xC9", "\xE9", "\x8A", "\x9A", "\x9F", "\xFF", kTrailBackslash, kTrailLetter,
        "\x83\x61", "\x81", "\\", "/", ".", "\x82\x60", "\x82\x81", "\x82\x9A", "\xA3\xC1", "\xA3\xE1"};
    // clang-format on
    std::mt19937 random(1252932);
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i) {
        std::string name;
        for (size_t n = random() % 7; n > 0; --n)
            name += pieces[random() % pieces.size()];
        names.push_back(name);
    }
    return names;
}

} // namespace

TEST(SortKey, OrdersEveryPairAsTheComparisonDoes) {
    for (unsigned codePage : {1252u, 932u, 936u}) {
        SimHost host;
        host.codePage = codePage;
        std::vector<std::string> names = MixedNames(400);
        CMbcsTable table;
        std::vector<std::string> keys;
        for (const std::string& name : names)
            keys.push_back(MbsICompareKey(name.c_str(), table));
        for (size_t i = 0; i < names.size(); ++i)
            for (size_t j = 0; j < names.size(); ++j)
                ASSERT_EQ(Sign(MbsICompare(names[i].c_str(), names[j].c_str())), Sign(keys[i].compare(keys[j])))
                    << "code page " << codePage << ": '" << names[i] << "' and '" << names[j] << "'";
    }
}

TEST(SortKey, SortByFileNameGivesTheComparisonsOrder) {
    for (unsigned codePage : {1252u, 932u, 936u}) {
        SimHost host;
        host.codePage = codePage;
        std::vector<std::string> mixed = MixedNames(2000);
        CStringArray names(mixed.begin(), mixed.end());
        CInventory::SortByFileName(names);

        std::vector<std::string> sorted(names.begin(), names.end());
        std::vector<std::string> expected = mixed;
        std::sort(sorted.begin(), sorted.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, sorted) << "code page " << codePage << ": not the same names";
        for (size_t i = 1; i < names.size(); ++i)
            ASSERT_LE(CompareFileNames(&names[i - 1], &names[i]), 0)
                << "code page " << codePage << ": '" << names[i - 1] << "' before '" << names[i] << "'";
    }
}
