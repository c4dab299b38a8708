// The words for a system error that stopped a file from being read.

#include "checks/FileError.h"

#include "framework/File.h"

CString FileErrorText(DWORD osError) {
    switch (CFileException::OsErrorToException(static_cast<LONG>(osError))) {
    case CFileException::fileNotFound:
        return "file not found";
    case CFileException::badPath:
        return "path not found";
    case CFileException::accessDenied:
        return "access denied";
    case CFileException::sharingViolation:
        return "in use by another program";
    default:
        CString text;
        text.Format("read error %lu", static_cast<unsigned long>(osError));
        return text;
    }
}
