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

// The system refuses to replace a file that another program holds open with "access denied", where the
// dialog, which opens the file itself, hears of a sharing violation. A look at the file tells the two apart,
// so that both programs give the same text for the same cause.
DWORD COutput::ReplaceError(DWORD error) const {
    if (error != ERROR_ACCESS_DENIED) return error;
    Host& host = TheHost();
    HANDLE file = host.OpenFileForReadA(m_file);
    if (file != INVALID_HANDLE_VALUE) {
        host.CloseHandle(file);
        return error;
    }
    return host.GetLastError() == ERROR_SHARING_VIOLATION ? ERROR_SHARING_VIOLATION : error;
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
        // The temporary file is ours, not the user's: the message names the file that was asked for.
        error = CFileException(e.m_cause, e.m_lOsError, m_file).GetErrorMessage();
        return FALSE;
    }
    if (!host.MoveFileExA(m_temp, m_file)) {
        error = CFileException::FromOsError(ReplaceError(host.GetLastError()), m_file).GetErrorMessage();
        return FALSE;
    }
    m_temp.Empty();
    return TRUE;
}
