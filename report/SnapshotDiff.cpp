#include "report/SnapshotDiff.h"

#include "platform/Host.h"
#include "report/Json.h"

#include <map>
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

bool ReadItem(const JsonValue& value, CSnapshotItem& item) {
    if (value.type != JsonValue::kObject) return false;
    const JsonValue* path = value.Find("path");
    if (!path || path->type != JsonValue::kString) return false;
    item.path = path->string;
    return OptionalString(value, "kind", item.kind) && OptionalString(value, "fileName", item.fileName) &&
           OptionalString(value, "version", item.version) && OptionalString(value, "description", item.description) &&
           OptionalString(value, "company", item.company) && ReadSignature(value, item.signature);
}

std::string ItemJson(const CSnapshotItem& item) {
    std::string json =
        "{" + JsonMember("kind", JsonQuote(item.kind)) + ", " + JsonMember("path", JsonQuote(item.path)) + ", " +
        JsonMember("fileName", JsonQuote(item.fileName)) + ", " + JsonMember("version", JsonQuote(item.version)) +
        ", " + JsonMember("description", JsonQuote(item.description)) + ", " +
        JsonMember("company", JsonQuote(item.company));
    if (!item.signature.empty()) json += ", " + JsonMember("signature", JsonQuote(item.signature));
    return json + "}";
}

} // namespace

bool CSnapshot::HasSignatures() const {
    for (const CSnapshotItem& item : items)
        if (!item.signature.empty()) return true;
    return false;
}

BOOL ReadSnapshot(const std::string& json, CSnapshot& snapshot, std::string& error) {
    JsonValue doc;
    if (!ParseJson(json, doc, error)) return FALSE;
    const JsonValue* items = doc.Find("items");
    if (!items || items->type != JsonValue::kArray) {
        error = "no \"items\" array";
        return FALSE;
    }
    snapshot = CSnapshot();
    if (const JsonValue* processes = doc.Find("processes")) snapshot.bProcesses = processes->boolean;
    for (size_t i = 0; i < items->array.size(); ++i) {
        CSnapshotItem item;
        if (!ReadItem(items->array[i], item)) {
            error = "item " + std::to_string(i + 1) + " is not a row (a \"path\" and text fields)";
            return FALSE;
        }
        snapshot.items.push_back(std::move(item));
    }
    return TRUE;
}

CSnapshot SnapshotOfRows(const CRowTable& rows, BOOL bIncludeProcesses) {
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
        if (row.signature.status != CSignature::kNotChecked)
            item.signature =
                SignatureText(SignatureStatusName(row.signature.status), host.AnsiToUtf8(row.signature.detail));
        snapshot.items.push_back(std::move(item));
    }
    return snapshot;
}

CSnapshotDiff DiffSnapshots(const CSnapshot& older, const CSnapshot& newer) {
    const bool signatures = older.HasSignatures() && newer.HasSignatures();
    std::map<std::string, std::vector<const CSnapshotItem*>> unmatched; // newer rows by path, in order
    for (const CSnapshotItem& item : newer.items)
        unmatched[item.path].push_back(&item);

    CSnapshotDiff diff;
    for (const CSnapshotItem& before : older.items) {
        auto& candidates = unmatched[before.path];
        if (candidates.empty()) {
            diff.removed.push_back(before);
            continue;
        }
        const CSnapshotItem& after = *candidates.front();
        candidates.erase(candidates.begin());
        CSnapshotDiff::Changed changed{after, {}};
        for (const auto& [field, member] : kCompared)
            if (before.*member != after.*member) changed.changes.push_back({field, before.*member, after.*member});
        if (signatures && before.signature != after.signature)
            changed.changes.push_back({"signature", before.signature, after.signature});
        if (!changed.changes.empty()) diff.changed.push_back(std::move(changed));
    }
    for (const CSnapshotItem& item : newer.items) {
        auto& candidates = unmatched[item.path];
        if (!candidates.empty() && candidates.front() == &item) {
            diff.added.push_back(item);
            candidates.erase(candidates.begin());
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
    WriteJsonArray(file, "changed", diff.changed, [](const CSnapshotDiff::Changed& changed) {
        std::string json = "{" + JsonMember("kind", JsonQuote(changed.after.kind)) + ", " +
                           JsonMember("path", JsonQuote(changed.after.path)) + ", " + JsonMember("changes", "{");
        for (size_t i = 0; i < changed.changes.size(); ++i) {
            const CSnapshotDiff::Change& change = changed.changes[i];
            json +=
                (i ? ", " : "") + JsonMember(change.field, "{" + JsonMember("old", JsonQuote(change.before)) + ", " +
                                                               JsonMember("new", JsonQuote(change.after)) + "}");
        }
        return json + "}}";
    });
    file.Write("\r\n}\r\n");
}
