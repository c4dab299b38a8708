#pragma once
// What changed between two inventories: JSON snapshots compared by full path.

#include "framework/File.h"
#include "inventory/Row.h"
#include "platform/WinTypes.h"

#include <string>
#include <vector>

// One row of a snapshot, UTF-8 as the JSON export holds it.
struct CSnapshotItem {
    std::string kind, path, fileName, version, description, company;
    std::string signature; // "status" or "status: signer or reason"; empty when not checked
};

struct CSnapshot {
    bool bProcesses = false;
    std::vector<CSnapshotItem> items;
    bool HasSignatures() const;
};

// Reads a document that the JSON export wrote. FALSE with what is wrong when it is not one.
BOOL ReadSnapshot(const std::string& json, CSnapshot& snapshot, std::string& error);
// The rows of a refresh pass as a snapshot.
CSnapshot SnapshotOfRows(const CRowTable& rows, BOOL bIncludeProcesses);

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

// Rows are matched by full path (several rows of one path pair up in order). Version, description, company
// and, when both snapshots checked it, the signature count as changes.
CSnapshotDiff DiffSnapshots(const CSnapshot& older, const CSnapshot& newer);

// Nothing for no differences; else a line per added ("+") and removed ("-") row, and per changed ("~") row
// with a line per change. UTF-8. CFileException on a failed write.
void WriteDiffText(CStdioFile& file, const CSnapshotDiff& diff);
// {"added": [items], "removed": [items], "changed": [{"kind", "path", "changes": {field: {"old", "new"}}}]}
void WriteDiffJson(CStdioFile& file, const CSnapshotDiff& diff);
