#pragma once
// The inventory for other programs: CSV and JSON, both UTF-8, with the columns the dialog does not show
// (kind, resolved path, load order, image base and size, process id, signature).

#include "framework/File.h"
#include "inventory/Row.h"
#include "platform/WinTypes.h"

// A header row, then one record per row; RFC 4180 quoting and CR LF line ends. CFileException on a failed write.
void WriteCsv(CStdioFile& file, const CRowTable& rows);

// One document: this computer, the current time, the Windows version, the architectures of the program and
// of the system, whether processes were listed, and the rows as items. CFileException on a failed write.
void WriteJson(CStdioFile& file, const CRowTable& rows, BOOL bIncludeProcesses);
