// The snapshot reader over any bytes, as JSON or NDJSON. A snapshot it takes, written again by the exports,
// reads back equal; one it refuses is refused with a place inside the text; and whatever the comparison of
// two snapshots writes, as text or JSON, is UTF-8 and (JSON) a valid document.

#include "tests/fuzz/FuzzCommon.h"

#include "report/Export.h"
#include "report/SnapshotDiff.h"

#include <iconv.h>

namespace {

// The text in the simulated host's code page 1252; false when it has a character that the page lacks, or a
// zero, which no cell can hold.
bool ToCodePage(const std::string& utf8, std::string& ansi) {
    if (utf8.find('\0') != std::string::npos) return false;
    iconv_t converter = iconv_open("CP1252", "UTF-8");
    std::string source = utf8, out(utf8.size() + 1, '\0');
    char* in = source.data();
    char* to = out.data();
    size_t inLeft = source.size(), outLeft = out.size();
    size_t result = iconv(converter, &in, &inLeft, &to, &outLeft);
    iconv_close(converter);
    if (result == static_cast<size_t>(-1) || inLeft) return false;
    ansi.assign(out.data(), to);
    return true;
}

// The rows that the snapshot was written from, when the exports can write it: cells that code page 1252
// holds, a known kind, and no signatures (which the rows hold as a status, not as the text).
bool RowsOf(const CSnapshot& snapshot, CRowTable& rows) {
    for (const CSnapshotItem& item : snapshot.items) {
        if ((item.kind != "module" && item.kind != "process") || !item.signature.empty()) return false;
        CInventoryRow row;
        row.bProcess = item.kind == "process";
        const std::string* cells[] = {&item.fileName, &item.version, &item.description, &item.company};
        std::string ansi;
        for (int column = 0; column < 4; ++column) {
            if (!ToCodePage(*cells[column], ansi)) return false;
            row.cells[column] = ansi.c_str();
        }
        if (!ToCodePage(item.path, ansi)) return false;
        row.path = ansi.c_str();
        rows.push_back(row);
    }
    return true;
}

// The number after the first occurrence of word in text, or npos.
size_t NumberAfter(const std::string& text, const std::string& word) {
    size_t at = text.find(word);
    if (at == std::string::npos) return std::string::npos;
    at += word.size();
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return std::string::npos;
    return std::stoul(text.substr(at, 12));
}

// A refusal says where: a byte inside the text (its end for text cut short), a line or an item that the text
// has; or, for a document that is valid JSON, that it has no items.
void CheckRefusal(const std::string& text, const std::string& error) {
    FUZZ_CHECK(!error.empty());
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    const size_t byte = NumberAfter(error, "byte "), line = NumberAfter(error, "line "),
                 item = NumberAfter(error, "item ");
    if (byte != std::string::npos) FUZZ_CHECK(byte <= text.size());
    if (line != std::string::npos) FUZZ_CHECK(line >= 1 && line <= lines);
    if (item != std::string::npos) FUZZ_CHECK(item >= 1 && item <= text.size());
    if (byte == std::string::npos && line == std::string::npos && item == std::string::npos) {
        FUZZ_CHECK(error == "no \"items\" array");
        size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        FUZZ_CHECK(strict::IsJson(text.substr(start)));
    }
}

void CheckRewritten(SimHost& host, const CSnapshot& snapshot) {
    CRowTable rows;
    if (!RowsOf(snapshot, rows)) return;
    const BOOL processes = snapshot.bProcesses;
    CSnapshot again;
    std::string error;
    const std::string json =
        WrittenFile(host, [&](CStdioFile& file) { WriteJson(file, rows, CFileFacts(), processes); });
    FUZZ_CHECK(ReadSnapshot(json, again, error));
    FUZZ_CHECK(snapshot.items == again.items && again.bProcesses == snapshot.bProcesses);
    const std::string ndjson = WrittenFile(host, [&](CStdioFile& file) { WriteNdjson(file, rows, CFileFacts()); });
    FUZZ_CHECK(ReadSnapshot(ndjson, again, error));
    FUZZ_CHECK(snapshot.items == again.items);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    SimHost host;
    const std::string older = TakeBytes(data, 4096);
    const std::string newer = data.ConsumeRemainingBytesAsString();
    CSnapshot snapshots[2];
    bool read[2];
    const std::string* texts[] = {&older, &newer};
    for (int i = 0; i < 2; ++i) {
        std::string error;
        read[i] = ReadSnapshot(*texts[i], snapshots[i], error);
        if (read[i])
            CheckRewritten(host, snapshots[i]);
        else
            CheckRefusal(*texts[i], error);
    }
    if (!read[0] || !read[1]) return 0;
    const CSnapshotDiff diff = DiffSnapshots(snapshots[0], snapshots[1]);
    const std::string text = WrittenFile(host, [&](CStdioFile& file) { WriteDiffText(file, diff); });
    FUZZ_CHECK(strict::IsUtf8(text));
    const std::string json = WrittenFile(host, [&](CStdioFile& file) { WriteDiffJson(file, diff); });
    FUZZ_CHECK(strict::IsUtf8(json) && strict::IsJson(json));
    return 0;
}
