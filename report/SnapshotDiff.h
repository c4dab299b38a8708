#pragma once
// What changed between two inventories: JSON snapshots compared by full path.

#include "checks/FileFacts.h"
#include "framework/File.h"
#include "inventory/Row.h"
#include "platform/WinTypes.h"

#include <deque>
#include <string>
#include <vector>

// One row of a snapshot, UTF-8 as the JSON export holds it; a cell without data (null in the file) holds the
// text report's "???".
struct CSnapshotItem {
    std::string kind, path, fileName, version, description, company;
    std::string signature; // "status" or "status: signer or reason"; empty when not checked
};
inline bool operator==(const CSnapshotItem& a, const CSnapshotItem& b) {
    return a.kind == b.kind && a.path == b.path && a.fileName == b.fileName && a.version == b.version &&
           a.description == b.description && a.company == b.company && a.signature == b.signature;
}

struct CSnapshot {
    bool bProcesses = false;
    std::deque<CSnapshotItem> items; // grows without moving what it holds: no second copy while a file is read
    bool HasSignatures() const;
};

// Reads what the JSON or the NDJSON export wrote, with or without a UTF-8 byte-order mark. FALSE with what is
// wrong, and at which byte, when it is not one: text that is not UTF-8 is refused, so that nothing else than
// UTF-8 reaches the output. Every row holds the fields that the exports write for it.
BOOL ReadSnapshot(const std::string& text, CSnapshot& snapshot, std::string& error);
// The rows of a refresh pass as a snapshot, with the signatures found of their files.
CSnapshot SnapshotOfRows(const CRowTable& rows, const CFileFacts& facts, BOOL bIncludeProcesses);

struct CSnapshotDiff {
    struct Change {
        std::string field, before, after;
    };
    struct Changed {
        CSnapshotItem after;
        std::vector<Change> changes;
    };
    std::vector<CSnapshotItem> added, removed;
    std::vector<Changed> changed;
    bool IsEmpty() const { return added.empty() && removed.empty() && changed.empty(); }
};

// Rows are matched by full path without regard to the case of ASCII letters (several rows of one path pair
// up in order), in time linear in the rows. Version, description, company
// and, when both snapshots checked it, the signature count as changes.
CSnapshotDiff DiffSnapshots(const CSnapshot& older, const CSnapshot& newer);

// Nothing for no differences; else a line per added ("+") and removed ("-") row, and per changed ("~") row
// with a line per change. UTF-8. CFileException on a failed write.
void WriteDiffText(CStdioFile& file, const CSnapshotDiff& diff);
// {"added": [items], "removed": [items], "changed": [{"kind", "path", "changes": {field: {"old", "new"}}}]}
void WriteDiffJson(CStdioFile& file, const CSnapshotDiff& diff);
