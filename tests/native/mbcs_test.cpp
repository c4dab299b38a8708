// The multibyte string routines in a double-byte code page (932), where a trail byte can equal a backslash
// (0x5C) or an upper-case letter, and a cut must never keep the first half of a character alone.

#include "framework/Mbcs.h"
#include "framework/String.h"
#include "inventory/Inventory.h"
#include "tests/sim/SimHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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
    CMapStringToString map;
    CInventory::BuildSessionProcessMap(map);
    EXPECT_EQ(CString(("setup" + kTrailLetter + ".exe").c_str()), map["12"]);
}
