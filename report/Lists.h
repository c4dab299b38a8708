#pragma once
// The block lists as kernlist-cli --lists shows them, and as the json of --vulnerable carries them: one line or
// object per list with its file, its kind, what it says of itself, what it holds and what it cannot evaluate.

#include "checks/Blocklist.h"
#include "framework/File.h"
#include "platform/Host.h"

#include <string>

// "<kind>: <file>: <what it says of itself>; <records and samples, or rules>[; not evaluated: <kind> N, ...]",
// in the ANSI code page.
CString ListLine(const CListProvenance& list);
// The same as a JSON object on one line: file, kind, then source and snapshot, or policyId, versionEx and name,
// each where known, then records and samples, or rules and notEvaluated.
std::string ListJson(Host& host, const CListProvenance& list);

// Every list, one line each (CR LF), or as one JSON document {"lists": [...]}. CFileException on a failed write.
void WriteListsText(CStdioFile& file, const CBlocklists& lists);
void WriteListsJson(CStdioFile& file, const CBlocklists& lists);
