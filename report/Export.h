#pragma once
// The inventory for other programs: CSV and JSON, both UTF-8, with the columns the dialog does not show
// (kind, resolved path, load order, image base and size, process id, signature).

#include "checks/FileFacts.h"
#include "checks/MemoryIntegrityState.h"
#include "framework/File.h"
#include "inventory/Row.h"
#include "platform/Host.h"
#include "platform/WinTypes.h"

#include <cstdio>
#include <string>
#include <vector>

// A number of a row as both exports write it: decimal by default; format takes one unsigned long long.
inline std::string Number(unsigned long long value, const char* format = "%llu") {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}
// The image base as both exports write it.
inline std::string ImageBaseText(unsigned long long base) { return Number(base, "0x%llX"); }

// Bytes as lower-case hexadecimal digits, as hashes are written.
std::string HexText(const BYTE* data, size_t size);

// A header row, then one record per row; RFC 4180 quoting and CR LF line ends. CFileException on a failed write.
void WriteCsv(CStdioFile& file, const CRowTable& rows, const CFileFacts& facts);
// One record of UTF-8 fields as WriteCsv writes each: a field holding a comma, a quote or a line break quoted, its
// quotes doubled; CR LF at the end. CFileException on a failed write.
void WriteCsvRecord(CStdioFile& file, const std::vector<std::string>& fields);

// A cell of a row in JSON: its UTF-8 text, or null where the text report shows that there is no data.
std::string JsonCell(Host& host, const CString& cell);
// The matches of a driver's verdict as a JSON array of {list, id, name, property, kind}.
std::string MatchesJson(Host& host, const CDriverVerdict& verdict);
// Rules not evaluated as a JSON object of kind: count.
std::string NotEvaluatedJson(const CSkippedRules& rules);
// A system's processor architecture by name: "x86", "x64", "arm64", "arm", "ia64" or "unknown".
const char* ArchitectureName(WORD architecture);

// What memory integrity found of a driver file, as a JSON object: the verdict, the reasons, the run-time cases
// that the file does not decide (but for an unreadable file) and the driver store package of an incompatible
// driver. The reasons and the cases are arrays of {code, text}; an unreadable file's reason has no code.
std::string MemoryIntegrityJson(Host& host, const CMemoryIntegrityVerdict& verdict, const CDriverPackage* package);
std::string MemoryIntegrityReasonsJson(Host& host, const CMemoryIntegrityVerdict& verdict);
std::string MemoryIntegrityUndecidedJson(Host& host);

// One document: this computer, the current time, the Windows version, the architectures of the program and
// of the system, whether processes were listed, and the rows as items with what the checks found of their
// files; with lists, the block lists that the kernel modules were checked against: their source and snapshot,
// the lists given and the rules that could not be evaluated; with memoryIntegrity, the machine's memory
// integrity state and its source. CFileException on a failed write.
void WriteJson(CStdioFile& file, const CRowTable& rows, const CFileFacts& facts, BOOL bIncludeProcesses,
               const CBlocklists* lists = nullptr, const CMemoryIntegrityState* memoryIntegrity = nullptr);

// One JSON object per row and line (LF), for log pipelines: field names from the Elastic Common Schema where
// one fits, Kernlist's own facts under "kernlist" (the machine's memory integrity state, when given, on every
// line). CFileException on a failed write.
void WriteNdjson(CStdioFile& file, const CRowTable& rows, const CFileFacts& facts,
                 const CMemoryIntegrityState* memoryIntegrity = nullptr);
