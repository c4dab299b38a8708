// The text report with the real file API: files created and replaced, and the files that cannot be.
// The save dialog cannot be clicked from a unit test: a host answers it with a scripted path.

#include "RealInventory.h"
#include "ScriptedSaveHost.h"
#include "app/Identity.h"
#include "report/Report.h"
#include "tests/sim/RowCells.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

// A real list-view control with the five columns and the given rows.
class ListWindow {
public:
    explicit ListWindow(const std::vector<std::vector<std::string>>& rows) {
        list.m_hWnd = view.m_hWnd;
        const char* titles[] = {"Driver", "Version", "Description", "Company", "Path"};
        for (int i = 0; i < 5; ++i)
            list.InsertColumn(i, titles[i], 100);
        for (const auto& cells : rows) {
            int row = list.InsertItem(0x7fffffff, cells[0].c_str(), 0);
            for (int column = 1; column < 5; ++column)
                list.SetItemText(row, column, cells[column].c_str());
        }
    }
    RealListView view;
    CListCtrl list;
};

const std::vector<std::vector<std::string>> kRows = {
    {"hal.dll", "6.1.7601.24545", "Hardware Abstraction Layer DLL", "Wine", "C:\\windows\\system32"},
    {"mountmgr.sys", "???", "???", "???", "C:\\windows\\system32\\drivers"},
    {"long.sys", "1.0.0.1", "A description of exactly seventy bytes, which is longer than its field", "Acme", "C:\\"},
};

// One literal per field and separator, so the formatter leaves them alone.
// clang-format off
const char* const kRowLines =
    "hal.dll        " "   " "6.1.7601.24545 " "   " "Hardware Abstraction Layer DLL                         " "   "
    "Wine                               " "   " "C:\\windows\\system32" "\r\n"
    "mountmgr.sys   " "   " "???            " "   " "???                                                    " "   "
    "???                                " "   " "C:\\windows\\system32\\drivers" "\r\n"
    "long.sys       " "   " "1.0.0.1        " "   "
    "A description of exactly seventy bytes, which is longer than its field" "   "
    "Acme                               " "   " "C:\\       " "\r\n";
// clang-format on

std::string ComputerName() {
    char name[MAX_PATH] = {};
    DWORD size = MAX_PATH - 1;
    ::GetComputerNameA(name, &size);
    return name;
}

std::string TimeText(__time64_t t) {
    char text[128] = {};
    struct tm* local = _localtime64(&t);
    if (local) std::strftime(text, sizeof text, "%c", local);
    return text;
}

std::string ReadWhole(const std::string& path) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string content;
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        content.append(buffer, read);
    ::CloseHandle(file);
    return content;
}

void WriteWhole(const std::string& path, const std::string& content) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    ::CloseHandle(file);
    ASSERT_EQ(content.size(), written);
}

// Removes a folder with everything in it; nothing happens when there is none.
void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA entry;
    HANDLE find = ::FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = entry.cFileName, path = folder + "\\" + name;
            if (name == "." || name == "..") continue;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileA(path.c_str());
            }
        } while (::FindNextFileA(find, &entry));
        ::FindClose(find);
    }
    ::RemoveDirectoryA(folder.c_str());
}

// A fresh folder of its own under the temporary folder, removed afterwards. Whatever an interrupted earlier
// run left under the same name (process identifiers come round again) is removed first.
class ReportFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH] = {};
        ::GetTempPathA(MAX_PATH, temp);
        m_folder = std::string(temp) + "kernlist-report-" + std::to_string(::GetCurrentProcessId());
        RemoveTree(m_folder);
        ASSERT_TRUE(::CreateDirectoryA(m_folder.c_str(), nullptr)) << m_folder;
        m_path = m_folder + "\\Kernlist.txt";
    }
    void TearDown() override { RemoveTree(m_folder); }

    // Saves the rows to path and checks the whole file: line 1 with a time text from the time of the save,
    // then everything else byte for byte.
    void SaveAndExpectReport(BOOL bIncludeProcesses) {
        ScriptedSaveHost host;
        host.savePath = m_path;
        __time64_t before = _time64(nullptr);
        SaveReport(RowsOfCells(kRows), bIncludeProcesses);
        __time64_t after = _time64(nullptr);
        EXPECT_EQ(std::vector<std::string>{}, host.messages);

        std::string content = ReadWhole(m_path);
        std::string top = std::string(KERNLIST_IDENTIFICATION) +
                          (bIncludeProcesses ? " : Loaded Kernel Modules and running processes on Computer '"
                                             : " : Loaded Kernel Modules on Computer '") +
                          ComputerName() + "'  -  ";
        ASSERT_EQ(top, content.substr(0, top.size()));
        size_t end = content.find("\r\n", top.size());
        ASSERT_NE(std::string::npos, end);
        std::string time = content.substr(top.size(), end - top.size());
        bool inWindow = false;
        for (__time64_t t = before; t <= after && !inWindow; ++t)
            inWindow = TimeText(t) == time;
        EXPECT_TRUE(inWindow) << "time text '" << time << "' is not from " << TimeText(before) << " to "
                              << TimeText(after);

        std::string title = bIncludeProcesses ? "Driver / Process"
                                                "   "
                                                "Version        "
                                                "   "
                                              : "Driver         "
                                                "   "
                                                "Version        "
                                                "   ";
        title += "Description                                            "
                 "   "
                 "Company                            "
                 "   "
                 "Path      ";
        EXPECT_EQ("\r\n\r\n\r\n" + title + "\r\n\r\n" + kRowLines, content.substr(end));
    }

    std::string m_folder;
    std::string m_path;
};

} // namespace

TEST_F(ReportFolderTest, CreatesTheFile) {
    ASSERT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA(m_path.c_str()));
    SaveAndExpectReport(FALSE);
}

TEST_F(ReportFolderTest, ReplacesAnExistingFile) {
    WriteWhole(m_path, std::string(20000, 'x'));
    SaveAndExpectReport(TRUE);
}

// A file that cannot be opened is named in the message of its cause and keeps what it held.
TEST_F(ReportFolderTest, FileOpenElsewhereWithoutSharing) {
    WriteWhole(m_path, "old report");
    HANDLE held = ::CreateFileA(m_path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    ScriptedSaveHost host;
    host.savePath = m_path;
    SaveReport(RowsOfCells(kRows), FALSE);
    ::CloseHandle(held);

    EXPECT_EQ(std::vector<std::string>{"Cannot write " + m_path + " because another program is using it."},
              host.messages);
    EXPECT_EQ("old report", ReadWhole(m_path));
}

const char* const kAccessText =
    " because access was denied. The file may be read-only, or the folder or disk may be protected.";

TEST_F(ReportFolderTest, ReadOnlyFile) {
    WriteWhole(m_path, "old report");
    ASSERT_TRUE(::SetFileAttributesA(m_path.c_str(), FILE_ATTRIBUTE_READONLY));
    HANDLE probe = ::CreateFileA(m_path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        ::CloseHandle(probe);
        GTEST_SKIP() << "this system lets the current user write read-only files (Wine run by root)";
    }
    ScriptedSaveHost host;
    host.savePath = m_path;
    SaveReport(RowsOfCells(kRows), FALSE);

    EXPECT_EQ(std::vector<std::string>{"Cannot write " + m_path + kAccessText}, host.messages);
    EXPECT_EQ("old report", ReadWhole(m_path));
}

// Access is denied to a folder in the file's place whoever the user is, so the access text is always seen.
TEST_F(ReportFolderTest, FolderOfTheChosenName) {
    ASSERT_TRUE(::CreateDirectoryA(m_path.c_str(), nullptr));
    ScriptedSaveHost host;
    host.savePath = m_path;
    SaveReport(RowsOfCells(kRows), FALSE);
    ::RemoveDirectoryA(m_path.c_str());

    EXPECT_EQ(std::vector<std::string>{"Cannot write " + m_path + kAccessText}, host.messages);
}

TEST_F(ReportFolderTest, MissingFolder) {
    std::string missing = m_folder + "\\missing\\Kernlist.txt";
    ScriptedSaveHost host;
    host.savePath = missing;
    SaveReport(RowsOfCells(kRows), FALSE);

    EXPECT_EQ(std::vector<std::string>{"Cannot create " + missing +
                                       " because its folder does not exist or the name is not valid."},
              host.messages);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA((m_folder + "\\missing").c_str()));
}

// Cells are read into the same strings row after row: each must come back whole, from the empty cell to one
// beyond the first read's room, and never with the tail of a longer one read before it.
TEST(ListText, EveryCellComesBackWholeIntoTheSameString) {
    const size_t lengths[] = {0, 1, 254, 255, 256, 257, 600, 3, 5000, 0, 40};
    std::vector<std::vector<std::string>> rows;
    for (size_t i = 0; i < sizeof lengths / sizeof lengths[0]; ++i)
        rows.push_back({"a.sys", "1", std::string(lengths[i], static_cast<char>('a' + i)), "x", "C:\\"});
    ListWindow window(rows);
    CString text;
    for (size_t i = 0; i < rows.size(); ++i) {
        window.list.GetItemText(static_cast<int>(i), 2, text);
        EXPECT_EQ(rows[i][2], text.str()) << "row " << i;
        EXPECT_EQ(rows[i][2], window.list.GetItemText(static_cast<int>(i), 2).str()) << "row " << i;
    }
}
