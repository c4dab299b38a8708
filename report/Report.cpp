// The text report: a header line, the column titles and one fixed-width line per row.

#include "report/Report.h"

#include "app/Identity.h"
#include "framework/Afx.h"
#include "framework/FileDialog.h"
#include "framework/Time.h"
#include "platform/Host.h"

#include <cstdio>
#include <vector>

namespace {

// One fixed-width line and its line end, formatted once into a buffer that keeps its room from one line to
// the next. Widths count bytes; a longer text is written whole and pushes the later fields right.
class CLineFormatter {
public:
    LPCSTR Format(LPCSTR name, LPCSTR version, LPCSTR description, LPCSTR company, LPCSTR folder) {
        for (;;) {
            int length = std::snprintf(m_line.data(), m_line.size(), "%-15s   %-15s   %-55s   %-35s   %-10s\n", name,
                                       version, description, company, folder);
            if (length < 0) return "\n";
            if (static_cast<size_t>(length) < m_line.size()) return m_line.data();
            m_line.resize(static_cast<size_t>(length) + 1);
        }
    }
    LPCSTR Format(const CString (&cells)[CInventoryRow::kColumns]) {
        return Format(cells[0], cells[1], cells[2], cells[3], cells[4]);
    }

private:
    std::vector<char> m_line = std::vector<char>(512);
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
    file.WriteString(CLineFormatter().Format(titles));
    file.WriteString("\n");
}

void WriteRows(CStdioFile& file, const CRowTable& rows) {
    CLineFormatter line;
    for (const CInventoryRow& row : rows)
        file.WriteString(line.Format(row.cells));
}

} // namespace

void WriteReport(CStdioFile& file, const CRowTable& rows, BOOL bIncludeProcesses) {
    WriteTop(file, bIncludeProcesses);
    WriteRows(file, rows);
}

void SaveReport(const CRowTable& rows, BOOL bIncludeProcesses) {
    CFileDialog dialog("txt", "Kernlist.txt", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||");
    if (dialog.DoModal() != IDOK) return;

    try {
        // Leaving this block closes the file on every path; a failed write leaves what reached the file.
        CStdioFile file(dialog.GetPathName(), CStdioFile::modeCreate | CStdioFile::modeReadWrite);
        WriteReport(file, rows, bIncludeProcesses);
        file.Close();
    } catch (const CFileException& e) {
        e.ReportError(MB_OK, 0);
    } catch (...) {
        AfxMessageBox("Unknown exception while writing file!", MB_OK, 0);
    }
}

void WriteVerdictLines(CStdioFile& file, const CRowTable& rows, const CFileFacts& facts) {
    for (const CInventoryRow& row : rows) {
        const CDriverVerdict& verdict = facts.VerdictOf(row);
        if (verdict.matches.empty()) continue;
        CString line = CString(VerdictName(verdict.status)) + ": " + row.path + ":";
        const char* separator = " ";
        for (const CBlocklistMatch& m : verdict.matches) {
            line += CString(separator) + MatchText(m);
            separator = "; ";
        }
        file.WriteString(line + "\n");
    }
}
