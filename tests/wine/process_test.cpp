// A real process pass: the prefix's processes through the real Psapi, Terminal Services and version.dll.

#include "WineTestsVersion.h"
#include "RealInventory.h"
#include "platform/Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

// Runs refresh passes on a real list view and reads the cells back as text, so the checks see what
// the control holds. One test compares a pass without processes to one with them, another looks
// for the test program's own row, and the last asks the host directly about the current process.
typedef std::vector<std::vector<std::string>> Rows;

// Window and inventory live for this call alone, so each pass fills a new control and the returned
// strings outlive it.
Rows Refresh(BOOL includeProcesses) {
    RealListView list;
    RealInventory inventory(list.m_hWnd);
    inventory.checkBox = includeProcesses;
    inventory.RefreshList();
    Rows rows;
    for (int row = 0; row < ListView_GetItemCount(list.m_hWnd); ++row) {
        rows.emplace_back();
        for (int column = 0; column < 5; ++column)
            rows.back().push_back(inventory.m_list.GetItemText(row, column).str());
    }
    return rows;
}

std::string Lower(std::string text) {
    CharLowerA(&text[0]);
    return text;
}

} // namespace

TEST(RealProcessPass, ProcessRowsByFullPathAfterTheModuleRows) {
    const Rows modules = Refresh(FALSE);
    ASSERT_FALSE(modules.empty());
    const Rows rows = Refresh(TRUE);
    ASSERT_GT(rows.size(), modules.size());
    // The size check above keeps this range inside rows: with three modules, rows 0 to 2 must
    // match and the process rows start at 3.
    EXPECT_EQ(modules, Rows(rows.begin(), rows.begin() + static_cast<long>(modules.size())));

    bool services = false;
    for (size_t i = modules.size(); i < rows.size(); ++i) {
        const auto& row = rows[i];
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((row[4] + "\\" + row[0]).c_str()))
            << row[4] << " | " << row[0];
        if (i + 1 < rows.size()) {
            // Equal names pass, since several processes can run the same image.
            EXPECT_LE(_stricmp(row[0].c_str(), rows[i + 1][0].c_str()), 0) << row[0];
        }
        services = services || (row[0] == "services.exe" && row[4] == "C:\\windows\\system32");
    }
    EXPECT_TRUE(services);
}

TEST(RealProcessPass, OwnRowShowsOwnVersionResource) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string own = Lower(path);
    // Only the drive letter goes back to upper case, so C:\Tests\A.exe is looked for as
    // C:\tests\a.exe.
    own[0] = static_cast<char>(toupper(static_cast<unsigned char>(own[0])));
    const std::string folder = own.substr(0, own.find_last_of('\\')), file = own.substr(folder.size() + 1);

    const Rows rows = Refresh(TRUE);
    const std::vector<std::string> expected = {file, WINE_TESTS_VERSION_TEXT, WINE_TESTS_DESCRIPTION,
                                               WINE_TESTS_COMPANY, folder};
    // The count fails on a duplicate row as well as on a difference in one of the five columns.
    EXPECT_EQ(1, std::count(rows.begin(), rows.end(), expected)) << own;
}

TEST(RealProcessPass, X64BuildIsNoWow64ProcessAndNamesAProcessByItsImage) {
    Host& host = TheHost();
    EXPECT_FALSE(host.IsWow64Process());
    char own[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, own, MAX_PATH);
    HANDLE process = host.OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, GetCurrentProcessId());
    ASSERT_NE(nullptr, process);
    // The two calls may spell the same path in different case.
    EXPECT_STRCASEEQ(own, host.QueryFullProcessImageNameA(process));
    host.CloseHandle(process);
}
