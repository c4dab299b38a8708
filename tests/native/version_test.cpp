// The version columns against the simulated version.dll: the reader of one version resource and the three
// cells that every row gets from it.

#include "inventory/Inventory.h"
#include "inventory/VersionInfo.h"
#include "tests/sim/SimHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// UpdateData is answered here with TRUE, so a row can be added without a dialog window whose
// controls would exchange data.
struct VersionInventory : CInventory {
    BOOL UpdateData(BOOL) override { return TRUE; }
};

const char kFile[] = "C:\\Tools\\probe.sys";

// Language | code page << 16, as a translation table entry holds them.
uint32_t Translation(uint16_t language, uint16_t codePage) { return language | uint32_t(codePage) << 16; }

// googletest builds a new fixture for every test, so registered versions and recorded queries do
// not pass from one test to the next. Within one test they stay in host, which is why the table
// loops clear what they reuse.
class VersionTest : public ::testing::Test {
protected:
    // Declared before inventory, so it is built first and destroyed last: the inventory and its
    // list handle do not outlive the simulated system they came from.
    SimHost host;
    std::unique_ptr<VersionInventory> inventory;

    // This makes the path exist; its version data is registered separately through SetVersion.
    VersionTest() { host.AddFile(kFile); }

    // One row through AddRow, as the refresh pass makes it; its cells 1 to 3.
    std::vector<std::string> RowCells(const char* name = kFile) {
        // Each call starts with a new inventory and a new list, so the row just added is row 0 and
        // a change made to host between two calls meets an object without earlier state.
        inventory = std::make_unique<VersionInventory>();
        inventory->m_list.m_hWnd = host.CreateList();
        inventory->PrepareSystemLocations();
        inventory->AddRow(name, FALSE);
        const auto& row = host.ListOf(inventory->m_list).rows.at(0);
        // Cell 1 is the file version, cell 2 FileDescription and cell 3 CompanyName. The copies
        // stay valid when the next call replaces the inventory.
        return {row[1], row[2], row[3]};
    }
    std::vector<std::string> StringQueries() {
        std::vector<std::string> queries;
        // Keeps the order of the calls and drops the queries for the fixed record and the
        // translation table, so a test can compare the string lookups alone.
        for (const auto& q : host.versionValueQueries)
            if (q.rfind("\\StringFileInfo\\", 0) == 0) queries.push_back(q);
        return queries;
    }
};

SimHost::Version Resource(std::optional<VS_FIXEDFILEINFO> fixed, std::optional<std::vector<uint32_t>> translations,
                          std::map<std::string, std::string> strings) {
    SimHost::Version v;
    v.fixed = fixed;
    v.translations = std::move(translations);
    v.strings = std::move(strings);
    return v;
}

} // namespace

TEST_F(VersionTest, CellsFromTheResource) {
    struct Case {
        const char* what;
        SimHost::Version resource;
        std::vector<std::string> cells;
    } cases[] = {
        {"file version 4.10.0.1, strings under the named translation",
         Resource(SimHost::Fixed(4, 10, 0, 1), std::vector<uint32_t>{Translation(0x0409, 1252)},
                  {{"040904e4\\FileDescription", "Probe driver"}, {"040904e4\\CompanyName", "Probe Works"}}),
         {"4.10.0.1", "Probe driver", "Probe Works"}},
        {"parts of 0xFFFF print as 65535",
         Resource(SimHost::Fixed(0xFFFF, 0, 0xFFFF, 0xFFFF), std::vector<uint32_t>{Translation(0x0409, 1200)}, {}),
         {"65535.0.65535.65535", "", ""}},
        {"table names 1252, strings stored under 1200",
         Resource(SimHost::Fixed(1, 2, 3, 4), std::vector<uint32_t>{Translation(0x0409, 1252)},
                  {{"040904b0\\FileDescription", "Unicode desc"}, {"040904b0\\CompanyName", "Unicode co"}}),
         {"1.2.3.4", "Unicode desc", "Unicode co"}},
        {"the second try keeps the table's language",
         Resource(SimHost::Fixed(1, 2, 3, 4), std::vector<uint32_t>{Translation(0x0407, 1252)},
                  {{"040704b0\\FileDescription", "Treiber"}, {"040904b0\\FileDescription", "wrong language"}}),
         {"1.2.3.4", "Treiber", ""}},
        {"only the first translation counts",
         Resource(SimHost::Fixed(1, 0, 0, 0),
                  std::vector<uint32_t>{Translation(0x0407, 1200), Translation(0x0409, 1252)},
                  {{"040704b0\\CompanyName", "First"}, {"040904e4\\CompanyName", "Second"}}),
         {"1.0.0.0", "", "First"}},
        {"no translation table: code page 1252 first",
         Resource(SimHost::Fixed(2, 0, 0, 0), std::nullopt,
                  {{"040904e4\\FileDescription", "Ansi"}, {"040904b0\\FileDescription", "Unicode"}}),
         {"2.0.0.0", "Ansi", ""}},
        {"no translation table: then 1200",
         Resource(SimHost::Fixed(2, 0, 0, 0), std::nullopt, {{"040904b0\\CompanyName", "Unicode co"}}),
         {"2.0.0.0", "", "Unicode co"}},
        {"a translation table shorter than one entry counts as none",
         Resource(SimHost::Fixed(2, 0, 0, 0), std::vector<uint32_t>{}, {{"040904e4\\CompanyName", "Ansi co"}}),
         {"2.0.0.0", "", "Ansi co"}},
        {"an empty value gives an empty cell, not ???",
         Resource(SimHost::Fixed(3, 0, 0, 0), std::vector<uint32_t>{Translation(0x0409, 1200)},
                  {{"040904b0\\FileDescription", ""}, {"040904b0\\CompanyName", "Co"}}),
         {"3.0.0.0", "", "Co"}},
        {"a value ends at its first zero byte, whatever its length",
         Resource(SimHost::Fixed(3, 0, 0, 0), std::vector<uint32_t>{Translation(0x0409, 1200)},
                  {{"040904b0\\FileDescription", "Head\0tail"s}}),
         {"3.0.0.0", "Head", ""}},
        {"another signature, although the strings exist",
         Resource(SimHost::Fixed(1, 2, 3, 4, 0xFEEF04BE), std::vector<uint32_t>{Translation(0x0409, 1200)},
                  {{"040904b0\\FileDescription", "Desc"}, {"040904b0\\CompanyName", "Co"}}),
         {"???", "???", "???"}},
        {"no fixed information",
         Resource(std::nullopt, std::vector<uint32_t>{Translation(0x0409, 1200)},
                  {{"040904b0\\FileDescription", "Desc"}}),
         {"???", "???", "???"}},
    };
    for (auto& c : cases) {
        // All cases share one path, so the resource of the case before is removed first.
        host.versions.clear();
        host.SetVersion(kFile, c.resource);
        EXPECT_EQ(c.cells, RowCells()) << c.what;
    }
}

TEST_F(VersionTest, UnreadableResourcesGiveQuestionMarksWithoutStringLookups) {
    SimHost::Version failing = Resource(SimHost::Fixed(1, 2, 3, 4), std::nullopt, {{"040904b0\\CompanyName", "Co"}});
    failing.getInfoFails = true;
    SimHost::Version shortRecord = Resource(SimHost::Fixed(1, 2, 3, 4), std::nullopt, {});
    // VS_FIXEDFILEINFO has 13 fields of 4 bytes, 52 in all, so 51 is the longest length that must
    // still be refused.
    shortRecord.fixedLength = 51;
    struct Case {
        const char* what;
        std::optional<SimHost::Version> resource;
    } cases[] = {
        {"no version resource", std::nullopt},
        {"GetFileVersionInfoA fails", failing},
        {"a fixed record shorter than 52 bytes", shortRecord},
    };
    for (auto& c : cases) {
        // The case without a resource depends on this, since it registers nothing that would
        // replace an earlier entry.
        host.versions.clear();
        host.versionValueQueries.clear();
        if (c.resource) host.SetVersion(kFile, *c.resource);
        EXPECT_EQ((std::vector<std::string>{"???", "???", "???"}), RowCells()) << c.what;
        // The cells alone would not show a lookup whose result was thrown away; the recorded
        // queries do. A query for the fixed record is allowed here, as StringQueries leaves it
        // out.
        EXPECT_TRUE(StringQueries().empty()) << c.what;
    }
}

TEST_F(VersionTest, LookUpsTryTheTranslationThenUnicode) {
    // The description exists under the named translation, so one query is enough for it. The
    // company name does not, so it is asked for again with code page 04b0 and the same language
    // 0c0a. That makes three queries, with the hex digits in lower case.
    host.SetVersion(kFile, Resource(SimHost::Fixed(1, 0, 0, 0), std::vector<uint32_t>{Translation(0x0c0a, 0x03a4)},
                                    {{"0c0a03a4\\FileDescription", "Found first"}}));
    RowCells();
    EXPECT_EQ((std::vector<std::string>{"\\StringFileInfo\\0c0a03a4\\FileDescription",
                                        "\\StringFileInfo\\0c0a03a4\\CompanyName",
                                        "\\StringFileInfo\\0c0a04b0\\CompanyName"}),
              StringQueries());
}

TEST_F(VersionTest, NameThatResolvesToNoFileIsLookedUpAsReceived) {
    EXPECT_EQ((std::vector<std::string>{"???", "???", "???"}), RowCells("PID = 8"));
    // Also pins the count: the name goes to the size query once, without a folder put before it.
    EXPECT_EQ(std::vector<std::string>{"PID = 8"}, host.versionSizeQueries);
}

TEST_F(VersionTest, OpenWithoutPathOrResourceAllocatesNothing) {
    // Declared before the readers built on its m_version, so it is destroyed after them.
    VersionInventory inv;
    CVersionInfo info(inv.m_version);
    // A null path is refused before version.dll is asked anything; the object keeps its default
    // code page 1252 and can still be queried, giving an empty string.
    EXPECT_FALSE(info.Open(nullptr));
    EXPECT_EQ(nullptr, info.m_pData);
    EXPECT_EQ(1252, info.m_wCodePage);
    EXPECT_TRUE(host.versionSizeQueries.empty());
    EXPECT_EQ(CString(""), info.QueryString("CompanyName"));

    // Here the path does reach the size query, but with no resource to load there is no buffer,
    // and QueryString returns without a lookup.
    CVersionInfo missing(inv.m_version);
    EXPECT_FALSE(missing.Open("C:\\nothing.dll"));
    EXPECT_EQ(nullptr, missing.m_pData);
    EXPECT_EQ(CString(""), missing.QueryString("CompanyName"));
    EXPECT_TRUE(StringQueries().empty());
}

TEST_F(VersionTest, OpenKeepsTheFirstTranslationAndTheFixedRecord) {
    // The entry is 0x03a40411: the low word is the language, the high word the code page 932.
    host.SetVersion(kFile, Resource(SimHost::Fixed(5, 6, 7, 8), std::vector<uint32_t>{Translation(0x0411, 932)}, {}));
    VersionInventory inv;
    CVersionInfo info(inv.m_version);
    ASSERT_TRUE(info.Open(kFile));
    EXPECT_NE(nullptr, info.m_pData);
    EXPECT_EQ(0x0411, info.m_wLanguage);
    EXPECT_EQ(932, info.m_wCodePage);
    // The first two parts of the version share one DWORD, high word first: 5 << 16 | 6. The last
    // two are packed the same way in the next field.
    EXPECT_EQ(0x00050006u, info.m_fixedInfo.dwFileVersionMS);
    EXPECT_EQ(0x00070008u, info.m_fixedInfo.dwFileVersionLS);
}

TEST_F(VersionTest, LongPathIsCutAt259BytesNeverInsideADoubleByteCharacter) {
    // Under code page 932 the byte 0x95 starts a double-byte character. Its second byte here is
    // 0x5C, which on its own would be a backslash.
    host.codePage = 932;
    // 3 + 240 + 1 = 244 bytes. With 13 more the character takes bytes 258 and 259 and just fits;
    // with 14 more it would take 259 and 260, so the cut moves back to 258.
    const std::string folder = "C:\\" + std::string(240, 'd') + "\\";
    struct Case {
        const char* what;
        std::string path;
        size_t kept;
    } cases[] = {
        {"single-byte", folder + std::string(60, 'x'), 259},
        {"double-byte character ends at byte 259", folder + std::string(13, 'x') + "\x95\x5C" + "tail", 259},
        {"double-byte character would straddle the cut", folder + std::string(14, 'x') + "\x95\x5C" + "tail", 258},
    };
    for (const auto& c : cases) {
        host.versionSizeQueries.clear();
        VersionInventory inv;
        CVersionInfo info(inv.m_version);
        // Open fails because no resource is registered for these paths; what counts is the path
        // that reached the size query.
        EXPECT_FALSE(info.Open(c.path.c_str()));
        ASSERT_EQ(1u, host.versionSizeQueries.size()) << c.what;
        EXPECT_EQ(c.path.substr(0, c.kept), host.versionSizeQueries[0]) << c.what;
    }
}

TEST_F(VersionTest, WithoutVersionDllEveryRowReadsQuestionMarks) {
    host.SetVersion(kFile, Resource(SimHost::Fixed(1, 2, 3, 4), std::nullopt, {{"040904b0\\CompanyName", "Co"}}));
    for (const char* missing : {"version.dll", "version.dll!GetFileVersionInfoSizeA", "version.dll!VerQueryValueA"}) {
        // Assigning replaces the previous name, so one thing is absent at a time. Losing a single
        // function has the same effect as losing the whole DLL, although the resource itself is
        // readable.
        host.missing = {missing};
        EXPECT_EQ((std::vector<std::string>{"???", "???", "???"}), RowCells()) << missing;
    }
}

namespace {

// A resource of the simulated version.dll, byte for byte: fixed record 1.2.3.4, translation 0409/1200, and the
// given entries after them.
std::string Blob(std::vector<std::pair<std::string, std::string>> more = {}) {
    const VS_FIXEDFILEINFO fixed = SimHost::Fixed(1, 2, 3, 4);
    const uint32_t translation = Translation(0x0409, 1200);
    // The order matters: ResourcesThatLieAboutTheirLengths patches fixed offsets that belong to
    // the first entry, the fixed record.
    std::vector<std::pair<std::string, std::string>> entries = {
        {"\\", std::string(reinterpret_cast<const char*>(&fixed), sizeof fixed)},
        {"\\VarFileInfo\\Translation", std::string(reinterpret_cast<const char*>(&translation), 4)}};
    entries.insert(entries.end(), more.begin(), more.end());
    return SimHost::VersionBlob(entries);
}

// Works on its own copy of the blob. The offset is not checked, so offset + 4 must lie within it.
std::string Patched(std::string blob, size_t offset, uint32_t value) {
    std::memcpy(&blob[offset], &value, 4);
    return blob;
}

// The full sub-block name, matching the translation in Blob. Entries of a blob are named like
// this, unlike the shortened keys given to Resource.
const char kDescription[] = "\\StringFileInfo\\040904b0\\FileDescription";

} // namespace

// Neither the reader nor the simulated version.dll may take a byte from outside the resource, whatever the
// counts and lengths in it say.
TEST_F(VersionTest, ResourcesThatLieAboutTheirLengths) {
    struct Case {
        const char* what;
        std::string blob;
        std::vector<std::string> cells;
    } cases[] = {
        {"a value without its zero byte ends at its length",
         Blob({{kDescription, "ABCDEFGH"}, {"\\After", "IJKL"}}),
         {"1.2.3.4", "ABCDEFGH", ""}},
        {"a value without its zero byte runs to the end of the resource",
         Blob({{kDescription, "ABCDEFGH"}}),
         {"1.2.3.4", "ABCDEFGH", ""}},
        {"more entries counted than the resource holds",
         Patched(Blob({{kDescription, "Desc"}}), 0, 9),
         {"1.2.3.4", "Desc", ""}},
        {"a key longer than the resource", Patched(Blob(), 4, 0xFFFFFF00u), {"???", "???", "???"}},
        {"a value longer than the resource", Patched(Blob(), 12, 0x7FFFFFFFu), {"???", "???", "???"}},
    };
    for (auto& c : cases) {
        SimHost::Version version;
        version.blob = c.blob;
        host.versions.clear();
        host.SetVersion(kFile, version);
        EXPECT_EQ(c.cells, RowCells()) << c.what;
    }
}

namespace {

// VerQueryValueA answers from this table: a sub-block's offset into the resource and its length.
std::map<std::string, std::pair<size_t, UINT>> g_answers;

// A plain function pointer cannot carry state, so the answers come from a global. Names must match
// exactly. An unknown one sets the length to 0 and leaves value untouched; a known one is answered
// without any check against the size of the data.
BOOL WINAPI AnswerFromTable(const void* data, LPCSTR subBlock, void** value, UINT* length) {
    auto it = g_answers.find(subBlock);
    *length = it == g_answers.end() ? 0 : it->second.second;
    if (it == g_answers.end()) return FALSE;
    *value = const_cast<char*>(static_cast<const char*>(data) + it->second.first);
    return TRUE;
}

} // namespace

// Answers whose length reaches beyond the resource, as a malformed file may make the real version.dll give.
TEST_F(VersionTest, AnswersReachingBeyondTheResourceAreCutAtItsEnd) {
    const VS_FIXEDFILEINFO fixed = SimHost::Fixed(1, 2, 3, 4);
    std::string resource(reinterpret_cast<const char*>(&fixed), sizeof fixed);
    // The bytes are little-endian: language 0x0409, then code page 0x04e4, which is 1252. They sit
    // at offset 52, the text at 56.
    resource += std::string("\x09\x04\xe4\x04", 4) + "ABCDEFGH";
    // From offset 61 a length of 100 is cut to the 3 bytes FGH, and from 64 to none. A record at
    // 24 would need 76 bytes, so Open fails. A translation at 62 has 2 of its 4 bytes left and
    // counts as none, which leaves the default 1252.
    const size_t size = resource.size(); // 64
    SimHost::Version version;
    version.blob = resource;
    host.SetVersion(kFile, version);
    struct Case {
        const char* what;
        std::map<std::string, std::pair<size_t, UINT>> answers;
        BOOL opened;
        WORD codePage;
        std::string description;
    } cases[] = {
        {"all within",
         {{"\\", {0, 52}}, {"\\VarFileInfo\\Translation", {52, 4}}, {kDescription, {56, 8}}},
         TRUE,
         1252,
         "ABCDEFGH"},
        {"a string value longer than the rest of the resource",
         {{"\\", {0, 52}}, {kDescription, {size - 3, 100}}},
         TRUE,
         1252,
         "FGH"},
        {"a string value at the very end", {{"\\", {0, 52}}, {kDescription, {size, 100}}}, TRUE, 1252, ""},
        {"a fixed record that would run past the end", {{"\\", {size - 40, 52}}}, FALSE, 1252, ""},
        {"a translation cut by the end of the resource",
         {{"\\", {0, 52}}, {"\\VarFileInfo\\Translation", {size - 2, 4}}},
         TRUE,
         1252,
         ""},
    };
    for (const auto& c : cases) {
        // Must be set before Open, which already asks for the fixed record and the translation.
        g_answers = c.answers;
        VersionInventory inv;
        // Replaces this one entry point; the resource bytes still come from the simulated host.
        inv.m_version.m_pfnVerQueryValueA = &AnswerFromTable;
        CVersionInfo info(inv.m_version);
        EXPECT_EQ(c.opened, info.Open(kFile)) << c.what;
        EXPECT_EQ(c.codePage, info.m_wCodePage) << c.what;
        // kDescription is stored under 04b0, so with code page 1252 it is found on the second try.
        // After a failed Open the result is empty.
        EXPECT_EQ(c.description, info.QueryString("FileDescription").str()) << c.what;
    }
}
