#include "report/SnapshotDiff.h"

#include "platform/Host.h"
#include "report/Json.h"

#include <cstring>
#include <unordered_map>
#include <utility>

namespace {

const std::pair<const char*, std::string CSnapshotItem::*> kCompared[] = {{"version", &CSnapshotItem::version},
                                                                          {"description", &CSnapshotItem::description},
                                                                          {"company", &CSnapshotItem::company}};

// A file's snapshot and the live rows must spell a signature alike, or comparing the two would report every
// row's signature as changed.
std::string SignatureText(const std::string& status, const std::string& detail) {
    return detail.empty() ? status : status + ": " + detail;
}

// A string member, or "" when it is absent; FALSE when it is there but not a string.
bool OptionalString(const JsonValue& object, const char* name, std::string& out) {
    const JsonValue* value = object.Find(name);
    if (!value) return true;
    if (value->type != JsonValue::kString) return false;
    out = value->string;
    return true;
}

// A member at a dotted path ("file.pe.company": "company" inside "pe" inside "file"); null when absent.
const JsonValue* FindPath(const JsonValue& object, const char* dotted) {
    const JsonValue* value = &object;
    for (const char* p = dotted; value;) {
        const char* dot = std::strchr(p, '.');
        std::string name = dot ? std::string(p, static_cast<size_t>(dot - p)) : std::string(p);
        value = value->Find(name.c_str());
        if (!dot) break;
        p = dot + 1;
    }
    return value;
}

// A field that every row has: a string, or null for a cell without data.
bool RequiredCell(const JsonValue& object, const char* dotted, std::string& out) {
    const JsonValue* value = FindPath(object, dotted);
    if (!value) return false;
    if (value->type == JsonValue::kNull) {
        out = kNoData;
        return true;
    }
    if (value->type != JsonValue::kString) return false;
    out = value->string;
    return true;
}

bool RequiredString(const JsonValue& object, const char* dotted, std::string& out) {
    const JsonValue* value = FindPath(object, dotted);
    return value && value->type == JsonValue::kString && (out = value->string, true);
}

// A cell in JSON: null where the text report shows that there is no data.
std::string CellJson(const std::string& utf8) { return utf8 == kNoData ? "null" : JsonQuote(utf8); }

// Paths match without regard to the case of ASCII letters, as the file system does for them; the exports
// write every other letter in the case of the user's locale already.
std::string PathKey(const std::string& path) {
    std::string key = path;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

bool ReadSignature(const JsonValue& item, std::string& out) {
    const JsonValue* signature = item.Find("signature");
    if (!signature) return true;
    const JsonValue* status = signature->Find("status");
    if (!status || status->type != JsonValue::kString) return false;
    std::string detail;
    if (!OptionalString(*signature, "signer", detail) || !OptionalString(*signature, "reason", detail)) return false;
    out = SignatureText(status->string, detail);
    return true;
}

// An item of the JSON export.
bool ReadItem(const JsonValue& value, CSnapshotItem& item) {
    return value.type == JsonValue::kObject && RequiredString(value, "kind", item.kind) &&
           RequiredString(value, "path", item.path) && RequiredCell(value, "fileName", item.fileName) &&
           RequiredCell(value, "version", item.version) && RequiredCell(value, "description", item.description) &&
           RequiredCell(value, "company", item.company) && ReadSignature(value, item.signature);
}

// A line of the NDJSON export.
bool ReadLine(const JsonValue& value, CSnapshotItem& item) {
    if (value.type != JsonValue::kObject || !RequiredString(value, "kernlist.kind", item.kind) ||
        !RequiredString(value, "file.path", item.path) || !RequiredCell(value, "file.name", item.fileName) ||
        !RequiredCell(value, "file.pe.file_version", item.version) ||
        !RequiredCell(value, "file.pe.description", item.description) ||
        !RequiredCell(value, "file.pe.company", item.company))
        return false;
    std::string status, detail;
    if (!FindPath(value, "file.code_signature.status")) return true;
    if (!RequiredString(value, "file.code_signature.status", status)) return false;
    const char* detailField = status == "signed" ? "file.code_signature.subject_name" : "kernlist.signature.reason";
    if (FindPath(value, detailField) && !RequiredString(value, detailField, detail)) return false;
    item.signature = SignatureText(status, detail);
    return true;
}

std::string NotARow(size_t index, bool ndjson) {
    return (ndjson ? "line " : "item ") + std::to_string(index + 1) +
           (ndjson ? " is not a row (\"kernlist.kind\", \"file.path\", \"file.name\" and \"file.pe\" fields)"
                   : " is not a row (\"kind\", \"path\", \"fileName\", \"version\", \"description\" and "
                     "\"company\")");
}

// The NDJSON export's first line is a whole object with an "event"; the JSON export's first line is "{", or
// the whole document when it was rewritten on one line: its items are passed over, not kept, to be read once.
bool LooksLikeNdjson(const std::string& text, size_t start) {
    size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const JsonElementSink skip = [](size_t, JsonValue&&, std::string&) { return true; };
    JsonValue first;
    std::string ignored;
    return ParseJsonStreaming(line, 0, "items", skip, first, ignored) && first.Find("event");
}

BOOL ReadNdjson(const std::string& text, size_t start, CSnapshot& snapshot, std::string& error) {
    size_t index = 0;
    for (size_t begin = start; begin < text.size(); ++index) {
        size_t end = std::min(text.find('\n', begin), text.size());
        std::string line = text.substr(begin, end - begin);
        JsonValue value;
        std::string problem;
        CSnapshotItem item;
        if (line.find_first_not_of(" \t\r") != std::string::npos) {
            if (!ParseJson(line, value, problem)) {
                error = "line " + std::to_string(index + 1) + ": " + problem + " of the line (byte " +
                        std::to_string(begin) + " of the file)";
                return FALSE;
            }
            if (!ReadLine(value, item)) {
                error = NotARow(index, true);
                return FALSE;
            }
            snapshot.bProcesses = snapshot.bProcesses || item.kind == "process";
            snapshot.items.push_back(std::move(item));
        }
        begin = end + 1;
    }
    return TRUE;
}

std::string ItemJson(const CSnapshotItem& item) {
    JsonObject json;
    json.Add("kind", JsonQuote(item.kind))
        .Add("path", JsonQuote(item.path))
        .Add("fileName", CellJson(item.fileName))
        .Add("version", CellJson(item.version))
        .Add("description", CellJson(item.description))
        .Add("company", CellJson(item.company));
    if (!item.signature.empty()) json.Add("signature", JsonQuote(item.signature));
    return json.Text();
}

std::string ChangedJson(const CSnapshotDiff::Changed& changed) {
    JsonObject changes;
    for (const CSnapshotDiff::Change& change : changed.changes)
        changes.Add(change.field,
                    JsonObject().Add("old", CellJson(change.before)).Add("new", CellJson(change.after)).Text());
    return JsonObject()
        .Add("kind", JsonQuote(changed.after.kind))
        .Add("path", JsonQuote(changed.after.path))
        .Add("changes", changes.Text())
        .Text();
}

} // namespace

bool CSnapshot::HasSignatures() const {
    for (const CSnapshotItem& item : items)
        if (!item.signature.empty()) return true;
    return false;
}

BOOL ReadSnapshot(const std::string& text, CSnapshot& snapshot, std::string& error) {
    snapshot = CSnapshot();
    size_t invalid = FirstInvalidUtf8(text);
    if (invalid != std::string::npos) {
        error = "invalid UTF-8 at byte " + std::to_string(invalid);
        return FALSE;
    }
    // Editors on Windows often begin a UTF-8 file with a byte-order mark.
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // The NDJSON export of no rows is an empty file.
    if (text.find_first_not_of(" \t\r\n", start) == std::string::npos) return TRUE;
    if (LooksLikeNdjson(text, start)) return ReadNdjson(text, start, snapshot, error);

    // The items go into the snapshot as they are read: the parsed tree of them all would take many times
    // the file.
    JsonElementSink toItem = [&snapshot](size_t index, JsonValue&& element, std::string& problem) {
        CSnapshotItem item;
        if (!ReadItem(element, item)) {
            problem = NotARow(index, false);
            return false;
        }
        snapshot.items.push_back(std::move(item));
        return true;
    };
    JsonValue doc;
    if (!ParseJsonStreaming(text, start, "items", toItem, doc, error)) {
        // A row's own problem needs no byte: its number says where it is.
        if (error.compare(0, 5, "item ") == 0) error.erase(error.rfind(" at byte "));
        return FALSE;
    }
    const JsonValue* items = doc.Find("items");
    if (!items || items->type != JsonValue::kArray) {
        error = "no \"items\" array";
        return FALSE;
    }
    if (const JsonValue* processes = doc.Find("processes")) snapshot.bProcesses = processes->boolean;
    return TRUE;
}

CSnapshot SnapshotOfRows(const CRowTable& rows, const CFileFacts& facts, BOOL bIncludeProcesses) {
    Host& host = TheHost();
    CSnapshot snapshot;
    snapshot.bProcesses = bIncludeProcesses != FALSE;
    for (const CInventoryRow& row : rows) {
        CSnapshotItem item;
        item.kind = KindName(row);
        item.path = host.AnsiToUtf8(row.path);
        item.fileName = host.AnsiToUtf8(row.cells[CInventoryRow::kFileName]);
        item.version = host.AnsiToUtf8(row.cells[CInventoryRow::kVersion]);
        item.description = host.AnsiToUtf8(row.cells[CInventoryRow::kDescription]);
        item.company = host.AnsiToUtf8(row.cells[CInventoryRow::kCompany]);
        const CSignature& signature = facts.SignatureOf(row);
        if (signature.status != CSignature::kNotChecked)
            item.signature = SignatureText(SignatureStatusName(signature.status), host.AnsiToUtf8(signature.detail));
        snapshot.items.push_back(std::move(item));
    }
    return snapshot;
}

CSnapshotDiff DiffSnapshots(const CSnapshot& older, const CSnapshot& newer) {
    const bool signatures = older.HasSignatures() && newer.HasSignatures();
    // The newer rows by path, in order, and how many of them the older rows have taken so far.
    struct Candidates {
        std::vector<const CSnapshotItem*> rows;
        size_t taken = 0;
        bool Empty() const { return taken == rows.size(); }
    };
    std::unordered_map<std::string, Candidates> unmatched;
    for (const CSnapshotItem& item : newer.items)
        unmatched[PathKey(item.path)].rows.push_back(&item);

    CSnapshotDiff diff;
    for (const CSnapshotItem& before : older.items) {
        Candidates& candidates = unmatched[PathKey(before.path)];
        if (candidates.Empty()) {
            diff.removed.push_back(before);
            continue;
        }
        const CSnapshotItem& after = *candidates.rows[candidates.taken++];
        CSnapshotDiff::Changed changed{after, {}};
        for (const auto& [field, member] : kCompared)
            if (before.*member != after.*member) changed.changes.push_back({field, before.*member, after.*member});
        if (signatures && before.signature != after.signature)
            changed.changes.push_back({"signature", before.signature, after.signature});
        if (!changed.changes.empty()) diff.changed.push_back(std::move(changed));
    }
    for (const CSnapshotItem& item : newer.items) {
        Candidates& candidates = unmatched[PathKey(item.path)];
        if (!candidates.Empty() && candidates.rows[candidates.taken] == &item) {
            diff.added.push_back(item);
            ++candidates.taken;
        }
    }
    return diff;
}

void WriteDiffText(CStdioFile& file, const CSnapshotDiff& diff) {
    for (const CSnapshotItem& item : diff.added)
        file.Write("+ " + item.kind + " " + item.path + "\r\n");
    for (const CSnapshotItem& item : diff.removed)
        file.Write("- " + item.kind + " " + item.path + "\r\n");
    for (const CSnapshotDiff::Changed& changed : diff.changed) {
        file.Write("~ " + changed.after.kind + " " + changed.after.path + "\r\n");
        for (const CSnapshotDiff::Change& change : changed.changes)
            file.Write("    " + change.field + ": " + JsonQuote(change.before) + " -> " + JsonQuote(change.after) +
                       "\r\n");
    }
}

void WriteDiffJson(CStdioFile& file, const CSnapshotDiff& diff) {
    file.Write("{\r\n");
    WriteJsonArray(file, "added", diff.added, ItemJson);
    file.Write(",\r\n");
    WriteJsonArray(file, "removed", diff.removed, ItemJson);
    file.Write(",\r\n");
    WriteJsonArray(file, "changed", diff.changed, ChangedJson);
    file.Write("\r\n}\r\n");
}
