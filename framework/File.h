#pragma once
// The report file: a buffered text file over the host's file operations, and the exception that carries a
// file error to the command that shows it.

#include "framework/String.h"
#include "platform/WinTypes.h"

#include <string>
#include <vector>

// A failed file operation: what went wrong in terms a user understands, and the file it concerns.
class CFileException {
public:
    enum Cause { generic = 1, fileNotFound, badPath, accessDenied, sharingViolation, diskFull };

    CFileException(int cause, LONG osError, const CString& fileName)
        : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}

    // The cause that a system error code stands for.
    static int OsErrorToException(LONG osError);
    // The exception for a system error code (GetLastError's), with the cause that the code stands for.
    static CFileException FromOsError(DWORD error, const CString& fileName) {
        LONG osError = static_cast<LONG>(error);
        return CFileException(OsErrorToException(osError), osError, fileName);
    }

    // The cause's text with the file name in it.
    CString GetErrorMessage() const;
    // Shows that text in a message box; the box's result.
    int ReportError(UINT type = MB_OK, UINT helpId = 0) const;

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;
};

// A text file opened for writing. Every "\n" that WriteString is given reaches the file as CR LF; all other
// bytes as given. Writes collect in a buffer that goes to the file in large pieces, so a write error may
// surface at a later write or at Close. Failures throw CFileException.
class CStdioFile {
public:
    enum OpenFlags : UINT { modeReadWrite = 0x0002, modeCreate = 0x1000 };

    // Only modeCreate | modeReadWrite is supported: created, or emptied when it exists, shared with nobody.
    // Throws with the cause of the system error and the name as passed.
    CStdioFile(LPCSTR fileName, UINT openFlags);
    // Writes to a handle that its owner opened and closes (standard output, say); fileName names it in error
    // messages. Closing writes out the buffer and leaves the handle open.
    CStdioFile(HANDLE hFile, LPCSTR fileName)
        : m_strFileName(fileName), m_hFile(hFile), m_bCloseOnDelete(false), m_buffer(kBufferSize) {}
    // Closes a file still open, quietly: it may run while another failure is being handled.
    ~CStdioFile();
    CStdioFile(const CStdioFile&) = delete;
    CStdioFile& operator=(const CStdioFile&) = delete;

    // Throws diskFull with the full path when the bytes cannot be written.
    void WriteString(LPCSTR text);
    // Writes the bytes exactly as given, line ends included.
    void Write(const void* data, UINT count);
    void Write(const std::string& text) { Write(text.data(), static_cast<UINT>(text.size())); }
    // Room for count bytes at the end of the buffer, to be written in place, with their line ends as they
    // should reach the file; Commit then takes the first used of them. The buffer goes to the file first
    // when it lacks the room (diskFull when it cannot).
    char* Reserve(size_t count);
    void Commit(size_t used) { m_used += used; }
    // Writes out the buffer and closes; throws diskFull with the full path when either fails. The file is
    // closed afterwards in every case.
    void Close();

    CString GetFilePath() const { return m_strFileName; }

    CString m_strFileName; // the full path

private:
    // Bytes collected before they go to the file in one write: each write is a system call.
    static const size_t kBufferSize = 64 * 1024;

    // Hands the buffer to the file and empties it; false when not every byte was written.
    bool WriteBuffer();
    // Appends bytes as given, the buffer going to the file first when they do not fit.
    void Append(const char* data, size_t count);
    CFileException DiskFull(DWORD error) const;

    HANDLE m_hFile;
    bool m_bCloseOnDelete = true; // the handle is this object's own
    std::vector<char> m_buffer;   // its size is the room; the first m_used bytes wait for the file
    size_t m_used = 0;
};

// The whole of a small file: FALSE with a text that names the file when it cannot be read or holds more than
// maxBytes.
BOOL ReadWholeFile(const CString& path, size_t maxBytes, std::string& content, CString& error);
