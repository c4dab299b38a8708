#include "framework/File.h"

#include "framework/Afx.h"
#include "platform/Host.h"

#include <cstring>

namespace {

const char kCrLf[] = "\r\n";

const char* CauseText(int cause) {
    switch (cause) {
    case CFileException::fileNotFound:
        return "%1 was not found.";
    case CFileException::badPath:
        return "Cannot create %1 because its folder does not exist or the name is not valid.";
    case CFileException::accessDenied:
        return "Cannot write %1 because access was denied. The file may be read-only, or the folder or disk "
               "may be protected.";
    case CFileException::sharingViolation:
        return "Cannot write %1 because another program is using it.";
    case CFileException::diskFull:
        return "Disk full while accessing %1.";
    default:
        return "An unexpected error occurred while accessing %1.";
    }
}

} // namespace

int CFileException::OsErrorToException(LONG osError) {
    switch (osError) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return accessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return sharingViolation;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
        return badPath;
    case ERROR_FILE_NOT_FOUND:
        return fileNotFound;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return diskFull;
    default:
        return generic;
    }
}

CString CFileException::GetErrorMessage() const {
    // Put the name in by position, so that a "%1" inside the name itself stays as it is.
    const char* text = CauseText(m_cause);
    const char* slot = std::strstr(text, "%1");
    return CString(text, static_cast<size_t>(slot - text)) + m_strFileName + (slot + 2);
}

int CFileException::ReportError(UINT type, UINT helpId) const { return AfxMessageBox(GetErrorMessage(), type, helpId); }

CStdioFile::CStdioFile(LPCSTR fileName, UINT /*openFlags*/) : m_buffer(kBufferSize) {
    Host& host = TheHost();
    // Before the file is open, so that nothing can throw while a handle has no owner yet.
    m_strFileName = host.GetFullPathNameA(fileName);
    m_hFile = host.CreateFileA(fileName);
    if (m_hFile == INVALID_HANDLE_VALUE) throw CFileException::FromOsError(host.GetLastError(), fileName);
}

CStdioFile::~CStdioFile() {
    if (m_hFile == INVALID_HANDLE_VALUE) return;
    // Whatever fails here has no one left to tell: the caller either closed already or is handling an
    // earlier failure, which is the one the user hears of.
    WriteBuffer();
    if (m_bCloseOnDelete) TheHost().CloseHandle(m_hFile);
}

void CStdioFile::WriteString(LPCSTR text) {
    // A run of bytes up to the next line feed at a time.
    for (const char* p = text;;) {
        const char* lineFeed = std::strchr(p, '\n');
        if (!lineFeed) {
            Append(p, std::strlen(p));
            break;
        }
        Append(p, static_cast<size_t>(lineFeed - p));
        Append(kCrLf, 2);
        p = lineFeed + 1;
    }
}

void CStdioFile::Write(const void* data, UINT count) { Append(static_cast<const char*>(data), count); }

char* CStdioFile::Reserve(size_t count) {
    if (m_buffer.size() - m_used < count) {
        if (!WriteBuffer()) throw DiskFull(TheHost().GetLastError());
        if (m_buffer.size() < count) m_buffer.resize(count);
    }
    return m_buffer.data() + m_used;
}

void CStdioFile::Append(const char* data, size_t count) {
    if (count == 0) return;
    std::memcpy(Reserve(count), data, count);
    m_used += count;
}

void CStdioFile::Close() {
    Host& host = TheHost();
    bool written = WriteBuffer();
    DWORD writeError = host.GetLastError();
    bool closed = !m_bCloseOnDelete || host.CloseHandle(m_hFile) != FALSE;
    m_hFile = INVALID_HANDLE_VALUE;
    if (!written) throw DiskFull(writeError);
    if (!closed) throw DiskFull(host.GetLastError());
}

bool CStdioFile::WriteBuffer() {
    if (m_used == 0) return true;
    bool written = TheHost().WriteFile(m_hFile, m_buffer.data(), static_cast<DWORD>(m_used)) != FALSE;
    // Part of the bytes may have reached the file all the same; writing them again would only garble it.
    m_used = 0;
    return written;
}

CFileException CStdioFile::DiskFull(DWORD error) const {
    return CFileException(CFileException::diskFull, static_cast<LONG>(error), m_strFileName);
}

BOOL ReadWholeFile(const CString& path, size_t maxBytes, std::string& content, CString& error) {
    Host& host = TheHost();
    content.clear();
    HANDLE file = host.OpenFileForReadA(path);
    if (file == INVALID_HANDLE_VALUE) {
        error = CFileException::FromOsError(host.GetLastError(), path).GetErrorMessage();
        return FALSE;
    }
    char buffer[65536];
    DWORD read = 0;
    BOOL ok;
    while ((ok = host.ReadFile(file, buffer, sizeof buffer, &read)) && read > 0 && content.size() <= maxBytes)
        content.append(buffer, read);
    LONG code = static_cast<LONG>(host.GetLastError());
    host.CloseHandle(file);
    if (!ok)
        error = CFileException(CFileException::generic, code, path).GetErrorMessage();
    else if (content.size() > maxBytes)
        error.Format("%s is larger than %u bytes", static_cast<LPCSTR>(path), static_cast<unsigned>(maxBytes));
    return ok && content.size() <= maxBytes;
}
