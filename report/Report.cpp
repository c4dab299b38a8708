// The text report: a header line, the column titles and one fixed-width line per row.

#include "report/Report.h"

#include "app/Identity.h"
#include "checks/MemoryIntegrityRows.h"
#include "framework/Afx.h"
#include "framework/FileDialog.h"
#include "framework/Time.h"
#include "platform/Host.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Whether the bytes hold a line feed. Every byte is looked at, with no way out at the first line feed, so that the
// compiler looks at sixteen at a time: under Wine the C runtime's memchr goes byte by byte, and looking at every
// line of a large report that way cost a tenth of its time.
bool HasLineFeed(const char* bytes, size_t count) {
    unsigned char found = 0;
    for (size_t i = 0; i < count; ++i)
        found |= bytes[i] == '\n';
    return found != 0;
}

// One fixed-width line and its line end, formatted once, in place in the file's buffer. Widths count bytes; a
// longer text is written whole and pushes the later fields right.
class CLineWriter {
public:
    explicit CLineWriter(CStdioFile& file) : m_file(file) {}

    void Write(LPCSTR name, LPCSTR version, LPCSTR description, LPCSTR company, LPCSTR folder) {
        for (size_t room = m_room;;) {
            char* line = m_file.Reserve(room);
            int length = std::snprintf(line, room, "%-15s   %-15s   %-55s   %-35s   %-10s\r\n", name, version,
                                       description, company, folder);
            if (length < 0) return m_file.WriteString("\n");
            if (static_cast<size_t>(length) >= room) {
                room = m_room = static_cast<size_t>(length) + 1;
                continue;
            }
            // A line feed inside a cell reaches the file as CR LF, as every other one does.
            if (HasLineFeed(line, static_cast<size_t>(length) - 1))
                return m_file.WriteString(std::string(line, static_cast<size_t>(length) - 2).append("\n").c_str());
            return m_file.Commit(static_cast<size_t>(length));
        }
    }
    void Write(const CString (&cells)[CInventoryRow::kColumns]) {
        Write(cells[0], cells[1], cells[2], cells[3], cells[4]);
    }

private:
    CStdioFile& m_file;
    size_t m_room = 512; // enough for a line of real cells; grows for longer ones
};

// The header line, two empty lines, the column titles and an empty line.
void WriteTop(CStdioFile& file, BOOL bIncludeProcesses) {
    CTime now = CTime::GetCurrentTime();
    CString computerName = TheHost().GetComputerNameA();

    CString header;
    header.Format(bIncludeProcesses ? KERNLIST_IDENTIFICATION
                      " : Loaded Kernel Modules and running processes on Computer '%s'  -  %s"
                                    : KERNLIST_IDENTIFICATION " : Loaded Kernel Modules on Computer '%s'  -  %s",
                  static_cast<LPCSTR>(computerName), static_cast<LPCSTR>(now.Format("%c")));
    file.WriteString(header);
    file.WriteString("\n\n\n");

    CString titles[CInventoryRow::kColumns];
    for (int column = 0; column < CInventoryRow::kColumns; ++column)
        titles[column] = ColumnTitle(column, bIncludeProcesses);
    CLineWriter(file).Write(titles);
    file.WriteString("\n");
}

void WriteRows(CStdioFile& file, const CRowTable& rows) {
    CLineWriter line(file);
    for (const CInventoryRow& row : rows)
        line.Write(row.cells);
}

} // namespace

void WriteReport(CStdioFile& file, const CRowTable& rows, BOOL bIncludeProcesses) {
    WriteTop(file, bIncludeProcesses);
    WriteRows(file, rows);
}

namespace {

bool EndsWithCsv(const CString& path) {
    CString lower = path;
    lower.MakeLower();
    return lower.GetLength() >= 4 && lower.Mid(lower.GetLength() - 4) == ".csv";
}

} // namespace

void SaveReport(const CRowTable& rows, BOOL bIncludeProcesses, const CFileWriter& csv) {
    // The filter's entries from 1: the report, CSV where it is offered, and every file.
    const int kCsvFilter = 2, kAllFilter = csv ? 3 : 2;
    CFileDialog dialog("txt", "Kernlist.txt", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       csv ? "Text Files (*.txt)|*.txt|CSV (*.csv)|*.csv|All Files (*.*)|*.*||"
                           : "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||");
    if (dialog.DoModal() != IDOK) return;
    const int filter = dialog.GetFilterIndex();
    const bool asCsv = csv && (filter == kCsvFilter || (filter == kAllFilter && EndsWithCsv(dialog.GetPathName())));

    try {
        // Leaving this block closes the file on every path; a failed write leaves what reached the file.
        CStdioFile file(dialog.GetPathName(), CStdioFile::modeCreate | CStdioFile::modeReadWrite);
        if (asCsv)
            csv(file);
        else
            WriteReport(file, rows, bIncludeProcesses);
        file.Close();
    } catch (const CFileException& e) {
        e.ReportError(MB_OK, 0);
    } catch (...) {
        AfxMessageBox("Unknown exception while writing file!", MB_OK, 0);
    }
}

void WriteVerdictLines(CStdioFile& file, const CRowTable& rows, const CFileFacts& facts) {
    std::vector<const CDriverVerdict*> judged;
    for (const CInventoryRow& row : rows) {
        const CDriverVerdict& verdict = facts.VerdictOf(row);
        if (IsJudged(verdict)) judged.push_back(&verdict);
        if (verdict.status == CDriverVerdict::kUnreadable)
            file.WriteString(CString(VerdictName(verdict.status)) + ": " + row.path + ": " + verdict.reason + "\n");
        if (verdict.matches.empty()) continue;
        CString line = CString(VerdictName(verdict.status)) + ": " + row.path + ":";
        const char* separator = " ";
        for (const CBlocklistMatch& m : verdict.matches) {
            line += CString(separator) + MatchText(m);
            separator = "; ";
        }
        file.WriteString(line + "\n");
    }
    const CSkippedRules forAll = NotEvaluatedForAll(judged);
    if (!forAll.empty()) file.WriteString("not evaluated: every driver: " + NotEvaluatedText(forAll) + "\n");
    for (const CInventoryRow& row : rows) {
        const CDriverVerdict& verdict = facts.VerdictOf(row);
        const CSkippedRules beyond = IsJudged(verdict) ? NotEvaluatedBeyond(verdict, forAll) : CSkippedRules();
        if (!beyond.empty()) file.WriteString("not evaluated: " + row.path + ": " + NotEvaluatedText(beyond) + "\n");
    }
}

void WriteServiceLines(CStdioFile& file, const CRowTable& rows, const CFileFacts& facts) {
    for (const CInventoryRow& row : rows) {
        const CServiceFact* fact = facts.ServiceOf(row);
        if (!fact || !*ServiceFlagName(fact->kind)) continue;
        CString line = CString(ServiceFlagName(fact->kind)) + ": " + row.path;
        if (fact->kind == CServiceFact::kImageDiffers)
            line += ": service " + fact->service.name + " names " + fact->service.resolvedPath;
        file.WriteString(line + "\n");
    }
}

void WriteMemoryIntegrityLines(CStdioFile& file, const CRowTable& rows, const CFileFacts& facts) {
    for (const CInventoryRow& row : rows) {
        const CMemoryIntegrityVerdict* verdict = facts.MemoryIntegrityOf(row);
        if (verdict && verdict->kind == CMemoryIntegrityVerdict::kIncompatible)
            file.WriteString(MemoryIntegrityLine(row, facts) + "\n");
    }
}
