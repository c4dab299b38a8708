// Snapshots: the JSON reader on malformed input, the comparison by path, and --diff as a whole program.

#include "report/Json.h"
#include "report/SnapshotDiff.h"
#include "tests/native/CliArgs.h"
#include "tests/sim/SimHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the diff feature from the bottom up: ParseJson first, then ReadSnapshot and
// DiffSnapshots, then whole --diff runs with their exit status. Input that is refused has to
// return false with an exact message, and syntax errors carry a byte offset that counts from zero.
// The snapshot tests feed in both export formats and compare rows built by a small helper. The
// program tests work on a simulated host, where one run writes a snapshot file that later runs
// read, so the order of the runs matters.
TEST(JsonReader, RefusesMalformedDocumentsWithTheByteWhereTheyGoWrong) {
    const struct {
        // Owns its text because the last case is built at run time from 100 brackets; a pointer
        // into that temporary string would dangle once the table is initialized.
        std::string text;
        const char* error;
    } cases[] = {
        {"", "unexpected end at byte 0"},
        {"{", "expected a member name at byte 1"},
        {"{\"a\" 1}", "expected ':' at byte 5"},
        {"{\"a\": 1,}", "expected a member name at byte 8"},
        {"[1 2]", "expected ',' or ']' at byte 3"},
        {"\"abc", "unterminated string at byte 4"},
        {"\"a\x01\"", "control character in a string at byte 2"},
        {"\"\\x\"", "bad escape at byte 3"},
        {"\"\\ud800\"", "lone surrogate at byte 7"},
        {"\"\\u12\"", "incomplete \\u escape at byte 3"},
        {"-", "unexpected text at byte 1"},
        {"1.", "bad number at byte 2"},
        {"tru", "unexpected text at byte 0"},
        {"{} x", "unexpected text after the document at byte 3"},
        {std::string(100, '['), "nesting too deep at byte 65"},
    };
    for (const auto& c : cases) {
        JsonValue value;
        std::string error;
        EXPECT_FALSE(ParseJson(c.text, value, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    JsonValue value;
    std::string error;
    ASSERT_TRUE(ParseJson(" {\"a\": [true, null, -1.5e2, \"\\u00e9\\ud83d\\ude00\\n\"]} ", value, error)) << error;
    // Refers into value, so value must stay alive and unchanged while the elements are checked.
    const JsonValue& a = *value.Find("a");
    EXPECT_TRUE(a.array[0].boolean);
    EXPECT_EQ(a.array[1].type, JsonValue::kNull);
    EXPECT_EQ(a.array[2].number, -150);
    EXPECT_EQ(a.array[3].string, "\xc3\xa9\xf0\x9f\x98\x80\n");
}

// The fields that every item of the JSON export and every line of the NDJSON export holds.
#define ROW_A_FIELDS                                                                                                   \
    "\"kind\": \"module\", \"path\": \"C:\\\\a.sys\", \"fileName\": \"a.sys\", \"version\": null, "                    \
    "\"description\": \"A\", \"company\": \"Co\""
// A macro rather than a constant, so that it joins the neighbouring string literals at compile
// time. The fields are kept without braces so that a case can add a signature member to them.
#define ROW_A "{" ROW_A_FIELDS "}"
// The same row as ROW_A under the nested names of the NDJSON export, plus a signature. It has no
// line end of its own; each use adds the one it wants to test.
#define NDJSON_A                                                                                                       \
    "{\"event\":{\"kind\":\"state\"},\"file\":{\"path\":\"C:\\\\a.sys\",\"name\":\"a.sys\",\"pe\":{\"file_version\":"  \
    "null,"                                                                                                            \
    "\"description\":\"A\",\"company\":\"Co\"},\"code_signature\":{\"status\":\"signed\",\"subject_name\":\"S\"}},"    \
    "\"kernlist\":{\"kind\":\"module\"}}"
// Items are numbered from 1 in messages, unlike the byte offsets, which start at 0.
const char kNotItem1[] =
    "item 1 is not a row (\"kind\", \"path\", \"fileName\", \"version\", \"description\" and \"company\")";
const char kNotItem2[] =
    "item 2 is not a row (\"kind\", \"path\", \"fileName\", \"version\", \"description\" and \"company\")";

// Fills the fields in the order in which the struct declares them. Kind, file name, description
// and company are the same in every item, so two items of one path can differ only in version and
// signature. An empty signature stands for one that was not checked.
CSnapshotItem Item(const char* path, const char* version, const char* signature = "") {
    return {"module", path, "", version, "desc", "co", signature};
}

// Both exports read back the same row; a byte-order mark in front changes nothing; null is a cell without data.
TEST(SnapshotReader, ReadsBothExportsWithOrWithoutAByteOrderMark) {
    for (std::string text : {std::string("{\"items\": [" ROW_A "]}"), std::string(NDJSON_A "\n")}) {
        // The three bytes are the UTF-8 byte-order mark. Each format is read with and without it,
        // which makes four readings of one row.
        for (const char* prefix : {"", "\xEF\xBB\xBF"}) {
            CSnapshot snapshot;
            std::string error;
            ASSERT_TRUE(ReadSnapshot(prefix + text, snapshot, error)) << error << text;
            ASSERT_EQ(snapshot.items.size(), 1u);
            const CSnapshotItem& item = snapshot.items[0];
            EXPECT_EQ(item.kind + "|" + item.path + "|" + item.fileName + "|" + item.version + "|" + item.description +
                          "|" + item.company,
                      "module|C:\\a.sys|a.sys|???|A|Co");
        }
    }
    CSnapshot snapshot;
    std::string error;
    // A line may also end in CR LF. The signature cell is put together from two members: status
    // "signed" and subject_name "S" give "signed: S".
    ASSERT_TRUE(ReadSnapshot(NDJSON_A "\r\n", snapshot, error)) << error;
    EXPECT_EQ(snapshot.items[0].signature, "signed: S");
}

// A failed capture leaves an empty file most often; compared with it, every row of the system would be added.
TEST(SnapshotReader, RefusesASnapshotWithoutRows) {
    // Covers both ways of having no rows: text that is blank, with or without a mark, and a
    // well-formed document whose items array is empty. All of them give the same message.
    for (const char* text : {"", "\xEF\xBB\xBF", "\r\n", " \n\t", "{\"processes\": true, \"items\": []}",
                             "\xEF\xBB\xBF{\"items\": []}\r\n"}) {
        SCOPED_TRACE(text);
        CSnapshot snapshot;
        // Put in beforehand to prove that a refused reading empties the caller's snapshot instead
        // of leaving old rows in it.
        snapshot.items.push_back(Item("C:\\stale.sys", "1"));
        std::string error;
        EXPECT_FALSE(ReadSnapshot(text, snapshot, error));
        EXPECT_EQ(error, "it holds no rows");
        EXPECT_TRUE(snapshot.items.empty());
    }
}

// A syntax error anywhere refuses the whole document, even where the rows before it are good. The
// 01 case has an empty items array as well, yet it reports the leading zero at byte 19 and not the
// lack of rows. In the UTF-8 case, byte 56 is the \xC4, which needs a continuation byte but is
// followed by a dot.
TEST(SnapshotReader, RefusesDocumentsThatAreNotSnapshots) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"[]", "no \"items\" array"},
        {"{\"items\": {}}", "no \"items\" array"},
        {"{\"items\": [3]}", kNotItem1},
        {"{\"items\": [" ROW_A ", {\"version\": \"1\"}]}", kNotItem2},
        {"{\"items\": [{\"kind\": \"module\", \"path\": \"a\"}]}", kNotItem1},
        {"{\"items\": [{\"kind\": \"module\", \"path\": \"a\", \"fileName\": \"a\", \"version\": 1, \"description\": "
         "\"\", "
         "\"company\": \"\"}]}",
         kNotItem1},
        {"{\"items\": [{" ROW_A_FIELDS ", \"signature\": {}}]}", kNotItem1},
        {"{\"items\": [{\"kind\": \"module\", \"path\": \"a\", \"fileName\": \"\xC4.sys\"}]}",
         "invalid UTF-8 at byte 56"},
        {"{\"items\": [], \"n\": 01}", "leading zero in a number at byte 19"},
        // One line of the NDJSON export, then a line that is not a row, then one that is not JSON.
        {NDJSON_A "\n{\"event\": {}}\n",
         "line 2 is not a row (\"kernlist.kind\", \"file.path\", \"file.name\" and \"file.pe\" fields)"},
        {NDJSON_A "\n" NDJSON_A "\n{\"event\"\n", "line 3: expected ':' at byte 8 of the line (byte 430 of the file)"},
    };
    for (const auto& c : cases) {
        CSnapshot snapshot;
        std::string error;
        EXPECT_FALSE(ReadSnapshot(c.text, snapshot, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}


// Rows of one path are paired in the order they come. The older side has c:\dup twice, the newer
// side three times: the first two pairs are equal and the third, of version 2, counts as added,
// not as a change. The rows also stand in another order on each side, which is no difference by
// itself.
TEST(SnapshotDiff, FindsAddedRemovedAndChangedRowsByPath) {
    CSnapshot older, newer;
    older.items = {Item("c:\\a.sys", "1"), Item("c:\\gone.sys", "1"), Item("c:\\same.sys", "1"), Item("c:\\dup", "1"),
                   Item("c:\\dup", "1")};
    newer.items = {Item("c:\\dup", "1"),   Item("c:\\new.sys", "1"), Item("c:\\same.sys", "1"),
                   Item("c:\\a.sys", "2"), Item("c:\\dup", "1"),     Item("c:\\dup", "2")};
    CSnapshotDiff diff = DiffSnapshots(older, newer);
    // Added rows keep the order of the newer snapshot, where new.sys comes before the third dup.
    ASSERT_EQ(diff.added.size(), 2u);
    EXPECT_EQ(diff.added[0].path, "c:\\new.sys");
    EXPECT_EQ(diff.added[1].path, "c:\\dup"); // the third of that path
    ASSERT_EQ(diff.removed.size(), 1u);
    EXPECT_EQ(diff.removed[0].path, "c:\\gone.sys");
    ASSERT_EQ(diff.changed.size(), 1u);
    EXPECT_EQ(diff.changed[0].after.path, "c:\\a.sys");
    ASSERT_EQ(diff.changed[0].changes.size(), 1u);
    EXPECT_EQ(diff.changed[0].changes[0].field, "version");
    // A snapshot equals itself even when it holds a path several times.
    EXPECT_TRUE(DiffSnapshots(newer, newer).IsEmpty());
}

TEST(SnapshotDiff, SignaturesCountOnlyWhenBothSnapshotsCheckedThem) {
    CSnapshot unchecked, signedBy, invalid;
    unchecked.items = {Item("c:\\a.sys", "1")};
    signedBy.items = {Item("c:\\a.sys", "1", "signed: Contoso")};
    invalid.items = {Item("c:\\a.sys", "1", "invalid: hash mismatch")};
    // An empty signature on one side means there is nothing to compare, so a snapshot taken
    // without the check does not mark every signed file as changed.
    EXPECT_TRUE(DiffSnapshots(unchecked, signedBy).IsEmpty());
    CSnapshotDiff diff = DiffSnapshots(signedBy, invalid);
    ASSERT_EQ(diff.changed.size(), 1u);
    EXPECT_EQ(diff.changed[0].changes[0].field, "signature");
    EXPECT_EQ(diff.changed[0].changes[0].after, "invalid: hash mismatch");
}

// ---- --diff as a program ----

class DiffRun : public ::testing::Test {
protected:
    // Only a.sys exists on the simulated disk; b.sys is just named in the module list. That is why
    // the expected output shows a.sys under its resolved path and b.sys under the name the system
    // gave.
    DiffRun() {
        host.AddFile("C:\\Out");
        host.AddFile("C:\\WINDOWS\\system32\\drivers\\a.sys");
        host.SetModules({"\\SystemRoot\\system32\\drivers\\a.sys", "\\SystemRoot\\system32\\drivers\\b.sys"});
        SetVersionOfA(1);
    }
    void SetVersionOfA(uint16_t major) {
        SimHost::Version version;
        version.fixed = SimHost::Fixed(major, 0, 0, 1);
        version.translations = std::vector<uint32_t>{0x04b00409};
        version.strings = {{"040904b0\\FileDescription", "Driver A"}, {"040904b0\\CompanyName", "Contoso"}};
        host.SetVersion("C:\\WINDOWS\\system32\\drivers\\a.sys", version);
    }
    // Returns a reference into the host's files, so a test can also clear the stream. A stream
    // that nothing was written to reads as empty.
    std::string& StdOut() { return host.files["<stdout>"]; }
    std::string& StdErr() { return host.files["<stderr>"]; }
    SimHost host;
};

TEST_F(DiffRun, SnapshotsOfTheProgramCompareByExitStatusLikeDiff) {
    // Writes the snapshot that every later run of this test reads, hence ASSERT: without it the
    // rest would fail for the wrong reason.
    ASSERT_EQ(RunArgs({"--format", "json", "--output", "C:\\Out\\old.json"}), 0) << StdErr();
    EXPECT_EQ(RunArgs({"--diff", "C:\\Out\\old.json", "C:\\Out\\old.json"}), 0);
    EXPECT_EQ(RunArgs({"--diff", "C:\\Out\\old.json"}), 0) << StdErr(); // the live system has not changed
    // Equal snapshots print nothing at all, and status 0 is the only answer.
    EXPECT_EQ(StdOut(), "");

    // Swaps b.sys for c.sys; together with the new version of a.sys this gives one added, one
    // removed and one changed row, and so status 1.
    host.SetModules({"\\SystemRoot\\system32\\drivers\\a.sys", "\\SystemRoot\\system32\\drivers\\c.sys"});
    SetVersionOfA(2);
    EXPECT_EQ(RunArgs({"--diff", "C:\\Out\\old.json", "--output", "C:\\Out\\diff.txt"}), 1) << StdErr();
    EXPECT_EQ(host.files["C:\\Out\\diff.txt"], "+ module \\SystemRoot\\system32\\drivers\\c.sys\r\n"
                                               "- module \\SystemRoot\\system32\\drivers\\b.sys\r\n"
                                               "~ module C:\\windows\\system32\\drivers\\a.sys\r\n"
                                               "    version: \"1.0.0.1\" -> \"2.0.0.1\"\r\n");
    // Without --output the result goes to standard output. It was empty until here, so it can be
    // parsed as one document; anything printed before it would make the parser refuse the text.
    EXPECT_EQ(RunArgs({"--diff", "C:\\Out\\old.json", "--format", "json"}), 1);
    JsonValue doc;
    std::string error;
    ASSERT_TRUE(ParseJson(StdOut(), doc, error)) << error << StdOut();
    EXPECT_EQ(doc.Find("added")->array.size(), 1u);
    EXPECT_EQ(doc.Find("removed")->array[0].Find("path")->string, "\\SystemRoot\\system32\\drivers\\b.sys");
    EXPECT_EQ(doc.Find("changed")->array[0].Find("changes")->Find("version")->Find("new")->string, "2.0.0.1");
}

TEST_F(DiffRun, UnreadableOrMalformedSnapshotsAreTroubleAndWriteNothing) {
    host.files["C:\\Out\\bad.json"] = "{\"items\": [";
    host.files["C:\\Out\\locked.json"] = "{}";
    // The open itself fails for this file, so its message comes from the error code and not from
    // its content.
    host.unreadable["C:\\Out\\locked.json"] = ERROR_SHARING_VIOLATION;
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"C:\\Out\\missing.json", "C:\\Out\\missing.json was not found.\r\n"},
        {"C:\\Out\\locked.json", "Cannot write C:\\Out\\locked.json because another program is using it.\r\n"},
        {"C:\\Out\\bad.json", "kernlist-cli: C:\\Out\\bad.json is not a snapshot: unexpected end at byte 11\r\n"},
    };
    for (const auto& c : cases) {
        // One host serves all cases and its error stream keeps growing, so each case starts with
        // an empty one.
        StdErr().clear();
        // Status 2 sets trouble apart from 1, which means that differences were found.
        EXPECT_EQ(RunArgs({"--diff", c.file, "--output", "C:\\Out\\diff.txt"}), 2) << c.file;
        EXPECT_EQ(StdErr(), c.message);
        // Uses count because looking the name up with [] would create the very entry that must not
        // exist.
        EXPECT_EQ(host.files.count("C:\\Out\\diff.txt"), 0u);
        EXPECT_EQ(host.openFiles, 0);
    }
}

} // namespace
