// The CSV, JSON and NDJSON exports over rows of any cell bytes, in code pages 1252 and 932, with driver services
// and what the signature and memory integrity checks found, of any texts. CSV read back by a reader of RFC 4180
// gives the cells as UTF-8; JSON and NDJSON are UTF-8 and valid JSON; and both read back as a snapshot equal to
// the rows (those of services not loaded left out).

#include "tests/fuzz/FuzzCommon.h"

#include "report/Export.h"
#include "report/SnapshotDiff.h"

namespace {

// RFC 4180: records end with CR LF, fields are separated by commas, a quoted field doubles its quotes and may
// hold commas and line breaks. False when the text breaks a rule.
bool ReadCsv(const std::string& text, std::vector<std::vector<std::string>>& records) {
    size_t at = 0;
    while (at < text.size()) {
        std::vector<std::string> record;
        for (;;) {
            std::string field;
            if (at < text.size() && text[at] == '"') {
                for (++at;; ++at) {
                    if (at >= text.size()) return false;
                    if (text[at] != '"') {
                        field += text[at];
                    } else if (at + 1 < text.size() && text[at + 1] == '"') {
                        field += '"';
                        ++at;
                    } else {
                        ++at;
                        break;
                    }
                }
            } else {
                while (at < text.size() && text[at] != ',' && text[at] != '\r' && text[at] != '\n') {
                    if (text[at] == '"') return false;
                    field += text[at++];
                }
            }
            record.push_back(field);
            if (at < text.size() && text[at] == ',') {
                ++at;
                continue;
            }
            if (text.compare(at, 2, "\r\n") != 0) return false;
            at += 2;
            break;
        }
        records.push_back(record);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    SimHost host;
    host.codePage = data.ConsumeBool() ? 932 : 1252;
    const bool processes = data.ConsumeBool();
    host.computerName = TakeText(data, 40);
    CRowTable rows(data.ConsumeIntegralInRange<size_t>(0, 12));
    CFileFacts facts; // rows with the same path share their file's signature, the last one given
    for (CInventoryRow& row : rows) {
        row.bProcess = processes && data.ConsumeBool();
        row.bService = !row.bProcess && data.ConsumeBool();
        for (CString& cell : row.cells)
            cell = TakeText(data, 40).c_str();
        row.path = TakeText(data, 60).c_str();
        CSignature signature;
        signature.status = static_cast<CSignature::Status>(data.ConsumeIntegralInRange<int>(0, 4));
        // The check gives an unsigned file no signer and no reason.
        if (signature.status != CSignature::kUnsigned) signature.detail = TakeText(data, 30).c_str();
        if (signature.status != CSignature::kNotChecked) facts.signatures.Set(row.path, signature);
        if (data.ConsumeBool()) {
            CServiceFact fact;
            fact.kind = static_cast<CServiceFact::Kind>(data.ConsumeIntegralInRange<int>(0, 3));
            for (CString* text :
                 {&fact.service.name, &fact.service.displayName, &fact.service.imagePath, &fact.service.resolvedPath})
                *text = TakeText(data, 30).c_str();
            fact.service.type = data.ConsumeIntegral<DWORD>();
            fact.service.startType = data.ConsumeIntegral<DWORD>();
            fact.service.state = data.ConsumeIntegral<DWORD>();
            facts.services.Set(row.path, fact);
        }
    }
    // What memory integrity found, taken after the rows so that the seeds' rows stay as they were: a verdict
    // with reasons of any text, a package of any names, and the machine's state with any source.
    CMemoryIntegrityState state;
    state.kind = static_cast<CMemoryIntegrityState::Kind>(data.ConsumeIntegralInRange<int>(0, 3));
    state.source = TakeText(data, 40).c_str();
    for (const CInventoryRow& row : rows) {
        int kind = data.ConsumeIntegralInRange<int>(0, 3); // 3: not checked
        if (kind == 3) continue;
        CMemoryIntegrityVerdict verdict;
        verdict.kind = static_cast<CMemoryIntegrityVerdict::Kind>(kind);
        for (size_t n = data.ConsumeIntegralInRange<size_t>(0, 3); n; --n)
            verdict.reasons.push_back({data.ConsumeIntegralInRange<DWORD>(0x2003, 0x2005), TakeText(data, 30).c_str()});
        facts.memoryIntegrity.Set(row.path, verdict);
        if (!data.ConsumeBool()) continue;
        CDriverPackage package;
        package.folder = TakeText(data, 20).c_str();
        package.publishedName = TakeText(data, 12).c_str();
        package.provider = TakeText(data, 20).c_str();
        package.note = TakeText(data, 20).c_str();
        facts.packages.Set(row.path, package);
    }

    const std::string csv = WrittenFile(host, [&](CStdioFile& file) { WriteCsv(file, rows, facts); });
    std::vector<std::vector<std::string>> records;
    FUZZ_CHECK(strict::IsUtf8(csv) && ReadCsv(csv, records));
    FUZZ_CHECK(records.size() == rows.size() + 1);
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::vector<std::string>& record = records[i + 1];
        FUZZ_CHECK(record.size() == records[0].size());
        FUZZ_CHECK(record[0] == KindName(rows[i]));
        for (int column = 0; column < CInventoryRow::kColumns; ++column)
            FUZZ_CHECK(record[1 + column] == host.AnsiToUtf8(rows[i].cells[column]));
        FUZZ_CHECK(record[6] == host.AnsiToUtf8(rows[i].path));
    }

    const CSnapshot expected = SnapshotOfRows(rows, facts, processes);
    CSnapshot read;
    std::string error;
    const std::string json =
        WrittenFile(host, [&](CStdioFile& file) { WriteJson(file, rows, facts, processes, nullptr, &state); });
    FUZZ_CHECK(strict::IsUtf8(json) && strict::IsJson(json));
    const std::string ndjson = WrittenFile(host, [&](CStdioFile& file) { WriteNdjson(file, rows, facts, &state); });
    FUZZ_CHECK(strict::IsUtf8(ndjson) && strict::IsJsonLines(ndjson));
    // A snapshot of nothing loaded is what a failed capture leaves: the reader refuses it.
    if (expected.items.empty()) {
        FUZZ_CHECK(!ReadSnapshot(json, read, error) && !ReadSnapshot(ndjson, read, error));
        return 0;
    }
    FUZZ_CHECK(ReadSnapshot(json, read, error));
    FUZZ_CHECK(expected.items == read.items && read.bProcesses == processes);
    FUZZ_CHECK(ReadSnapshot(ndjson, read, error));
    FUZZ_CHECK(expected.items == read.items);
    return 0;
}
