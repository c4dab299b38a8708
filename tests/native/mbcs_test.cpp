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

TEST_F(MbcsTest, LowerCaseLeavesDoubleByteCharactersAlone) {
    CString text(("ABC" + kTrailLetter + "DEF" + kTrailBackslash).c_str());
    text.MakeLower();
    EXPECT_EQ(CString(("abc" + kTrailLetter + "def" + kTrailBackslash).c_str()), text);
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
// trail byte is a backslash or a letter, separators, and lead bytes that end up last or before a separator.
std::vector<std::string> MixedNames(size_t count) {
    const std::vector<std::string> pieces = {"a",
                                             "A",
                                             "b",
                                             "Z",
                                             "_",
                                             "1",
                                             "\xC9",
                                             "\xE9",
                                             "\x8A",
                                             "\x9A",
                                             "\x9F",
                                             "\xFF",
                                             kTrailBackslash,
                                             kTrailLetter,
                                             "\x83\x61",
                                             "\x81",
                                             "\\",
                                             "/",
                                             "."};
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
    for (unsigned codePage : {1252u, 932u}) {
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
    for (unsigned codePage : {1252u, 932u}) {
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
