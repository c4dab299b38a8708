#include "cli/Output.h"

#include "inventory/Inventory.h"
#include "platform/Host.h"

COutput::~COutput() {
    if (!m_temp.IsEmpty()) TheHost().DeleteFileA(m_temp);
}

BOOL COutput::Prepare(const CString& file, CString& error) {
    m_file = file;
    if (file.IsEmpty()) return TRUE;
    Host& host = TheHost();
    CString folder, name;
    SplitPath(host.GetFullPathNameA(file), folder, name);
    if (folder == kNoData) folder = ".";
    // "C:" alone would be the drive's current folder, not its root.
    if (folder.IsEmpty() || folder.GetAt(folder.GetLength() - 1) == ':') folder += "\\";
    if (host.GetTempFileNameA(folder, "kl", m_temp)) return TRUE;
    error = CFileException::FromOsError(host.GetLastError(), file).GetErrorMessage();
    m_temp.Empty();
    return FALSE;
}

BOOL COutput::Commit(const std::function<void(CStdioFile&)>& write, CString& error) {
    Host& host = TheHost();
    try {
        if (m_file.IsEmpty()) {
            CStdioFile out(host.GetStdHandle(STD_OUTPUT_HANDLE), "standard output");
            write(out);
            out.Close();
            return TRUE;
        }
        CStdioFile out(m_temp, CStdioFile::modeCreate | CStdioFile::modeReadWrite);
        write(out);
        out.Close();
    } catch (const CFileException& e) {
        error = e.GetErrorMessage();
        return FALSE;
    }
    if (!host.MoveFileExA(m_temp, m_file)) {
        error = CFileException::FromOsError(host.GetLastError(), m_file).GetErrorMessage();
        return FALSE;
    }
    m_temp.Empty();
    return TRUE;
}
