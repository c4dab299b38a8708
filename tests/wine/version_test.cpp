// The version columns over the real version.dll: small DLLs made with windres, each carrying exactly the
// version resource of its case, in fixtures/ beside this program.

#include "FixturePath.h"
#include "RealInventory.h"

#include "inventory/VersionInfo.h"
#include "platform/VersionApi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(RealVersionColumns, CellsOfEachFixture) {
    struct Case {
        const char* file;
        std::vector<std::string> cells;
    } cases[] = {
        {"four_ten_zero_one.dll", {"4.10.0.1", "Four ten fixture", "Fixture Makers"}},
        {"field_ffff.dll", {"65535.0.65535.2", "Wide parts", "Fixture Makers"}},
        {"translation_1252_strings_1200.dll", {"1.2.3.4", "Stored as Unicode", "Fixture Makers"}},
        {"no_translation.dll", {"5.6.7.8", "No table", "Fixture Makers"}},
        {"empty_description.dll", {"1.0.0.0", "", "Fixture Makers"}},
        {"no_version.dll", {"???", "???", "???"}},
        {"missing.dll", {"???", "???", "???"}},
    };
    RealListView list;
    ASSERT_NE(nullptr, list.m_hWnd);
    RealInventory inventory(list.m_hWnd);
    for (const auto& c : cases)
        inventory.AddRow(FixturePath(c.file).c_str(), FALSE);

    ASSERT_EQ(static_cast<int>(std::size(cases)), ListView_GetItemCount(list.m_hWnd));
    for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
        EXPECT_STRCASEEQ(cases[row].file, inventory.m_list.GetItemText(row, 0));
        for (int column = 1; column <= 3; ++column)
            EXPECT_EQ(cases[row].cells[column - 1], inventory.m_list.GetItemText(row, column).str())
                << cases[row].file << " column " << column;
    }
}

TEST(RealVersionColumns, WineKernelModulesWithAndWithoutResource) {
    // Wine's own DLLs carry version resources; its mountmgr.sys carries none.
    RealListView list;
    RealInventory inventory(list.m_hWnd);
    inventory.AddRow("\\SystemRoot\\system32\\hal.dll", FALSE);
    inventory.AddRow("\\SystemRoot\\system32\\drivers\\mountmgr.sys", FALSE);
    EXPECT_NE(CString("???"), inventory.m_list.GetItemText(0, 1));
    EXPECT_NE(CString(""), inventory.m_list.GetItemText(0, 3));
    EXPECT_EQ(CString("???"), inventory.m_list.GetItemText(1, 1));
}

TEST(RealVersionColumns, VersionDllIsTheSystemsOwn) {
    RealListView list;
    RealInventory inventory(list.m_hWnd);
    ASSERT_NE(nullptr, inventory.m_version.m_hModule);
    char bound[MAX_PATH] = {}, system[MAX_PATH] = {};
    GetModuleFileNameA(inventory.m_version.m_hModule, bound, MAX_PATH);
    GetSystemDirectoryA(system, MAX_PATH);
    EXPECT_STRCASEEQ((std::string(system) + "\\version.dll").c_str(), bound);
}

// A string value read as Unicode through the real VerQueryValueW, for the comparison of names with a policy's:
// the same text as the ANSI one where that is ASCII, under the translation's code page or 1200.
TEST(RealVersionColumns, StringsReadAsUnicodeAgreeWithTheAnsiOnes) {
    CVersionApi api;
    ASSERT_TRUE(api.HasVerQueryValueW());
    const struct {
        std::string path;
        const char* name;
        const char* value;
    } cases[] = {
        {FixturePath("translation_1252_strings_1200.dll"), "FileDescription", "Stored as Unicode"},
        {FixturePath("four_ten_zero_one.dll"), "CompanyName", "Fixture Makers"},
        {"C:\\windows\\system32\\ntoskrnl.exe", "OriginalFilename", "ntoskrnl.exe"},
    };
    for (const auto& c : cases) {
        CVersionInfo info(api);
        ASSERT_TRUE(info.Open(c.path.c_str())) << c.path;
        EXPECT_EQ(c.value, info.QueryUtf8(c.name)) << c.path;
        EXPECT_EQ(info.QueryString(c.name).str(), info.QueryUtf8(c.name)) << c.path;
    }
}
