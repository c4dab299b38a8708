#pragma once
// The common save dialog, over the host.

#include "framework/String.h"
#include "platform/WinTypes.h"

class CFileDialog {
public:
    // filter: entries of "text|pattern|", ending with a second '|'. The dialog asks before an existing file
    // is replaced when flags hold OFN_OVERWRITEPROMPT, and appends defExt to a name typed without one.
    CFileDialog(LPCSTR defExt, LPCSTR fileName, DWORD flags, LPCSTR filter)
        : m_strDefExt(defExt), m_strFileName(fileName), m_dwFlags(flags), m_strFilter(filter) {}

    // IDOK when the user chose a file, else IDCANCEL (also when the dialog failed). Owned by the main window.
    int DoModal();
    // The chosen file's full path, after IDOK.
    CString GetPathName() const { return m_strPathName; }
    // The entry of the filter, from 1: the one chosen when the dialog opens, and after IDOK the user's.
    int GetFilterIndex() const { return m_nFilterIndex; }
    void SetFilterIndex(int index) { m_nFilterIndex = index; }

private:
    CString m_strDefExt;
    CString m_strFileName;
    DWORD m_dwFlags;
    CString m_strFilter;
    CString m_strPathName;
    int m_nFilterIndex = 1;
};
