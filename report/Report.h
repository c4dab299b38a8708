#pragma once
// The text report: "Save..." writes the inventory's rows, in the order that the list shows them, to a file that
// the user names.

#include "checks/FileFacts.h"
#include "framework/File.h"
#include "inventory/Row.h"
#include "platform/WinTypes.h"

#include <functional>

// Writes the file chosen in the save dialog; CFileException on a failed write.
typedef std::function<void(CStdioFile& file)> CFileWriter;

// Asks for a file name and writes the report of rows; bIncludeProcesses is the option as the last refresh pass
// used it. With csv, the dialog offers "CSV (*.csv)" too, and csv writes the file when the user picks it (or,
// under "All Files", names a file ending in ".csv"). Failures are shown to the user; nothing is thrown.
void SaveReport(const CRowTable& rows, BOOL bIncludeProcesses, const CFileWriter& csv = nullptr);

// Writes the report of rows: the header line naming this computer and the current time, the column titles and
// one fixed-width line per row. CFileException on a failed write.
void WriteReport(CStdioFile& file, const CRowTable& rows, BOOL bIncludeProcesses);

// After the report: one line per kernel module that a block list flagged, naming every match:
// "<verdict>: <path>: <kind> <name> (<id>) by <property> in <list>; ...", and one per module whose file could not
// be read: "unreadable: <path>: <reason>"; then the rules that could not be evaluated, so that no driver reads as
// clean without saying so: "not evaluated: every driver: <kind> <count>, ..." for what was not evaluated for any
// driver that was read, and "not evaluated: <path>: <kind> <count>, ..." for what was not evaluated for that
// driver alone. CFileException on a failed write.
void WriteVerdictLines(CStdioFile& file, const CRowTable& rows, const CFileFacts& facts);

// After the report: one line per kernel module that no driver service names, "no service: <path>", or whose
// file name a service gives another file, "service image differs: <path>: service <name> names <path>".
// CFileException on a failed write.
void WriteServiceLines(CStdioFile& file, const CRowTable& rows, const CFileFacts& facts);

// After the report: one line per kernel module whose file memory integrity refuses, with the reasons and the
// driver store package that "pnputil /delete-driver" takes (MemoryIntegrityLine). CFileException on a failed
// write.
void WriteMemoryIntegrityLines(CStdioFile& file, const CRowTable& rows, const CFileFacts& facts);
