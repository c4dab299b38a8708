// The text report: a header line, the column titles and one fixed-width line per row of the list.

#include "report/Report.h"

#include "app/Identity.h"
#include "framework/Afx.h"
#include "framework/File.h"
#include "framework/FileDialog.h"
#include "framework/Time.h"
#include "platform/Host.h"

namespace {

// Widths count bytes; a longer text is written whole and pushes the later fields right.
CString FixedWidthLine(LPCSTR name, LPCSTR version, LPCSTR description, LPCSTR company, LPCSTR folder) {
    CString line;
    line.Format("%-15s   %-15s   %-55s   %-35s   %-10s", name, version, description, company, folder);
    return line;
}

void WriteReport(CStdioFile& file, const CListCtrl& list, BOOL bIncludeProcesses) {
    CTime now = CTime::GetCurrentTime();
    CString computerName = TheHost().GetComputerNameA();

    CString header;
    header.Format(bIncludeProcesses ? KERNLIST_IDENTIFICATION
                      " : Loaded Kernel Modules and running processes on Computer '%s'  -  %s"
                                    : KERNLIST_IDENTIFICATION " : Loaded Kernel Modules on Computer '%s'  -  %s",
                  static_cast<LPCSTR>(computerName), static_cast<LPCSTR>(now.Format("%c")));
    file.WriteString(header);
    file.WriteString("\n\n\n");

    file.WriteString(
        FixedWidthLine(bIncludeProcesses ? "Driver / Process" : "Driver", "Version", "Description", "Company", "Path"));
    file.WriteString("\n\n");

    for (int row = list.GetNextItem(-1, LVNI_ALL); row >= 0; row = list.GetNextItem(row, LVNI_ALL)) {
        file.WriteString(FixedWidthLine(list.GetItemText(row, 0), list.GetItemText(row, 1), list.GetItemText(row, 2),
                                        list.GetItemText(row, 3), list.GetItemText(row, 4)));
        file.WriteString("\n");
    }
}

} // namespace

void SaveReport(const CListCtrl& list, BOOL bIncludeProcesses) {
    CFileDialog dialog("txt", "Kernlist.txt", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||");
    if (dialog.DoModal() != IDOK) return;

    try {
        // Leaving this block closes the file on every path; a failed write leaves what reached the file.
        CStdioFile file(dialog.GetPathName(), CStdioFile::modeCreate | CStdioFile::modeReadWrite);
        WriteReport(file, list, bIncludeProcesses);
        file.Close();
    } catch (const CFileException& e) {
        e.ReportError(MB_OK, 0);
    } catch (...) {
        AfxMessageBox("Unknown exception while writing file!", MB_OK, 0);
    }
}
